#!/usr/bin/env bash
# Faults during a sweep, each with nothing lost and no crash:
#   jack-killed   the JACK server dies mid-sweep: Curvix stays responsive, the curve measured so
#                 far can still be exported, captured and saved; when the server is back the
#                 device reopens by itself and a new sweep runs.
#   disconnected  the pickup's return is unplugged mid-sweep: silence arrives, nothing hangs,
#                 the measured points stay.
#
# usage: faults.sh CASE APP XCLOSE STATE_TOOL SIMULATOR
CASE=$1 CURVIX_APP=$2 XCLOSE=$3 STATE_TOOL=$4 SIMULATOR=$5
source "$(dirname "$0")/lib.sh"

E2E_HOME="$E2E_TMP/home"
OUT="$E2E_TMP/out"
mkdir -p "$E2E_HOME/.Curvix" "$OUT"
seed_settings swipeLowFrequency=300

start_display
start_jackd

start_simulator "$SIMULATOR"
start_app "$CASE"
wire_loop
focus_app
click_start

rows() { echo $(($(wc -l <"$1") - 1)); }

# export_until_rows COUNT NAME WHAT: exports every few seconds until the table has COUNT rows;
# the last export is $OUT/NAME.csv.
export_until_rows()
{
    local count=$1 name=$2 what=$3 poll
    for poll in $(seq 15); do
        sleep 3
        export_csv "$OUT/$name-$poll.csv"
        if [ "$(rows "$OUT/$name-$poll.csv")" -ge "$count" ]; then
            cp "$OUT/$name-$poll.csv" "$OUT/$name.csv"
            return 0
        fi
    done
    fail "$what"
}

# Let the sweep measure a few points first.
export_until_rows 5 before "no points measured"
before=$(rows "$OUT/before.csv")
echo "measured $before points before the fault"

alive() { kill -0 "$APP_PID" 2>/dev/null || fail "Curvix died"; }

case "$CASE" in
    jack-killed)
        kill -9 "$JACKD_PID"
        wait "$JACKD_PID" 2>/dev/null || true
        forget "$JACKD_PID"
        sleep 2
        alive

        # Responsive, and nothing lost: export, capture and save what was measured.
        export_csv "$OUT/after-kill.csv"
        [ "$(rows "$OUT/after-kill.csv")" -ge "$before" ] || fail "points lost after the server died"
        click_slot_capture 0
        click_slot_save 0
        file_dialog "Save As" "$OUT/rescued.curvix"
        wait_for 20 "the plot file" test -s "$OUT/rescued.curvix"
        saved=$("$STATE_TOOL" plot-points "$OUT/rescued.curvix" | wc -l)
        [ "$saved" -ge "$before" ] || fail "the saved plot has $saved points, $before were measured"
        alive

        # The server comes back (under the same name): Curvix reopens its device by itself.
        jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$E2E_TMP/jackd-again.log" 2>&1 &
        track $!
        wait_for 20 "the JACK server to come back" jack_lsp
        kill "$SIM_PID" 2>/dev/null || true
        start_simulator "$SIMULATOR"
        wire_loop

        # The device opened anew switched the tone off, and the window says so: "start/stop"
        # reads "start" again. Clear, start, and a new sweep grows.
        wait_for_log 20 "$E2E_TMP/app-$CASE.log" "Status: Audio device restarted: sweep stopped" >/dev/null
        click_clear
        click_start
        export_until_rows 3 again "no new sweep after the server came back"
        echo "a new sweep measured $(rows "$OUT/again.csv") points after the server came back"
        ;;

    disconnected)
        jack_disconnect pickup-sim:out Curvix:in_1
        sleep 6
        alive
        export_csv "$OUT/after-unplug.csv"
        after=$(rows "$OUT/after-unplug.csv")
        [ "$after" -ge "$before" ] || fail "points lost after the return was unplugged ($after < $before)"
        # The sweep keeps measuring (silence is a level too) and never stalls the interface.
        sleep 4
        alive
        export_csv "$OUT/later.csv"
        [ "$(rows "$OUT/later.csv")" -ge "$after" ] || fail "points lost while the input was silent"
        ;;

    *)
        fail "unknown case $CASE"
        ;;
esac

close_app
echo "1 passed, 0 failed"
