#!/usr/bin/env bash
# The input re-wired under a running sweep, as a user re-plugs a cable in a patchbay: Curvix under
# Xvfb on a private JACK server measures the simulated pickup; mid-sweep the pickup's return is
# disconnected, then the system's (silent) capture is connected in its place, then the pickup
# again. The status says what is wrong at each step ("Nothing is connected to Curvix:in_1", "The
# input is silent, check the wiring"), and once the pickup is back the sweep goes on by itself to
# the end of its pass, with nobody pressing anything, and measures the pickup right.
#
# usage: rewire.sh APP XCLOSE STATE_TOOL SIMULATOR
CURVIX_APP=$1 XCLOSE=$2 STATE_TOOL=$3 SIMULATOR=$4
source "$(dirname "$0")/lib.sh"

E2E_HOME="$E2E_TMP/home"
OUT="$E2E_TMP/out"
mkdir -p "$OUT"
seed_settings 6dbOctave=1 swipeLowFrequency=1000 swipeHighFrequency=5000 fastSweep=1 syncDetection=1
"$SIMULATOR" --print-response "$OUT/model.tsv" >/dev/null

start_display
start_jackd
start_simulator "$SIMULATOR"
start_app rewire
APP_LOG="$E2E_TMP/app-rewire.log"
wire_loop
wait_for_log 20 "$APP_LOG" "Audio connections: Curvix:in_1 <- pickup-sim:out, Curvix:out_1 -> pickup-sim:in" >/dev/null

focus_app
click_start
wait_for_log 30 "$APP_LOG" "Audio connections" >/dev/null

# Unplugged: the sweep waits and the status names the port nothing feeds.
disconnect_ports pickup-sim:out Curvix:in_1
wait_for_log 30 "$APP_LOG" "Status: Nothing is connected to Curvix:in_1"

# Something silent plugged in instead: the status says the input is silent.
connect_ports system:capture_1 Curvix:in_1
wait_for_log 60 "$APP_LOG" "Status: The input is silent, check the wiring"

# The pickup again: the sweep goes on by itself to the end of its pass.
disconnect_ports system:capture_1 Curvix:in_1
connect_ports pickup-sim:out Curvix:in_1
wait_for_log 120 "$APP_LOG" "Sweep pass 1 finished"
grep -q "Status: Audio wiring changed: measuring again" "$APP_LOG" || fail "the status did not say that the sweep goes on"
grep -q "sweep stopped" "$APP_LOG" && fail "the sweep stopped: $(grep 'sweep stopped' "$APP_LOG")"

# Stopped by the user now (start/stop reads "stop": the test runs), and what it measured is the
# pickup's curve.
click_start
export_csv "$OUT/measured.csv"
reference=$(sed -n 2p "$OUT/measured.csv" | cut -f1)
compare_with_model "$OUT/measured.csv" 2 "$OUT/model.tsv" "$reference" 0.1 6db || fail "the curve measured across the re-wiring differs from the pickup"

close_app
echo "1 passed, 0 failed"
