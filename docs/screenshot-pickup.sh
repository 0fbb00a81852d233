#!/usr/bin/env bash
# Makes README's picture of the Pickup window: the simulated pickup measured alone and with a
# 1 nF capacitor across it, both captured, the Pickup window open with the loaded curve shown;
# the main window and the Pickup window side by side. Before the Pickup window opens, the two
# curves go into a picture through File > Save Image... as a user makes one.
#
# usage: docs/screenshot-pickup.sh BUILD_DIR OUTPUT.png IMAGE.png
BUILD=$(cd "$1" && pwd) SHOT=$(realpath -m "$2") IMAGE=$(realpath -m "$3")
CURVIX_APP=$BUILD/source/app/Curvix_artefacts/Release/Curvix XCLOSE=$BUILD/tests/curvix_xclose
STATE_TOOL=$BUILD/tests/curvix_state_tool SIMULATOR=$BUILD/tools/pickup-sim
source "$(dirname "$0")/../tests/e2e/lib.sh"

E2E_HOME="$E2E_TMP/home"
seed_settings 6dbOctave=1
sed -i 's|</PROPERTIES>|  <VALUE name="pickupDcResistance" val="6k"/>\n</PROPERTIES>|' "$E2E_HOME/.Curvix/Curvix.settings"

E2E_SCREEN=1600x1024 start_display
start_jackd 48000 512
start_app shot
APP_LOG="$E2E_TMP/app-shot.log"
xdotool windowsize --sync "$APP_WINDOW" 900 650

measure_pass
click_slot_capture 0
name_slot 0 "single coil"
measure_pass --added-c 1n
click_slot_capture 1
name_slot 1 "with 1 nF"

focus_app
xdotool key ctrl+shift+s
file_dialog "Save Image" "$IMAGE"
wait_for 20 "the picture" test -s "$IMAGE"

focus_app
click_at 78 12
sleep 0.5
xdotool key Up Return
wait_for 20 "the Pickup window" bash -c "xdotool search --onlyvisible --name '^Pickup\$' >/dev/null"
pickup=$(xdotool search --onlyvisible --name '^Pickup$' | tail -n 1)
xdotool windowmove --sync "$APP_WINDOW" 0 0
xdotool windowmove --sync "$pickup" 920 0
eval "$(xdotool getwindowgeometry --shell "$pickup")"
# "Show loaded curve", bottom left.
xdotool mousemove --window "$pickup" 60 $((HEIGHT - 25)) click 1
xdotool mousemove --window "$APP_WINDOW" 640 200
sleep 1
import -display "$DISPLAY" -window "$APP_WINDOW" "$E2E_TMP/main.png"
import -display "$DISPLAY" -window "$pickup" "$E2E_TMP/pickup.png"
convert "$E2E_TMP/main.png" "$E2E_TMP/pickup.png" -background '#2a3035' -gravity north +append "$SHOT"
close_app
echo "wrote $SHOT and $IMAGE"
