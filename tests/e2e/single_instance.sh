#!/usr/bin/env bash
# End to end: one running copy per program. For orvane and then corvina:
# the first copy starts and is put out of sight (orvane hidden to the tray by
# its power key, corvina minimised); a second start from another folder with
# --video and a relative file name ends at once with 0, the first copy's
# device list gets the file, and its window is shown again. Then the first
# copy is killed (SIGKILL leaves its socket behind) and a new start must come
# up by itself.
#   single_instance.sh ORVANE CORVINA
# Exits 77 (skipped) when Xvfb or the X tools are missing.
set -u
orvane=$(readlink -f "${1:?usage: single_instance.sh ORVANE CORVINA}")
corvina=$(readlink -f "${2:?usage: single_instance.sh ORVANE CORVINA}")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop.sh"
require_tools Xvfb icewm xdotool xprop timeout

begin_test orvane-single-e2e
fail() {
  echo "FAIL: $*"
  import -window root "$work/failure.png" 2>/dev/null
  for f in "$work"/*.log; do echo "---- $f"; grep -v propagateSizeHints "$f" | tail -15; done
  keep=yes
  exit 1
}

start_desktop
private_home
mkdir -p "$work/elsewhere"
: >"$work/elsewhere/clip one.avi"

visible() { [ -n "$(visible_windows --name "$1" | head -1)" ]; }
hidden() { ! visible "$1"; }

# A second start from the other folder: ends by itself with 0, and says so.
second_start() {
  local program=$1 name=$2 status
  (cd "$work/elsewhere" && timeout 30 "$program" --video "clip one.avi") >"$work/$name-second.log" 2>&1
  status=$?
  [ "$status" = 0 ] || fail "the second $name ended with $status"
  grep -q 'already running' "$work/$name-second.log" || fail "the second $name did not hand over"
}

# ---------------------------------------------------------------- orvane
"$orvane" >"$work/orvane.log" 2>&1 &
pids+=($!)
orvane_pid=$!
mirror=$(find_window Orvane 20) || fail "the mirror window did not appear"
wait_framed "$mirror" 10 || fail "the window manager did not take the mirror window"
# The first start opens the settings window with its prompt after a second;
# the power key then hides both.
settings=$(find_window Settings 10) || fail "the settings window did not open on the first start"
eval "$(xdotool getwindowgeometry --shell "$mirror")"
click_at $((X + 197 + 16)) $((Y + 128 + 13))
wait_until 10 hidden '^Orvane$' || fail "the power key did not hide the mirror"
step "mirror hidden to the tray"

second_start "$orvane" orvane
wait_log "$work/orvane.log" 'video source added to the device list: clip one' 10 ||
  fail "the running mirror did not add the handed-over file"
wait_until 10 visible '^Orvane$' || fail "the mirror did not come back for the second start"
wait_until 10 visible '^Settings$' || fail "the settings window did not come back with the mirror"
kill -0 "$orvane_pid" 2>/dev/null || fail "the first orvane ended"
step "orvane: handed over and shown"

kill -9 "$orvane_pid"
wait "$orvane_pid" 2>/dev/null
[ -S "$XDG_RUNTIME_DIR/orvane.socket" ] || fail "a killed orvane left no socket to test with"
"$orvane" >"$work/orvane-again.log" 2>&1 &
pids+=($!)
again_pid=$!
find_window Orvane 20 >/dev/null || fail "orvane did not start over its killed copy's socket"
kill -0 "$again_pid" 2>/dev/null || fail "the new orvane ended"
end_processes "$again_pid"
step "orvane: a stale socket does not block"

# ---------------------------------------------------------------- corvina
"$corvina" >"$work/corvina.log" 2>&1 &
pids+=($!)
corvina_pid=$!
workspace=$(wait_window '^Corvina' 20) || fail "the corvina window did not appear"
wait_framed "$workspace" 10 || fail "the window manager did not take the corvina window"
xdotool windowminimize "$workspace"
wait_until 10 hidden '^Corvina' || fail "the corvina window did not minimise"

second_start "$corvina" corvina
wait_log "$work/corvina.log" 'video source added to the device list: clip one' 10 ||
  fail "the running corvina did not add the handed-over file"
wait_until 10 visible '^Corvina' || fail "the corvina window did not come back for the second start"
wait_focus "$workspace" 10 || fail "the corvina window did not get the focus"
kill -0 "$corvina_pid" 2>/dev/null || fail "the first corvina ended"
step "corvina: handed over and shown"

kill -9 "$corvina_pid"
wait "$corvina_pid" 2>/dev/null
"$corvina" >"$work/corvina-again.log" 2>&1 &
pids+=($!)
wait_window '^Corvina' 20 >/dev/null || fail "corvina did not start over its killed copy's socket"
step "PASS"
exit 0
