# Helpers of the end-to-end tests: the application in a private display and JACK server, its
# settings, its window and dialogs, and checks of what it measured. Built on the shared shell
# helpers; every process a test starts is ended when it ends, also when it fails.
#
# Needs: CURVIX_APP (the built application), XCLOSE (the window-manager stand-in).

set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/shell-helpers.sh"

E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/curvix-e2e.XXXXXX")

e2e_cleanup()
{
    local status=$?
    stop_tracked
    if [ $status -ne 0 ] && [ -d "$E2E_TMP" ]; then
        echo "--- logs of the failed run ---"
        for f in "$E2E_TMP"/*.log; do [ -f "$f" ] && { echo "== $f"; tail -n 40 "$f"; }; done
    fi
    rm -rf "$E2E_TMP"
    exit $status
}
trap e2e_cleanup EXIT
trap 'exit 1' INT TERM

# start_display: a private display (E2E_SCREEN gives its size), with the close protocol's atoms made before any window.
start_display()
{
    start_xvfb "$E2E_TMP/xvfb.log" "${E2E_SCREEN:-1280x1024}"
    "$XCLOSE" atoms
}

# start_jackd [RATE PERIOD]: the private JACK server (48000 Hz and 512 samples unless given).
start_jackd()
{
    start_private_jackd "${1:-48000}" "${2:-512}" "$E2E_TMP/jackd.log"
}

# seed_settings ID=VALUE...: a settings file holding these parameter values, as an earlier run
# would have stored them.
seed_settings()
{
    local state
    state=$("$STATE_TOOL" encode "$@")
    mkdir -p "$E2E_HOME/.Curvix"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="filterState" val="%s"/>\n</PROPERTIES>\n' "$state" \
        >"$E2E_HOME/.Curvix/Curvix.settings"
}

# JACK names a client's socket after the client alone, not after its server: two clients of one
# name that start at the same moment on two tests' private servers (the applications, the
# simulators, the framework's probing client) take each other's socket, and one fails to open.
# So the tests running together start their JACK clients one at a time (a lock file, held until
# the client's ports are there; released when the script ends in any case). The client itself
# is started without the lock's file, which it would otherwise hold for as long as it runs.
lock_client_start()
{
    exec {CLIENT_START_LOCK}>"${TMPDIR:-/tmp}/curvix-jack-client-start.lock"
    flock -w 120 "$CLIENT_START_LOCK" || fail "another test held the JACK client start for two minutes"
}

unlock_client_start() { exec {CLIENT_START_LOCK}>&-; }

# start_app NAME: the application with HOME pointing at the test's own folder (and PATH set to
# APP_PATH when given).
start_app()
{
    lock_client_start
    PATH="${APP_PATH:-$PATH}" HOME="$E2E_HOME" "$CURVIX_APP" >"$E2E_TMP/app-$1.log" 2>&1 {CLIENT_START_LOCK}>&- &
    APP_PID=$!
    track $APP_PID
    # The framework may replace the window's native peer while it opens: take the visible
    # window once the same one has been seen for a few polls in a row.
    local last="" same=0 deadline=$((SECONDS + 60)) current
    while [ $same -lt 5 ]; do
        [ $SECONDS -lt $deadline ] || fail "timed out waiting for the Curvix window"
        current=$(xdotool search --onlyvisible --name '^Curvix$' 2>/dev/null | tail -n 1 || true)
        if [ -n "$current" ] && [ "$current" = "$last" ]; then same=$((same + 1)); else same=0; fi
        last=$current
        sleep 0.1
    done
    APP_WINDOW=$last

    # With a server, its JACK client is open once its ports are there.
    if [ -n "${JACK_DEFAULT_SERVER:-}" ] && jack_lsp >/dev/null 2>&1; then
        wait_until 20 curvix_ports_exist || true
    fi
    unlock_client_start
}

# close_app: closes the window as a window manager would and waits for the process to end.
close_app()
{
    "$XCLOSE" close "$APP_WINDOW"
    local deadline=$((SECONDS + 30))
    while kill -0 "$APP_PID" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || fail "the application did not quit after the close request"
        sleep 0.1
    done
    wait "$APP_PID" || fail "the application exited with an error"
}

jack_has_curvix_ports() { grep -q '^Curvix:' <<<"$(jack_lsp)"; }

window_position()
{
    xdotool getwindowgeometry "$APP_WINDOW" | sed -n 's/.*Position: \([-0-9]*\),\([-0-9]*\).*/\1 \2/p'
}

# setting KEY: a value of the application's settings file, as the application reads it.
setting()
{
    "$STATE_TOOL" setting "$E2E_HOME/.Curvix/Curvix.settings" "$1"
}

#==============================================================================
# The measurement loop: the pickup simulator on the private JACK server, wired to Curvix.

# start_simulator SIMULATOR [options...]
start_simulator()
{
    local simulator=$1; shift
    lock_client_start
    "$simulator" "$@" >"$E2E_TMP/pickup-sim.log" 2>&1 {CLIENT_START_LOCK}>&- &
    SIM_PID=$!
    track $SIM_PID
    wait_for 20 "the pickup simulator's ports" bash -c "grep -q '^pickup-sim:in$' <<<\"\$(jack_lsp)\""
    unlock_client_start
}

# connected SOURCE DESTINATION: the two ports are connected.
connected() { grep -qxF "   $2" <<<"$(jack_lsp -c "$1" 2>/dev/null)"; }

try_connect() { jack_connect "$1" "$2" 2>/dev/null; connected "$1" "$2"; }
try_disconnect() { jack_disconnect "$1" "$2" 2>/dev/null; ! connected "$1" "$2"; }

# connect_ports / disconnect_ports SOURCE DESTINATION: as jack_connect and jack_disconnect do,
# tried again while another test's client start gets in the way; fails when the ports stay as
# they were.
connect_ports() { wait_for 10 "$1 connected to $2" try_connect "$1" "$2"; }
disconnect_ports() { wait_for 10 "$1 disconnected from $2" try_disconnect "$1" "$2"; }

wire_loop()
{
    wait_for 30 "Curvix's JACK ports" curvix_ports_exist
    wait_for 10 "Curvix wired to the simulator" wire_curvix_to_simulator
}

# Places in the editor, in window coordinates (900 x 650 editor).
SLOT_X=(60 271 482 694)
click_at() { xdotool mousemove --window "$APP_WINDOW" "$1" "$2" click 1; }
click_start() { click_at 105 590; }
click_clear() { click_at 349 590; }
click_slot_capture() { click_at $((SLOT_X[$1] + 98)) 465; }
click_slot_load() { click_at $((SLOT_X[$1] + 30)) 509; }
click_slot_save() { click_at $((SLOT_X[$1] + 97)) 509; }

# name_slot SLOT NAME: types a name into a filled slot's name box.
name_slot()
{
    click_at $((SLOT_X[$1] + 98)) 423
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 5 "$2"
    xdotool key Return
}

# measure_pass [SIMULATOR_OPTIONS...]: (re)starts the simulator with these options, wires it,
# measures one pass and stops when it has ended. Needs SIMULATOR and a running application
# started as "start_app NAME" with APP_LOG set to its log. Sets MEASURE_PASS_LINE (the log's line
# for the pass).
measure_pass()
{
    if [ -n "${SIM_PID:-}" ]; then
        kill "$SIM_PID" 2>/dev/null || true
        wait "$SIM_PID" 2>/dev/null || true
        forget "$SIM_PID"
    fi
    start_simulator "$SIMULATOR" "$@"
    wait_for 30 "Curvix's JACK ports" curvix_ports_exist
    wait_for 10 "Curvix wired to the simulator" wire_curvix_to_simulator
    one_pass
}

# one_pass: presses start in the running application, waits for one more pass to end than its
# log shows (a calibration's pass ends with a line too) and presses stop. Needs APP_LOG. Sets
# MEASURE_PASS_LINE (the log's line for the pass).
one_pass()
{
    focus_app
    local before
    before=$(grep -c 'Sweep pass [0-9]* finished' "$APP_LOG" || true)
    click_start
    wait_for 600 "pass $((before + 1))" bash -c "[ \$(grep -c 'Sweep pass [0-9]* finished' '$APP_LOG') -gt $before ]"
    click_start
    MEASURE_PASS_LINE=$(grep 'Sweep pass [0-9]* finished' "$APP_LOG" | sed -n "$((before + 1))p")
}

# timed_pass NAME [SECONDS]: presses start in the application started as "start_app NAME", waits
# (up to SECONDS, 240 unless given) for its first pass to end and stops it before the next pass measures its reference again (the curve is
# the first pass alone). Sets PASS_SECONDS (wall time), PASS_LINE (the log's line for the pass)
# and PASS_XRUNS (the dropouts JACK logged meanwhile).
timed_pass()
{
    focus_app
    local xrunsBefore started ended
    xrunsBefore=$(jack_xruns)
    click_start
    started=$(date +%s.%N)
    # Below every test's own limit, so that a pass that hangs fails here, with the logs.
    PASS_LINE=$(wait_for_log "${2:-240}" "$E2E_TMP/app-$1.log" "Sweep pass 1 finished")
    ended=$(date +%s.%N)
    PASS_SECONDS=$(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.1f", b - a }')
    PASS_XRUNS=$(($(jack_xruns) - xrunsBefore))
    click_start
}

# open_menu_item MENU KEYS...: opens a menu of the menu bar (File, View, Measure or Help) with a
# click and picks an item with these keys (Down Down Return: the second item; separators and
# disabled items are skipped).
declare -A MENU_X=([File]=24 [View]=78 [Measure]=150 [Help]=220)
open_menu_item()
{
    local menu=$1; shift
    [ -n "${MENU_X[$menu]:-}" ] || fail "no menu \"$menu\" in the menu bar"
    focus_app
    click_at "${MENU_X[$menu]}" 12
    sleep 0.5
    xdotool key "$@"
}

# calibrate_loopback: Measure > Calibrate..., the loopback (the first choice), Measure; waits for
# the result and fails unless the rig was calibrated. Sets CALIBRATE_WINDOW (left open) and
# CALIBRATE_SECONDS (from Measure to the result). Needs APP_LOG.
calibrate_loopback()
{
    open_menu_item Measure Down Down Down Return
    wait_for 20 "the Calibrate window" bash -c "xdotool search --onlyvisible --name '^Calibrate\$' >/dev/null"
    CALIBRATE_WINDOW=$(xdotool search --onlyvisible --name '^Calibrate$' | tail -n 1)
    xdotool windowfocus --sync "$CALIBRATE_WINDOW"
    xdotool mousemove --window "$CALIBRATE_WINDOW" 272 205 click 1 # Measure
    wait_for_log 20 "$APP_LOG" "Calibration: Measuring the rig over the loopback" >/dev/null
    local started=$SECONDS line
    line=$(wait_for_log 600 "$APP_LOG" "Calibration: \(Calibrated\|Not calibrated\|The sweep stopped\|Cancelled\)")
    grep -q "Calibration: Calibrated: loopback " <<<"$line" || fail "the rig was not calibrated: $line"
    CALIBRATE_SECONDS=$((SECONDS - started))
}

# open_pickup_window: View > Pickup..., the menu's last item, reached from the keyboard; sets
# PICKUP_WINDOW.
open_pickup_window()
{
    open_menu_item View Up Return
    wait_for 20 "the Pickup window" bash -c "xdotool search --onlyvisible --name '^Pickup\$' >/dev/null"
    PICKUP_WINDOW=$(xdotool search --onlyvisible --name '^Pickup$' | tail -n 1)
}

# focus_app: the window gets the keyboard (there is no window manager to give it).
focus_app()
{
    xdotool windowfocus --sync "$APP_WINDOW"
    click_at 400 200 # the plot: takes no action, gives the editor the keyboard
}

# file_dialog TITLE PATH: answers the framework's file dialog with an absolute path. The name
# box takes the path; Return moves the browser to its folder, a second Return accepts.
file_dialog()
{
    local title=$1 path=$2 dialog=""
    local deadline=$((SECONDS + 20))
    until dialog=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | tail -n 1) && [ -n "$dialog" ]; do
        [ $SECONDS -lt $deadline ] || fail "the \"$title\" dialog did not open"
        sleep 0.1
    done
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    xdotool windowfocus --sync "$dialog"
    xdotool mousemove --window "$dialog" $((WIDTH / 2)) $((HEIGHT - 62)) click 1
    xdotool key ctrl+a BackSpace
    xdotool type --delay 2 "$path"
    xdotool key Return
    sleep 0.3
    xdotool key Return
    wait_for 20 "the \"$title\" dialog to close" bash -c "! xdotool search --onlyvisible --name '^$title\$' >/dev/null 2>&1"
}

# export_csv PATH: Ctrl+E and the export dialog; waits for the file.
export_csv()
{
    focus_app
    xdotool key ctrl+e
    file_dialog "CSV Export" "$1"
    wait_for 20 "the exported file $1" test -s "$1"
}

# last_frequency CSV: the frequency of the table's last row.
last_frequency() { tail -n 1 "$1" | tr -d '\r' | cut -f1; }

# compare_with_model CSV_OR_POINTS COLUMN RESPONSE REFERENCE_HZ TOLERANCE_DB [SHAPING]: every row of
# the given column against the model's response, both relative to the reference frequency;
# SHAPING "6db" takes off the drive's 6 dB per octave reduction above the reference. Prints the
# worst deviation and fails when it exceeds the tolerance.
compare_with_model()
{
    local table=$1 column=$2 response=$3 reference=$4 tolerance=$5 shaping=${6:-none}
    awk -F'\t' -v col="$column" -v ref="$reference" -v tol="$tolerance" -v shaping="$shaping" '
        { sub(/\r$/, "") }
        FNR == 1 && FILENAME == ARGV[1] { next }
        FILENAME == ARGV[1] { model[$1] = $2; next }
        FNR == 1 && $1 ~ /^Frequency/ { next }
        $col != "" { measured[$1] = $col; order[++n] = $1 }
        END {
            if (!(ref in measured) || !(ref in model)) { print "no level at the reference " ref " Hz"; exit 1 }
            worst = 0
            for (i = 1; i <= n; ++i) {
                f = order[i]
                if (!(f in model)) { print "no model level at " f " Hz"; exit 1 }
                slope = (shaping == "6db" && f > ref) ? 20 * log(f / ref) / log(10) : 0
                d = (measured[f] - measured[ref]) - (model[f] - model[ref] - slope); if (d < 0) d = -d
                if (d > worst) { worst = d; at = f }
            }
            printf "%d points, worst deviation %.4f dB at %s Hz\n", n, worst, at
            exit (worst <= tol ? 0 : 1)
        }' "$response" "$table"
}

# wait_for_log SECONDS FILE PATTERN: polls a log until a line matches; prints that line.
wait_for_log()
{
    local seconds=$1 file=$2 pattern=$3
    local deadline=$((SECONDS + seconds))
    until grep -q -- "$pattern" "$file" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || fail "timed out after ${seconds}s waiting for \"$pattern\" in $(basename "$file")"
        sleep 0.2
    done
    grep -- "$pattern" "$file" | head -n 1
}

# jack_xruns: the dropouts the private JACK server has logged so far.
jack_xruns() { grep -c -i "xrun\|not finished" "$E2E_TMP/jackd.log" || true; }

# measure NAME ARGS...: runs curvix-measure ($MEASURE) to its end, its JACK client started while no
# other test's client starts; its output goes to $OUT/NAME.out and $OUT/NAME.err. Sets STATUS.
measure()
{
    local name=$1 pid; shift
    lock_client_start
    "$MEASURE" "$@" >"$OUT/$name.out" 2>"$OUT/$name.err" {CLIENT_START_LOCK}>&- &
    pid=$!
    track "$pid"
    wait_until 30 bash -c "! kill -0 $pid 2>/dev/null || grep -q '^Curvix' <<<\"\$(jack_lsp 2>/dev/null)\"" || true
    unlock_client_start
    wait_exit "$pid" 600
    STATUS=$EXIT_STATUS
    echo "curvix-measure $name: exit $STATUS: $(head -c 400 "$OUT/$name.out" | head -n 1)$(head -n 2 "$OUT/$name.err")"
}

# json_value FILE KEY: a number, true, false, null or a string (with its quotes) from a one-line
# JSON object.
json_value() { sed -n "s/.*\"$2\": \([^,}]*\).*/\1/p" "$1"; }
