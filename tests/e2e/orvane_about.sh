#!/usr/bin/env bash
# End to end: the about box opens above the mirror's settings window. Both
# the mirror and the settings window stay on top of other windows; the about
# box, opened from the menu while the settings window shows, must not hide
# behind them. The window manager's stacking list tells the order.
#   orvane_about.sh ORVANE
# Exits 77 (skipped) when Xvfb or the X tools are missing.
set -u
orvane=${1:?usage: orvane_about.sh ORVANE}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop.sh"
require_tools Xvfb icewm xdotool xprop timeout

begin_test orvane-about-e2e
fail() {
  echo "FAIL: $*"
  import -window root "$work/failure.png" 2>/dev/null
  echo "---- stacking (bottom first)"
  for w in $(stacking); do echo "$w $(xdotool getwindowname "$w" 2>/dev/null)"; done
  echo "---- orvane log"; grep -v propagateSizeHints "$work/orvane.log" | tail -20
  keep=yes
  exit 1
}

start_desktop
private_home
"$orvane" >"$work/orvane.log" 2>&1 &
pids+=($!)
orvane_pid=$!
mirror=$(find_window Orvane 20) || fail "the mirror window did not appear"
wait_framed "$mirror" 10 || fail "the window manager did not take the mirror window"
# A first start opens the settings window by itself.
settings=$(find_window Settings 10) || fail "the settings window did not open on the first start"
wait_framed "$settings" 10 || fail "the window manager did not frame the settings window"

# The menu, by a right click on the mirror picture; "&About" by its key.
eval "$(xdotool getwindowgeometry --shell "$mirror")"
shown=$(windows_of "$orvane_pid" others)
click_at $((X + 100)) $((Y + 60)) 3
wait_new_window "$orvane_pid" others 10 "$shown" >/dev/null || fail "the right click opened no menu"
xdotool key a
about=$(find_window About 10) || fail "the menu's About did not open the about box"
wait_framed "$about" 10 || fail "the window manager did not frame the about box"

# Window ids as decimal numbers, bottom of the stack first.
stacking() {
  local w
  for w in $(xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null | sed 's/.*# //; s/,/ /g'); do echo $((w)); done
}
position() { stacking | grep -nx "$1" | cut -d: -f1; }
about_on_top() {
  local a s m
  a=$(position "$about") s=$(position "$settings") m=$(position "$mirror")
  [ -n "$a" ] && [ -n "$s" ] && [ -n "$m" ] && [ "$a" -gt "$s" ] && [ "$a" -gt "$m" ]
}
wait_until 5 about_on_top || fail "the about box is not above the settings window and the mirror"
kill -0 "$orvane_pid" 2>/dev/null || fail "orvane ended"
echo "PASS"
exit 0
