#!/usr/bin/env bash
# A real sweep through a real audio server, as a user measures a pickup: Curvix under Xvfb on a
# private JACK server without real-time scheduling (so with dropouts), its output driving the
# simulated exciter coil and pickup, the pickup returning to its input with a loop latency that
# is not a whole number of blocks, the 6 dB/oct reduction on, the whole range from 40 Hz. The
# test presses "start", waits for the pass to end, exports the curve with Ctrl+E through the file
# dialog and compares it with the simulator's exact response, and holds the pass's time against
# the same pass on the simulated rig. Then it captures the curve into a slot, saves it as a plot
# file, loads that file into another slot and exports both, all through the application's own
# dialogs. The curve analyser reads the exported table and must find the simulator's resonance.
#
# usage: measure_save_load_export.sh RATE PERIOD APP XCLOSE STATE_TOOL SIMULATOR RIG_PASS ANALYSE
RATE=$1 PERIOD=$2 CURVIX_APP=$3 XCLOSE=$4 STATE_TOOL=$5 SIMULATOR=$6 RIG_PASS=$7 ANALYSE=$8
source "$(dirname "$0")/lib.sh"

LATENCY=300
E2E_HOME="$E2E_TMP/home"
OUT="$E2E_TMP/out"
mkdir -p "$E2E_HOME/.Curvix" "$OUT"

seed_settings 6dbOctave=1
"$SIMULATOR" --print-response "$OUT/model.tsv" --sample-rate "$RATE" >/dev/null
read -r rigSeconds rigError < <("$RIG_PASS" "$RATE" "$PERIOD" "$LATENCY" 1 1 0) # the default detector
echo "the same pass on the rig: ${rigSeconds} s of audio, worst error ${rigError} dB"

start_display
start_jackd "$RATE" "$PERIOD"
start_simulator "$SIMULATOR" --latency "$LATENCY"
start_app measure
wire_loop

timed_pass measure
passSeconds=$PASS_SECONDS
echo "pass from 40 Hz to 9819 Hz in ${passSeconds} s at $RATE Hz / $PERIOD; JACK logged $PASS_XRUNS dropouts; $PASS_LINE"

measured="$OUT/measured.csv"
export_csv "$measured"
head -n 1 "$measured" | tr -d '\r' | grep -qx $'Frequency, (Hz)\tDUT' || fail "unexpected header: $(head -n 1 "$measured")"
rows=$(($(wc -l <"$measured") - 1))
[ "$rows" -eq 240 ] || fail "expected 240 rows from 40 Hz to 9819 Hz, found $rows"
compare_with_model "$measured" 2 "$OUT/model.tsv" 40.00 0.1 6db || fail "the exported curve differs from the pickup"

# The analyser finds the resonance as the simulator's filter rings at this rate: f0 within 1 %,
# Q within 3 %.
"$SIMULATOR" --print-model --sample-rate "$RATE" >"$OUT/model-values.tsv" || fail "the simulator prints no model values"
"$ANALYSE" --json "$measured" >"$OUT/analysis.json" || fail "curvix-analyse cannot read the export: $(cat "$OUT/analysis.json")"
json_number() { grep -o "\"$1\": [-0-9.eE+]*" "$OUT/analysis.json" | head -n 1 | awk '{ print $2 }'; }
model_value() { awk -F'\t' -v k="$1" '$1 == k { print $2 }' "$OUT/model-values.tsv"; }
f0=$(json_number f0Hz) q=$(json_number q) modelF0=$(model_value f0Hz) modelQ=$(model_value q)
[ -n "$f0" ] && [ -n "$q" ] || fail "no fit in the analysis: $(cat "$OUT/analysis.json")"
awk -v f="$f0" -v q="$q" -v mf="$modelF0" -v mq="$modelQ" 'BEGIN {
        df = (f - mf) / mf * 100; dq = (q - mq) / mq * 100
        printf "analysed: f0 %.1f Hz (model %.1f Hz, %+.2f %%), Q %.3f (model %.3f, %+.2f %%)\n", f, mf, df, q, mq, dq
        exit (df <= 1 && df >= -1 && dq <= 3 && dq >= -3 ? 0 : 1) }' || fail "the analysed resonance is not the simulator's"

echo "$passSeconds $rigSeconds" | awk '{ printf "pass time %.1f s, %.2f times the rig'"'"'s\n", $1, $1 / $2; exit ($1 <= 1.3 * $2 ? 0 : 1) }' ||
    fail "the pass took more than 1.3 times the rig's time"

# Capture into the first slot, save it, load the file into the third slot.
click_slot_capture 0
click_slot_save 0
file_dialog "Save As" "$OUT/pickup.curvix"
wait_for 20 "the plot file" test -s "$OUT/pickup.curvix"
"$STATE_TOOL" plot-points "$OUT/pickup.curvix" >"$OUT/saved-points.tsv" || fail "the saved plot file cannot be read"
[ "$(wc -l <"$OUT/saved-points.tsv")" -ge 240 ] || fail "the plot file lacks points"
{ echo "header"; cat "$OUT/saved-points.tsv"; } >"$OUT/saved-table.tsv"
compare_with_model "$OUT/saved-table.tsv" 2 "$OUT/model.tsv" 40.00 0.1 6db || fail "the saved plot differs from the pickup"

click_slot_load 2
file_dialog "Load Plot" "$OUT/pickup.curvix"

# Both slots go into the table: the captured one and the loaded copy. The file keeps each point's
# measured level, from which loading derives the dB values again; the captured curve's dB values
# may carry the spike smoothing's small corrections on this flat curve.
export_csv "$OUT/final.csv"
header=$(head -n 1 "$OUT/final.csv" | tr -d '\r')
columns=$(echo "$header" | awk -F'\t' '{ print NF }')
[ "$columns" -ge 3 ] || fail "expected the two slots in the export, header: $header"
slotA=$((columns - 1)) slotB=$columns
awk -F'\t' -v a="$slotA" -v b="$slotB" 'NR > 1 { sub(/\r$/, ""); d = $a - $b; if (d < 0) d = -d; if (($a == "") != ($b == "") || d > 0.002) { bad++ } if ($a != "") n++ }
    END { exit (bad == 0 && n >= 240 ? 0 : 1) }' "$OUT/final.csv" || fail "the loaded plot differs from the captured one"
compare_with_model "$OUT/final.csv" "$slotB" "$OUT/model.tsv" 40.00 0.1 6db || fail "the loaded plot differs from the pickup"

# The captured curve as text for other tools (frequency, dB and the phase the synchronous
# detector measured), loaded back into the fourth slot: the same points at the text's precision
# (0.0001 dB; the table rounds both once more).
click_slot_save 0
file_dialog "Save As" "$OUT/pickup.txt"
wait_for 20 "the text file" test -s "$OUT/pickup.txt"
head -n 1 "$OUT/pickup.txt" | grep -q '^\* ' || fail "the text file does not start with a comment line: $(head -n 1 "$OUT/pickup.txt")"
[ "$(grep -cE $'^[0-9.]+\t-?[0-9.]+\t-?[0-9.]+\r$' "$OUT/pickup.txt")" -ge 240 ] || fail "the text file lacks its point lines"
click_slot_load 3
file_dialog "Load Plot" "$OUT/pickup.txt"
export_csv "$OUT/with-text.csv"
columns=$(head -n 1 "$OUT/with-text.csv" | tr -d '\r' | awk -F'\t' '{ print NF }')
[ "$columns" -eq $((slotB + 1)) ] || fail "expected the text file's curve in a column of its own: $(head -n 1 "$OUT/with-text.csv")"
awk -F'\t' -v a="$slotA" -v b="$columns" 'NR > 1 { sub(/\r$/, ""); d = $a - $b; if (d < 0) d = -d; if (($a == "") != ($b == "") || d > 0.0002) { bad++ } if ($b != "") n++ }
    END { exit (bad == 0 && n >= 240 ? 0 : 1) }' "$OUT/with-text.csv" || fail "the curve loaded from text differs from the captured one"

# A picture of the plot: a PNG at twice the view's size.
focus_app
xdotool key ctrl+shift+s
file_dialog "Save Image" "$OUT/plot.png"
wait_for 20 "the picture" test -s "$OUT/plot.png"
size=$(identify -format '%w %h' "$OUT/plot.png") || fail "the picture is not an image"
read -r width height <<<"$size"
[ "$width" -ge 1600 ] && [ $((width % 2)) -eq 0 ] && [ $((height % 2)) -eq 0 ] || fail "the picture is ${width}x${height}, not twice the view"
echo "picture ${width}x${height}"

close_app
echo "1 passed, 0 failed"
