#!/usr/bin/env bash
# The built application under Xvfb with a JACK dummy server: opens the JACK device, shows a
# window titled "Curvix", stores window position, device setup and parameters when closed
# through the window manager, and comes back with them.
#
# usage: settings_roundtrip.sh APP XCLOSE STATE_TOOL
CURVIX_APP=$1 XCLOSE=$2 STATE_TOOL=$3
source "$(dirname "$0")/lib.sh"

E2E_HOME="$E2E_TMP/home"
mkdir -p "$E2E_HOME/.Curvix"

start_display
start_jackd

# Seed the parameters the way an earlier run would have stored them, and a device setup naming
# an interface that has since been unplugged: the default device must open instead.
state=$("$STATE_TOOL" encode induxorR=470 swipeHighFrequency=15000 outputLevel=0.5)
cat >"$E2E_HOME/.Curvix/Curvix.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="filterState" val="$state"/>
  <VALUE name="audioSetup" val="&lt;DEVICESETUP deviceType=&quot;ALSA&quot; audioOutputDeviceName=&quot;Gone Interface&quot; audioInputDeviceName=&quot;Gone Interface&quot;/&gt;"/>
</PROPERTIES>
XML

# First run: no stored position, so the window is centred; the JACK device opens.
start_app first
wait_for 30 "Curvix's JACK ports" jack_has_curvix_ports
wait_for 20 "the window to move" bash -c "xdotool windowmove $APP_WINDOW 210 170 && xdotool getwindowgeometry $APP_WINDOW | grep -q 'Position: 210,170'"
close_app

for key in windowX windowY audioSetup filterState; do
    setting "$key" >/dev/null || fail "\"$key\" was not stored"
done
[ "$(setting windowX)" = 210 ] || fail "windowX is '$(setting windowX)', expected 210"
[ "$(setting windowY)" = 170 ] || fail "windowY is '$(setting windowY)', expected 170"
setting audioSetup | grep -q 'DEVICESETUP' || fail "audioSetup holds no device setup: $(setting audioSetup)"
stored=$("$STATE_TOOL" decode "$(setting filterState)")
grep -qx 'induxorR=470' <<<"$stored" || fail "stored parameters lost induxorR: $stored"
grep -qx 'outputLevel=0.5' <<<"$stored" || fail "stored parameters lost outputLevel: $stored"

# Second run: back at the stored position, with the stored device and parameters.
start_app second
wait_for 30 "Curvix's JACK ports" jack_has_curvix_ports
[ "$(window_position)" = "210 170" ] || fail "window opened at $(window_position), expected 210 170"
close_app
stored=$("$STATE_TOOL" decode "$(setting filterState)")
grep -qx 'swipeHighFrequency=15000' <<<"$stored" || fail "parameters not kept across runs: $stored"

echo "1 passed, 0 failed"
