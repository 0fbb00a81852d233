#!/usr/bin/env bash
# Makes README's picture of the resonance table and the cursor readout: three sweeps of the
# simulated pickup through a private JACK server under a private display, the pickup alone, then
# with 1 nF of cable, then a humbucker-like pickup; the first two captured into slots, the last one
# left live; the mouse over the plot; the window at its smallest size, 900 x 650.
#
# usage: docs/screenshot-analysis.sh BUILD_DIR OUTPUT.png
BUILD=$(cd "$1" && pwd) SHOT=$(realpath -m "$2")
CURVIX_APP=$BUILD/source/app/Curvix_artefacts/Release/Curvix XCLOSE=$BUILD/tests/curvix_xclose
STATE_TOOL=$BUILD/tests/curvix_state_tool SIMULATOR=$BUILD/tools/pickup-sim
source "$(dirname "$0")/../tests/e2e/lib.sh"

E2E_HOME="$E2E_TMP/home"
seed_settings 6dbOctave=1

start_display
start_jackd 48000 512

# sweep NAME SIMULATOR_OPTIONS...: one pass of the given pickup, stopped when it ends.
passes=0
sweep()
{
    [ -n "${SIM_PID:-}" ] && { kill "$SIM_PID"; wait "$SIM_PID" 2>/dev/null || true; forget "$SIM_PID"; }
    start_simulator "$SIMULATOR" "$@"
    wait_for 10 "Curvix wired to the simulator" wire_curvix_to_simulator
    focus_app
    click_start
    passes=$((passes + 1))
    wait_for 600 "pass $passes" bash -c "[ \$(grep -c 'Sweep pass [0-9]* finished' '$E2E_TMP/app-shot.log') -ge $passes ]"
    click_start
}

start_simulator "$SIMULATOR"
start_app shot
xdotool windowsize --sync "$APP_WINDOW" 900 650
wire_loop

# name_slot SLOT NAME: the slot's name box takes the typed name.
name_slot()
{
    click_at $((SLOT_X[$1] + 98)) 423
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 5 "$2"
    xdotool key Return
}

sweep
click_slot_capture 0
name_slot 0 "single coil"
sweep --pickup-c 1470p
click_slot_capture 1
name_slot 1 "+ 1 nF cable"
sweep --pickup-l 4.5 --pickup-r 9k --pickup-c 600p

xdotool mousemove --window "$APP_WINDOW" 470 190
sleep 0.5
import -display "$DISPLAY" -window "$APP_WINDOW" "$SHOT"
close_app
echo "wrote $SHOT"
