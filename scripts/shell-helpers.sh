# Shell helpers shared by scripts/run, scripts/test, the end-to-end tests and the simulator's
# live test: building, waiting for conditions instead of sleeping, ending every process a script
# started, a private X display, a private JACK server, and Curvix's wiring to the simulator.
#
# Source it from bash; it sets no shell options of its own.

#==============================================================================
# Building

# ccache: the framework's objects do not depend on where the checkout lies, so let clones share
# them (CI builds a fresh clone every time).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR=1

# configure_and_build DIR [cmake options...]: configures DIR with the options given (every time,
# so that a changed option takes effect; an unchanged build tree configures in a second), then
# builds everything in it.
configure_and_build()
{
    local dir=$1; shift
    mkdir -p "$dir"
    cmake -S . -B "$dir" -G Ninja "$@" >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log" >&2; return 1; }
    cmake --build "$dir" -j "$(nproc)"
}

#==============================================================================
# Waiting

fail() { echo "FAIL: $*" >&2; exit 1; }

# wait_until SECONDS COMMAND...: polls the command until it succeeds; status 1 on timeout.
wait_until()
{
    local deadline=$((SECONDS + $1)); shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}

# wait_for SECONDS DESCRIPTION COMMAND...: as wait_until, but a timeout fails the script.
wait_for()
{
    local seconds=$1 what=$2; shift 2
    wait_until "$seconds" "$@" || fail "timed out after ${seconds}s waiting for $what"
}

#==============================================================================
# Processes: each one started is tracked, and ended by its pid when the script ends.

TRACKED_PIDS=()

track() { TRACKED_PIDS+=("$1"); }

# forget PID: drops a process that has ended on its own from the list.
forget()
{
    local kept=() pid
    for pid in "${TRACKED_PIDS[@]+"${TRACKED_PIDS[@]}"}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
    TRACKED_PIDS=("${kept[@]+"${kept[@]}"}")
}

# stop_tracked: ends the tracked processes, newest first (an application before the servers it
# uses), each given time to end cleanly: a JACK server killed hard keeps its entry in JACK's
# table of servers.
stop_tracked()
{
    local i pid
    for ((i=${#TRACKED_PIDS[@]}-1; i>=0; i--)); do
        pid=${TRACKED_PIDS[i]}
        kill "$pid" 2>/dev/null || continue
        for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
    done
    TRACKED_PIDS=()
}

# wait_exit PID SECONDS: waits for a tracked child to end and sets EXIT_STATUS to its status.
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

#==============================================================================
# A private X display

# start_xvfb LOG [SIZE]: an X display nobody uses, exported as DISPLAY, without a window manager,
# 1280x1024 unless given; -noreset keeps the window manager's close-protocol atoms alive when the
# last client leaves.
start_xvfb()
{
    local log=$1 size=${2:-1280x1024} n
    for n in $(seq $((100 + RANDOM % 400)) 600); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
    done
    export DISPLAY=":$n"
    Xvfb "$DISPLAY" -noreset -nolisten tcp -screen 0 "${size}x24" >"$log" 2>&1 &
    track $!
    wait_until 20 xdpyinfo || fail "the X display $DISPLAY did not start"
}

#==============================================================================
# A private JACK server

# start_private_jackd RATE PERIOD LOG: a JACK server with a dummy duplex device under a name of
# its own (exported as JACK_DEFAULT_SERVER, for every client), without real-time scheduling, as
# on a busy desktop: it reports dropouts now and then. JACK keeps at most eight servers in its
# table and frees a stale entry only when a server of the same name starts again, so the names
# come from a small pool, one per running script (a lock file held until the script ends); a name
# that JACK still counts as taken is skipped. Sets JACKD_PID.
start_private_jackd()
{
    local rate=$1 period=$2 log=$3 slot pid
    export JACK_NO_AUDIO_RESERVATION=1

    for slot in 0 1 2 3 4 5; do
        exec {JACK_SLOT_LOCK}>"${TMPDIR:-/tmp}/curvix-jack-$slot.lock"

        if flock -n "$JACK_SLOT_LOCK"; then
            export JACK_DEFAULT_SERVER="curvix-private-$slot"
            jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p "$period" >"$log" 2>&1 &
            pid=$!
            local deadline=$((SECONDS + 20))

            while kill -0 "$pid" 2>/dev/null && ! jack_lsp >/dev/null 2>&1 && [ $SECONDS -lt $deadline ]; do
                sleep 0.05
            done

            if jack_lsp >/dev/null 2>&1 && kill -0 "$pid" 2>/dev/null; then
                track "$pid"
                JACKD_PID=$pid
                return 0
            fi

            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi

        exec {JACK_SLOT_LOCK}>&-
    done

    fail "no JACK server could be started"
}

# release_jack_server LOG: a server that did not end cleanly (killed on purpose, or jackd dying
# of SIGPIPE while a client leaves) keeps its entry in JACK's table; starting it once more under
# its name, without clients, and stopping it cleanly frees the entry.
release_jack_server()
{
    [ -n "${JACK_DEFAULT_SERVER:-}" ] || return 0
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$1" 2>&1 &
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

#==============================================================================
# Curvix wired to the pickup simulator

# curvix_ports_exist: Curvix has registered its JACK ports.
curvix_ports_exist()
{
    # No pipe into grep -q: with pipefail, the writer's broken pipe after an early match would
    # read as no match.
    grep -q '^Curvix:out_1$' <<<"$(jack_lsp 2>/dev/null)"
}

# curvix_is_wired: Curvix's output drives the simulator and the simulator's output returns.
curvix_is_wired()
{
    local connections
    connections=$(jack_lsp -c 2>/dev/null) || return 1
    grep -q 'pickup-sim:in' <<<"$(awk '/^Curvix:out_1$/{p=1;next} /^[^ ]/{p=0} p' <<<"$connections")" &&
        grep -q 'Curvix:in_1' <<<"$(awk '/^pickup-sim:out$/{p=1;next} /^[^ ]/{p=0} p' <<<"$connections")" &&
        { ! grep -q '^pickup-sim:out2$' <<<"$connections" || ! grep -q '^Curvix:in_2$' <<<"$connections" ||
            grep -q 'Curvix:in_2' <<<"$(awk '/^pickup-sim:out2$/{p=1;next} /^[^ ]/{p=0} p' <<<"$connections")"; }
}

# wire_curvix_to_simulator: replaces the framework's default connections to the system ports
# by the loop Curvix -> exciter coil and pickup (simulated) -> Curvix.
wire_curvix_to_simulator()
{
    local port
    for port in $(jack_lsp 2>/dev/null | grep '^Curvix:'); do
        jack_lsp -c "$port" 2>/dev/null | sed -n 's/^   //p' | while read -r other; do
            jack_disconnect "$port" "$other" 2>/dev/null || true
        done
    done
    jack_connect Curvix:out_1 pickup-sim:in 2>/dev/null || true
    jack_connect pickup-sim:out Curvix:in_1 2>/dev/null || true
    # A simulated impedance divider's drive goes to the second input.
    if simulator_has_drive_port; then
        jack_connect pickup-sim:out2 Curvix:in_2 2>/dev/null || true
    fi
    curvix_is_wired
}

# simulator_has_drive_port: the simulator runs as an impedance divider (its port out2 carries the
# drive at the resistor).
simulator_has_drive_port() { grep -q '^pickup-sim:out2$' <<<"$(jack_lsp 2>/dev/null)"; }
