#!/usr/bin/env bash
# A real sweep through a real audio server: Curvix under Xvfb on a private JACK server, its
# output driving the simulated exciter coil and pickup, the pickup returning to its input. The
# test presses "start", exports the curve with Ctrl+E through the file dialog until the sweep
# has passed 10 kHz, and compares the "DUT" column with the simulator's exact response; then it
# captures the curve into a slot, saves it as a plot file, loads that file into another slot and
# exports both, all through the application's own dialogs.
#
# usage: measure_save_load_export.sh APP XCLOSE STATE_TOOL SIMULATOR
CURVIX_APP=$1 XCLOSE=$2 STATE_TOOL=$3 SIMULATOR=$4
source "$(dirname "$0")/lib.sh"

E2E_HOME="$E2E_TMP/home"
OUT="$E2E_TMP/out"
mkdir -p "$E2E_HOME/.Curvix" "$OUT"

# 200 Hz to 10 kHz keeps the run short: the lowest tones take the longest to measure.
seed_settings swipeLowFrequency=200

"$SIMULATOR" --print-response "$OUT/model.tsv" >/dev/null

start_xvfb
start_jackd
start_simulator "$SIMULATOR"
start_app measure
wire_loop

focus_app
click_start
started=$SECONDS

# Export every few seconds until the last row is the top of the range (9819 Hz).
poll=0
while :; do
    [ $((SECONDS - started)) -lt 300 ] || fail "the sweep did not reach 10 kHz within 5 minutes"
    sleep 8
    poll=$((poll + 1))
    export_csv "$OUT/poll-$poll.csv"
    last=$(last_frequency "$OUT/poll-$poll.csv")
    echo "after $((SECONDS - started)) s: measured up to ${last:-nothing} Hz"
    [ "$last" = "9819.00" ] && break
done
sweepSeconds=$((SECONDS - started))

measured="$OUT/poll-$poll.csv"
head -n 1 "$measured" | tr -d '\r' | grep -qx $'Frequency, (Hz)\tDUT' || fail "unexpected header: $(head -n 1 "$measured")"
rows=$(($(wc -l <"$measured") - 1))
[ "$rows" -eq 170 ] || fail "expected 170 rows from 200 Hz to 9819 Hz, found $rows"
compare_with_model "$measured" 2 "$OUT/model.tsv" 200.00 0.1 || fail "the exported curve differs from the pickup"

# Capture into the first slot, save it, load the file into the third slot.
click_slot_capture 0
click_slot_save 0
file_dialog "Save As" "$OUT/pickup.curvix"
wait_for 20 "the plot file" test -s "$OUT/pickup.curvix"
"$STATE_TOOL" plot-points "$OUT/pickup.curvix" >"$OUT/saved-points.tsv" || fail "the saved plot file cannot be read"
[ "$(wc -l <"$OUT/saved-points.tsv")" -ge 170 ] || fail "the plot file lacks points"
{ echo "header"; cat "$OUT/saved-points.tsv"; } >"$OUT/saved-table.tsv"
compare_with_model "$OUT/saved-table.tsv" 2 "$OUT/model.tsv" 200.00 0.1 || fail "the saved plot differs from the pickup"

click_slot_load 2
file_dialog "Load Plot" "$OUT/pickup.curvix"

# Both slots go into the table: the captured one and the loaded copy, level for level.
export_csv "$OUT/final.csv"
header=$(head -n 1 "$OUT/final.csv" | tr -d '\r')
columns=$(echo "$header" | awk -F'\t' '{ print NF }')
[ "$columns" -ge 3 ] || fail "expected the two slots in the export, header: $header"
slotA=$((columns - 1)) slotB=$columns
awk -F'\t' -v a="$slotA" -v b="$slotB" 'NR > 1 { sub(/\r$/, ""); if ($a != $b) { bad++ } if ($a != "") n++ }
    END { exit (bad == 0 && n >= 170 ? 0 : 1) }' "$OUT/final.csv" || fail "the loaded plot differs from the captured one"
compare_with_model "$OUT/final.csv" "$slotB" "$OUT/model.tsv" 200.00 0.1 || fail "the loaded plot differs from the pickup"

close_app
echo "sweep from 200 Hz to 9819 Hz in ${sweepSeconds} s"
echo "1 passed, 0 failed"
