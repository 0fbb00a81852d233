#!/usr/bin/env bash
# Makes README's picture of a rig calibration, as a user would: the simulator standing in for an
# interface with a 30 Hz high-pass and a 12 kHz low-pass, on a private JACK server under a private
# display, the fast synchronous sweep and the 6 dB/oct reduction on, View > Phase on.
#   docs/calibration.png  Measure > Calibrate... over the interface's loopback, then the pickup
#                         behind the interface measured with the calibration: the main window
#                         (levels and phase, the cursor readout) beside the Calibrate window.
#
# usage: docs/calibration-screenshot.sh BUILD_DIR
BUILD=$(cd "$1" && pwd) DOCS=$(cd "$(dirname "$0")" && pwd)
CURVIX_APP=$BUILD/source/app/Curvix_artefacts/Release/Curvix XCLOSE=$BUILD/tests/curvix_xclose
STATE_TOOL=$BUILD/tests/curvix_state_tool SIMULATOR=$BUILD/tools/pickup-sim
source "$DOCS/../tests/e2e/lib.sh"

INTERFACE=(--interface 30,12000)
E2E_HOME="$E2E_TMP/home"
mkdir -p "$E2E_HOME"
seed_settings 6dbOctave=1 syncDetection=1 fastSweep=1
sed -i 's|</PROPERTIES>|  <VALUE name="viewOptions" val="cursorReadout resonanceTable phase"/>\n</PROPERTIES>|' "$E2E_HOME/.Curvix/Curvix.settings"

E2E_SCREEN=1600x1024 start_display
start_jackd 48000 512
start_simulator "$SIMULATOR" --latency 300 --loopback "${INTERFACE[@]}"
start_app calibration
APP_LOG="$E2E_TMP/app-calibration.log"
xdotool windowsize --sync "$APP_WINDOW" 900 650
xdotool windowmove --sync "$APP_WINDOW" 0 0
wire_loop

calibrate_loopback
calibrateWindow=$CALIBRATE_WINDOW
xdotool windowmove --sync "$calibrateWindow" 910 0

measure_pass --latency 300 "${INTERFACE[@]}"
xdotool mousemove --window "$APP_WINDOW" 500 200
sleep 1
eval "$(xdotool getwindowgeometry --shell "$calibrateWindow")"
import -display "$DISPLAY" -window "$APP_WINDOW" "$E2E_TMP/main.png"
import -display "$DISPLAY" -window "$calibrateWindow" "$E2E_TMP/calibrate.png"
convert "$E2E_TMP/main.png" "$E2E_TMP/calibrate.png" -background '#2a3035' -gravity north +append "$DOCS/calibration.png"

close_app
echo "wrote $DOCS/calibration.png"
