#!/usr/bin/env bash
# scripts/run as a user starts it, on a machine without a display: it starts a virtual display,
# the pickup simulator and Curvix (through the JACK server the test provides), prints where its
# logs go, and stopped with SIGTERM it ends everything it started, Curvix included.
#
# usage: run_script.sh APP XCLOSE STATE_TOOL
CURVIX_APP=$1 XCLOSE=$2 STATE_TOOL=$3
source "$(dirname "$0")/lib.sh"

repository=$(cd "$(dirname "$0")/../.." && pwd)
# The application lies at BUILD/source/app/Curvix_artefacts/<build type>/Curvix.
buildDir=${CURVIX_APP%/source/app/*}
E2E_HOME="$E2E_TMP/home"
mkdir -p "$E2E_HOME"

start_jackd
unset DISPLAY

HOME="$E2E_HOME" CURVIX_BUILD_DIR="$buildDir" TMPDIR="$E2E_TMP" "$repository/scripts/run" >"$E2E_TMP/run.log" 2>&1 &
runPid=$!
track $runPid

# child_of NAME: the pid of the script's own child process of that name.
child_of() { pgrep -P "$runPid" -x "$1"; }

wait_for 180 "Curvix started by scripts/run" child_of Curvix
wait_for 120 "Curvix wired to the simulator" curvix_is_wired
appPid=$(child_of Curvix)
simulatorPid=$(child_of pickup-sim)
xvfbPid=$(child_of Xvfb)
[ -n "$simulatorPid" ] && [ -n "$xvfbPid" ] || fail "the simulator or the display is not the script's own"

# Every log it names is a file of its own in the temporary folder.
logs=$(sed -n 's/^[a-z-]* log: //p' "$E2E_TMP/run.log")
[ "$(wc -l <<<"$logs")" -eq 2 ] || fail "expected the display's and the simulator's log, got: $logs"
while read -r log; do
    [ -f "$log" ] && [[ "$log" == "$E2E_TMP"/curvix-*.log ]] || fail "no such log: $log"
done <<<"$logs"
[ "$(sort -u <<<"$logs" | wc -l)" -eq 2 ] || fail "two logs share a name"

kill -TERM "$runPid"
wait_exit "$runPid" 60

for pid in "$appPid" "$simulatorPid" "$xvfbPid"; do
    ! kill -0 "$pid" 2>/dev/null || fail "process $pid ($(ps -o comm= -p "$pid")) outlived scripts/run"
done

kill -0 "$JACKD_PID" || fail "the test's own JACK server was stopped"
echo "1 passed, 0 failed"
