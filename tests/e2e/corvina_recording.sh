#!/usr/bin/env bash
# End to end: corvina's REC switch under its own Xvfb and icewm, on a moving
# test clip with a test tone for sound. A first take is switched on and off
# by clicks and must be a complete AVI (Motion JPEG at the composition's size,
# the sound beside it, as long as the switch was on) that the desktop is asked
# to open; a second take, cut short by SIGTERM, must still be finished, index
# and all, before corvina ends with 0.
#   corvina_recording.sh CORVINA
# Exits 77 (skipped) when Xvfb, the X tools or GStreamer's tools are missing.
set -u
corvina=${1:?usage: corvina_recording.sh CORVINA}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop.sh"
require_tools Xvfb icewm xdotool import convert timeout gst-launch-1.0 gst-discoverer-1.0
python=/usr/bin/python3
[ -x "$python" ] || { echo "SKIP: $python is not installed"; exit 77; }

begin_test corvina-e2e
fail() {
  echo "FAIL: $*"
  echo "---- corvina log"; grep -v propagateSizeHints "$work/corvina.log" 2>/dev/null | tail -20
  keep=yes
  exit 1
}

# A bouncing ball: every recorded picture differs from the last.
gst-launch-1.0 -q videotestsrc pattern=ball num-buffers=60 ! video/x-raw,width=352,height=288,framerate=15/1 \
  ! jpegenc ! avimux ! filesink location="$work/ball.avi" >"$work/gst.log" 2>&1 ||
  { echo "SKIP: GStreamer could not make the test clip: $(tail -1 "$work/gst.log")"; rm -rf "$work"; exit 77; }

# The desktop's handler for a saved take, found by Qt as xdg-open on the
# PATH: it only notes what it was asked to open.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$*" >>"%s"\n' "$work/opened.txt" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

# What a take is, as gst-discoverer-1.0 sees it, in shell variables:
# container, video (caps of the first picture stream), width, height, fps,
# audio (caps of the first sound stream), ms (the duration).
probe() {
  local out
  out=$(gst-discoverer-1.0 -v -t 20 "$1" 2>&1) || { echo "$out" >"$work/probe.log"; return 1; }
  echo "$out" >"$work/probe.log"
  container=$(sed -n 's/^ *container #[0-9]*: *//p' <<<"$out" | head -1)
  video=$(sed -n 's/^ *video #[0-9]*: *//p' <<<"$out" | head -1)
  audio=$(sed -n 's/^ *audio #[0-9]*: *//p' <<<"$out" | head -1)
  width=$(sed -n 's/.*width=(int)\([0-9]*\).*/\1/p' <<<"$video")
  height=$(sed -n 's/.*height=(int)\([0-9]*\).*/\1/p' <<<"$video")
  fps=$(sed -n 's/.*framerate=(fraction)\([0-9]*\/[0-9]*\).*/\1/p' <<<"$video")
  ms=$(sed -n 's/^ *Duration: *\([0-9]*\):\([0-9]*\):\([0-9]*\)\.\([0-9]\{3\}\).*/\1 \2 \3 \4/p' <<<"$out" |
    awk '{ print (($1 * 60 + $2) * 60 + $3) * 1000 + $4 }')
  echo "$(basename "$1"): ${container:-no container}; video ${width:-?}x${height:-?} at ${fps:-?};" \
    "sound: ${audio%%,*}; ${ms:-?} ms"
}
# The AVI's own bookkeeping, which only a finished take has: the RIFF size
# written back at the end, and the index (idx1) after the pictures. Prints the
# index's picture entries and the picture count of the main header.
cat >"$work/avi.py" <<'EOF'
import os, struct, sys
data = open(sys.argv[1], "rb").read()
if data[:4] != b"RIFF" or data[8:12] != b"AVI ":
    sys.exit("not a RIFF AVI file")
riff = struct.unpack("<I", data[4:8])[0]
if riff + 8 != len(data):
    sys.exit("RIFF size %d does not match the file's %d bytes" % (riff, len(data)))
pos, index = 12, None
while pos + 8 <= len(data):
    tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
    if tag == b"idx1":
        index = data[pos + 8:pos + 8 + size]
    pos += 8 + size + (size & 1)
if index is None:
    sys.exit("no idx1 index")
pictures = sum(1 for i in range(0, len(index), 16) if index[i + 2:i + 4] in (b"dc", b"db"))
avih = data.find(b"avih")
print(pictures, struct.unpack("<I", data[avih + 24:avih + 28])[0] if avih > 0 else -1)
EOF
# Sets pictures (the index's picture entries), or why to the reason it fails.
indexed() {
  local out header
  out=$("$python" "$work/avi.py" "$1" 2>&1) || { why=$out; return 1; }
  read -r pictures header <<<"$out"
  echo "index: $pictures pictures, main header: $header"
}

start_desktop

# The panels at their design places; the composition view lies 6,51 inside
# its panel, REC 10,76 inside the Recording group, which lies 6,323 inside
# the Source View panel.
src_panel=(2 3) dest_panel=(336 3)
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
pnlMaskEditor.Left=2
pnlMaskEditor.Top=440
pnlMotionSensor.Left=670
pnlMotionSensor.Top=3
cbDevices.Text=ball.avi
EOF

log="$work/corvina.log"
PATH="$work/bin:$PATH" ORVANE_RECORD_AUDIO=test timeout 150 "$corvina" --video "$work/ball.avi" >"$log" 2>&1 &
corvina_pid=$!
pids+=("$corvina_pid")

wid=$(wait_window '^Corvina Beta' 20) || fail "the corvina window did not appear"
wait_framed "$wid" 10 || fail "the window manager did not frame the corvina window"
xdotool windowactivate "$wid" 2>/dev/null
wait_focus "$wid" 10 || fail "the corvina window did not get the focus"
eval "$(xdotool getwindowgeometry --shell "$wid")"
wx=$X wy=$Y
echo "window at $wx,$wy size ${WIDTH}x$HEIGHT"
src_x=$((wx + src_panel[0] + 6)) src_y=$((wy + src_panel[1] + 51))
dest_x=$((wx + dest_panel[0] + 6)) dest_y=$((wy + dest_panel[1] + 51))
rec_x=$((wx + src_panel[0] + 6 + 10 + 31)) rec_y=$((wy + src_panel[1] + 323 + 76 + 11))

wait_until 30 bright_region "320x240+$src_x+$src_y" || fail "the source view never showed the test clip"

# Without an area the composition has no picture to record: one area in the
# middle of the source view, dragged from corner to corner, gives it one.
at $((src_x + 60)) $((src_y + 40)); xdotool mousedown 1; sleep 0.1
at $((src_x + 160)) $((src_y + 120))
at $((src_x + 260)) $((src_y + 200)); xdotool mouseup 1
wait_log "$log" "Area created: AREA 0" 10 || fail "no area made by the drag over the source view"

# The red frame drawn over the composition view while a take runs: its left
# edge, halfway down, is pure red then.
edge_red() {
  local rgb
  import -window root -crop "1x1+$((dest_x + 1))+$((dest_y + 120))" "$work/edge.png" 2>/dev/null || return 1
  rgb=$(convert "$work/edge.png" -format '%[fx:int(255*r+0.5)] %[fx:int(255*g+0.5)] %[fx:int(255*b+0.5)]' info:)
  read -r r g b <<<"$rgb"
  [ "$r" -ge 200 ] && [ "$g" -le 40 ] && [ "$b" -le 40 ]
}
no_edge_red() { ! edge_red; }

# Clicks REC and waits for take number $1 to start; its file is left in $take.
start_take() {
  click_at "$rec_x" "$rec_y"
  clicked=$(now_ms)
  wait_log "$log" "orvane.recording: Recording started: " 20 "$1" || fail "REC did not start take $1"
  take=$(grep -F "orvane.recording: Recording started: " "$log" | sed -n "$1{s/.*Recording started: //p}")
  echo "take $1: $take"
  [[ $take =~ ^"$HOME"/Videos/corvina_take_[0-9]{2}_[0-9]{2}_[0-9]{2}_[0-9]{2}_[0-9]{2}_[0-9]{4}(-[0-9]+)?\.avi$ ]] ||
    fail "take $1 is not named after the file edit's corvina.avi in $HOME/Videos: $take"
  wait_until 10 edge_red || fail "no red frame over the composition view during take $1"
}
# Waits until $1 ms have passed since REC was clicked.
hold() {
  local left=$((clicked + $1 - $(now_ms)))
  [ "$left" -le 0 ] || sleep "$(awk -v m="$left" 'BEGIN { printf "%.3f", m / 1000 }')"
}

# ---- take 1: switched on and off
start_take 1
first=$take
hold 3000
click_at "$rec_x" "$rec_y"
held=$(($(now_ms) - clicked))
echo "REC was on for $held ms"
wait_log "$log" "orvane.recording: Recording saved: $first" 30 || fail "the first take was not saved"
wait_until 10 no_edge_red || fail "the red frame stayed over the composition view after the take"
wait_log "$work/opened.txt" "$first" 10 || fail "the desktop was not asked to open the saved take"
[ -s "$first" ] || fail "the first take's file $first is missing or empty"

probe "$first" || fail "gst-discoverer-1.0 cannot read the first take: $(tail -3 "$work/probe.log")"
[ "$container" = video/x-msvideo ] || fail "the first take is no AVI: ${container:-none}"
[[ $video == image/jpeg* ]] || fail "the first take's pictures are not Motion JPEG: ${video:-none}"
[[ $audio == audio/x-raw* ]] || fail "the first take has no sound: ${audio:-none}"
# No picture of its own was loaded into the composition: it is recorded as
# composed, at the composition view's 320x240 (the clip is larger).
[ "${width:-0}x${height:-0}" = 320x240 ] || fail "the first take's pictures are ${width:-?}x${height:-?}, not 320x240"
# The take starts 200 ms after the click (the layout settles first) and ends
# at the second click; a loaded machine may add some hundred ms at each end.
[ -n "$ms" ] && [ "$ms" -ge 1500 ] && [ "$ms" -le 4500 ] || fail "the first take lasts ${ms:-?} ms, not 3 s"
[ $((ms - held)) -le 1000 ] && [ $((held - ms)) -le 1000 ] ||
  fail "the first take lasts $ms ms, but REC was on for $held ms"
indexed "$first" || fail "the first take is not complete: $why"
# Each picture at the recorded rate fills its share of the duration.
fps_ms=$(awk -v f="$fps" -v n="$pictures" 'BEGIN { split(f, p, "/"); if (p[1] > 0) print int(n * 1000 * p[2] / p[1]) }')
[ -n "$fps_ms" ] && [ $((fps_ms - ms)) -le 500 ] && [ $((ms - fps_ms)) -le 500 ] ||
  fail "the first take's index holds $pictures pictures at $fps, ${fps_ms:-?} ms, for $ms ms"

# ---- take 2: REC is off again, so one more click starts a new take; SIGTERM
# then ends corvina in the middle of it.
start_take 2
second=$take
[ "$second" != "$first" ] || fail "the second take reuses the first's file"
hold 2000
kill -0 "$corvina_pid" 2>/dev/null || fail "corvina ended early"
kill -TERM "$corvina_pid"
wait_gone "$corvina_pid" 30 || fail "corvina did not end on SIGTERM during a take"
wait "$corvina_pid" 2>/dev/null
code=$?
[ "$code" -eq 0 ] || fail "corvina ended with $code on SIGTERM during a take"
probe "$second" || fail "gst-discoverer-1.0 cannot read the second take: $(tail -3 "$work/probe.log")"
[ "$container" = video/x-msvideo ] || fail "the second take is no AVI: ${container:-none}"
[[ $video == image/jpeg* ]] || fail "the second take has no Motion JPEG pictures: ${video:-none}"
[ -n "$ms" ] && [ "$ms" -ge 1000 ] || fail "the second take lasts ${ms:-?} ms, less than 1 s"
indexed "$second" || fail "the second take was not finished before corvina ended: $why"
[ "$(wc -l <"$work/opened.txt")" -eq 1 ] || fail "a take finished at the end was opened: $(cat "$work/opened.txt")"
echo "PASS"
exit 0
