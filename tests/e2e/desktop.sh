# Sourced by the end-to-end tests: a private X display with a window manager
# that hosts a tray (icewm), and waits on what can be seen of the programs
# instead of fixed pauses, so a busy machine only makes the tests slower.
#   begin_test PREFIX       the test's folder $work (/tmp/PREFIX.*), an empty
#                           pids array of processes to end at the exit (the
#                           last started first, each gone before the next: a
#                           program before the server it talks to), and the
#                           clock of step; $work is removed at the exit unless
#                           keep=yes
#   step TEXT               prints TEXT with the seconds since begin_test
#   require_tools TOOL...   exits 77 (skipped) when one is missing
#   private_home            HOME and the XDG folders under $work (the caches in
#                           the test run's shared cache folder), so the
#                           programs never touch a real user's files
#   start_desktop           starts Xvfb and icewm, exports DISPLAY
#   wait_until SECS CMD [ARG...]   runs CMD until it succeeds, for up to SECS
#   wait_log FILE TEXT SECS [N]    until FILE holds N (default 1) lines with TEXT
#   wait_gone PID SECS             until process PID has ended
#   end_processes PID...           ends them (SIGTERM, then SIGKILL after 5 s)
#   wait_window PATTERN SECS       the visible window whose title matches PATTERN
#   find_window TITLE SECS         the visible window titled exactly TITLE
#   wait_framed WID SECS           until the window manager has framed WID
#   wait_focus WID SECS            until WID has the keyboard focus
#   windows_of PID [KIND]          the visible windows of process PID: all,
#                                  or KIND "tips" for its tooltip windows (tray
#                                  balloons, hover tips), "others" for the rest
#                                  (told apart with xprop; without it all)
#   wait_new_window PID KIND SECS KNOWN   a window as windows_of lists, not in
#                                  KNOWN (an earlier windows_of list)
#   wait_windows_back PID KIND SECS KNOWN  until none but KNOWN are left
#   bright_region WxH+X+Y          whether that part of the screen holds a
#                                  pixel brighter than mid-grey
#   at X Y / click_at X Y [BUTTON]   move the pointer there (and click)
# start_desktop needs begin_test first and the caller's fail function. Tools
# beyond those a test requires (xprop, ImageMagick) are only used by the
# helpers that say so.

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

# ---------------------------------------------------------------- waiting

# Milliseconds of the wall clock (bash 5); whole seconds on an older bash.
now_ms() {
  local t=${EPOCHREALTIME:-}
  if [ -n "$t" ]; then t=${t//[.,]/}; echo $((10#$t / 1000)); else echo $((SECONDS * 1000)); fi
}

# Tries CMD every tenth of a second; a last try is made at the deadline, so a
# slow command (a screenshot) still gets its chance.
wait_until() {
  local deadline=$(($(now_ms) + $1 * 1000))
  shift
  while :; do
    "$@" && return 0
    [ "$(now_ms)" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

log_has() { [ "$(grep -cF -- "$2" "$1" 2>/dev/null)" -ge "${3:-1}" ]; }
wait_log() { wait_until "$3" log_has "$1" "$2" "${4:-1}"; }

process_ended() { ! kill -0 "$1" 2>/dev/null; }
wait_gone() { wait_until "$2" process_ended "$1"; }

end_processes() {
  local p
  for p in "$@"; do kill "$p" 2>/dev/null; done
  for p in "$@"; do wait_gone "$p" 5 || kill -9 "$p" 2>/dev/null; done
}

# ---------------------------------------------------------------- the desktop

# icewm is up once it has named its check window on the root window (it has
# taken the tray's selection before that); without xprop, once its task bar,
# which holds the tray, shows.
window_manager_up() {
  if command -v xprop >/dev/null 2>&1; then
    local check
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # *//p')
    [ -n "$check" ] && xprop -id "$check" _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1
  else
    [ -n "$(xdotool search --onlyvisible --class '^TaskBar$' 2>/dev/null)" ]
  fi
}

begin_test() {
  work=$(mktemp -d "/tmp/$1.XXXXXX")
  pids=()
  started=$SECONDS
  trap end_test EXIT
}

end_test() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do end_processes "${pids[i]}"; done
  if [ "${keep:-no}" = yes ]; then echo "files kept in $work"; else rm -rf "$work"; fi
}

step() { echo "[$((SECONDS - started))s] $*"; }

start_desktop() {
  # Xvfb picks a free display itself and names it, so tests running side by
  # side never share one. The helpers end by themselves should the test be
  # killed before its clean-up. Without -noreset the server starts over each
  # time its last client leaves (the probes below are clients), and refuses
  # the one that connects meanwhile, icewm as well.
  timeout 150 Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  local disp
  wait_until 5 test -s "$work/display"
  disp=$(head -1 "$work/display" 2>/dev/null)
  [ -n "$disp" ] || fail "Xvfb did not start"
  export DISPLAY=":$disp"
  wait_until 5 xdotool getdisplaygeometry >/dev/null 2>&1 || fail "Xvfb did not answer"
  timeout 150 icewm >"$work/icewm.log" 2>&1 &
  pids+=($!)
  wait_until 20 window_manager_up || fail "icewm did not come up: $(tail -3 "$work/icewm.log")"
}

# ---------------------------------------------------------------- windows

# xdotool stops with an X error when a window goes away while it looks at it
# (the programs' balloons and popups come and go): its list is then cut short,
# and it is asked again.
visible_windows() {
  local out _
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    out=$(xdotool search --onlyvisible "$@" 2>&1)
    if ! grep -qv '^[0-9]*$' <<<"$out"; then
      [ -n "$out" ] && printf '%s\n' "$out"
      return 0
    fi
  done
  return 1
}

first_window() {
  local w
  w=$(visible_windows --name "$1" | head -1)
  [ -n "$w" ] && echo "$w"
}
wait_window() { wait_until "$2" first_window "$1"; }
find_window() { wait_window "^$1\$" "$2"; }

# The window manager sets _NET_FRAME_EXTENTS once it has framed and placed a
# window (before that its place is not yet the final one). Without xprop the
# window being visible is all there is to see.
framed() { xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '= *[0-9]'; }
wait_framed() {
  command -v xprop >/dev/null 2>&1 || return 0
  wait_until "$2" framed "$1"
}

has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
wait_focus() { wait_until "$2" has_focus "$1"; }

# "tips" or "others"; fails for a window that has gone meanwhile.
window_kind() {
  local type
  type=$(xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null) || return 1
  case $type in *_NET_WM_WINDOW_TYPE_TOOLTIP*) echo tips ;; *) echo others ;; esac
}
# Without xprop the kinds cannot be told apart: every window is listed for both.
windows_of() {
  local list w kind
  list=$(visible_windows --pid "$1") || return 1
  if [ "${2:-all}" = all ] || ! command -v xprop >/dev/null 2>&1; then
    [ -n "$list" ] && printf '%s\n' "$list" | sort
    return 0
  fi
  for w in $list; do
    kind=$(window_kind "$w") || continue
    [ "$kind" = "$2" ] && echo "$w"
  done | sort
}
# Prints the first such window and succeeds; 1 when there is none, 2 when the
# windows could not be listed.
new_window() {
  local list
  list=$(windows_of "$1" "$2") || return 2
  list=$(comm -23 <(printf '%s\n' "$list" | sed '/^$/d') <(printf '%s\n' "$3" | sed '/^$/d' | sort))
  [ -n "$list" ] || return 1
  printf '%s\n' "$list" | head -1
}
wait_new_window() { wait_until "$3" new_window "$1" "$2" "$4"; }
windows_back() {
  new_window "$@" >/dev/null
  [ $? = 1 ]
}
wait_windows_back() { wait_until "$3" windows_back "$1" "$2" "$4"; }

# ---------------------------------------------------------------- the screen

# Needs ImageMagick's import and convert.
bright_region() {
  local max
  import -window root -crop "$1" "$work/region.png" 2>/dev/null || return 1
  max=$(convert "$work/region.png" -colorspace gray -format '%[fx:maxima]' info: 2>/dev/null)
  [ -n "$max" ] && awk -v m="$max" 'BEGIN { exit !(m > 0.5) }'
}

# ---------------------------------------------------------------- the pointer

# A widget under the pointer learns of it from the motion itself (hover, the
# cursor of a frame's edge), and nothing of that shows outside the program, so
# the pointer is given a moment there. The click needs none: the X server
# delivers the button events after the motion, in order.
at() { xdotool mousemove "$1" "$2"; sleep 0.1; }
click_at() { at "$1" "$2"; xdotool click "${3:-1}"; }
