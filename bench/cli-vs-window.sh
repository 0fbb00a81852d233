#!/usr/bin/env bash
# One fast synchronous pass of the simulated pickup (hum 10 dB and noise 60 dB below its return at
# 40 Hz, 300 samples of latency, the 6 dB/oct reduction on) measured in the window and then by
# curvix-measure from the same stored settings, on one private JACK server at 48 kHz / 512: prints
# each one's wall time (the window's from pressing start to the end of the pass, the command
# line's from starting the program to its exit) and audio time, and their ratios.
#
# usage: bench/cli-vs-window.sh [BUILD_DIR]   (default build; needs the release build and its tests)
BUILD=$(cd "${1:-build}" && pwd)
MEASURE=$BUILD/tools/curvix-measure CURVIX_APP=$BUILD/source/app/Curvix_artefacts/Release/Curvix
XCLOSE=$BUILD/tests/curvix_xclose STATE_TOOL=$BUILD/tests/curvix_state_tool SIMULATOR=$BUILD/tools/pickup-sim
source "$(dirname "$0")/../tests/e2e/lib.sh"

E2E_HOME="$E2E_TMP/home"
seed_settings 6dbOctave=1 syncDetection=1 fastSweep=1
start_display
start_jackd 48000 512
start_simulator "$SIMULATOR" --latency 300 --hum-db -45 --noise-db -95

start_app window
wire_loop
timed_pass window
windowWall=$PASS_SECONDS
windowAudio=$(echo "$PASS_LINE" | sed -n 's/.*finished in \([0-9.]*\) s of audio.*/\1/p')
close_app

started=$(date +%s.%N)
HOME="$E2E_HOME" "$MEASURE" --device-type JACK --connect-out pickup-sim:in --connect-in pickup-sim:out --out "$E2E_TMP/cli.txt" --json >"$E2E_TMP/cli.json"
ended=$(date +%s.%N)
cliAudio=$(sed -n 's/.*"audioSeconds": \([^,}]*\).*/\1/p' "$E2E_TMP/cli.json")

awk -v ww="$windowWall" -v wa="$windowAudio" -v s="$started" -v e="$ended" -v ca="$cliAudio" 'BEGIN {
    cw = e - s
    printf "window:       %6.1f s wall (start to the end of the pass), %6.1f s of audio\n", ww, wa
    printf "command line: %6.1f s wall (start of the program to its exit), %6.1f s of audio\n", cw, ca
    printf "ratio command line / window: %.2f wall, %.2f audio\n", cw / ww, ca / wa }'
