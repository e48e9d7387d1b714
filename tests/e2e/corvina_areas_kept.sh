#!/usr/bin/env bash
# End to end: corvina's areas outlive the program, and only corvina's.
#   1. Two areas drawn on the Test Pattern, one with a LAUNCH script where the
#      ball passes; once it ran, SIGTERM: exit 0, and Corvina.conf's [Areas]
#      holds both areas and the script, the masks lie beside it as PNG files.
#   2. The next start rebuilds both areas on the first frame, with the same
#      rectangles, and the restored script runs again.
#   3. The mirror, on the same Test Pattern and the same Corvina.conf, builds
#      none of the stored areas, runs no stored script, and leaves [Areas],
#      corvina's "Record on motion" keys and the mask files as they were, while
#      it does save the workspace's other values.
#   corvina_areas_kept.sh ORVANE CORVINA
# Exits 77 (skipped) when Xvfb or the X tools are missing.
set -u
orvane=${1:?usage: corvina_areas_kept.sh ORVANE CORVINA}
corvina=${2:?usage: corvina_areas_kept.sh ORVANE CORVINA}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop.sh"
require_tools Xvfb icewm xdotool import convert timeout

begin_test corvina-kept
pid=
log=
fail() {
  echo "FAIL: $*"
  echo "---- $(basename "$log")"; grep -v propagateSizeHints "$log" 2>/dev/null | tail -25
  keep=yes
  exit 1
}

start_desktop
private_home
export JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="orvane-e2e-none-$$"
conf="$XDG_CONFIG_HOME/Veltrani/Corvina.conf"
masks="$XDG_DATA_HOME/Veltrani/Corvina/areas"

# The window places of corvina_areas.sh (script editor and views on screen),
# and the Test Pattern as the source, opened at the start.
cat >"$conf" <<'EOF'
[MainForm]
Form.Left=0
Form.Top=0
Form.Width=1060
Form.Height=900
Form.WindowState=0
pnlMaskEditor.Left=2
pnlMaskEditor.Top=440
pnlMaskEditor.Width=303
pnlMaskEditor.Height=433
pnlMotionSensor.Left=670
pnlMotionSensor.Top=3
cbDevices.Text=Test Pattern
EOF

# The script an area launches; each run notes which program run launched it
# (the launched process inherits RUN), so a late run of an ended program is
# not taken for one of the next.
printf '#!/bin/sh\necho "${RUN:-unknown}" >>"%s/ran"\n' "$work" >"$work/ran.sh"
chmod +x "$work/ran.sh"
ran_in() { grep -qx -- "$1" "$work/ran" 2>/dev/null; }

# Starts program $1 as run $2, its output in $2.log.
start() {
  log="$work/$2.log"
  RUN=$2 "$1" >"$log" 2>&1 &
  pid=$!
  pids+=("$pid")
}
# SIGTERM, then the end within $1 seconds with exit code 0.
end_run() {
  kill -TERM "$pid" 2>/dev/null
  wait_gone "$pid" "$1" || fail "$(basename "$log" .log) did not end within $1 s of SIGTERM"
  wait "$pid" 2>/dev/null
  local code=$?
  [ "$code" = 0 ] || fail "$(basename "$log" .log) exited with $code on SIGTERM"
}
# The areas made, one "NAME source (..)-(..) dest (..)-(..)" a line.
areas_made() { sed -n 's/.*Area created: \(AREA .*\)/\1/p' "$1" | sort; }
# An INI file as sorted "section/key=value" lines.
flat() { awk '/^\[/ { g = substr($0, 2, length($0) - 2); next } /=/ { print g "/" $0 }' "$1" | sort; }

# ------------------------------------------------------------ first run
step "corvina: two areas drawn, one with a script"
start "$corvina" corvina-1
wid=$(wait_window '^Corvina Beta' 20) || fail "the corvina window did not appear"
wait_framed "$wid" 10 || fail "the window manager did not frame the corvina window"
# The typed script goes to the window with the focus.
xdotool windowactivate "$wid" 2>/dev/null
wait_focus "$wid" 10 || fail "the corvina window did not get the focus"
eval "$(xdotool getwindowgeometry --shell "$wid")"
wx=$X wy=$Y
src_x=$((wx + 8)) src_y=$((wy + 54))   # the source view, 320 x 240
# As in corvina_areas.sh: an area dragged between view-relative corners, and
# a script typed into the script editor, committed by leaving it.
drag() {
  at $((src_x + $1)) $((src_y + $2)); xdotool mousedown 1; sleep 0.1
  at $((src_x + ($1 + $3) / 2)) $((src_y + ($2 + $4) / 2))
  at $((src_x + $3)) $((src_y + $4)); xdotool mouseup 1
}
type_script() {
  wait_focus "$wid" 10 || fail "the corvina window lost the focus"
  click_at $((wx + 880)) $((wy + 500))
  xdotool type --delay 20 "$1"
  click_at $((wx + 270)) $((wy + 387))
}
wait_until 30 bright_region "320x240+$src_x+$src_y" || fail "the stored Test Pattern never showed in the source view"

# The first area has no script; the second lies where the ball passes within
# the first seconds (as in corvina_areas.sh), so its script runs soon.
drag 20 160 100 220
wait_log "$log" 'Area created: AREA 0 source (20,160)-(100,220)' 10 || fail "no area made by the first drag"
drag 240 100 288 140
wait_log "$log" 'Area created: AREA 1 source (240,100)-(288,140)' 10 || fail "no area made by the second drag"
type_script "LAUNCH $work/ran.sh"
wait_until 40 ran_in corvina-1 || fail "the script of the area the ball passes did not run"
areas_made "$log" >"$work/drawn"
end_run 15
rm -f "$work/ran"

# ------------------------------------------------------------ what was saved
step "checking the saved areas"
flat "$conf" >"$work/saved"
grep -q '^Areas/' "$work/saved" || fail "Corvina.conf has no [Areas] group: $(cat "$conf")"
grep -qx 'Areas/Count=2' "$work/saved" || fail "[Areas] does not hold Count=2: $(grep '^Areas/' "$work/saved")"
# The editor may end its text with a line break, stored as \r\n.
script_key="Areas/Area1.Source.Script=LAUNCH $work/ran.sh"
grep -qxF -e "$script_key" -e "$script_key\\r\\n" "$work/saved" ||
  fail "the second area's script was not saved: $(grep 'Script=' "$work/saved")"
grep -F "LAUNCH $work/ran.sh" "$work/saved" | grep -qv '^Areas/Area1\.' && fail "the script was saved with another area too"
ls "$masks"/*.png >/dev/null 2>&1 || fail "no mask PNG files in $masks"
for f in "$masks"/*; do
  [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '211PNG' ] || fail "$f is not a PNG file"
done
# Every mask the group names is among them.
for name in $(sed -n 's/^Areas\/Area[0-9]*\.[A-Za-z]*\.Mask=//p' "$work/saved"); do
  [ -f "$masks/$name" ] || fail "[Areas] names the mask $name, which is not in $masks"
done
[ "$(grep -c '^Areas/Area[01]\.Dest\.Mask=.' "$work/saved")" = 2 ] || fail "the areas' masks are not both named"

# ------------------------------------------------------------ second run
step "corvina again: the areas come back"
start "$corvina" corvina-2
wait_window '^Corvina Beta' 20 >/dev/null || fail "the corvina window did not appear again"
wait_log "$log" 'Area created: AREA' 30 2 || fail "the stored areas were not rebuilt"
back=$SECONDS
areas_made "$log" >"$work/restored"
rects() { sed 's/^.* source /source /' "$1"; }
diff <(rects "$work/drawn") <(rects "$work/restored") >"$work/diff" ||
  fail "the rebuilt areas' rectangles differ from those drawn: $(cat "$work/diff")"
diff "$work/drawn" "$work/restored" >"$work/diff" || fail "the rebuilt areas are told by other names: $(cat "$work/diff")"
wait_until 40 ran_in corvina-2 || fail "the restored area's script did not run"
# The mirror below is watched at least this long (and a margin): in that time
# the ball reached the area here, so a stored area running there would show.
watch=$((SECONDS - back + 4))
[ "$watch" -lt 8 ] && watch=8
end_run 15
rm -f "$work/ran"

# ------------------------------------------------------------ the mirror
step "the mirror on the same store, watched for $watch s"
# corvina's own "Record on motion", switched on, one of its keys missing: the
# mirror must neither drop nor fill in any of them. pnlSource.Left missing
# too: the mirror's hidden workspace writes it back, which shows it saved.
sed -i '/^RecordOnMotion=/d; /^RecordOnMotion.LongestTakeSeconds=/d; /^pnlSource.Left=/d' "$conf"
sed -i 's/^\[MainForm\]$/&\nRecordOnMotion=true/' "$conf"
grep -qx 'RecordOnMotion=true' "$conf" || fail "could not switch on RecordOnMotion in $conf"
cp "$conf" "$work/corvina.before"
rm -rf "$work/masks.before"
cp -a "$masks" "$work/masks.before"
cat >"$XDG_CONFIG_HOME/Veltrani/Orvane.conf" <<'EOF'
[General]
Connection=Test Pattern
ModeId=0
RecordOnMotion=false
main_left=100
main_top=60
main_right=500
main_bottom=214
EOF
start "$orvane" mirror
mirror=$(find_window Orvane 20) || fail "the mirror window did not appear"
wait_framed "$mirror" 10 || fail "the window manager did not frame the mirror"
wait_log "$log" 'Area created: SpyArea' 30 || fail "the mirror showed no frame of the Test Pattern"
first_frame=$SECONDS
# The detection starts a moment after the watched area is built: told by a
# tray balloon, or in the log where there is no tray (as in orvane_mirror.sh).
at 1000 900
tips=$(windows_of "$pid" tips)
armed() {
  new_window "$pid" tips "$tips" >/dev/null ||
    awk '/Area created: SpyArea/ { a = NR } /orvane.tray: Orvane - Detection Started!/ { d = NR } END { exit !(d > a && a) }' "$log"
}
wait_until 30 armed || fail "the mirror's detection did not start"
# Nothing shows that a script will never run: the mirror is watched as long
# as the restored area took to run its script in corvina.
left=$((first_frame + watch - SECONDS))
[ "$left" -gt 0 ] && sleep "$left"
kill -0 "$pid" 2>/dev/null || fail "the mirror ended early"
end_run 15

step "checking what the mirror left"
grep -q 'Area created: AREA' "$log" && fail "the mirror built a stored area: $(grep 'Area created: AREA' "$log")"
# A late line of corvina's last run is no run in the mirror.
grep -qvxE 'corvina-[12]' "$work/ran" 2>/dev/null && fail "a stored script ran in the mirror (runs: $(tr '\n' ' ' <"$work/ran"))"
# The mirror's own "Record on motion" is off: a take means it took corvina's.
grep -q 'Recording started' "$log" && fail "the mirror recorded on motion: $(grep 'Recording started' "$log")"
grep -q '^pnlSource.Left=' "$conf" || fail "the mirror did not save Corvina.conf (pnlSource.Left is still missing)"
kept='^(Areas/|MainForm/RecordOnMotion)'
flat "$work/corvina.before" | grep -E "$kept" >"$work/before"
flat "$conf" | grep -E "$kept" >"$work/after"
diff "$work/before" "$work/after" >"$work/diff" || fail "the mirror changed corvina's own values: $(cat "$work/diff")"
diff -rq "$work/masks.before" "$masks" >"$work/diff" || fail "the mirror changed the mask files: $(cat "$work/diff")"

step "PASS"
exit 0
