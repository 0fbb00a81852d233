#!/usr/bin/env bash
# Makes README's picture of an impedance measurement, as a user would: the simulator standing in
# for a fixture with a 100 kohm reference resistor (pickup-sim --impedance 100k: its "out" to
# Curvix:in_1, across the device, its "out2" to Curvix:in_2, the drive), on a private JACK server
# under a private display, Measure > Impedance on, the fast sweep and View > Phase on.
#   docs/impedance.png  the open and the short measured through Measure > Measure Open... and
#                       Measure Short..., then a humbucker captured into a slot and a pickup with
#                       eddy-current losses measured live: the main window (|Z| on the ohms axis,
#                       the phase dashed, the fitted values in the table, the cursor readout)
#                       beside the Open and Short window.
#
# usage: docs/impedance-screenshot.sh BUILD_DIR
BUILD=$(cd "$1" && pwd) DOCS=$(cd "$(dirname "$0")" && pwd)
CURVIX_APP=$BUILD/source/app/Curvix_artefacts/Release/Curvix XCLOSE=$BUILD/tests/curvix_xclose
STATE_TOOL=$BUILD/tests/curvix_state_tool SIMULATOR=$BUILD/tools/pickup-sim
source "$DOCS/../tests/e2e/lib.sh"

E2E_HOME="$E2E_TMP/home"
mkdir -p "$E2E_HOME"
seed_settings impedanceMode=1 impedanceReference=100000 syncDetection=1 fastSweep=1
sed -i 's|</PROPERTIES>|  <VALUE name="viewOptions" val="cursorReadout resonanceTable phase"/>\n</PROPERTIES>|' "$E2E_HOME/.Curvix/Curvix.settings"

# fixture OPTIONS...: the simulator (re)started as this fixture, and wired.
fixture()
{
    if [ -n "${SIM_PID:-}" ]; then
        kill "$SIM_PID" 2>/dev/null || true
        wait "$SIM_PID" 2>/dev/null || true
        forget "$SIM_PID"
    fi
    start_simulator "$SIMULATOR" --impedance 100k "$@"
    wait_for 30 "Curvix's JACK ports" curvix_ports_exist
    wait_for 10 "Curvix wired to the fixture" wire_curvix_to_simulator
}

# measure_standard DOWN_KEYS RESULT: Measure > Measure Open... or Measure Short... (so many items
# down the menu), Measure in its window, and the result awaited. Sets STANDARD_WINDOW.
measure_standard()
{
    local downs=$1 result=$2 keys=()
    for _ in $(seq "$downs"); do keys+=(Down); done
    open_menu_item Measure "${keys[@]}" Return
    wait_for 20 "the Open and Short window" bash -c "xdotool search --onlyvisible --name '^Open and Short\$' >/dev/null"
    STANDARD_WINDOW=$(xdotool search --onlyvisible --name '^Open and Short$' | tail -n 1)
    xdotool windowmove --sync "$STANDARD_WINDOW" 910 0
    xdotool windowfocus --sync "$STANDARD_WINDOW"
    xdotool mousemove --window "$STANDARD_WINDOW" 292 215 click 1 # Measure
    local line
    line=$(wait_for_log 600 "$APP_LOG" "Impedance standards: \($result\|Not measured\|The sweep stopped\|Cancelled\)")
    grep -q "$result" <<<"$line" || fail "the standard was not measured: $line"
}

E2E_SCREEN=1600x1024 start_display
start_jackd 48000 512
start_simulator "$SIMULATOR" --impedance 100k --dut open
start_app impedance
APP_LOG="$E2E_TMP/app-impedance.log"
xdotool windowsize --sync "$APP_WINDOW" 900 650
xdotool windowmove --sync "$APP_WINDOW" 0 0
wait_for 10 "Curvix wired to the fixture" wire_curvix_to_simulator

# The fixture alone: the leads apart, then joined (the tenth and the eleventh item of Measure).
measure_standard 9 "Open measured"
fixture --dut short
measure_standard 10 "Short measured"

# A humbucker, captured; then a pickup with eddy-current losses, left live.
fixture --dut pickup
one_pass
click_slot_capture 0
name_slot 0 "humbucker"
fixture --dut pickup --pickup-l 2.5 --pickup-r 6k --pickup-c 470p --eddy-r 400k
one_pass

xdotool mousemove --window "$APP_WINDOW" 560 330
sleep 1
import -display "$DISPLAY" -window "$APP_WINDOW" "$E2E_TMP/main.png"
import -display "$DISPLAY" -window "$STANDARD_WINDOW" "$E2E_TMP/standards.png"
convert "$E2E_TMP/main.png" "$E2E_TMP/standards.png" -background '#2a3035' -gravity north +append "$DOCS/impedance.png"

close_app
echo "wrote $DOCS/impedance.png"
