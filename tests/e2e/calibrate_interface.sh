#!/usr/bin/env bash
# A rig calibration through a real audio server: Curvix under Xvfb on a private JACK server,
# the simulator standing in for an audio interface that is not flat (a 30 Hz high-pass, 1.2 dB
# down at 40 Hz, and a 12 kHz low-pass), with the fast synchronous sweep and the 6 dB/oct
# reduction on.
#   - Measure > Calibrate... over the interface's loopback (the simulator without its pickup)
#     makes a calibration active.
#   - A pass over the pickup behind the same interface then matches the pickup's own exact
#     response, without the interface, within 0.05 dB at every point, and its phase (saved with
#     the curve as text) the pickup's exact phase within 1 degree.
#   - With the calibration cleared, the same pass matches the pickup with the interface within
#     0.05 dB, and is more than 1 dB away from the pickup alone: the calibration made the
#     difference.
#
# usage: calibrate_interface.sh APP XCLOSE STATE_TOOL SIMULATOR RIG_PASS ANALYSE
CURVIX_APP=$1 XCLOSE=$2 STATE_TOOL=$3 SIMULATOR=$4
source "$(dirname "$0")/lib.sh"

RATE=48000 PERIOD=512 LATENCY=300
# The low-pass lies 42 dB below the calibration's median at the top of the table, 19591 Hz: the
# calibration is judged over the sweep's range, where it divides out cleanly.
INTERFACE=(--interface 30,12000)
E2E_HOME="$E2E_TMP/home"
OUT="$E2E_TMP/out"
mkdir -p "$OUT"

# exported_curve PATH: Ctrl+E into PATH; the table holds the sweep's 240 points.
exported_curve()
{
    export_csv "$1"
    local rows=$(($(wc -l <"$1") - 1))
    [ "$rows" -eq 240 ] || fail "expected 240 rows from 40 Hz to 9819 Hz in $(basename "$1"), found $rows"
}

seed_settings 6dbOctave=1 syncDetection=1 fastSweep=1
"$SIMULATOR" --print-response "$OUT/pickup.tsv" --sample-rate "$RATE" >/dev/null
"$SIMULATOR" --print-phase "$OUT/pickup-phase.tsv" --sample-rate "$RATE" >/dev/null
"$SIMULATOR" --print-response "$OUT/pickup-interface.tsv" --sample-rate "$RATE" "${INTERFACE[@]}" >/dev/null

start_display
start_jackd "$RATE" "$PERIOD"
start_simulator "$SIMULATOR" --latency "$LATENCY" --loopback "${INTERFACE[@]}"
start_app calibrate
APP_LOG="$E2E_TMP/app-calibrate.log"
wire_loop

calibrate_loopback
calibrateWindow=$CALIBRATE_WINDOW
# The rig's pass ends as a pass of the sweep; its line may follow the calibration's.
rigLine=$(wait_for_log 20 "$APP_LOG" "Sweep pass 1 finished")
echo "calibrated in $CALIBRATE_SECONDS s; $rigLine"
xdotool mousemove --window "$calibrateWindow" 378 205 click 1 # Cancel closes the window
wait_for 20 "the Calibrate window to close" bash -c "! xdotool search --onlyvisible --name '^Calibrate\$' >/dev/null 2>&1"

# The pickup behind the same interface, calibrated.
started=$SECONDS
measure_pass --latency "$LATENCY" "${INTERFACE[@]}"
echo "calibrated pass in $((SECONDS - started)) s: $MEASURE_PASS_LINE"
exported_curve "$OUT/calibrated.csv"
calibrated=$(compare_with_model "$OUT/calibrated.csv" 2 "$OUT/pickup.tsv" 40.00 0.05 6db) ||
    fail "the calibrated curve differs from the pickup alone: $calibrated"
echo "calibrated against the pickup alone: $calibrated"

# The phase travels with the curve saved as text: captured, saved, each point against the
# pickup's exact phase (to a whole turn).
click_slot_capture 0
click_slot_save 0
file_dialog "Save As" "$OUT/calibrated.txt"
wait_for 20 "the saved curve" test -s "$OUT/calibrated.txt"
phase=$(awk -F'\t' '
    { sub(/\r$/, "") }
    FILENAME == ARGV[1] { if (FNR > 1) exact[sprintf ("%.2f", $1)] = $2; next }
    /^\*/ { next }
    {
        f = sprintf ("%.2f", $1)
        if (!(f in exact)) { print "no exact phase at " f " Hz"; exit 1 }
        d = $3 - exact[f]; d -= 360 * int (d / 360 + (d >= 0 ? 0.5 : -0.5)); if (d < 0) d = -d
        if (d > worst) { worst = d; at = f }
        ++n
    }
    END { printf "%d points, worst phase deviation %.3f degrees at %s Hz\n", n, worst, at; exit (n == 240 && worst <= 1 ? 0 : 1) }
' "$OUT/pickup-phase.tsv" "$OUT/calibrated.txt") || fail "the calibrated phase differs from the pickup's: $phase"
echo "calibrated phase against the pickup alone: $phase"

# Without the calibration, the interface shows in the same pass.
# Clear Calibration: the sixth item, after Synchronous Detection, Fast Sweep, Calibrate..., Save
# Calibration... and Load Calibration... (the impedance's items follow below the levels').
open_menu_item Measure Down Down Down Down Down Down Return
wait_for_log 20 "$APP_LOG" "Rig calibration cleared" >/dev/null
started=$SECONDS
measure_pass --latency "$LATENCY" "${INTERFACE[@]}"
echo "uncalibrated pass in $((SECONDS - started)) s: $MEASURE_PASS_LINE"
exported_curve "$OUT/uncalibrated.csv"
withInterface=$(compare_with_model "$OUT/uncalibrated.csv" 2 "$OUT/pickup-interface.tsv" 40.00 0.05 6db) ||
    fail "the uncalibrated curve differs from the pickup behind the interface: $withInterface"
echo "uncalibrated against the pickup behind the interface: $withInterface"
if uncalibrated=$(compare_with_model "$OUT/uncalibrated.csv" 2 "$OUT/pickup.tsv" 40.00 1 6db); then
    fail "without the calibration the curve is within 1 dB of the pickup alone: $uncalibrated"
fi
echo "uncalibrated against the pickup alone: $uncalibrated"
grep -q "worst deviation" <<<"$uncalibrated" || fail "the uncalibrated curve could not be compared: $uncalibrated"

close_app
echo "1 passed, 0 failed"
