#!/usr/bin/env bash
# One pass of the simulated pickup (hum 20 dB and noise 60 dB below its return at 40 Hz, 300
# samples of latency, the 6 dB/oct reduction on, synchronous detection) measured through a
# private JACK server by curvix-measure, against the same pass on the simulated rig (the same
# engine without an audio server): at 48 kHz / 512 and at 44.1 kHz / 128, the fast sweep and
# (with --precise) the precise one. Prints each pass's audio seconds, the dropouts JACK reported,
# and the ratio JACK / rig.
#
# usage: bench/jack-vs-rig.sh [--precise] [BUILD_DIR]   (default build; needs the release build
#        and its tests)
MODES=(fast)
if [ "$1" = --precise ]; then
    MODES=(fast precise)
    shift
fi
BUILD=$(cd "${1:-build}" && pwd)
MEASURE=$BUILD/tools/curvix-measure STATE_TOOL=$BUILD/tests/curvix_state_tool SIMULATOR=$BUILD/tools/pickup-sim
RIG_PASS=$BUILD/tests/curvix_rig_pass
source "$(dirname "$0")/../tests/e2e/lib.sh"

E2E_HOME="$E2E_TMP/home"
OUT="$E2E_TMP/out"
mkdir -p "$OUT"
LATENCY=300 HUM_DB=-55 NOISE_DB=-95 # the simulator's pickup returns -35 dBFS at 40 Hz
for setup in "48000 512" "44100 128"; do
    read -r rate block <<<"$setup"
    start_jackd "$rate" "$block"
    start_simulator "$SIMULATOR" --latency "$LATENCY" --hum-db "$HUM_DB" --noise-db "$NOISE_DB"

    for mode in "${MODES[@]}"; do
        fast=$([ "$mode" = fast ] && echo 1 || echo 0)
        read -r rigSeconds rigError < <("$RIG_PASS" "$rate" "$block" "$LATENCY" 1 1 "$fast" "$HUM_DB")
        name="$rate-$block-$mode"
        HOME="$E2E_HOME" measure "$name" --no-settings --device-type JACK --rate "$rate" --block "$block" \
            --connect-out pickup-sim:in --connect-in pickup-sim:out --six-db --sync "--$mode" \
            --out "$OUT/$name.txt" --json
        jackSeconds=$(json_value "$OUT/$name.out" audioSeconds)
        dropouts=$(json_value "$OUT/$name.out" dropouts)
        awk -v r="$rate" -v b="$block" -v m="$mode" -v rs="$rigSeconds" -v re="$rigError" -v js="$jackSeconds" -v d="$dropouts" 'BEGIN {
            printf "%5d Hz / %3d, %-7s: rig %6.2f s (worst %.4f dB), JACK %6.2f s with %s dropouts: ratio %.3f\n", r, b, m, rs, re, js, d, js / rs }'
    done

    # The simulator and the server go; the next set-up starts its own.
    stop_tracked
    exec {JACK_SLOT_LOCK}>&-
done
