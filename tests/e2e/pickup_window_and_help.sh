#!/usr/bin/env bash
# The Pickup window and the help, as a new user meets them: under Xvfb, View > Pickup... opens the
# window beside the main one, clear of the plot, and Escape closes it; Help > Get Help on a
# machine whose only opener (xdg-open) finds no browser says where the help is instead of doing
# nothing.
#
# usage: pickup_window_and_help.sh APP XCLOSE STATE_TOOL
CURVIX_APP=$1 XCLOSE=$2 STATE_TOOL=$3
source "$(dirname "$0")/lib.sh"

E2E_HOME="$E2E_TMP/home"
mkdir -p "$E2E_HOME"

# An opener that finds no browser, as xdg-open does on a machine without one; nothing else.
mkdir -p "$E2E_TMP/bin"
printf '#!/bin/sh\necho "xdg-open: no method available for opening $1" >&2\nexit 3\n' >"$E2E_TMP/bin/xdg-open"
chmod +x "$E2E_TMP/bin/xdg-open"

E2E_SCREEN=1920x1080 start_display
start_jackd
APP_PATH="$E2E_TMP/bin" start_app help
xdotool windowmove --sync "$APP_WINDOW" 100 100

geometry() { xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)='; }
eval "$(geometry "$APP_WINDOW")"
mainX=$X mainY=$Y mainW=$WIDTH mainH=$HEIGHT

open_pickup_window
pickup=$PICKUP_WINDOW
eval "$(geometry "$pickup")"
echo "main window at $mainX,$mainY ${mainW}x$mainH; Pickup window at $X,$Y ${WIDTH}x$HEIGHT"
[ $X -ge $((mainX + mainW)) ] || [ $((X + WIDTH)) -le $mainX ] || fail "the Pickup window covers the main window"

# Escape closes it, wherever the keyboard is in it.
xdotool windowfocus --sync "$pickup"
xdotool mousemove --window "$pickup" 200 40 click 1
xdotool key Escape
wait_for 20 "the Pickup window to close on Escape" bash -c "! xdotool search --onlyvisible --name '^Pickup\$' >/dev/null 2>&1"

# Help > Get Help, the first item, without a browser: a message says where the help is.
focus_app
click_at 222 12
sleep 0.5
xdotool key Down Return
wait_for 20 "the message about the help" bash -c "xdotool search --onlyvisible --name '^Get Help\$' >/dev/null"
xdotool key Return
wait_for 20 "the message to close" bash -c "! xdotool search --onlyvisible --name '^Get Help\$' >/dev/null 2>&1"

close_app
echo "1 passed, 0 failed"
