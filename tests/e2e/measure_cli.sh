#!/usr/bin/env bash
# curvix-measure on a private JACK server (without real-time scheduling, so with dropouts),
# wired to the pickup simulator by its own options, without a window:
#   - the stored settings are its defaults: a fast synchronous pass from 100 Hz, as stored, matches
#     the simulator's exact response within 0.05 dB, and --json reports it;
#   - the same pass again, from the command line alone, passes against the first as reference;
#     a pickup with 5 % more inductance fails against it, and --json says where and by how much;
#   - the rig measured over the loopback of an interface (30 Hz / 12 kHz) and divided out of the
#     pickup behind it gives the pickup alone;
#   - Ctrl+C in the middle: exit 130, no file, and Curvix's ports (its tone) gone;
#   - a return that clips, one that never comes (the input wired to silence), a missing server, a
#     wrong port, a band file with a bad line: each its exit status and message.
#
# usage: measure_cli.sh MEASURE APP XCLOSE STATE_TOOL SIMULATOR RIG_PASS ANALYSE
MEASURE=$1 CURVIX_APP=$2 XCLOSE=$3 STATE_TOOL=$4 SIMULATOR=$5 ANALYSE=$7
source "$(dirname "$0")/lib.sh"

RATE=48000 PERIOD=512
NOISY=(--latency 300 --hum-db -55 --noise-db -95) # the pickup returns -35 dBFS at 40 Hz
WIRING=(--device-type JACK --connect-out pickup-sim:in --connect-in pickup-sim:out)
E2E_HOME="$E2E_TMP/home"
export HOME="$E2E_HOME"
OUT="$E2E_TMP/out"
mkdir -p "$OUT"
cd "$OUT"

# expect_status NAME STATUS PATTERN: the run ended with this status and said this on stderr.
expect_status()
{
    [ "$STATUS" -eq "$2" ] || fail "$1: expected exit status $2, got $STATUS: $(cat "$OUT/$1.err")"
    grep -q -- "$3" "$OUT/$1.err" || fail "$1: expected the message '$3', got: $(cat "$OUT/$1.err")"
}

"$SIMULATOR" --print-response "$OUT/model.tsv" --sample-rate "$RATE" >/dev/null
start_jackd "$RATE" "$PERIOD"

# --- Mistakes that need no measurement -----------------------------------------------------
printf '* a band\n100\t-1\t1\n200\t-1\t\n' >"$OUT/band.txt"
measure band "${WIRING[@]}" --out "$OUT/never.txt" --limits "$OUT/band.txt"
expect_status band 2 "band.txt: line 3"
[ ! -e "$OUT/never.txt" ] || fail "a refused band file still led to a measurement"

# --- The settings as defaults, against the exact response -----------------------------------
seed_settings 6dbOctave=1 syncDetection=1 fastSweep=1 swipeLowFrequency=100
start_simulator "$SIMULATOR" "${NOISY[@]}"
measure first "${WIRING[@]}" --out "$OUT/first.csv" --json
[ "$STATUS" -eq 0 ] || fail "the first measurement failed: $(cat "$OUT/first.err")"
first=$(tr -d '\r' <"$OUT/first.csv" | sed -n 2p | cut -f1)
[ "$first" = "100.00" ] || [ "$first" = "100" ] || fail "the stored range (from 100 Hz) was not used: the curve starts at $first Hz"
compare_with_model "$OUT/first.csv" 2 "$OUT/model.tsv" "$first" 0.05 6db || fail "the measured curve differs from the pickup"
for key in peakHz f0Hz q audioSeconds dropouts pointsMeasuredAgain; do
    [ -n "$(json_value "$OUT/first.out" "$key")" ] || fail "--json lacks $key: $(cat "$OUT/first.out")"
done
seconds=$(json_value "$OUT/first.out" audioSeconds)
awk -v s="$seconds" 'BEGIN { exit !(s > 5 && s < 40) }' || fail "a fast pass took $seconds s of audio"

# --- A verdict against it: the same pickup passes, one with 5 % more inductance fails ----------
measure same --no-settings "${WIRING[@]}" --sync --fast --from 100 --out "$OUT/same.curvix" --json --reference "$OUT/first.csv" --tolerance 0.1
[ "$STATUS" -eq 0 ] || fail "the same pickup did not pass against its own curve: $(cat "$OUT/same.out" "$OUT/same.err")"
[ "$(json_value "$OUT/same.out" passed)" = true ] || fail "--json does not say passed: $(cat "$OUT/same.out")"
"$ANALYSE" "$OUT/same.curvix" >/dev/null || fail "curvix-analyse cannot read the plot file written"

kill "$SIM_PID"; wait "$SIM_PID" 2>/dev/null || true; forget "$SIM_PID"
start_simulator "$SIMULATOR" "${NOISY[@]}" --pickup-l 2.625
measure other --no-settings "${WIRING[@]}" --sync --fast --from 100 --out "$OUT/other.txt" --json --reference "$OUT/first.csv" --tolerance 0.5
[ "$STATUS" -eq 1 ] || fail "a pickup with 5 % more inductance did not fail (exit $STATUS): $(cat "$OUT/other.out" "$OUT/other.err")"
[ "$(json_value "$OUT/other.out" passed)" = false ] || fail "--json does not say failed"
awk -v w="$(json_value "$OUT/other.out" worstDb)" -v d="$(json_value "$OUT/other.out" peakDifferenceHz)" \
    'BEGIN { exit !(w > 0.5 && d < -50 && d > -200) }' ||
    fail "the failing verdict's figures are off: $(cat "$OUT/other.out")"
[ -s "$OUT/other.txt" ] || fail "the failing pickup's curve was not written"

# --- A calibration over the interface's loopback, divided out of the pickup behind it ----------
kill "$SIM_PID"; wait "$SIM_PID" 2>/dev/null || true; forget "$SIM_PID"
start_simulator "$SIMULATOR" --loopback --interface 30,12k --latency 300
measure calibrate --no-settings "${WIRING[@]}" --sync --fast --calibrate "$OUT/rig.txt"
[ "$STATUS" -eq 0 ] || fail "the rig was not calibrated: $(cat "$OUT/calibrate.err")"
grep -q "^\* Calibration: $RATE Hz" "$OUT/rig.txt" || fail "the calibration file does not name its rate: $(head -n 5 "$OUT/rig.txt")"

kill "$SIM_PID"; wait "$SIM_PID" 2>/dev/null || true; forget "$SIM_PID"
start_simulator "$SIMULATOR" "${NOISY[@]}" --interface 30,12k
measure calibrated --no-settings "${WIRING[@]}" --sync --fast --calibration "$OUT/rig.txt" --out "$OUT/calibrated.csv"
[ "$STATUS" -eq 0 ] || fail "the calibrated measurement failed: $(cat "$OUT/calibrated.err")"
compare_with_model "$OUT/calibrated.csv" 2 "$OUT/model.tsv" 40.00 0.05 6db || fail "the calibrated curve differs from the pickup alone"

# --- Ctrl+C in the middle ----------------------------------------------------------------------
lock_client_start
"$MEASURE" --no-settings "${WIRING[@]}" --sync --out "$OUT/stopped.txt" >"$OUT/stopped.out" 2>"$OUT/stopped.err" {CLIENT_START_LOCK}>&- &
pid=$!
track "$pid"
wait_for 30 "curvix-measure driving the simulator" bash -c "jack_lsp -c pickup-sim:in 2>/dev/null | grep -q '^   Curvix'"
unlock_client_start
kill -INT "$pid"
wait_exit "$pid" 10
STATUS=$EXIT_STATUS
expect_status stopped 130 "nothing was written"
[ ! -e "$OUT/stopped.txt" ] || fail "a stopped measurement left a file"
wait_for 5 "Curvix's ports gone" bash -c "! grep -q '^Curvix' <<<\"\$(jack_lsp 2>/dev/null)\""

# --- A return that clips, one that never comes ---------------------------------------------------
kill "$SIM_PID"; wait "$SIM_PID" 2>/dev/null || true; forget "$SIM_PID"
start_simulator "$SIMULATOR" --ref-gain 3
measure clipping --no-settings "${WIRING[@]}" --sync --fast --from 3k --to 6k --out "$OUT/clipped.txt"
expect_status clipping 5 "the input clipped at"
[ -s "$OUT/clipped.txt" ] || fail "the clipped curve was not written to be looked at"

measure silent --no-settings --device-type JACK --connect-out pickup-sim:in --connect-in system:capture_1 --sync --fast --out "$OUT/never.txt"
expect_status silent 4 "nothing came back"

# --- A wrong port, and no server -----------------------------------------------------------------
measure port --no-settings --device-type JACK --connect-out pickup-sim:in --connect-in pickup-sim:nothing --out "$OUT/never.txt"
expect_status port 3 'no JACK port "pickup-sim:nothing"'

JACK_DEFAULT_SERVER="curvix-no-server-$$" measure server --no-settings --device-type JACK --out "$OUT/never.txt"
expect_status server 3 "no JACK server is running"
[ ! -e "$OUT/never.txt" ] || fail "a failed run left a file"

echo "1 passed, 0 failed"
