#!/usr/bin/env bash
# The built application under Xvfb with a JACK dummy server: pressing "start" sends the tone to
# the output (the output meter shows it), pressing "stop" silences it again.
#
# usage: start_stop.sh APP XCLOSE STATE_TOOL
CURVIX_APP=$1 XCLOSE=$2 STATE_TOOL=$3
source "$(dirname "$0")/lib.sh"

E2E_HOME="$E2E_TMP/home"
mkdir -p "$E2E_HOME"

start_display
start_jackd
start_app startstop
wait_for 30 "Curvix's JACK ports" curvix_ports_exist

# The output meter is 10 x 216 pixels at (32, 405) in the 900 x 650 editor; its bar fills from
# the bottom in green for the default level of 0.25 (-15 dB RMS).
meter_is_green()
{
    local pixel
    pixel=$(import -window "$APP_WINDOW" -crop 1x1+37+600 -depth 8 txt:- 2>/dev/null |
        sed -n 's/^0,0: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p')
    [ -n "$pixel" ] || return 1
    IFS=, read -r r g b <<<"$pixel"
    [ "$g" -gt $((r + 40)) ] && [ "$g" -gt $((b + 40)) ]
}

meter_is_silent() { ! meter_is_green; }

meter_is_green && fail "the output meter shows a level before \"start\""

click_start
wait_for 20 "the tone on the output meter" meter_is_green

click_start # now reading "stop"
wait_for 20 "the output meter to fall silent" meter_is_silent

close_app
echo "1 passed, 0 failed"
