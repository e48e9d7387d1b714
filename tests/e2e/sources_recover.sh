#!/usr/bin/env bash
# End to end: sources that go away and come back, with the orvane mirror under
# its own Xvfb and icewm.
#   A network camera (a local RTSP server that asks for a user name and
#   password) is stopped while the mirror shows it: the mirror says so, once,
#   and keeps running; the camera is started again and the picture comes back
#   by itself (the watched area is rebuilt as after any first frame). The
#   password is neither in the log nor in the settings.
#   A video file removed while it plays: its earlier loops neither rebuilt the
#   watched area nor recalibrated it; the removal is reported at the end of
#   the loop, and the file put back plays again.
#   sources_recover.sh ORVANE
# Exits 77 (skipped) when Xvfb, the X tools or the RTSP server's Python
# bindings are missing.
set -u
orvane=${1:?usage: sources_recover.sh ORVANE}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop.sh"
require_tools Xvfb icewm xdotool import convert timeout python3 gst-launch-1.0
# The system's Python, which has the GStreamer bindings (not one of a user's own).
py=/usr/bin/python3
[ -x "$py" ] || py=python3
"$py" -c 'import gi; gi.require_version("GstRtspServer", "1.0")' 2>/dev/null ||
  { echo "SKIP: the GStreamer RTSP server's Python bindings are not installed"; exit 77; }

begin_test orvane-e2e
conf="$work/config/Veltrani/Orvane.conf"
fail() {
  echo "FAIL: $*"
  import -window root "$work/failure.png" 2>/dev/null
  echo "---- orvane log"; tail -30 "$log" 2>/dev/null
  keep=yes
  exit 1
}

start_desktop
private_home
export JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="orvane-e2e-none-$$"

# A stored source, so that the mirror opens it at start.
store_source() {
  printf '[General]\nConnection=%s\nModeId=0\nFps=25\n' "$1" >"$conf"
}
start_orvane() {
  log="$work/orvane-$1.log"
  shift
  "$orvane" "$@" >"$log" 2>&1 &
  orvane_pid=$!
  pids+=("$orvane_pid")
}
stop_orvane() {
  kill "$orvane_pid"
  wait_gone "$orvane_pid" 10 || fail "orvane did not end on SIGTERM"
}
alive() { kill -0 "$orvane_pid" 2>/dev/null || fail "orvane ended: $(tail -5 "$log")"; }
areas_built() { grep -c 'Area created: SpyArea' "$log"; }
# The mirror picture, on the screen.
mirror_region() {
  local mirror
  mirror=$(find_window Orvane 20) || fail "the mirror window did not appear"
  eval "$(xdotool getwindowgeometry --shell "$mirror")"
  region="300x80+$((X + 50))+$((Y + 40))"
}

# ---------------------------------------------------------------- a network camera
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
url="rtsp://127.0.0.1:$port/test"
server_run=0
start_camera() {
  server_run=$((server_run + 1))
  "$py" "$here/rtsp_server.py" "$port" viewer s3cret-pw >"$work/server-$server_run.log" 2>&1 &
  server_pid=$!
  pids+=("$server_pid")
  wait_log "$work/server-$server_run.log" ready 20 || fail "the RTSP server did not start"
}

step "network camera at $url"
start_camera
store_source "$url"
start_orvane rtsp --video "rtsp://viewer:s3cret-pw@127.0.0.1:$port/test"
wait_log "$log" 'Area created: SpyArea' 40 || fail "the camera's picture never came"
mirror_region
wait_until 10 bright_region "$region" || fail "the mirror does not show the camera's picture"

step "the camera goes away"
kill "$server_pid"
wait_log "$log" "Stream '$url'" 30 || fail "the lost stream was not reported"
# Several reconnection tries go by; the user is told once per cause, not per try.
sleep 6
alive
told=$(grep -c "Stream '$url'" "$log")
[ "$told" -le 2 ] || fail "the lost stream was reported $told times"

step "the camera comes back"
start_camera
wait_log "$log" 'Area created: SpyArea' 60 2 || fail "the picture did not come back by itself"
alive
wait_until 10 bright_region "$region" || fail "the mirror does not show the camera's picture again"
stop_orvane
if grep -q s3cret "$log" "$conf"; then fail "the password was written: $(grep -h s3cret "$log" "$conf")"; fi
grep -q "^Connection=$url\$" "$conf" || fail "the stored source is not the address without credentials: $(grep Connection "$conf")"
kill "$server_pid"

# ---------------------------------------------------------------- a file removed while it plays
# Two seconds of a compressed clip, so that a few loops go by.
clip="$work/clip.avi"
gst-launch-1.0 -q videotestsrc num-buffers=40 pattern=ball ! video/x-raw,width=320,height=240,framerate=20/1 \
  ! jpegenc quality=80 ! avimux ! filesink location="$clip" >/dev/null 2>&1 || fail "no clip made"
cp "$clip" "$work/clip.keep"

step "a video file that loops"
store_source clip.avi
start_orvane file --video "$clip"
wait_log "$log" 'Area created: SpyArea' 30 || fail "the clip's picture never came"
# Three loops: the watched area is neither rebuilt nor calibrated again.
sleep 6
alive
[ "$(areas_built)" = 1 ] || fail "the loops rebuilt the watched area ($(areas_built) times)"

step "the file is removed"
rm "$clip"
wait_log "$log" "Video file 'clip.avi' was removed" 10 || fail "the removal was not reported at the end of the loop"
alive
[ "$(areas_built)" = 1 ] || fail "the removal rebuilt the watched area"

step "the file is back"
cp "$work/clip.keep" "$clip"
wait_log "$log" 'Area created: SpyArea' 20 2 || fail "the file put back did not play again"
stop_orvane
step "done"
