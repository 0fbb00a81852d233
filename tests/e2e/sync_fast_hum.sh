#!/usr/bin/env bash
# The quick way to measure a humming pickup: Curvix under Xvfb on a private JACK server (without
# real-time scheduling, so with dropouts) with synchronous detection and the fast sweep switched
# on in its stored settings, the simulated pickup returning mains hum 10 dB and noise 60 dB below
# its level at 40 Hz, the 6 dB/oct reduction on. The grid runs 0.02 Hz fast and wanders 0.03 Hz
# around that over half a minute, so the line lies within 0.05 Hz of the table's 50 Hz point and
# moves while the sweep runs. One pass from 40 Hz must match the simulator's exact response within
# 0.05 dB and end within 25 s of audio (as the application counts it), and within 1.3 times the
# same pass on the simulated rig, each with 50 ms for every dropout the device reported.
#
# usage: sync_fast_hum.sh APP XCLOSE STATE_TOOL SIMULATOR RIG_PASS ANALYSE
CURVIX_APP=$1 XCLOSE=$2 STATE_TOOL=$3 SIMULATOR=$4 RIG_PASS=$5
source "$(dirname "$0")/lib.sh"

RATE=48000 PERIOD=512 LATENCY=300
HUM_DB=-45 NOISE_DB=-95 # the simulator's pickup returns -35 dBFS at 40 Hz
GRID=(--hum-hz 50.02 --hum-wander 0.03 --hum-wander-seconds 30)
E2E_HOME="$E2E_TMP/home"
OUT="$E2E_TMP/out"
mkdir -p "$OUT"

seed_settings 6dbOctave=1 syncDetection=1 fastSweep=1
"$SIMULATOR" --print-response "$OUT/model.tsv" --sample-rate "$RATE" >/dev/null
read -r rigSeconds rigError < <("$RIG_PASS" "$RATE" "$PERIOD" "$LATENCY" 1 1 1 "$HUM_DB" -- "${GRID[@]}")
echo "the same pass on the rig: ${rigSeconds} s of audio, worst error ${rigError} dB"

start_display
start_jackd "$RATE" "$PERIOD"
start_simulator "$SIMULATOR" --latency "$LATENCY" --hum-db "$HUM_DB" --noise-db "$NOISE_DB" "${GRID[@]}"
start_app fast
wire_loop

timed_pass fast
passSeconds=$PASS_SECONDS line=$PASS_LINE
echo "pass from 40 Hz to 9819 Hz in ${passSeconds} s; JACK logged $PASS_XRUNS dropouts; $line"

measured="$OUT/measured.csv"
export_csv "$measured"
rows=$(($(wc -l <"$measured") - 1))
[ "$rows" -eq 240 ] || fail "expected 240 rows from 40 Hz to 9819 Hz, found $rows"
compare_with_model "$measured" 2 "$OUT/model.tsv" 40.00 0.05 6db || fail "the curve measured through the hum differs from the pickup"

# A dropout the device reports makes the loop settle again (the pickup rings after it): on a
# loaded machine each may add a settling's time, 50 ms at most, to the audio the pass takes.
audioSeconds=$(echo "$line" | sed -n 's/.*finished in \([0-9.]*\) s of audio.*/\1/p')
reported=$(echo "$line" | sed -n 's/.* \([0-9]*\) dropouts reported by the device.*/\1/p')
echo "$passSeconds $rigSeconds $audioSeconds ${reported:-0}" | awk '{ printf "pass time %.1f s, %.2f times the rig'"'"'s; %.1f s of audio, %d dropouts reported\n", $1, $1 / $2, $3, $4
        exit ($3 != "" && $3 <= 25 + 0.05 * $4 && $1 <= 1.3 * $2 + 0.05 * $4 ? 0 : 1) }' ||
    fail "the fast pass took more than 25 s of audio or more than 1.3 times the rig's time"

close_app
echo "1 passed, 0 failed"
