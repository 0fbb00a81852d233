# Shared by scripts/run and scripts/test.

# ccache: the framework's objects do not depend on where the checkout lies, so let clones share
# them (CI builds a fresh clone every time).
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1

# configure_and_build DIR [cmake options...]: configures once, then builds everything in DIR.
configure_and_build()
{
    local dir=$1; shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S . -B "$dir" -G Ninja "$@"
    fi
    cmake --build "$dir" -j "$(nproc)"
}

# free_display: prints the name of an X display number nobody uses.
free_display()
{
    local n
    for n in $(seq $((50 + RANDOM % 40)) 99); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { echo ":$n"; return; }
    done
    echo ":99"
}

# wait_until SECONDS COMMAND...: polls a condition instead of sleeping a fixed time.
wait_until()
{
    local deadline=$((SECONDS + $1)); shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}
