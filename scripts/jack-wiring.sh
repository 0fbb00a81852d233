# Wiring of Curvix to the pickup simulator on a JACK server (sourced by scripts/run and the
# end-to-end tests).

# curvix_ports_exist: Curvix has registered its JACK ports.
curvix_ports_exist()
{
    jack_lsp 2>/dev/null | grep -q '^Curvix:out_1$'
}

# curvix_is_wired: Curvix's output drives the simulator and the simulator's output returns.
curvix_is_wired()
{
    local connections
    connections=$(jack_lsp -c 2>/dev/null) || return 1
    echo "$connections" | awk '/^Curvix:out_1$/{p=1;next} /^[^ ]/{p=0} p' | grep -q 'pickup-sim:in' &&
        echo "$connections" | awk '/^pickup-sim:out$/{p=1;next} /^[^ ]/{p=0} p' | grep -q 'Curvix:in_1'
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
    curvix_is_wired
}
