#!/usr/bin/env bash
# End to end: the corvina program under its own Xvfb and icewm. Chooses the
# Test Pattern, draws an area on the source view, checks the area is made and
# the composition view shows the moving ball through it, then gives two areas
# a LAUNCH script each: one where the ball passes (its script must run) and one
# in a part of the picture the ball never reaches (its script must not).
#   corvina_areas.sh CORVINA
# Exits 77 (skipped) when Xvfb or the X tools are missing.
set -u
corvina=${1:?usage: corvina_areas.sh CORVINA}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop.sh"
require_tools Xvfb icewm xdotool import convert timeout

begin_test corvina-e2e
fail() {
  echo "FAIL: $*"
  echo "---- corvina log"; grep -v propagateSizeHints "$work/corvina.log" 2>/dev/null | tail -20
  keep=yes
  exit 1
}

start_desktop

# Empty settings, except the window places: the Motion Sensor panel (with the
# script editor) beside the views and the mask editor below, all on screen.
private_home
cat >"$XDG_CONFIG_HOME/Veltrani/Corvina.conf" <<'EOF'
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
EOF

# The scripts the areas launch: each leaves a file behind.
for name in hit miss; do
  printf '#!/bin/sh\ntouch "%s/%s-ran"\n' "$work" "$name" >"$work/$name.sh"
  chmod +x "$work/$name.sh"
done

timeout 150 "$corvina" >"$work/corvina.log" 2>&1 &
pids+=($!)
log="$work/corvina.log"

wid=$(wait_window '^Corvina Beta' 20) || fail "the corvina window did not appear"
wait_framed "$wid" 10 || fail "the window manager did not frame the corvina window"
# The keys typed below go to the window with the focus.
xdotool windowactivate "$wid" 2>/dev/null
wait_focus "$wid" 10 || fail "the corvina window did not get the focus"
corvina_pid=$(xdotool getwindowpid "$wid") || fail "the corvina window names no process"
eval "$(xdotool getwindowgeometry --shell "$wid")"
wx=$X wy=$Y
echo "window at $wx,$wy size ${WIDTH}x$HEIGHT"

# Positions inside the window's client area (design places of the form).
src_x=$((wx + 8)) src_y=$((wy + 54))       # source view, 320 x 240
dest_x=$((wx + 342)) dest_y=$((wy + 54))   # composition view, 320 x 240
# Draws an area from view-relative corners on the source view. The drag is
# seen from the pointer's motion with the button down; the pointer rests on
# each point for the same reason as in at.
drag() {
  at $((src_x + $1)) $((src_y + $2)); xdotool mousedown 1; sleep 0.1
  at $((src_x + ($1 + $3) / 2)) $((src_y + ($2 + $4) / 2))
  at $((src_x + $3)) $((src_y + $4)); xdotool mouseup 1
}
# Into the calibration window's script editor, then leave it: the frame-rate
# edit takes the focus, which hands the text to the area. All of it is inside
# the one focused window, so the program sees the click before the keys.
type_script() {
  wait_focus "$wid" 10 || fail "the corvina window lost the focus"
  click_at $((wx + 880)) $((wy + 500))
  xdotool type --delay 20 "$1"
  click_at $((wx + 270)) $((wy + 387))
}

# Choose the Test Pattern in the device picker: its list opens, the keys go to
# it once it shows, and it closes on the choice.
shown=$(windows_of "$corvina_pid" others)
click_at $((wx + 115)) $((wy + 39))
wait_new_window "$corvina_pid" others 10 "$shown" >/dev/null || fail "the device picker's list did not open"
xdotool key Down Return
wait_windows_back "$corvina_pid" others 10 "$shown" || fail "the device picker's list did not close"
# The source runs once the ball shows in the (before black) source view.
wait_until 20 bright_region "320x240+$src_x+$src_y" || fail "the source view never showed the Test Pattern"

# An area where the ball passes (the videotestsrc ball crosses this part of
# the picture within the first seconds, and every few seconds after).
drag 240 100 288 140
wait_log "$log" 'Area created: AREA 0 source (240,100)-(288,140)' 10 || fail "no area made by the drag"

# The composition view shows the camera picture inside the area: the ball
# shows there as bright pixels within some seconds.
wait_until 40 bright_region "48x40+$((dest_x + 240))+$((dest_y + 100))" ||
  fail "the composition view never showed the ball inside the area"

type_script "LAUNCH $work/hit.sh"

# An area in a small gap of the ball's path: at 640 x 480 the ball covers
# nearly the whole picture within a minute, but not this part.
drag 114 84 126 96
wait_log "$log" 'Area created: AREA 1 source (114,84)-(126,96)' 10 || fail "no second area made"
type_script "LAUNCH $work/miss.sh"

wait_until 20 test -e "$work/hit-ran" || fail "the script of the area the ball passes did not run"
# Nothing can show that a script will never run: the area is watched for a
# while (the ball's path covers most of the picture in that time).
sleep 8
[ -e "$work/miss-ran" ] && fail "the script of the area the ball never visits ran"

kill -0 "${pids[2]}" 2>/dev/null || fail "corvina ended early"
echo "PASS"
exit 0
