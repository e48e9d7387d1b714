# Sourced by the end-to-end tests: a private X display with a window manager
# that hosts a tray (icewm).
#   require_tools TOOL...   exits 77 (skipped) when one is missing
#   private_home            HOME and the XDG folders under $work (the caches in
#                           the test run's shared cache folder), so the
#                           programs never touch a real user's files
#   start_desktop           starts Xvfb and icewm, exports DISPLAY
#   find_window TITLE SECS  the visible window titled exactly TITLE, waiting up to SECS
#   at X Y / click_at X Y [BUTTON]   move the pointer there (and click)
# start_desktop needs the caller's $work folder, its pids array (processes to
# end in its clean-up) and its fail function.

require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
  done
}

private_home() {
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
  export XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/run"
  export XDG_CACHE_HOME="${ORVANE_TEST_CACHE_HOME:-${TMPDIR:-/tmp}/orvane-test-cache-$(id -u)}"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME/Veltrani" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR" "$XDG_CACHE_HOME"
  chmod 700 "$XDG_RUNTIME_DIR"
}

start_desktop() {
  # Xvfb picks a free display itself and names it, so tests running side by
  # side never share one. The helpers end by themselves should the test be
  # killed before its clean-up.
  timeout 150 Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  local disp _
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  disp=$(head -1 "$work/display" 2>/dev/null)
  [ -n "$disp" ] || fail "Xvfb did not start"
  export DISPLAY=":$disp"
  for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
  xdotool getdisplaygeometry >/dev/null 2>&1 || fail "Xvfb did not answer"
  timeout 150 icewm >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
}

find_window() {
  local i w
  for i in $(seq $(($2 * 5))); do
    w=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.2
  done
  return 1
}
at() { xdotool mousemove "$1" "$2"; sleep 0.2; }
click_at() { at "$1" "$2"; xdotool click "${3:-1}"; sleep 0.4; }
