#!/usr/bin/env bash
# Text that is not a number, typed into every knob's text box while the tone plays: no sample
# that is not a number reaches the interface (the simulator counts what arrives at its input),
# every knob shows its number again, and the stored parameters are the ones from before.
#
# usage: knob_text.sh APP XCLOSE STATE_TOOL SIMULATOR
CURVIX_APP=$1 XCLOSE=$2 STATE_TOOL=$3 SIMULATOR=$4
source "$(dirname "$0")/lib.sh"

E2E_HOME="$E2E_TMP/home"
mkdir -p "$E2E_HOME/.Curvix"
seed_settings induxorLoad=1 inputGain=1.5

start_display
start_jackd
start_simulator "$SIMULATOR"
start_app knobs
wire_loop
focus_app
click_start

# The text boxes, in window coordinates of the 900 x 650 editor: the four knobs' boxes under
# them, and the coil's R and L sliders' boxes (shown with "induxor load" on).
declare -A BOXES=([min fq]="430 624" [max fq]="505 624" [gain]="580 624" [volume]="655 624" [R]="860 600" [L]="860 623")

box_image()
{
    local x y
    read -r x y <<<"$1"
    import -window "$APP_WINDOW" -crop "64x18+$((x - 32))+$((y - 9))" -depth 8 "$2" 2>/dev/null
}

sleep 1 # the R and L rows appear within one status tick
for knob in "min fq" "max fq" "gain" "volume" "R" "L"; do
    box=${BOXES[$knob]}
    box_image "$box" "$E2E_TMP/before.png"
    for text in nan inf -inf 1e999; do
        read -r x y <<<"$box"
        xdotool mousemove --window "$APP_WINDOW" "$x" "$y" click --repeat 2 1
        sleep 0.2
        xdotool key ctrl+a
        xdotool type --delay 10 -- "$text"
        xdotool key Return
        sleep 0.3
        box_image "$box" "$E2E_TMP/after.png"
        difference=$(compare -metric AE "$E2E_TMP/before.png" "$E2E_TMP/after.png" null: 2>&1 || true)
        [ "$difference" = "0" ] || fail "the $knob knob does not show its number again after \"$text\" ($difference pixels differ)"
    done
    echo "$knob: nan, inf, -inf and 1e999 leave it as it was"
done

sleep 1 # a few more blocks of output
close_app

kill "$SIM_PID"
wait_for 10 "the simulator to stop" bash -c "! kill -0 $SIM_PID"
grep -q "; 0 input samples were not numbers" "$E2E_TMP/pickup-sim.log" ||
    fail "samples that are not numbers reached the interface: $(grep 'not numbers' "$E2E_TMP/pickup-sim.log")"

state=$(setting filterState)
values=$("$STATE_TOOL" decode "$state")
for expected in "inputGain=1.5" "outputLevel=0.25" "swipeLowFrequency=40" "swipeHighFrequency=10000" "induxorR=120" "induxorL=0.4"; do
    grep -qx -- "$expected" <<<"$values" || fail "stored $expected changed: $(tr '\n' ' ' <<<"$values")"
done
echo "1 passed, 0 failed"
