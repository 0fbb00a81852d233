#!/usr/bin/env bash
# A pickup's inductance and capacitance from two curves, as a user derives them: Curvix under
# Xvfb on a private JACK server measures the simulated pickup, then the same pickup with a 1 nF
# capacitor across it (the simulator's --added-c), captures both, saves them as plot files and
# opens View > Pickup..., whose values (logged when they settle) must be the simulator's:
# L within 2 %, C within 3 %. The command-line analyser's pickup mode must agree on the files.
# The passes are fast and synchronous: as exact as precise ones (within 0.005 dB), in a quarter
# of the time.
#
# usage: pickup_values.sh APP XCLOSE STATE_TOOL SIMULATOR RIG_PASS ANALYSE
CURVIX_APP=$1 XCLOSE=$2 STATE_TOOL=$3 SIMULATOR=$4 ANALYSE=$6
source "$(dirname "$0")/lib.sh"

E2E_HOME="$E2E_TMP/home"
OUT="$E2E_TMP/out"
mkdir -p "$OUT"

# The Pickup window's entries as an earlier run left them: the capacitor and the coil's
# resistance (the simulator's 6 kOhm).
seed_settings 6dbOctave=1 syncDetection=1 fastSweep=1
sed -i 's|</PROPERTIES>|  <VALUE name="pickupAddedCapacitance" val="1n"/>\n  <VALUE name="pickupDcResistance" val="6k"/>\n</PROPERTIES>|' \
    "$E2E_HOME/.Curvix/Curvix.settings"

"$SIMULATOR" --print-model >"$OUT/model-values.tsv"
model_value() { awk -F'\t' -v k="$1" '$1 == k { print $2 }' "$OUT/model-values.tsv"; }
modelL=$(model_value pickupInductanceH) modelC=$(model_value pickupCapacitanceF)

start_display
start_jackd 48000 512
start_app pickup
APP_LOG="$E2E_TMP/app-pickup.log"

measure_pass
click_slot_capture 0
click_slot_save 0
file_dialog "Save As" "$OUT/alone.curvix"
measure_pass --added-c 1n
click_slot_capture 1
click_slot_save 1
file_dialog "Save As" "$OUT/with-1n.curvix"
wait_for 20 "the plot files" test -s "$OUT/with-1n.curvix"

# View > Pickup...: the menu's last item, reached from the keyboard.
focus_app
click_at 78 12
sleep 0.5
xdotool key Up Return
wait_for 20 "the Pickup window" bash -c "xdotool search --onlyvisible --name '^Pickup\$' >/dev/null"
line=$(wait_for_log 30 "$APP_LOG" "Pickup values:")
echo "$line"

# check WHAT VALUE MODEL TOLERANCE_PERCENT
check()
{
    awk -v what="$1" -v v="$2" -v m="$3" -v tol="$4" 'BEGIN {
        d = (v - m) / m * 100
        printf "%s: %.6g (simulator %.6g, %+.2f %%)\n", what, v, m, d
        exit (d <= tol && d >= -tol ? 0 : 1) }'
}

windowL=$(echo "$line" | sed -n 's/.*inductanceH \([^ ]*\).*/\1/p')
windowC=$(echo "$line" | sed -n 's/.*capacitanceF \([^ ]*\).*/\1/p')
check "window L" "$windowL" "$modelL" 2 || fail "the Pickup window's inductance is not the simulator's"
check "window C" "$windowC" "$modelC" 3 || fail "the Pickup window's capacitance is not the simulator's"

"$ANALYSE" --json --pickup "$OUT/alone.curvix" --with-capacitor 1n "$OUT/with-1n.curvix" --dc-resistance 6k >"$OUT/pickup.json" ||
    fail "curvix-analyse cannot derive the values: $(cat "$OUT/pickup.json")"
json_number() { grep -o "\"$1\": [-0-9.eE+]*" "$OUT/pickup.json" | head -n 1 | awk '{ print $2 }'; }
check "analyser L" "$(json_number inductanceH)" "$modelL" 2 || fail "the analyser's inductance is not the simulator's"
check "analyser C" "$(json_number capacitanceF)" "$modelC" 3 || fail "the analyser's capacitance is not the simulator's"

close_app
echo "1 passed, 0 failed"
