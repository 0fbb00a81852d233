#!/usr/bin/env bash
# The curves outlive the application: Curvix under Xvfb on a private JACK server measures the
# simulated pickup, captures a curve into a slot and names it, captures a second one and hides
# it, measures a third as the live curve, and quits with Ctrl+Q. Started again, it shows the same
# slots (names, hidden or shown) and exports the same table, to the digit. A slot's "clear" is
# undone with Ctrl+Z. A damaged session file starts Curvix with empty slots and a message, and is
# kept aside, not lost.
#
# usage: session_restart.sh APP XCLOSE STATE_TOOL SIMULATOR
CURVIX_APP=$1 XCLOSE=$2 STATE_TOOL=$3 SIMULATOR=$4
source "$(dirname "$0")/lib.sh"

E2E_HOME="$E2E_TMP/home"
OUT="$E2E_TMP/out"
mkdir -p "$OUT"
SESSION="$E2E_HOME/.Curvix/Curvix.session"

# A short, quick range: a pass takes seconds.
seed_settings 6dbOctave=1 swipeLowFrequency=2000 swipeHighFrequency=5000 fastSweep=1 syncDetection=1

start_display
start_jackd
start_simulator "$SIMULATOR"

# run_app NAME: the application, wired to the simulator, its log in APP_LOG.
run_app()
{
    start_app "$1"
    APP_LOG="$E2E_TMP/app-$1.log"
    wire_loop
}

# pass N: presses start, waits for the Nth pass of this run to end, and stops.
pass()
{
    focus_app
    click_start
    wait_for_log 120 "$APP_LOG" "Sweep pass $1 finished" >/dev/null
    click_start
}

# quit_with_keys: Ctrl+Q, as a user quits, and the process ends by itself.
quit_with_keys()
{
    focus_app
    xdotool key ctrl+q
    wait_exit "$APP_PID" 30
    [ "$EXIT_STATUS" -eq 0 ] || fail "Curvix exited with status $EXIT_STATUS"
}

# slot_row FILE: a picture of the four slots, the mouse away from them.
slot_row()
{
    xdotool mousemove --window "$APP_WINDOW" 450 200
    sleep 0.7 # a button's hover light fades
    import -window "$APP_WINDOW" -crop 840x130+55+400 -depth 8 "$1" 2>/dev/null
}

# Text may come out a shade different from one run to the next: only real changes count.
same_picture() { [ "$(compare -metric AE -fuzz 5% "$1" "$2" null: 2>&1 || true)" = "0" ]; }

run_app first
pass 1
click_slot_capture 0
name_slot 0 "single coil"
pass 2
click_slot_capture 2
click_slot_capture 2 # hide it
pass 3
export_csv "$OUT/before.csv"
slot_row "$OUT/slots-before.png"
quit_with_keys
test -s "$SESSION" || fail "no session file was written"

# Started again: the same curves, the same slots.
run_app second
export_csv "$OUT/after.csv"
cmp -s "$OUT/before.csv" "$OUT/after.csv" || fail "the curves changed across the restart: $(diff "$OUT/before.csv" "$OUT/after.csv" | head -n 5)"
head -n 1 "$OUT/after.csv" | tr -d '\r' | grep -q $'\tsingle coil' || fail "the named slot is missing: $(head -n 1 "$OUT/after.csv")"
[ "$(head -n 1 "$OUT/after.csv" | tr -d '\r' | awk -F'\t' '{ print NF }')" -eq 4 ] || fail "expected the live curve and two slots: $(head -n 1 "$OUT/after.csv")"
slot_row "$OUT/slots-after.png"
same_picture "$OUT/slots-before.png" "$OUT/slots-after.png" || fail "the slots look different after the restart"
echo "the live curve and two slots (one hidden) came back as they were"

# Cleared, and back with Ctrl+Z.
click_at $((SLOT_X[0] + 163)) 509
slot_row "$OUT/slots-cleared.png"
same_picture "$OUT/slots-before.png" "$OUT/slots-cleared.png" && fail "the slot was not cleared"
focus_app
xdotool key ctrl+z
slot_row "$OUT/slots-undone.png"
same_picture "$OUT/slots-before.png" "$OUT/slots-undone.png" || fail "Ctrl+Z did not bring the cleared slot back"
echo "a cleared slot came back with Ctrl+Z"
quit_with_keys

# A damaged session: empty slots, a message, and the file kept aside.
printf '<session version="1"><slot index="9">' >"$SESSION"
run_app third
wait_for_log 20 "$APP_LOG" "Curves not restored" >/dev/null
wait_for 20 "the message about the curves" bash -c "xdotool search --onlyvisible --name '^Curves Not Restored\$' >/dev/null"
test -s "$SESSION.damaged" || fail "the damaged session file was not kept"
xdotool key Return
export_csv "$OUT/damaged.csv"
[ "$(head -n 1 "$OUT/damaged.csv" | tr -d '\r')" = 'Frequency, (Hz)' ] || fail "curves came from a damaged file: $(head -n 1 "$OUT/damaged.csv")"
quit_with_keys
echo "1 passed, 0 failed"
