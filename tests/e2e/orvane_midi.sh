#!/usr/bin/env bash
# End to end: the orvane mirror sends its script's MIDI notes to a JACK MIDI
# port. A private JACK server (dummy backend) carries two MIDI monitors; the
# mirror starts with the Test Pattern and the script "NOTEON 0,C4,123", opens
# its MIDI output on the first port it lists, and the test then picks the
# other monitor's port in the settings window's MIDI page. That monitor must
# receive the program change C0 00 00 followed by the note-on 90 3C 7B.
#   orvane_midi.sh ORVANE
# Exits 77 (skipped) when Xvfb, the X tools or JACK's tools are missing, or
# when no JACK server can be started here.
set -u
orvane=${1:?usage: orvane_midi.sh ORVANE}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop.sh"
require_tools Xvfb icewm xdotool import timeout jackd jack_midi_dump jack_lsp stdbuf

begin_test orvane-midi-e2e
fail() {
  echo "FAIL: $*"
  import -window root "$work/failure.png" 2>/dev/null
  echo "---- JACK ports"; jack_lsp -c 2>/dev/null
  for f in monitor decoy; do echo "---- $f"; head -20 "$work/$f.log" 2>/dev/null; done
  echo "---- orvane log"; grep -v propagateSizeHints "$work/orvane.log" 2>/dev/null | tail -30
  keep=yes
  exit 1
}

# A JACK server of this test's own, on the dummy backend; every JACK client
# below (the monitors and the program) finds it through JACK_DEFAULT_SERVER.
export JACK_DEFAULT_SERVER="orvane-e2e-$$" JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
timeout 150 jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
pids+=($!)
if ! wait_until 5 jack_lsp >/dev/null 2>&1; then
  echo "SKIP: no JACK server could be started with the dummy backend"
  cat "$work/jackd.log"
  exit 77
fi

# Two MIDI inputs: the program opens the first one it lists by itself, so the
# monitor that must hear the notes is registered second.
has_port() { jack_lsp 2>/dev/null | grep -qx "$1"; }
wait_port() { wait_until 5 has_port "$1"; }
timeout 150 stdbuf -oL jack_midi_dump decoy >"$work/decoy.log" 2>&1 &
pids+=($!)
wait_port decoy:input || fail "the first MIDI monitor did not register its port"
timeout 150 stdbuf -oL jack_midi_dump monitor >"$work/monitor.log" 2>&1 &
pids+=($!)
wait_port monitor:input || fail "the second MIDI monitor did not register its port"

start_desktop

# Stored settings: the Test Pattern, the mirror at 100,50 with the settings
# window right below it, and a script that plays middle C (quoted, or
# QSettings would read the commas as a list).
private_home
cat >"$XDG_CONFIG_HOME/Veltrani/Orvane.conf" <<'EOF'
[General]
Connection=Test Pattern
ModeId=0
Fps=25
main_left=100
main_top=50
main_right=500
main_bottom=204
edit_left=100
edit_top=204
edit_right=772
edit_bottom=810
root_script="NOTEON 0,C4,123\r\n"
EOF

"$orvane" >"$work/orvane.log" 2>&1 &
pids+=($!)
orvane_pid=$!

mirror=$(find_window Orvane 20) || fail "the mirror window did not appear"
wait_framed "$mirror" 10 || fail "the window manager did not take the mirror window"
eval "$(xdotool getwindowgeometry --shell "$mirror")"
mx=$X my=$Y
step "mirror at $mx,$my"
# Wait for the first frame (the MIDI page is placed into the settings window
# then: the watched area is built on it), open the settings window with the
# mirror's settings button.
wait_log "$work/orvane.log" 'Area created: SpyArea' 20 || fail "the Test Pattern showed no frame"
click_at $((mx + 162 + 16)) $((my + 128 + 12))
settings=$(find_window Settings 10) || fail "the settings button did not open the settings window"
wait_framed "$settings" 10 || fail "the window manager did not frame the settings window"
eval "$(xdotool getwindowgeometry --shell "$settings")"
sx=$X sy=$Y
step "settings client at $sx,$sy"

# The MIDI page is the second tab of the pages along the window's bottom; its
# device box is the first control on it. The monitor's port is the last entry:
# the keys wait for the box's list to show (they would reach another window
# before), and the list closes on the choice. The clicks need no wait: the
# program sees them in order, the page switched before the box is clicked.
click_at $((sx + 8 + 95)) $((sy + 392 + 13))
shown=$(windows_of "$orvane_pid" others)
click_at $((sx + 8 + 160)) $((sy + 392 + 70))
wait_new_window "$orvane_pid" others 10 "$shown" >/dev/null || fail "the MIDI device box's list did not open"
import -window root "$work/midi-page.png" 2>/dev/null
xdotool key End Return
wait_windows_back "$orvane_pid" others 10 "$shown" || fail "the MIDI device box's list did not close"
import -window root "$work/midi-chosen.png" 2>/dev/null

step "waiting for the notes"
events() { grep -oE '^ *[0-9]+: [0-9a-f]{2}( [0-9a-f]{2})*' "$1" | sed 's/^ *[0-9]*: //'; }
note_on_heard() { events "$work/monitor.log" | grep -qx '90 3c 7b'; }
wait_until 20 note_on_heard || fail "the chosen MIDI port did not receive the note-on 90 3C 7B"
decoy_count=$(events "$work/decoy.log" | wc -l)
# A port that must stay silent shows nothing to wait for: both are listened
# to for a while.
sleep 2
# Each run of the script sends the program change and then the note-on, and
# nothing else (the last note-on may still be on its way).
seq=$(events "$work/monitor.log" | tr '\n' '/')
[[ "$seq" =~ ^(c0\ 00\ 00/90\ 3c\ 7b/)+(c0\ 00\ 00/)?$ ]] ||
  fail "the monitor received '$seq', expected pairs of C0 00 00 and 90 3C 7B"
# The first port was closed when the other one was chosen.
[ "$(events "$work/decoy.log" | wc -l)" = "$decoy_count" ] ||
  fail "the first MIDI port still receives notes after another was chosen"

kill -0 "$orvane_pid" 2>/dev/null || fail "orvane ended early"
step "PASS"
exit 0
