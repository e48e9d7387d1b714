#!/usr/bin/env bash
# End to end: the orvane mirror under its own Xvfb and icewm.
#   First run (empty settings): the settings window opens right below the
#   mirror; the Test Pattern is chosen in the device picker, "Flip Image" is
#   ticked, the detection mode and the vector switch are changed from the tray
#   menu, and a LAUNCH script typed into the script editor must run on motion.
#   "Quit" from the tray menu must write every value of Orvane.conf.
#   Second run with that file (the mirror's place changed in it): no prompt,
#   the mirror at the stored place, the stored script runs again; SIGTERM must write the values again (two keys removed
#   before the start must be back).
#   orvane_mirror.sh ORVANE
# Exits 77 (skipped) when Xvfb or the X tools are missing.
set -u
orvane=${1:?usage: orvane_mirror.sh ORVANE}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop.sh"
require_tools Xvfb icewm xdotool import timeout

begin_test orvane-e2e
conf="$work/config/Veltrani/Orvane.conf"
orvane_pid=
fail() {
  echo "FAIL: $*"
  import -window root "$work/failure.png" 2>/dev/null
  echo "---- Orvane.conf"; cat "$conf" 2>/dev/null
  echo "---- orvane log"; grep -v propagateSizeHints "$work"/orvane-*.log 2>/dev/null | tail -30
  keep=yes
  exit 1
}

start_desktop

private_home
# No JACK server here, and none may be started on the program's behalf.
export JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="orvane-e2e-none-$$"

# The script the mirror launches: each run leaves a line behind.
printf '#!/bin/sh\necho ran >>"%s/launched"\n' "$work" >"$work/hit.sh"
chmod +x "$work/hit.sh"
script_line="LAUNCH $work/hit.sh"

run=0
start_orvane() {
  run=$((run + 1))
  log="$work/orvane-$run.log"
  "$orvane" >"$log" 2>&1 &
  orvane_pid=$!
  pids+=("$orvane_pid")
}
# Waits until the program has ended and sets exit_code; false after $1 seconds.
wait_exit() {
  wait_gone "$orvane_pid" "$1" || return 1
  wait "$orvane_pid" 2>/dev/null
  exit_code=$?
}
# Sets X, Y, WIDTH, HEIGHT (the client area, on the screen) of window $1.
geometry() { eval "$(xdotool getwindowgeometry --shell "$1")"; }
# Waits up to $1 seconds for the launched script to have run.
wait_launch() { wait_until "$1" test -s "$work/launched"; }
# The value of key $1 in the [General] section of the program's store.
value() { awk -v k="$1" -F= '/^\[/ { g = ($0 == "[General]") } g && $1 == k { sub(/^[^=]*=/, ""); print; exit }' "$conf"; }
expect_value() {
  local got
  got=$(value "$1")
  [ "$got" = "$2" ] || fail "$1 is '$got', expected '$2'"
}
# Popups (lists, menus) of the program: each is waited for before keys are
# sent to it (until it shows they would reach another window) and its closing
# is waited for before the next step. Tray balloons come and go by themselves
# and do not count.
popup_opened() {
  wait_new_window "$orvane_pid" others 10 "$1" >/dev/null || fail "$2 did not open"
}
popups_closed() {
  wait_windows_back "$orvane_pid" others 10 "$1" || fail "$2 did not close"
}
# Chooses in the picker whose arrow is at $1,$2 with the keys $3.
pick() {
  local shown
  shown=$(windows_of "$orvane_pid" others)
  click_at "$1" "$2"
  popup_opened "$shown" "the list of the picker at $1,$2"
  xdotool key "$3" Return
  popups_closed "$shown" "the list of the picker at $1,$2"
}
# Opens the tray menu with a right click on the mirror picture and walks it
# with the keys given; Right opens a submenu, which is waited for too.
tray_menu() {
  local shown k
  shown=$(windows_of "$orvane_pid" others)
  click_at $((mx + 9 + 189)) $((my + 38 + 43)) 3
  popup_opened "$shown" "the tray menu"
  for k in "$@"; do
    if [ "$k" = Right ]; then
      local before
      before=$(windows_of "$orvane_pid" others)
      xdotool key Right
      popup_opened "$before" "the submenu of the tray menu"
    else
      xdotool key "$k"
    fi
  done
  popups_closed "$shown" "the tray menu"
}

# ---------------------------------------------------------------- first run
step "first run, empty settings"
start_orvane
mirror=$(find_window Orvane 20) || fail "the mirror window did not appear"
settings=$(find_window Settings 10) || fail "the settings window did not open on the first run"
wait_framed "$mirror" 10 && wait_framed "$settings" 10 || fail "the window manager did not frame the windows"
geometry "$mirror"; mx=$X my=$Y mw=$WIDTH mh=$HEIGHT
geometry "$settings"; sx=$X sy=$Y
step "mirror at $mx,$my ${mw}x$mh, settings client at $sx,$sy"
[ "$mw" = 400 ] && [ "$mh" = 154 ] || fail "the mirror is ${mw}x$mh, expected the mask's 400x154"

# The settings window's frame must start at the mirror's bottom-left corner.
# The mirror has no frame; xdotool gives the settings window's client area, so
# its frame's corner is that less the window manager's frame extents (from
# _NET_FRAME_EXTENTS where xprop exists; otherwise only bounded by how large
# an icewm frame can be: up to 8 pixels of border and 40 of border and title).
if command -v xprop >/dev/null 2>&1; then
  ext=$(xprop -id "$settings" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
  IFS=, read -r el er et eb <<<"$ext"
  [ -n "${et:-}" ] || fail "no frame extents on the settings window"
  fx=$((sx - el)) fy=$((sy - et))
  step "settings frame at $fx,$fy (extents $ext); mirror bottom-left at $mx,$((my + mh))"
  [ "$fx" = "$mx" ] && [ "$fy" = $((my + mh)) ] ||
    fail "settings frame at $fx,$fy, expected the mirror's bottom-left corner $mx,$((my + mh))"
else
  dx=$((sx - mx)) dy=$((sy - my - mh))
  [ "$dx" -ge 0 ] && [ "$dx" -le 8 ] && [ "$dy" -ge 0 ] && [ "$dy" -le 40 ] ||
    fail "settings client at $sx,$sy is not just below the mirror's bottom-left corner $mx,$((my + mh))"
fi

# Choose the Test Pattern, the last entry of the device picker (its arrow
# opens the list; the picker itself is editable). Its first frame builds the
# watched area; the format picker is filled by then.
pick $((sx + 8 + 310)) $((sy + 264 + 12)) End
wait_log "$log" 'Area created: SpyArea' 20 || fail "the Test Pattern showed no frame"
# Then its first format (640x480 RGB), so "ModeId" must be stored as 0. This
# reopens the source; its first frame builds the watched area again, and a
# second later the script is armed, which rebinds the script editor to the
# area (text typed before that would be lost). The arming is told by a tray
# balloon (in the log where there is no tray); the pointer leaves the windows
# first, so that no tooltip is taken for one. A balloon shown before the area
# was rebuilt is among those seen then.
pick $((sx + 8 + 310)) $((sy + 312 + 12)) Home
wait_log "$log" 'Area created: SpyArea' 20 2 || fail "the format's first frame did not rebuild the watched area"
at 1000 700
tips=$(windows_of "$orvane_pid" tips)
armed() {
  new_window "$orvane_pid" tips "$tips" >/dev/null ||
    awk '/Area created: SpyArea/ { a = NR } /orvane.tray: Orvane - Detection Started!/ { d = NR } END { exit !(d > a && a) }' "$log"
}
wait_until 30 armed || fail "the detection did not start after the format was chosen"
# Flip the mirror picture, so "Flip" must be stored as TRUE.
click_at $((sx + 9 + 8)) $((sy + 353 + 8))

# Detection against the last frame (menu: Settings, Motion Detection >, ...)
# and the vector switch, so both stored values differ from their defaults.
tray_menu Down Down Right Down Down Return
tray_menu Down Down Right Up Return

# The script: replace the editor's text, then leave the editor (the frame-rate
# edit takes the focus), which commits it. The click gives the settings window
# the focus (the tray menu left it on the mirror); the keys wait for that.
click_at $((sx + 8 + 350)) $((sy + 392 + 100))
wait_focus "$settings" 10 || fail "the settings window did not take the focus"
xdotool key ctrl+a
xdotool type --delay 20 "$script_line"
click_at $((sx + 328 + 16)) $((sy + 352 + 12))
import -window root "$work/first-run.png" 2>/dev/null

# The default script may have just started a 20 s suspension; the new script
# runs on the first motion after it.
step "waiting for the script to run"
wait_launch 40 || fail "the LAUNCH script did not run on motion"
step "the script ran"

# Nothing is stored while the program runs.
[ -e "$conf" ] && fail "$conf was written before the program closed"
tray_menu Up Return
wait_exit 15 || fail "Quit in the tray menu did not end the program"
[ "$exit_code" = 0 ] || fail "the program exited with $exit_code after Quit"
step "quit; checking Orvane.conf"
[ -f "$conf" ] || fail "no $conf written"
cp "$conf" "$work/after-quit.conf"

# Every value of the store, with the mirror's bounds given as left top.
check_store() {
  local ml=$1 mt=$2 k
  expect_value Connection "Test Pattern"
  expect_value ModeId 0
  expect_value Flip TRUE
  expect_value Fps 25
  expect_value main_left "$ml"
  expect_value main_top "$mt"
  expect_value main_right $((ml + mw))
  expect_value main_bottom $((mt + mh))
  # The settings window's frame, where the first run put it and left it.
  expect_value edit_left "$mx"
  expect_value edit_top $((my + mh))
  for k in edit_right edit_bottom; do
    [[ "$(value $k)" =~ ^-?[0-9]+$ ]] || fail "$k is '$(value $k)', not an integer"
  done
  # The watched rectangles were not touched: their defaults, the middle band
  # of the 353x233 source view and the whole 378x86 mirror picture.
  expect_value src_left 0
  expect_value src_top 76
  expect_value src_right 353
  expect_value src_bottom 156
  expect_value dest_left 0
  expect_value dest_top 0
  expect_value dest_right 378
  expect_value dest_bottom 86
  # QSettings writes the script's CR LF as escapes inside one value.
  local root
  root=$(value root_script)
  [[ "$root" == *"$script_line\\r\\n"* ]] ||
    fail "root_script is '$root', expected it to hold '$script_line' and CR LF"
  expect_value DetectionMode 2
  expect_value OSD TRUE
  # The frame threshold, 100.0, as a 10-byte extended float in QSettings'
  # escapes: significand 00..00 C8, exponent 40 05.
  expect_value Threshold '@ByteArray(\0\0\0\0\0\0\0\xc8\x5@)'
}
check_store "$mx" "$my"

# --------------------------------------------------------------- second run
step "second run with the stored settings"
rm -f "$work/launched"
# Two values the program writes at close but does not need to start.
sed -i '/^Threshold=/d; /^Fps=/d' "$conf"
grep -q '^Threshold=\|^Fps=' "$conf" && fail "could not remove keys from $conf"
# And a new place for the mirror, which it must take.
nx=$((mx + 200)) ny=$((my + 120))
sed -i "s/^main_left=.*/main_left=$nx/; s/^main_top=.*/main_top=$ny/;
        s/^main_right=.*/main_right=$((nx + mw))/; s/^main_bottom=.*/main_bottom=$((ny + mh))/" "$conf"
start_orvane
mirror=$(find_window Orvane 20) || fail "the mirror window did not appear on the second run"
wait_framed "$mirror" 10 || fail "the window manager did not take the mirror window"
geometry "$mirror"
[ "$X,$Y" = "$nx,$ny" ] || fail "the second run's mirror is at $X,$Y, stored at $nx,$ny"
mx2=$X my2=$Y
wait_launch 30 || fail "the stored script did not run on the second run"
step "the stored script ran"
# The mirror picture reaches the screen (it is put into its window directly,
# past Qt's repaint) and keeps changing: the ball crosses it.
picture="378x86+$((mx2 + 9))+$((my2 + 38))"
wait_until 30 bright_region "$picture" || fail "the mirror picture never showed the Test Pattern's ball"
import -window root -crop "$picture" "$work/picture-before.png" 2>/dev/null
picture_changed() {
  import -window root -crop "$picture" "$work/picture-now.png" 2>/dev/null || return 1
  local differing
  differing=$(compare -metric AE "$work/picture-before.png" "$work/picture-now.png" null: 2>&1 | cut -d' ' -f1)
  [ -n "$differing" ] && [ "${differing%.*}" -gt 50 ] 2>/dev/null
}
wait_until 10 picture_changed || fail "the mirror picture stood still"
step "the mirror picture moves on screen"
# No prompt: a source is stored, so the settings window stays closed.
find_window Settings 1 >/dev/null && fail "the settings window was shown although a source is stored"
# The settings button opens it where it was stored; closing must store the
# same place again, not one shifted by the window manager's frame.
click_at $((mx2 + 178)) $((my2 + 140))
settings2=$(find_window Settings 10) || fail "the settings button did not open the settings window"
wait_framed "$settings2" 10 || fail "the window manager did not frame the settings window"
if command -v xprop >/dev/null 2>&1; then
  geometry "$settings2"
  [ "$((X - el)),$((Y - et))" = "$mx,$((my + mh))" ] ||
    fail "the settings window opened with its frame at $((X - el)),$((Y - et)), stored at $mx,$((my + mh))"
fi

kill -TERM "$orvane_pid"
wait_exit 15 || fail "the program did not end on SIGTERM"
[ "$exit_code" = 0 ] || fail "the program exited with $exit_code after SIGTERM"
step "ended by SIGTERM; checking Orvane.conf"
check_store "$mx2" "$my2"

step "PASS"
exit 0
