#!/usr/bin/env bash
# CPU use of the mirror against a bare GStreamer viewer of the same picture.
#
#   bench/mirror_cpu.sh [PROGRAM]        PROGRAM defaults to build-bench/orvane
#
# Both run one after the other under one private Xvfb (with icewm), alternating,
# MIRROR_ROUNDS times each:
#   orvane  the Test Pattern at 640x480, 30 fps, detection against the last frame
#   viewer  gst-launch-1.0 videotestsrc pattern=ball is-live=true
#             ! video/x-raw,format=F,width=640,height=480,framerate=30/1 ! videoconvert ! ximagesink
# Both take the same source format F (MIRROR_FORMAT: RGB, the default, or YUY2
# or I420, as a webcam sends): the pattern costs the source very different
# amounts in different formats, and a viewer left to choose would take the
# display's own format and skip the conversion the mirror must do.
# Each is left MIRROR_WARMUP seconds (default 5) after its first frame, then its
# CPU time (utime + stime of /proc/PID/stat, all threads) is read over
# MIRROR_WINDOW seconds (default 20). The X server's CPU over the same window is
# shown beside it, since drawing a window costs there too.
#
# Frames are counted from outside by bench/mirror_frames.c, preloaded into both
# programs: the appsink samples orvane takes (with their size), its frame steps
# (one empty appsink poll each) and the puts of its mirror picture; the
# pictures ximagesink puts on screen. A screenshot of each run is kept.
# Logs, screenshots and the table go to MIRROR_OUT (default build-bench/mirror-cpu).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
program=${1:-$repo/build-bench/orvane}
warmup=${MIRROR_WARMUP:-5}
window=${MIRROR_WINDOW:-20}
rounds=${MIRROR_ROUNDS:-2}
format=${MIRROR_FORMAT:-RGB}
# The Test Pattern lists RGB, YUY2 and I420, each at 640x480 first.
case "$format" in
  RGB) mode=0 ;;
  YUY2) mode=3 ;;
  I420) mode=6 ;;
  *) echo "mirror_cpu: MIRROR_FORMAT is RGB, YUY2 or I420" >&2; exit 1 ;;
esac
out=${MIRROR_OUT:-$repo/build-bench/mirror-cpu}

for tool in Xvfb icewm gst-launch-1.0 xdotool import convert gcc; do
  command -v "$tool" >/dev/null 2>&1 || { echo "mirror_cpu: $tool is not installed" >&2; exit 1; }
done
[ -x "$program" ] || { echo "mirror_cpu: no program at $program" >&2; exit 1; }
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
kind=$(basename "$program")   # orvane, or corvina when trying the script without the mirror

rm -rf "$out"
mkdir -p "$out"
shim=$out/mirror_frames.so
gcc -O2 -shared -fPIC -o "$shim" "$here/mirror_frames.c" -ldl

pids=()   # Xvfb, icewm, then the program being measured
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  sleep 0.5
  for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && kill -9 "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

# Xvfb chooses a free display itself and writes its number when it is ready.
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$out/display" >"$out/xvfb.log" 2>&1 &
xvfb=$!
pids+=("$xvfb")
for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.1; done
[ -s "$out/display" ] || { echo "mirror_cpu: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -1 "$out/display")"
icewm >"$out/icewm.log" 2>&1 &
pids+=($!)
sleep 2

hz=$(getconf CLK_TCK)
cpu_ticks() {  # utime + stime of a process, in clock ticks (after the command name, which may hold spaces)
  sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}
now_ns() { date +%s%N; }

# Waits until the frame log has a line starting with $2, at most $3 seconds.
wait_for_line() {
  local i
  for i in $(seq $(($3 * 10))); do
    grep -q "^$2 " "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

results=$out/runs.tsv
: >"$results"

# run_one NAME ROUND COMMAND...: starts it, warms up, measures, screenshots, ends it.
run_one() {
  local name=$1 round=$2
  shift 2
  local log=$out/frames-$name-$round.log first
  : >"$log"
  if [ "$name" = viewer ]; then first=X; else first=S; fi
  MIRROR_FRAME_LOG=$log LD_PRELOAD=$shim "$@" >"$out/$name-$round.out" 2>&1 &
  local pid=$!
  pids+=("$pid")
  if ! wait_for_line "$log" "$first" 30; then
    echo "mirror_cpu: $name showed no frame within 30 s; its output:" >&2
    tail -20 "$out/$name-$round.out" >&2
    exit 1
  fi
  sleep "$warmup"
  local c0 x0 t0 c1 x1 t1
  c0=$(cpu_ticks "$pid") x0=$(cpu_ticks "$xvfb") t0=$(now_ns)
  sleep "$window"
  c1=$(cpu_ticks "$pid") x1=$(cpu_ticks "$xvfb") t1=$(now_ns)
  kill -0 "$pid" 2>/dev/null || { echo "mirror_cpu: $name ended during the measurement" >&2; exit 1; }

  # The window the frames are drawn into, for the count of screen updates and the screenshot.
  local win=
  if [ "$name" = viewer ]; then
    win=$(awk '$1 == "X" { print $3; exit }' "$log")
  else
    # The tray icon windows carry the program's name too: the mirror is the largest.
    local w best=0
    for w in $(xdotool search --onlyvisible --pid "$pid" --name "$( [ "$kind" = orvane ] && echo '^Orvane$' || echo '^Corvina')" 2>/dev/null); do
      eval "$(xdotool getwindowgeometry --shell "$w")"
      if [ $((WIDTH * HEIGHT)) -gt "$best" ]; then best=$((WIDTH * HEIGHT)) win=$w; fi
    done
    # The mirror picture goes into a native child window of its own: the
    # window put into most often (the tray icons are put a few times a second).
    local most
    most=$(awk '$1 == "Q" { n[$3]++ } END { for (w in n) if (n[w] > n[best]) best = w; print best }' "$log")
    [ -n "$most" ] && win=$most
  fi
  # After the window, so it costs nothing there: screenshots until the ball shows
  # in the window (it crosses the mirror's strip every few seconds), at most 10 s.
  # Only the picture's own rectangle counts (the skin has bright parts): the one
  # the program puts most often, at its place in the window it is put into.
  local ball=no i max pic
  pic=$(awk -v win="$win" '($1 == "Q" || $1 == "X") && $3 == win { n[$4 "x" $5 "+" $6 "+" $7]++ }
          END { for (r in n) if (n[r] > n[best]) best = r; print best }' "$log")
  for i in $(seq 50); do
    import -window root "$out/screen-$name-$round.png"
    [ -n "$win" ] && [ -n "$pic" ] || break
    eval "$(xdotool getwindowgeometry --shell "$win")"
    convert "$out/screen-$name-$round.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/window-$name-$round.png"
    max=$(convert "$out/window-$name-$round.png" -crop "$pic" -colorspace gray -format '%[fx:maxima]' info: 2>/dev/null || echo 0)
    if awk -v m="$max" 'BEGIN { exit !(m > 0.5) }'; then ball=yes; break; fi
    sleep 0.2
  done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pids=("${pids[@]:0:2}")   # reaped: its number may be reused, so the clean-up must not kill it

  # Counts inside the measured window only.
  awk -v t0="$t0" -v t1="$t1" -v win="${win:-0}" -v name="$name" -v round="$round" \
      -v cpu=$(((c1 - c0))) -v xcpu=$(((x1 - x0))) -v hz="$hz" -v ball="$ball" '
    $2 < t0 || $2 > t1 { next }
    $1 == "S" { samples++; sizes[$3 "x" $4] = 1 }
    $1 == "P" { steps++ }
    $1 == "X" { shown++; puts[$4 "x" $5] = 1 }
    # The mirror picture is the rectangle the window puts most often (the
    # gauges, LED and blink put smaller ones, less often).
    $1 == "Q" && $3 == win { qs[++nq] = $4 "x" $5; qn[$4 "x" $5]++ }
    END {
      for (s in qn) if (qn[s] > qn[pic]) pic = s
      for (i = 1; i <= nq; i++) if (qs[i] == pic) shown++
      if (pic != "") puts[pic] = 1
      secs = (t1 - t0) / 1e9
      size = ""; put = ""
      for (s in sizes) size = size (size == "" ? "" : ",") s
      for (s in puts) put = put (put == "" ? "" : ",") s
      printf "%s\t%s\t%.3f\t%.2f\t%.2f\t%.1f\t%.1f\t%.1f\t%s\t%s\t%s\n", name, round, secs, cpu / hz, xcpu / hz,
             samples / secs, steps / secs, shown / secs, size == "" ? "—" : size, put, ball
    }' "$log" >>"$results"
  sleep 1
}

# The mirror's own settings: the Test Pattern, its first format (640x480 RGB),
# 30 fps, detection against the last frame. Each run starts from fresh settings.
orvane_env() {
  local cfg=$out/config-$1
  mkdir -p "$cfg/Veltrani" "$out/runtime-$1"
  chmod 700 "$out/runtime-$1"
  if [ "$kind" = orvane ]; then
    printf '[General]\nConnection=Test Pattern\nModeId=%s\nFps=30\nDetectionMode=2\n' "$mode" >"$cfg/Veltrani/Orvane.conf"
  else
    printf '[MainForm]\ncbDevices.Text=Test Pattern\n' >"$cfg/Veltrani/Corvina.conf"
  fi
  echo "XDG_CONFIG_HOME=$cfg" "XDG_RUNTIME_DIR=$out/runtime-$1"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for round in $(seq "$rounds"); do
  # shellcheck disable=SC2046
  run_one "$kind" "$round" env $(orvane_env "$round") "$program"
  run_one viewer "$round" gst-launch-1.0 -q videotestsrc pattern=ball is-live=true \
    ! "video/x-raw,format=$format,width=640,height=480,framerate=30/1" ! videoconvert ! ximagesink
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

{
  echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'); $(grep -m1 MemTotal /proc/meminfo | awk '{ printf "%.0f GiB", $2 / 1048576 }')"
  echo "Load average (1/5/15 min) before: $load_before, after: $load_after"
  echo "Source format: $format 640x480 at 30 fps for both"
  echo "Warm-up ${warmup} s after the first frame, then a ${window} s window; CPU = utime+stime of the process (all threads)"
  echo
  echo "| run | program | window (s) | CPU (s) | CPU (% of one core) | X server CPU (s) | camera frames taken/s | camera frame size | frame steps/s | pictures put on screen/s | picture size | ball in screenshot |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
  awk -F'\t' '{
    steps = ($1 == "viewer") ? "—" : $7
    samples = ($1 == "viewer") ? "—" : $6
    printf "| %s | %s | %.2f | %.2f | %.1f | %.2f | %s | %s | %s | %s | %s | %s |\n", $2, $1, $3, $4, 100 * $4 / $3, $5, samples, $9, steps, $8, $10, $11
  }' "$results"
  echo
  # CPU per frame: the program's per camera frame it took, the viewer's per
  # picture it put on screen, so that frames lost do not flatter a ratio.
  awk -F'\t' -v kind="$kind" '
    $1 == kind { p[$2] = $4 / $3; pf[$2] = $6; pc[$2] = ($6 > 0) ? $4 / ($6 * $3) : 0 }
    $1 == "viewer" { v[$2] = $4 / $3; vf[$2] = $8; vc[$2] = ($8 > 0) ? $4 / ($8 * $3) : 0 }
    END {
      ok = 1
      for (r = 1; r in p; r++) if (r in v && vc[r] > 0) {
        printf "Round %s: %s takes %.1f frames/s, the viewer shows %.1f; CPU per frame %s ÷ viewer = %.2f (plain CPU ratio %.2f)\n", \
               r, kind, pf[r], vf[r], kind, pc[r] / vc[r], p[r] / v[r]
        spc += pc[r]; svc += vc[r]
        if (pf[r] < 29 && vf[r] >= 29) ok = 0
      }
      if (svc > 0) printf "All rounds: CPU per frame %s ÷ viewer = %.2f (target ≤ 1.2: %s); frames (target ≥ 29/s where the viewer reaches it): %s\n", \
                          kind, spc / svc, (spc / svc <= 1.2) ? "met" : "missed", ok ? "met" : "missed"
    }' "$results"
} | tee "$out/results.md"
echo "Logs and screenshots: $out"
