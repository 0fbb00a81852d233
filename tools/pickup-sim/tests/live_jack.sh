#!/usr/bin/env bash
# pickup-sim on a private JACK server with a dummy device: it registers its ports, passes tones
# as the pickup model does (checked by the probe client), quits with status 0 on SIGTERM and
# SIGINT, refuses a client name already in use, and quits with a message when the server stops.
#
# Usage: live_jack.sh PICKUP_SIM PROBE
# Every process started here is ended by its pid when the script ends, also when it fails.
set -euo pipefail

SIM=$1
PROBE=$2

PIDS=()
TMP=$(mktemp -d "${TMPDIR:-/tmp}/pickup-sim-live.XXXXXX")

cleanup()
{
    local status=$?
    local pid
    for ((i=${#PIDS[@]}-1; i>=0; i--)); do
        kill "${PIDS[i]}" 2>/dev/null || true
    done
    for pid in "${PIDS[@]}"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
    done
    release_server_slot
    if [ $status -ne 0 ]; then
        echo "--- logs of the failed run ---"
        for f in "$TMP"/*.log; do [ -f "$f" ] && { echo "== $f"; tail -n 40 "$f"; }; done
    fi
    rm -rf "$TMP"
    exit $status
}
# JACK keeps a machine-wide table of eight running servers. A server that does not end cleanly
# (jackd itself can die of SIGPIPE when a client leaves while it shuts down) keeps its entry,
# and JACK frees an entry only for a new server of the same name. So the private server is
# started once more under its name, without clients, and stopped cleanly.
release_server_slot()
{
    [ -n "${JACK_DEFAULT_SERVER:-}" ] || return 0
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$TMP/jackd-release.log" 2>&1 &
    local pid=$!
    for _ in $(seq 100); do
        jack_lsp >/dev/null 2>&1 && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

trap cleanup EXIT
trap 'exit 1' INT TERM

fail() { echo "FAIL: $*" >&2; exit 1; }

# wait_for SECONDS DESCRIPTION COMMAND...: polls until the command succeeds.
wait_for()
{
    local seconds=$1 what=$2; shift 2
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || fail "timed out after ${seconds}s waiting for $what"
        sleep 0.05
    done
}

# forget PID: drops a process that has ended from the clean-up list.
forget()
{
    local kept=() pid
    for pid in "${PIDS[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
    PIDS=("${kept[@]+"${kept[@]}"}")
}

# wait_exit PID SECONDS: waits for a child to end and sets EXIT_STATUS to its status.
wait_exit()
{
    local pid=$1 deadline=$((SECONDS + $2))
    while kill -0 "$pid" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || fail "process $pid did not end within $2 s"
        sleep 0.05
    done
    EXIT_STATUS=0
    wait "$pid" || EXIT_STATUS=$?
    forget "$pid"
}

has_ports() { local ports; ports=$(jack_lsp) && grep -qx "$1:in" <<<"$ports" && grep -qx "$1:out" <<<"$ports"; }
has_no_ports() { local ports; ports=$(jack_lsp) && ! grep -q "^$1:" <<<"$ports"; }

# start_sim LOGNAME ARGS...: starts the simulator in the background; its pid is SIM_PID.
start_sim()
{
    local log=$1; shift
    "$SIM" "$@" >"$TMP/$log.log" 2>&1 &
    SIM_PID=$!
    PIDS+=("$SIM_PID")
}

export JACK_DEFAULT_SERVER="pickup-sim-test-$$-$RANDOM"
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$TMP/jackd.log" 2>&1 &
JACKD_PID=$!
PIDS+=("$JACKD_PID")
wait_for 20 "the JACK server" jack_lsp

echo "== the default pickup: ports, tones through it, SIGTERM"
start_sim default
wait_for 20 "the ports pickup-sim:in and pickup-sim:out" has_ports pickup-sim
jack_lsp -p pickup-sim:in | grep -q "properties: input" || fail "pickup-sim:in is not an input"
jack_lsp -p pickup-sim:out | grep -q "properties: output" || fail "pickup-sim:out is not an output"
"$PROBE" | tee "$TMP/probe-default.log" || fail "the default pickup does not pass tones as the model does"
rms40=$(sed -n 's/^tone 40.0 Hz: rms \([0-9.]*\).*/\1/p' "$TMP/probe-default.log")
awk -v r="$rms40" 'BEGIN { exit !(r > 0.01) }' || fail "RMS at 40 Hz for a 0.25 drive is $rms40, not above 0.01"
kill -TERM "$SIM_PID"
wait_exit "$SIM_PID" 10
[ "$EXIT_STATUS" -eq 0 ] || fail "SIGTERM gave exit status $EXIT_STATUS"
grep -q "stopping on SIGTERM" "$TMP/default.log" || fail "no stop message after SIGTERM"
wait_for 10 "the ports to go" has_no_ports pickup-sim

echo "== other values, latency 300 samples, own name, SIGINT"
OTHER=(--name dut --latency 300 --pickup-l 3.5 --pickup-c 1n --load 200k --ref-freq 1k --ref-gain 0.3)
start_sim other "${OTHER[@]}"
wait_for 20 "the ports dut:in and dut:out" has_ports dut
"$PROBE" "${OTHER[@]}" | tee "$TMP/probe-other.log" || fail "the other pickup does not pass tones as the model does"

echo "== a second client with a name in use is refused"
status=0
"$SIM" --name dut >"$TMP/clash.log" 2>&1 || status=$?
[ $status -eq 1 ] || fail "a clashing name gave exit status $status"
grep -q "already in use" "$TMP/clash.log" || fail "no message about the name in use"

kill -INT "$SIM_PID"
wait_exit "$SIM_PID" 10
[ "$EXIT_STATUS" -eq 0 ] || fail "SIGINT gave exit status $EXIT_STATUS"
grep -q "stopping on SIGINT" "$TMP/other.log" || fail "no stop message after SIGINT"

echo "== the server stops under a running simulator"
start_sim orphan
wait_for 20 "the ports pickup-sim:in and pickup-sim:out" has_ports pickup-sim
kill -TERM "$JACKD_PID"
wait_exit "$JACKD_PID" 20
wait_exit "$SIM_PID" 20
[ "$EXIT_STATUS" -eq 1 ] || fail "the server's shutdown gave exit status $EXIT_STATUS"
grep -q "the JACK server shut down" "$TMP/orphan.log" || fail "no message about the server's shutdown"
cat "$TMP/orphan.log"

echo "PASS"
