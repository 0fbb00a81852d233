#!/usr/bin/env bash
# Makes README's pictures, as a user would: the simulated pickup measured through a private JACK
# server under a private display;
#   docs/sweep.png     a pass with every setting as a fresh installation has it;
# then, alone and with a 1 nF capacitor across it, both captured:
#   docs/curves.png    the two curves through File > Save Image...,
#   docs/pickup.png    the main window beside View > Pickup... with the loaded curve shown,
#   docs/analysis.png  then a humbucker-like pickup measured live over them, with the mouse over
#                      the plot: the resonance table and the cursor readout,
#   docs/main-window.png  the same with the mouse away: the menus (File, View, Measure, Help),
#                      the slots and the measuring switches.
# The main window at its smallest size, 900 x 650.
#
# usage: docs/screenshots.sh BUILD_DIR
BUILD=$(cd "$1" && pwd) DOCS=$(cd "$(dirname "$0")" && pwd)
CURVIX_APP=$BUILD/source/app/Curvix_artefacts/Release/Curvix XCLOSE=$BUILD/tests/curvix_xclose
STATE_TOOL=$BUILD/tests/curvix_state_tool SIMULATOR=$BUILD/tools/pickup-sim
source "$DOCS/../tests/e2e/lib.sh"

# The dialog would ask before replacing an older picture.
rm -f "$DOCS/curves.png" "$DOCS/pickup.png" "$DOCS/analysis.png"

E2E_HOME="$E2E_TMP/home"
mkdir -p "$E2E_HOME"
E2E_SCREEN=1600x1024 start_display
start_jackd 48000 512

# A fresh installation: no settings at all, the simulator as scripts/run starts it.
start_app fresh
APP_LOG="$E2E_TMP/app-fresh.log"
xdotool windowsize --sync "$APP_WINDOW" 900 650
xdotool windowmove --sync "$APP_WINDOW" 0 0
measure_pass
xdotool mousemove 1500 1000
sleep 1
import -display "$DISPLAY" -window "$APP_WINDOW" "$DOCS/sweep.png"
close_app
rm -rf "$E2E_HOME/.Curvix"
PASSES_MEASURED=0

seed_settings 6dbOctave=1
sed -i 's|</PROPERTIES>|  <VALUE name="pickupDcResistance" val="6k"/>\n</PROPERTIES>|' "$E2E_HOME/.Curvix/Curvix.settings"
start_app shot
APP_LOG="$E2E_TMP/app-shot.log"
xdotool windowsize --sync "$APP_WINDOW" 900 650
xdotool windowmove --sync "$APP_WINDOW" 0 0

measure_pass
click_slot_capture 0
name_slot 0 "single coil"
measure_pass --added-c 1n
click_slot_capture 1
name_slot 1 "with 1 nF"

focus_app
xdotool key ctrl+shift+s
file_dialog "Save Image" "$DOCS/curves.png"
wait_for 20 "the picture" test -s "$DOCS/curves.png"

# View > Pickup...; the window beside the main one, the loaded curve shown.
open_pickup_window
pickup=$PICKUP_WINDOW
xdotool windowmove --sync "$pickup" 920 0
eval "$(xdotool getwindowgeometry --shell "$pickup")"
xdotool mousemove --window "$pickup" 60 $((HEIGHT - 25)) click 1
xdotool mousemove --window "$APP_WINDOW" 640 200
sleep 1
import -display "$DISPLAY" -window "$APP_WINDOW" "$E2E_TMP/main.png"
import -display "$DISPLAY" -window "$pickup" "$E2E_TMP/pickup.png"
convert "$E2E_TMP/main.png" "$E2E_TMP/pickup.png" -background '#2a3035' -gravity north +append "$DOCS/pickup.png"
xdotool mousemove --window "$pickup" 60 $((HEIGHT - 25)) click 1
"$XCLOSE" close "$pickup"

measure_pass --pickup-l 4.5 --pickup-r 9k --pickup-c 600p
xdotool mousemove --window "$APP_WINDOW" 700 190
sleep 1
import -display "$DISPLAY" -window "$APP_WINDOW" "$DOCS/analysis.png"

xdotool mousemove 1500 1000
sleep 1
import -display "$DISPLAY" -window "$APP_WINDOW" "$DOCS/main-window.png"

close_app
echo "wrote $DOCS/sweep.png, $DOCS/curves.png, $DOCS/pickup.png, $DOCS/analysis.png and $DOCS/main-window.png"
