#!/usr/bin/env bash
# A pickup next to a transformer: Curvix under Xvfb on a private JACK server, the simulated
# pickup returning a pure mains line only 7 dB below its level at 40 Hz, on a grid that runs
# 0.02 Hz fast and wanders 0.03 Hz around that; the 6 dB/oct reduction on.
#   - A precise pass with the plain RMS ends within 1.5 times the same pass on the rig without
#     hum, and takes the hum for no dropout: no more points measured again than the dropouts
#     JACK reported account for (a tenth of them and five, where the hum used to make every
#     low point one).
#   - A fast synchronous pass matches the simulator's exact response within 0.05 dB.
#
# usage: hum_near_tone.sh APP XCLOSE STATE_TOOL SIMULATOR RIG_PASS
CURVIX_APP=$1 XCLOSE=$2 STATE_TOOL=$3 SIMULATOR=$4 RIG_PASS=$5
source "$(dirname "$0")/lib.sh"

RATE=48000 PERIOD=512 LATENCY=300
HUM=(--hum-db -42 --hum-harmonics none --hum-hz 50.02 --hum-wander 0.03) # the pickup returns -35 dBFS at 40 Hz
E2E_HOME="$E2E_TMP/home"
OUT="$E2E_TMP/out"
mkdir -p "$OUT"

"$SIMULATOR" --print-response "$OUT/model.tsv" --sample-rate "$RATE" >/dev/null
read -r rigSeconds _ < <("$RIG_PASS" "$RATE" "$PERIOD" "$LATENCY" 1 0 0)
echo "the same pass on the rig without hum: ${rigSeconds} s of audio"

start_display
start_jackd "$RATE" "$PERIOD"
start_simulator "$SIMULATOR" --latency "$LATENCY" "${HUM[@]}"

# The plain RMS, precise.
seed_settings 6dbOctave=1 syncDetection=0 fastSweep=0
start_app rms
wire_loop
timed_pass rms
line=$PASS_LINE
echo "plain RMS: pass in ${PASS_SECONDS} s; JACK logged $PASS_XRUNS dropouts; $line"
audioSeconds=$(sed -n 's/.*finished in \([0-9.]*\) s of audio.*/\1/p' <<<"$line")
measuredAgain=$(sed -n 's/.*; \([0-9]*\) points measured again.*/\1/p' <<<"$line")
reported=$(sed -n 's/.*, \([0-9]*\) dropouts reported.*/\1/p' <<<"$line")
awk -v a="$audioSeconds" -v r="$rigSeconds" 'BEGIN { printf "%.1f s of audio, %.2f times the rig without hum\n", a, a / r; exit (a != "" && a <= 1.5 * r ? 0 : 1) }' ||
    fail "the pass through the hum took more than 1.5 times the pass without it"
[ -n "$measuredAgain" ] && [ -n "$reported" ] || fail "no dropout figures in: $line"
[ "$measuredAgain" -le $((reported / 10 + 5)) ] ||
    fail "$measuredAgain points measured again for $reported dropouts reported: the hum was taken for dropouts"
close_app

# Synchronous detection, fast.
seed_settings 6dbOctave=1 syncDetection=1 fastSweep=1
start_app sync
wire_loop
timed_pass sync
echo "synchronous: pass in ${PASS_SECONDS} s; JACK logged $PASS_XRUNS dropouts; $PASS_LINE"
measured="$OUT/measured.csv"
export_csv "$measured"
compare_with_model "$measured" 2 "$OUT/model.tsv" 40.00 0.05 6db || fail "the curve measured through the hum differs from the pickup"
close_app
echo "1 passed, 0 failed"
