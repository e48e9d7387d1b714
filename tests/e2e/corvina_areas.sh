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

work=$(mktemp -d /tmp/corvina-e2e.XXXXXX)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  sleep 0.5
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
  if [ "${keep:-no}" = yes ]; then echo "files kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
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

wid=
for _ in $(seq 100); do
  wid=$(xdotool search --name '^Corvina Beta' 2>/dev/null | head -1)
  [ -n "$wid" ] && break
  sleep 0.2
done
[ -n "$wid" ] || fail "the corvina window did not appear"
sleep 1
xdotool windowactivate "$wid" 2>/dev/null
eval "$(xdotool getwindowgeometry --shell "$wid")"
wx=$X wy=$Y
echo "window at $wx,$wy size ${WIDTH}x$HEIGHT"

# Positions inside the window's client area (design places of the form).
src_x=$((wx + 8)) src_y=$((wy + 54))       # source view, 320 x 240
dest_x=$((wx + 342)) dest_y=$((wy + 54))   # composition view, 320 x 240
at() { xdotool mousemove "$1" "$2"; sleep 0.2; }
drag() {  # view-relative corners on the source view
  at $((src_x + $1)) $((src_y + $2)); xdotool mousedown 1; sleep 0.2
  at $((src_x + ($1 + $3) / 2)) $((src_y + ($2 + $4) / 2))
  at $((src_x + $3)) $((src_y + $4)); xdotool mouseup 1; sleep 0.5
}
type_script() {  # into the calibration window's script editor, then leave it
  at $((wx + 880)) $((wy + 500)); xdotool click 1; sleep 0.3
  xdotool type --delay 20 "$1"; sleep 0.3
  at $((wx + 270)) $((wy + 387)); xdotool click 1; sleep 0.5   # the frame-rate edit takes the focus
}

# Choose the Test Pattern in the device picker.
at $((wx + 115)) $((wy + 39)); xdotool click 1; sleep 0.5
xdotool key Down; sleep 0.2; xdotool key Return
sleep 3

# An area where the ball passes (the videotestsrc ball crosses this part of
# the picture within the first seconds, and every few seconds after).
drag 240 100 288 140
grep -q 'Area created: AREA 0 source (240,100)-(288,140)' "$work/corvina.log" ||
  fail "no area made by the drag"

# The composition view shows the camera picture inside the area: the ball
# shows there as bright pixels within some seconds.
seen=no
for _ in $(seq 60); do
  import -window root -crop "48x40+$((dest_x + 240))+$((dest_y + 100))" "$work/dest.png" 2>/dev/null
  max=$(convert "$work/dest.png" -colorspace gray -format '%[fx:maxima]' info: 2>/dev/null)
  if [ -n "$max" ] && awk -v m="$max" 'BEGIN { exit !(m > 0.5) }'; then seen=yes; break; fi
  sleep 0.3
done
[ "$seen" = yes ] || fail "the composition view never showed the ball inside the area"

type_script "LAUNCH $work/hit.sh"

# An area in a small gap of the ball's path: at 640 x 480 the ball covers
# nearly the whole picture within a minute, but not this part.
drag 114 84 126 96
grep -q 'Area created: AREA 1 source (114,84)-(126,96)' "$work/corvina.log" || fail "no second area made"
type_script "LAUNCH $work/miss.sh"

for _ in $(seq 100); do
  [ -e "$work/hit-ran" ] && break
  sleep 0.2
done
[ -e "$work/hit-ran" ] || fail "the script of the area the ball passes did not run"
sleep 8
[ -e "$work/miss-ran" ] && fail "the script of the area the ball never visits ran"

kill -0 "${pids[2]}" 2>/dev/null || fail "corvina ended early"
echo "PASS"
exit 0
