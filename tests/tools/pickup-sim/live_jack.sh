#!/usr/bin/env bash
# pickup-sim on a private JACK server with a dummy device: it registers its ports, passes tones
# as the pickup model does (checked by the probe client), quits with status 0 on SIGTERM and
# SIGINT, refuses a client name already in use, and quits with a message when the server stops.
# In impedance mode it has a second output port, and both outputs carry the divider's channels.
#
# Usage: live_jack.sh PICKUP_SIM PROBE
# Every process started here is ended by its pid when the script ends, also when it fails.
set -euo pipefail

SIM=$1
PROBE=$2

source "$(dirname "$0")/../../../scripts/shell-helpers.sh"
TMP=$(mktemp -d "${TMPDIR:-/tmp}/pickup-sim-live.XXXXXX")

cleanup()
{
    local status=$?
    stop_tracked
    release_jack_server "$TMP/jackd-release.log"
    if [ $status -ne 0 ]; then
        echo "--- logs of the failed run ---"
        for f in "$TMP"/*.log; do [ -f "$f" ] && { echo "== $f"; tail -n 40 "$f"; }; done
    fi
    rm -rf "$TMP"
    exit $status
}
trap cleanup EXIT
trap 'exit 1' INT TERM

has_ports() { local ports; ports=$(jack_lsp) && grep -qx "$1:in" <<<"$ports" && grep -qx "$1:out" <<<"$ports"; }
has_impedance_ports() { local ports; ports=$(jack_lsp) && grep -qx "$1:in" <<<"$ports" && grep -qx "$1:out" <<<"$ports" && grep -qx "$1:out2" <<<"$ports"; }
has_no_ports() { local ports; ports=$(jack_lsp) && ! grep -q "^$1:" <<<"$ports"; }

# start_sim LOGNAME ARGS...: starts the simulator in the background; its pid is SIM_PID.
start_sim()
{
    local log=$1; shift
    "$SIM" "$@" >"$TMP/$log.log" 2>&1 &
    SIM_PID=$!
    track "$SIM_PID"
}

start_private_jackd 48000 512 "$TMP/jackd.log"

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

echo "== impedance mode: ports in, out (V1) and out2 (V2), tones through both, SIGTERM"
IMPEDANCE=(--name zdut --impedance 10k --latency 100 --eddy-r 200k)
start_sim impedance "${IMPEDANCE[@]}"
wait_for 20 "the ports zdut:in, zdut:out and zdut:out2" has_impedance_ports zdut
jack_lsp -p zdut:out2 | grep -q "properties: output" || fail "zdut:out2 is not an output"
"$PROBE" "${IMPEDANCE[@]}" | tee "$TMP/probe-impedance.log" || fail "the impedance divider's channels do not match the model"
grep -q "^V2 tone 10000.0 Hz: .* ok$" "$TMP/probe-impedance.log" || fail "no V2 measured through zdut:out2"
kill -TERM "$SIM_PID"
wait_exit "$SIM_PID" 10
[ "$EXIT_STATUS" -eq 0 ] || fail "SIGTERM in impedance mode gave exit status $EXIT_STATUS"
grep -q "running as zdut:in -> zdut:out (V1), zdut:out2 (V2)" "$TMP/impedance.log" || fail "no start-up line for impedance mode"

echo "== the server stops under a running simulator"
start_sim orphan
# The ports show before the client is active; the server goes once it runs.
wait_for 20 "the ports pickup-sim:in and pickup-sim:out" has_ports pickup-sim
wait_for 20 "the simulator running" grep -q "running as" "$TMP/orphan.log"
kill -TERM "$JACKD_PID"
wait_exit "$JACKD_PID" 20
wait_exit "$SIM_PID" 20
[ "$EXIT_STATUS" -eq 1 ] || fail "the server's shutdown gave exit status $EXIT_STATUS"
grep -q "the JACK server shut down" "$TMP/orphan.log" || fail "no message about the server's shutdown"
cat "$TMP/orphan.log"

echo "PASS"
