#!/usr/bin/env bash
# An impedance sweep through a private JACK server at 96 kHz (without real-time scheduling, so with
# dropouts), measured by curvix-measure on the simulated divider: 100 kohm from the output to the
# pickup, input 1 across the pickup (with the interface's own 1 Mohm || 100 pF across it and 0.5
# ohm of leads), input 2 the drive. The fixture's open and short are measured first; then the
# pickup (8.2 kohm, 4.4 H, 650 pF), without and with eddy-current loss, with hum 20 dB and noise
# 70 dB below its return at 40 Hz:
#   - every point within 1 % and 0.5 degrees of the impedance the simulator realises;
#   - the fitted DC resistance within 0.5 %, L within 1 %, C within 2 % and the resonance (where
#     the phase crosses 0) within 0.5 % of the circuit's;
#   - a second input that carries nothing is said, with its own exit status.
#
# usage: impedance_cli.sh MEASURE APP XCLOSE STATE_TOOL SIMULATOR RIG_PASS ANALYSE
MEASURE=$1 CURVIX_APP=$2 XCLOSE=$3 STATE_TOOL=$4 SIMULATOR=$5 ANALYSE=$7
source "$(dirname "$0")/lib.sh"

RATE=96000 PERIOD=1024 RREF=100k
R=8200 L=4.4 C=650e-12
export HOME="$E2E_TMP/home"
OUT="$E2E_TMP/out"
mkdir -p "$OUT" "$HOME"
WIRING=(--no-settings --device-type JACK --connect-out pickup-sim:in --connect-in pickup-sim:out --connect-in2 pickup-sim:out2
    --impedance --resistor "$RREF" --fast)
PICKUP=(--pickup-r "$R" --pickup-l "$L" --pickup-c "$C")

# simulate ARGS...: (re)starts the simulated divider.
simulate()
{
    if [ -n "${SIM_PID:-}" ]; then
        kill "$SIM_PID" 2>/dev/null || true
        wait "$SIM_PID" 2>/dev/null || true
        forget "$SIM_PID"
    fi
    start_simulator "$SIMULATOR" --impedance "$RREF" --latency 300 "$@"
}

# against_exact MEASURED EXACT: every measured point against the realised impedance.
against_exact()
{
    awk -F'\t' '
        { sub(/\r$/, "") }
        /^\*/ || NF < 3 { next }
        FILENAME == ARGV[1] { z[$1] = $2; p[$1] = $3; next }
        ($1 in z) {
            n++
            d = $2 / z[$1] - 1; if (d < 0) d = -d
            e = $3 - p[$1]; while (e > 180) e -= 360; while (e < -180) e += 360; if (e < 0) e = -e
            if (d > worst) { worst = d; at = $1; line = $0 "  (exact " z[$1] " ohm, " p[$1] " degrees)" }
            if (e > worstPhase) worstPhase = e
        }
        END {
            printf "%d points: worst |Z| %.4f %% at %s Hz, worst phase %.4f degrees: %s\n", n, 100 * worst, at, worstPhase, line
            exit (n >= 200 && worst <= 0.01 && worstPhase <= 0.5 ? 0 : 1)
        }' "$2" "$1"
}

# fitted NAME EDDY_OHM: the fit against the circuit: R 0.5 %, L 1 %, C 2 %, the resonance 0.5 %.
fitted()
{
    local json=$OUT/$1.out
    awk -v r="$(json_value "$json" dcResistanceOhm)" -v l="$(json_value "$json" inductanceH)" -v c="$(json_value "$json" capacitanceF)" \
        -v f="$(json_value "$json" resonanceHz)" -v R="$R" -v L="$L" -v C="$C" -v Rp="$2" '
        # Im of Z times a positive factor: R + (jwL || Rp) in series, C across; 0 where the phase is.
        function side(w,   x, a, b) {
            x = Rp > 0 ? Rp * Rp + w * w * L * L : 1
            a = Rp > 0 ? R + w * w * L * L * Rp / x : R
            b = Rp > 0 ? w * L * Rp * Rp / x : w * L
            return b - w * C * (a * a + b * b)
        }
        BEGIN {
        pi = atan2(0, -1)
        lo = 2 * pi * 500; hi = 2 * pi * 20000   # the phase crosses 0 once in between
        for (i = 0; i < 200; ++i) { mid = (lo + hi) / 2; if (side(mid) > 0) lo = mid; else hi = mid }
        f0 = (lo + hi) / 2 / (2 * pi)
        er = 100 * (r / R - 1); el = 100 * (l / L - 1); ec = 100 * (c / C - 1); ef = 100 * (f / f0 - 1)
        printf "R %.1f ohm (%+.3f %%), L %.4f H (%+.3f %%), C %.1f pF (%+.3f %%), resonance %.1f Hz (%+.3f %%)\n", r, er, l, el, c * 1e12, ec, f, ef
        exit (r > 0 && er * er <= 0.25 && el * el <= 1 && ec * ec <= 4 && ef * ef <= 0.25 ? 0 : 1) }'
}

start_jackd "$RATE" "$PERIOD"

# The fixture's standards: the leads apart, then joined.
simulate --dut open
measure open "${WIRING[@]}" --out "$OUT/open.zma"
[ "$STATUS" -eq 0 ] || fail "the open was not measured"
simulate --dut short
measure short "${WIRING[@]}" --out "$OUT/short.zma"
[ "$STATUS" -eq 0 ] || fail "the short was not measured"

# The pickup behind them, without and with eddy-current loss. Its return at 40 Hz is
# 0.25 * 8.2k / 108.2k of full scale: hum 20 dB below is -55 dBFS, noise 70 dB below -105.
for eddy in none 300k; do
    loss=()
    [ "$eddy" = none ] || loss=(--eddy-r "$eddy")
    simulate "${PICKUP[@]}" "${loss[@]}" --hum-db -55 --noise-db -105
    "$SIMULATOR" --impedance "$RREF" "${PICKUP[@]}" "${loss[@]}" --sample-rate "$RATE" --print-impedance "$OUT/exact-$eddy.zma" >/dev/null
    measure "pickup-$eddy" "${WIRING[@]}" --open "$OUT/open.zma" --short "$OUT/short.zma" --out "$OUT/pickup-$eddy.zma" --json
    [ "$STATUS" -eq 0 ] || fail "the pickup ($eddy) was not measured: $(cat "$OUT/pickup-$eddy.err")"
    against_exact "$OUT/pickup-$eddy.zma" "$OUT/exact-$eddy.zma" || fail "the impedance ($eddy) differs from the simulated pickup's"
    fitted "pickup-$eddy" "$([ "$eddy" = none ] && echo 0 || echo 300000)" || fail "the fitted values ($eddy) are off the circuit's"
    model=$(json_value "$OUT/pickup-$eddy.out" lossModel)
    echo "loss model: $model"
    if [ "$eddy" = none ]; then [ "$model" = '"none"' ] || fail "a pickup without eddy loss was fitted with $model"; fi
    if [ "$eddy" != none ]; then [ "$model" != '"none"' ] || fail "the eddy loss was not found"; fi
done
"$ANALYSE" --impedance "$OUT/pickup-none.zma" >/dev/null || fail "curvix-analyse cannot read the .zma written"

# Nothing on the second input: said, with its own status, and nothing written.
simulate "${PICKUP[@]}"
measure silent --no-settings --device-type JACK --connect-out pickup-sim:in --connect-in pickup-sim:out --connect-in2 system:capture_2 \
    --impedance --resistor "$RREF" --fast --out "$OUT/never.zma"
[ "$STATUS" -eq 4 ] || fail "a silent second input gave exit status $STATUS: $(cat "$OUT/silent.err")"
grep -q "nothing came back on the second input" "$OUT/silent.err" || fail "the silent second input was not named: $(cat "$OUT/silent.err")"
[ ! -e "$OUT/never.zma" ] || fail "a failed impedance sweep left a file"

echo "1 passed, 0 failed"
