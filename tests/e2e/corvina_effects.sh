#!/usr/bin/env bash
# End to end: corvina under its own Xvfb and icewm, on a still video (colour
# bars) so that only the user's edits change the composition. Draws two
# areas, hides the selection frames, then checks on screenshots of the
# composition view that moving the hue slider changes the current area's
# destination and nothing else, and that one eraser stroke in the mask editor
# changes only the piece of that destination which the stroke covers, where
# the background then shows. Ends corvina as a logout would.
#   corvina_effects.sh CORVINA
# Exits 77 (skipped) when Xvfb, the X tools or GStreamer's encoders are missing.
set -u
corvina=${1:?usage: corvina_effects.sh CORVINA}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop.sh"
require_tools Xvfb icewm xdotool import convert timeout gst-launch-1.0
python=/usr/bin/python3
[ -x "$python" ] || { echo "SKIP: $python is not installed"; exit 77; }

begin_test corvina-e2e
fail() {
  echo "FAIL: $*"
  echo "---- corvina log"; grep -v propagateSizeHints "$work/corvina.log" 2>/dev/null | tail -20
  keep=yes
  exit 1
}

# Colour bars without the noise block of the plain smpte pattern: every frame
# is the same picture, and the file plays in a loop.
gst-launch-1.0 -q videotestsrc pattern=smpte100 num-buffers=30 ! video/x-raw,width=320,height=240,framerate=15/1 \
  ! jpegenc ! avimux ! filesink location="$work/still.avi" >"$work/gst.log" 2>&1 ||
  { echo "SKIP: GStreamer could not make the still video: $(tail -1 "$work/gst.log")"; rm -rf "$work"; exit 77; }

# The screenshots are compared pixel by pixel; ImageMagick reads them.
#   same A B                 exit 0 when A and B are equal
#   changes A B L T R B      changed pixels inside [L,R) x [T,B), and outside
#   pixel A X Y              the pixel's red, green and blue
#   lit A L T R B            exit 0 when a channel inside is above half
cat >"$work/pixels.py" <<'EOF'
import re, subprocess, sys

def load(path):
    raw = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, stdout=subprocess.PIPE).stdout
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", raw)
    return int(m.group(1)), int(m.group(2)), raw[m.end():]

def changed(a, b):
    (w, h, pa), (_, _, pb) = load(a), load(b)
    return w, h, [(i // 3 % w, i // 3 // w) for i in range(0, len(pa), 3) if pa[i:i + 3] != pb[i:i + 3]]

cmd, args = sys.argv[1], sys.argv[2:]
if cmd == "same":
    sys.exit(0 if load(args[0])[2] == load(args[1])[2] else 1)
elif cmd == "changes":
    l, t, r, b = map(int, args[2:6])
    _, _, points = changed(args[0], args[1])
    inside = sum(1 for x, y in points if l <= x < r and t <= y < b)
    print(inside, len(points) - inside)
elif cmd == "lit":
    w, _, p = load(args[0])
    l, t, r, b = map(int, args[1:5])
    sys.exit(0 if any(max(p[3 * (y * w + l):3 * (y * w + r)]) > 128 for y in range(t, b)) else 1)
elif cmd == "pixel":
    w, _, p = load(args[0])
    i = 3 * (int(args[2]) * w + int(args[1]))
    print(p[i], p[i + 1], p[i + 2])
EOF
pixels() { "$python" "$work/pixels.py" "$@"; }

start_desktop

# The panels at their design places, written down so the views' places below
# follow from them: each view lies 6,51 inside its panel.
src_panel=(2 3) dest_panel=(336 3) mask_panel=(2 440)
private_home
cat >"$XDG_CONFIG_HOME/Veltrani/Corvina.conf" <<EOF
[MainForm]
Form.Left=0
Form.Top=0
Form.Width=1060
Form.Height=900
Form.WindowState=0
pnlSource.Left=${src_panel[0]}
pnlSource.Top=${src_panel[1]}
pnlSource.Width=332
pnlSource.Height=433
pnlDest.Left=${dest_panel[0]}
pnlDest.Top=${dest_panel[1]}
pnlDest.Width=330
pnlDest.Height=433
pnlMaskEditor.Left=${mask_panel[0]}
pnlMaskEditor.Top=${mask_panel[1]}
pnlMaskEditor.Width=303
pnlMaskEditor.Height=433
pnlMotionSensor.Left=670
pnlMotionSensor.Top=3
cbDevices.Text=still.avi
EOF

timeout 150 "$corvina" --video "$work/still.avi" >"$work/corvina.log" 2>&1 &
pids+=($!)
corvina_pid=$!
log="$work/corvina.log"

wid=$(wait_window '^Corvina Beta' 20) || fail "the corvina window did not appear"
wait_framed "$wid" 10 || fail "the window manager did not frame the corvina window"
xdotool windowactivate "$wid" 2>/dev/null
wait_focus "$wid" 10 || fail "the corvina window did not get the focus"
eval "$(xdotool getwindowgeometry --shell "$wid")"
wx=$X wy=$Y
echo "window at $wx,$wy size ${WIDTH}x$HEIGHT"

src_x=$((wx + src_panel[0] + 6)) src_y=$((wy + src_panel[1] + 51))      # 320 x 240
dest_x=$((wx + dest_panel[0] + 6)) dest_y=$((wy + dest_panel[1] + 51))  # 320 x 240
mask_x=$((wx + mask_panel[0] + 6)) mask_y=$((wy + mask_panel[1] + 51))  # 291 x 291
view_size=320x240

shot() { import -window root -crop "$view_size+$dest_x+$dest_y" "$work/$1.png" 2>/dev/null; }
# The composition view holds still: two screenshots half a second apart (more
# than two steps of the frames' 200 ms crawl, and several video frames) agree.
settled() {
  shot "$1" && sleep 0.5 && shot "$1-again" && pixels same "$work/$1.png" "$work/$1-again.png"
}
# Settled, and no longer the picture BEFORE.
settled_new() { settled "$1" && ! pixels same "$work/$2.png" "$work/$1.png"; }

# The still file is the stored source: the bars show in the source view.
wait_until 30 bright_region "$view_size+$src_x+$src_y" || fail "the source view never showed the still video"

# Draws an area from view-relative corners on the source view and waits for
# the program to log it; its destination, in composition view pixels, is left
# in $rect. The pointer rests on each point, as in at: the drag is seen from
# the motion with the button down.
draw_area() {
  local what="source ($1,$2)-($3,$4)" line
  at $((src_x + $1)) $((src_y + $2)); xdotool mousedown 1; sleep 0.1
  at $((src_x + ($1 + $3) / 2)) $((src_y + ($2 + $4) / 2))
  at $((src_x + $3)) $((src_y + $4)); xdotool mouseup 1
  wait_log "$log" "Area created: AREA $5 $what" 10 || fail "no area made by the drag over $what"
  line=$(grep -F "Area created: AREA $5 $what" "$log" | tail -1)
  [[ $line =~ dest\ \(([0-9]+),([0-9]+)\)-\(([0-9]+),([0-9]+)\) ]] || fail "the log names no destination: $line"
  rect=("${BASH_REMATCH[@]:1}")
}
# The picture reaches a destination once the composition shows a bright
# colour there (a channel above half).
lit() { shot lit && pixels lit "$work/lit.png" "$@"; }
shows_light() { wait_until 20 lit "$@"; }

# Two areas over the coloured bars; both views are 320 x 240, so each
# destination lies where its source does. The first stays as it is: its
# colours show whether an edit of the second, current one reaches it.
draw_area 180 165 300 215 0
read -r kl kt kr kb <<<"${rect[*]}"
draw_area 60 20 260 140 1
read -r dl dt dr db <<<"${rect[*]}"
echo "destinations: kept ($kl,$kt)-($kr,$kb), edited ($dl,$dt)-($dr,$db)"
dw=$((dr - dl)) dh=$((db - dt))
shows_light "$kl" "$kt" "$kr" "$kb" || fail "the composition view never showed the first area's picture"
shows_light "$dl" "$dt" "$dr" "$db" || fail "the composition view never showed the second area's picture"

# Toggle View Selection starts unchecked with the frames shown: the first click
# on the composition view checks it (they stay), the second hides them. The
# two clicks are far apart and more than a double-click interval apart, so
# they count as two clicks; both miss the areas, their frames and labels.
click_at $((dest_x + 20)) $((dest_y + 225))
sleep 0.6
click_at $((dest_x + 20)) $((dest_y + 165))
wait_until 20 settled before || fail "the composition view does not hold still with the selection frames hidden"

# Count changed pixels of shot $2 against $1 inside the rectangle given, and
# outside it. Outside the edited area's destination nothing may change, not
# even at its edges: the default mask leaves them transparent, and the picture
# is placed there without smoothing.
changes() { pixels changes "$work/$1.png" "$work/$2.png" "$3" "$4" "$5" "$6"; }

# ---- the hue slider: the Color tab's first slider, its handle in the middle
# (180 of 0..360). A click on it gives it the focus; Home sets it to 0.
hue_x=$((wx + dest_panel[0] + 151)) hue_y=$((wy + dest_panel[1] + 333))
click_at "$hue_x" "$hue_y"
xdotool key Home
wait_until 20 settled_new hue before || fail "moving the hue slider did not change the composition"
read -r inside outside < <(changes before hue "$dl" "$dt" "$dr" "$db")
echo "hue: $inside pixels changed inside the destination, $outside outside"
[ "$outside" -eq 0 ] || fail "the hue change altered $outside pixels outside the area's destination"
# The bars cover the whole destination, the default mask's soft disc most of
# it: at 0 the colours change throughout, far more than a quarter of it.
[ "$inside" -gt $((dw * dh / 4)) ] || fail "the hue change altered only $inside pixels of the ${dw}x$dh destination"

# ---- one eraser stroke. The even thumbnails of the brush strip (black below
# the mask view, 4 pixels below it; the thumbnails 1 pixel inside the strip,
# the strip 1 pixel inside its frame) select an eraser: the first is 16 x 16.
brush=16
click_at $((mask_x + 2 + brush / 2)) $((mask_y + 295 + 2 + brush / 2))
# A horizontal stroke across the middle of the mask view, stamped at the press,
# at every move and at the release.
stroke_y=145 stroke_x0=60 stroke_x1=150
at $((mask_x + stroke_x0)) $((mask_y + stroke_y)); xdotool mousedown 1; sleep 0.1
for ((x = stroke_x0 + 10; x <= stroke_x1; x += 10)); do at $((mask_x + x)) $((mask_y + stroke_y)); done
xdotool mouseup 1
wait_until 20 settled_new erased hue || fail "the eraser stroke did not change the composition"

# Where the stroke lies in the area's destination: the 48 x 48 mask is shown
# stretched over the 291 x 291 view, each stamp covers the brush's square
# around the pointer's mask pixel, and the mask is stretched over the
# destination. One mask pixel more on each side allows for the rounding of
# both stretches.
read -r el et er eb cx cy < <(awk -v x0=$stroke_x0 -v x1=$stroke_x1 -v y=$stroke_y -v b=$brush \
  -v l="$dl" -v t="$dt" -v w="$dw" -v h="$dh" 'function m(v) { return int(v * 48 / 291 + 0.5) }
  function cl(v) { return v < 0 ? 0 : v > 48 ? 48 : v }
  BEGIN { fl = cl(m(x0) - b / 2 - 1); fr = cl(m(x1) + b / 2 + 1); ft = cl(m(y) - b / 2 - 1); fb = cl(m(y) + b / 2 + 1)
    printf "%d %d %d %d %d %d\n", l + int(fl * w / 48), t + int(ft * h / 48), l + int(fr * w / 48 + 0.999),
      t + int(fb * h / 48 + 0.999), l + int((m(x0) + m(x1)) / 2 * w / 48), t + int((m(y) + 0.5) * h / 48) }')
echo "stroke's footprint in the destination ($el,$et)-($er,$eb)"
read -r inside outside < <(changes hue erased "$el" "$et" "$er" "$eb")
echo "eraser: $inside pixels changed inside the stroke's footprint, $outside outside"
[ "$outside" -eq 0 ] || fail "the eraser stroke altered $outside pixels outside its footprint in the destination"
# The stroke's middle runs through the opaque centre of the default mask.
[ "$inside" -gt $(((er - el) * (eb - et) / 4)) ] ||
  fail "the eraser stroke altered only $inside pixels of its $((er - el))x$((eb - et)) footprint"
# Erased along its middle: there the composition's background shows, as it
# does in a corner of the view far from the area. The stamps overlap there
# and their centres are fully opaque; should the program see fewer of the
# moves (a busy machine), a trace of the picture may stay: 12 of 255 at most.
read -r -a back < <(pixels pixel "$work/erased.png" 2 2)
read -r -a now < <(pixels pixel "$work/erased.png" "$cx" "$cy")
read -r -a was < <(pixels pixel "$work/hue.png" "$cx" "$cy")
echo "at the stroke's middle ($cx,$cy): ${was[*]} before, ${now[*]} after; background ${back[*]}"
near() {
  local -n p=$1 q=$2
  local i d
  for i in 0 1 2; do d=$((p[i] - q[i])); [ "${d#-}" -le 12 ] || return 1; done
}
near now back || fail "the stroke's middle shows ${now[*]}, not the background ${back[*]}"
! near was back || fail "the stroke's middle showed the background before the stroke"

kill -0 "$corvina_pid" 2>/dev/null || fail "corvina ended early"
kill -TERM "$corvina_pid"
wait_gone "$corvina_pid" 20 || fail "corvina did not end on SIGTERM"
echo "PASS"
exit 0
