#!/usr/bin/env bash
# Curvix keeps the user's JACK wiring: under Xvfb on a private JACK server, wired to the pickup
# simulator instead of the system's ports.
#   The simulator goes away: Curvix's ports stay unconnected (its device is idle, not lost, and
#   does not wire itself to system:capture_1 and system:playback_1 again); the user starts the
#   simulator again and wires it, and a pass measures with exactly one source at Curvix's input.
#   The JACK server stops and comes back: the device reopens, the connections it makes to the
#   system's ports by itself go, and the simulator's come back as soon as it is there again.
#
# usage: routing.sh APP XCLOSE STATE_TOOL SIMULATOR
CURVIX_APP=$1 XCLOSE=$2 STATE_TOOL=$3 SIMULATOR=$4
source "$(dirname "$0")/lib.sh"

E2E_HOME="$E2E_TMP/home"
mkdir -p "$E2E_HOME"
seed_settings 6dbOctave=1 swipeLowFrequency=2000 swipeHighFrequency=5000 fastSweep=1 syncDetection=1

# connections PORT: what a port of Curvix is connected to, one per line, sorted.
connections() { jack_lsp -c "$1" 2>/dev/null | sed -n 's/^   //p' | sort; }

# wired_exactly_to_simulator: Curvix's input has the simulator as its only source, its output
# drives only the simulator.
wired_exactly_to_simulator()
{
    [ "$(connections Curvix:in_1)" = "pickup-sim:out" ] && [ "$(connections Curvix:out_1)" = "pickup-sim:in" ] &&
        [ -z "$(connections Curvix:in_2)" ] && [ -z "$(connections Curvix:out_2)" ]
}

unconnected() { [ -z "$(connections Curvix:in_1)$(connections Curvix:in_2)$(connections Curvix:out_1)$(connections Curvix:out_2)" ]; }

stop_simulator()
{
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
    forget "$SIM_PID"
}

start_display
start_jackd
start_simulator "$SIMULATOR"
start_app routing
APP_LOG="$E2E_TMP/app-routing.log"
wire_loop
wait_for_log 20 "$APP_LOG" "Audio connections: Curvix:in_1 <- pickup-sim:out, Curvix:out_1 -> pickup-sim:in" >/dev/null

# The simulator goes away.
stop_simulator
wait_for_log 20 "$APP_LOG" "Audio device idle" >/dev/null

# Longer than the three silent seconds after which a device that stops calling back counts as
# lost and is opened anew: Curvix's ports stay as the user left them, unconnected.
deadline=$((SECONDS + 6))
while [ $SECONDS -lt $deadline ]; do
    unconnected || fail "Curvix connected itself: in_1 <- $(connections Curvix:in_1), out_1 -> $(connections Curvix:out_1)"
    sleep 0.2
done
grep -q "Audio device lost" "$APP_LOG" && fail "the idle device was taken for lost and reopened"

# The user starts the simulator again and wires it, without undoing anything first.
start_simulator "$SIMULATOR"
connect_ports Curvix:out_1 pickup-sim:in
connect_ports pickup-sim:out Curvix:in_1
focus_app
click_start
wait_for_log 120 "$APP_LOG" "Sweep pass 1 finished" >/dev/null
click_start
wired_exactly_to_simulator || fail "Curvix's input has another source besides the simulator: $(connections Curvix:in_1 | tr '\n' ' ')"
echo "the simulator left and came back: one source at Curvix's input"

# The server stops and comes back under its name; the simulator a little later.
kill "$JACKD_PID"
wait "$JACKD_PID" 2>/dev/null || true
forget "$JACKD_PID"
wait "$SIM_PID" 2>/dev/null || true
forget "$SIM_PID"
wait_for_log 30 "$APP_LOG" "Audio device lost" >/dev/null
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$E2E_TMP/jackd-again.log" 2>&1 &
JACKD_PID=$!
track $JACKD_PID
wait_for 20 "the JACK server to come back" jack_lsp
wait_for_log 30 "$APP_LOG" "Audio connections restored" >/dev/null
wait_for 10 "Curvix's ports" curvix_ports_exist
unconnected || fail "the reopened device kept connections the user never made: in_1 <- $(connections Curvix:in_1), out_1 -> $(connections Curvix:out_1)"

start_simulator "$SIMULATOR"
wait_for 20 "the simulator's connections to come back by themselves" wired_exactly_to_simulator
echo "the server came back: the system's ports left alone, the simulator wired again by itself"

close_app
echo "1 passed, 0 failed"
