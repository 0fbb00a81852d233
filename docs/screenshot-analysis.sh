#!/usr/bin/env bash
# Makes README's picture of the resonance table and the cursor readout: three sweeps of the
# simulated pickup through a private JACK server under a private display, the pickup alone, then
# with 1 nF more across it, then a humbucker-like pickup; the first two captured into slots, the
# last one left live; the mouse over the plot; the window at its smallest size, 900 x 650.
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
start_app shot
APP_LOG="$E2E_TMP/app-shot.log"
xdotool windowsize --sync "$APP_WINDOW" 900 650

measure_pass
click_slot_capture 0
name_slot 0 "single coil"
measure_pass --added-c 1n
click_slot_capture 1
name_slot 1 "+ 1 nF"
measure_pass --pickup-l 4.5 --pickup-r 9k --pickup-c 600p

xdotool mousemove --window "$APP_WINDOW" 700 190
sleep 0.5
import -display "$DISPLAY" -window "$APP_WINDOW" "$SHOT"
close_app
echo "wrote $SHOT"
