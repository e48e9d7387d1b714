#!/usr/bin/env bash
# End to end: no settings are lost, whenever and however the programs end.
#   1. corvina ends on SIGTERM, SIGINT and SIGHUP with exit code 0 and writes
#      its settings (a key removed before the start comes back).
#   2. orvane, ended by SIGTERM at several moments of its start (before, during
#      and after the start-up step, and once the watched area is built), with a
#      stored source, format, rate, modes and script, and again with a stored
#      source that is missing: every stored value of Orvane.conf and Corvina.conf
#      is the same afterwards (only the mirror's and the settings window's
#      places and the frame threshold may change).
#   3. A settings path that is a FIFO, a folder or a file over 1 MB: both
#      programs start at once with the defaults, end promptly on SIGTERM, and
#      leave it as it was.
#   4. A settings folder that cannot be made (its path runs through a regular
#      file): the failed save is told on stderr at exit and again at the next
#      start.
#   settings_kept.sh ORVANE CORVINA
# Exits 77 (skipped) when Xvfb or the X tools are missing.
set -u
orvane=${1:?usage: settings_kept.sh ORVANE CORVINA}
corvina=${2:?usage: settings_kept.sh ORVANE CORVINA}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop.sh"
require_tools Xvfb icewm xdotool timeout

begin_test orvane-kept
pid=
fail() {
  echo "FAIL: $*"
  echo "---- last log"; grep -v propagateSizeHints "$work/run.log" 2>/dev/null | tail -30
  keep=yes
  exit 1
}

start_desktop
private_home
export JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="orvane-e2e-none-$$"
conf_dir="$XDG_CONFIG_HOME/Veltrani"

# Starts program $1 with its output in run.log.
start() {
  "$1" >"$work/run.log" 2>&1 &
  pid=$!
  pids+=("$pid")
}
# Sends signal $1 and waits up to $2 seconds for the end; sets exit_code.
end_with() {
  kill -"$1" "$pid" 2>/dev/null
  wait_gone "$pid" "$2" || fail "$(basename "$orvane_or_corvina") did not end within $2 s of SIG$1"
  wait "$pid" 2>/dev/null
  exit_code=$?
}
# Waits until the program's window $1 (a title) shows, placed by the window
# manager: the program is up and running its event loop.
wait_up() {
  local w
  w=$(find_window "$1" "$2") && wait_framed "$w" "$2"
}
corvina_title='Corvina Beta - https://veltrani.example'
# An INI file as sorted "section/key=value" lines, without the keys matching $2.
flat() {
  awk '/^\[/ { g = substr($0, 2, length($0) - 2); next } /=/ { print g "/" $0 }' "$1" | sort | grep -Ev -- "${2:-^$}"
}

# ------------------------------------------------------------------ corvina
orvane_or_corvina=$corvina
step "corvina saves on each signal"
start "$corvina"
wait_up "$corvina_title" 20 || fail "corvina's window did not appear"
end_with TERM 15
[ "$exit_code" = 0 ] || fail "corvina exited with $exit_code on SIGTERM"
[ -f "$conf_dir/Corvina.conf" ] || fail "corvina wrote no Corvina.conf on SIGTERM"
grep -q '^pnlSource.Left=' "$conf_dir/Corvina.conf" || fail "Corvina.conf lacks pnlSource.Left"
for sig in INT HUP TERM; do
  sed -i '/^pnlSource.Left=/d' "$conf_dir/Corvina.conf"
  start "$corvina"
  wait_up "$corvina_title" 20 || fail "corvina's window did not appear"
  end_with "$sig" 15
  [ "$exit_code" = 0 ] || fail "corvina exited with $exit_code on SIG$sig"
  grep -q '^pnlSource.Left=' "$conf_dir/Corvina.conf" || fail "corvina did not save on SIG$sig"
  step "SIG$sig: exit 0, saved"
done

# The workspace's settings as corvina keeps them, with a source choice of its own
# that the mirror's hidden workspace must never overwrite.
sed -i 's/^cbDevices.Text=.*/cbDevices.Text=Workspace Camera/; s/^cbModes.Text=.*/cbModes.Text="VideoInfo YUY2 320X240, 16 bits"/;
        s/^ScrCamera.KeyFramesEvery=.*/ScrCamera.KeyFramesEvery=77/; s/^ScrCamera.PlayBack_FPS=.*/ScrCamera.PlayBack_FPS=7/;
        s/^ScrCamera.Record_MSPF=.*/ScrCamera.Record_MSPF=7/; s/^pnlSource.Left=.*/pnlSource.Left=33/' "$conf_dir/Corvina.conf"
cp "$conf_dir/Corvina.conf" "$work/corvina.stored"

# ------------------------------------------------------------- early closes
orvane_or_corvina=$orvane
# Written as QSettings writes it: a save rewrites the whole file, so the text
# of a value that did not change must come out the same.
write_orvane_conf() {
  cat >"$work/orvane.stored" <<EOF
[General]
Connection=$1
ModeId=1
Fps=20
Flip=TRUE
DetectionMode=2
OSD=TRUE
RecordOnMotion=TRUE
RecordOnMotion.PreRollSeconds=5
RecordOnMotion.PostRollSeconds=20
RecordOnMotion.LongestTakeSeconds=120
root_script=Suspend 7 sec\r\nLaunch /bin/true\r\n
main_left=100
main_top=60
main_right=500
main_bottom=214
edit_left=100
edit_top=214
edit_right=766
edit_bottom=794
src_left=10
src_top=20
src_right=110
src_bottom=60
dest_left=0
dest_top=0
dest_right=378
dest_bottom=86
Threshold=@ByteArray(\0\0\0\0\0\0\0\xc8\x5@)
EOF
}
# Ends orvane at moment $1 (seconds after its start, or "area" a little after
# its watched area is built) and compares both stores with what was stored.
# The moments are what is tested, so they are pauses of their own.
early_close() {
  cp "$work/orvane.stored" "$conf_dir/Orvane.conf"
  cp "$work/corvina.stored" "$conf_dir/Corvina.conf"
  start "$orvane"
  if [ "$1" = area ]; then
    wait_log "$work/run.log" 'Area created: SpyArea' 20 || fail "no watched area was built"
    sleep 0.3
  else
    sleep "$1"
  fi
  end_with TERM 15
  [ "$exit_code" = 0 ] || fail "orvane exited with $exit_code on SIGTERM at $1"
  flat "$work/orvane.stored" '^General/(main_|edit_|Threshold=)' >"$work/before"
  flat "$conf_dir/Orvane.conf" '^General/(main_|edit_|Threshold=)' >"$work/after"
  diff "$work/before" "$work/after" >"$work/diff" || fail "Orvane.conf changed by a SIGTERM at $1 ($2): $(cat "$work/diff")"
  flat "$work/corvina.stored" >"$work/before"
  flat "$conf_dir/Corvina.conf" >"$work/after"
  diff "$work/before" "$work/after" >"$work/diff" || fail "Corvina.conf changed by a SIGTERM at $1 ($2): $(cat "$work/diff")"
  step "SIGTERM at $1 ($2): every stored value kept"
}

write_orvane_conf "Test Pattern"
for moment in 0.3 0.8 1.2 1.6 2.2 area; do early_close "$moment" "source present"; done
# The rate edit's text went back as stored, and the source is open at it.
write_orvane_conf "USB Camera That Is Gone"
for moment in 0.3 1.2 2.5; do early_close "$moment" "source missing"; done

# ---------------------------------------------------------- special paths
# Each program starts with the defaults (the mirror's first-run prompt opens
# the settings window), ends promptly and leaves the path as it was.
rm -f "$conf_dir/Orvane.conf" "$conf_dir/Corvina.conf"
fingerprint() { stat -c '%F %s %Y %i' "$1"; }
for kind in fifo folder huge; do
  for program in orvane corvina; do
    rm -rf "$conf_dir/Orvane.conf" "$conf_dir/Corvina.conf"
    target="$conf_dir/Orvane.conf"
    [ "$program" = corvina ] && target="$conf_dir/Corvina.conf"
    case $kind in
      fifo) mkfifo "$target" ;;
      folder) mkdir "$target" ;;
      huge) { echo '[General]'; echo 'Connection=Test Pattern'; head -c 1200000 /dev/zero | tr '\0' x; } >"$target" ;;
    esac
    before=$(fingerprint "$target")
    t0=$SECONDS
    if [ "$program" = orvane ]; then
      orvane_or_corvina=$orvane
      start "$orvane"
      find_window Orvane 5 >/dev/null || fail "orvane did not start within 5 s with a $kind as its settings"
      find_window Settings 5 >/dev/null || fail "orvane with a $kind as its settings did not start with the defaults"
    else
      orvane_or_corvina=$corvina
      start "$corvina"
      find_window "$corvina_title" 5 >/dev/null ||
        fail "corvina did not start within 5 s with a $kind as its settings"
    fi
    end_with TERM 5
    [ "$exit_code" = 0 ] || fail "$program exited with $exit_code with a $kind as its settings"
    [ "$(fingerprint "$target")" = "$before" ] || fail "$program changed the $kind at $target"
    [ "$(grep -c 'the settings are not read from it' "$work/run.log")" -ge 2 ] ||
      fail "$program did not warn at start and at exit about the $kind"
    step "$program with a $kind as its settings: started and ended in $((SECONDS - t0)) s, left alone"
    rm -rf "$target"
  done
done

# -------------------------------------------------------- a failed save
step "a settings folder that cannot be made"
printf 'a file where a folder should be\n' >"$work/blocked"
good_config=$XDG_CONFIG_HOME
for program in orvane corvina; do
  export XDG_CONFIG_HOME="$work/blocked/config"
  if [ "$program" = orvane ]; then
    orvane_or_corvina=$orvane
    start "$orvane"
    title=Orvane
    name=Orvane
  else
    orvane_or_corvina=$corvina
    start "$corvina"
    title=$corvina_title
    name=Corvina
  fi
  wait_up "$title" 10 || fail "$program did not start"
  end_with TERM 10
  [ "$exit_code" = 0 ] || fail "$program exited with $exit_code"
  grep -q "The settings could not be saved: $work/blocked is not a folder" "$work/run.log" ||
    fail "$program did not say why its settings were not saved"
  [ -f "$XDG_STATE_HOME/Veltrani/$name.save-failed" ] || fail "$program kept no marker of the failed save"
  export XDG_CONFIG_HOME="$good_config"
  start "${orvane_or_corvina}"
  wait_log "$work/run.log" "could not be saved when $name last closed: $work/blocked is not a folder" 10 ||
    fail "$program did not tell the failed save at its next start"
  wait_up "$title" 10 || fail "$program did not start again"
  end_with TERM 10
  [ -f "$XDG_STATE_HOME/Veltrani/$name.save-failed" ] && fail "$program kept telling the old failure"
  grep -q "could not be saved:" "$work/run.log" && fail "$program reported a save that went through"
  step "$program: the failed save was told at exit and at the next start"
done

step "PASS"
exit 0
