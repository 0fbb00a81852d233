#pragma once

#include "analysis/CurveAnalysis.h"
#include "analysis/SecondOrderFit.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace curvix::analysis
{

/** The resistance of several resistors in parallel, in ohms: 1 / (1/a + 1/b + ...). */
double parallelResistance (std::initializer_list<double> ohms) noexcept;

/** What two measurements of one pickup tell about it: the second-order fits of its curve as it
    is and of its curve with a known capacitor across its output, the capacitor, and the
    circuit it was measured in.

    The circuit: the induced voltage in series with the coil's inductance L and resistance R,
    loaded by its own capacitance C plus the cable's C_L, in parallel with the load resistance
    R_L (and the pickup's own parallel loss R_p, from eddy currents and the core, if any).
*/
struct PickupMeasurement
{
    /** The fit of the curve measured without the added capacitor. */
    std::optional<SecondOrderFit> unloaded;

    /** The fit of the curve measured with the added capacitor. */
    std::optional<SecondOrderFit> withCapacitor;

    /** The added capacitor Cx, in farads. */
    double addedCapacitanceF = 0.0;

    /** The coil's DC resistance R, in ohms, when it was measured; without it R / R_L is taken
        as 0, which the result says. */
    std::optional<double> dcResistanceOhm;

    /** The load resistance R_L of the measurement (the interface's input), in ohms. */
    double loadResistanceOhm = 1.0e6;

    /** The capacitance C_L of the measurement's cable and input, in farads. */
    double loadCapacitanceF = 0.0;
};

/** The pickup's electrical values as derived from two measurements. */
struct PickupCircuit
{
    /** The coil's inductance L, in henries. */
    double inductanceH = 0.0;

    /** The pickup's own capacitance C (the cable's taken off), in farads. */
    double capacitanceF = 0.0;

    /** The coil's resistance R used, in ohms (0 when it was not given). */
    double dcResistanceOhm = 0.0;

    /** True when R was not given and taken as 0. */
    bool resistanceAssumedZero = false;

    /** The measurement's load resistance R_L and cable capacitance C_L. */
    double loadResistanceOhm = 0.0, loadCapacitanceF = 0.0;

    /** The equivalent parallel loss resistance R_p (eddy currents, core losses), in ohms;
        missing when the measured Q is not below what L, C, R and R_L alone give (by more than
        half a percent, about what a fit resolves). */
    std::optional<double> lossResistanceOhm;

    /** The fitted natural frequencies without and with the capacitor, in Hz. */
    double naturalHz = 0.0, withCapacitorHz = 0.0;

    /** The fitted Q without the capacitor, and the Q that L, C, R and R_L alone would give. */
    double measuredQ = 0.0, lossFreeQ = 0.0;
};

/** The outcome of derivePickupCircuit(): the values, or a message for the user. */
struct PickupCircuitResult
{
    /** The derived values; missing when `error` says why. */
    std::optional<PickupCircuit> circuit;

    /** Empty when the values were derived, otherwise one sentence saying what made no sense. */
    std::string error;
};

/** Derives L, C and the parallel loss from two fits.

    With w = 2 pi f and F = 1 + R / R_par: L = F (1/w2^2 - 1/w1^2) / Cx and
    C = F / (w1^2 L) - C_L, where R_par is R_L, or R_L in parallel with the loss R_p when the
    measured Q is below the loss-free one: R_p is then found so that the circuit's Q,
    F / (w0 (L / R_par + R (C + C_L))), equals the measured Q.

    Refused with a message: a missing fit, Cx not positive and finite, a resistance or
    capacitance that is negative or not finite, a load that is not positive, a natural
    frequency with the capacitor that is not below the one without, a cable capacitance that
    leaves no capacitance for the pickup, a Q too low for any loss to explain.
*/
PickupCircuitResult derivePickupCircuit (const PickupMeasurement& measurement);

/** A load the pickup may play into: the cable and the resistance across it. */
struct PickupLoad
{
    /** The cable's capacitance, in farads. */
    double cableCapacitanceF = 470.0e-12;

    /** The load resistance, in ohms: by default a 250 k volume pot, a 250 k tone pot and a
        1 M amplifier input in parallel. */
    double loadResistanceOhm = parallelResistance ({250.0e3, 250.0e3, 1.0e6});
};

/** The pickup's response under a load: the curve and its analysis. */
struct LoadedResponse
{
    /** The response at the requested frequencies, in dB relative to the first one (0 dB). */
    std::vector<CurvePoint> curve;

    /** The same analysis a measured curve gets. */
    CurveAnalysis analysis;

    /** Empty when the load is usable, otherwise what is wrong with it (and no curve). */
    std::string error;
};

/** The circuit's level at a frequency under a load, in dB (20 log10 of the output over the
    induced voltage): L, R and R_p as derived, C plus the cable, the load in parallel with R_p. */
double loadedLevelDb (const PickupCircuit& circuit, const PickupLoad& load, double hz) noexcept;

/** Predicts the response under a load at the given frequencies (the sweep table by default),
    for a constant induced voltage, normalised like a measured curve, and analyses it. */
LoadedResponse predictLoadedResponse (const PickupCircuit& circuit,
                                      const PickupLoad& load = {},
                                      const std::vector<double>& frequencies = sweepTableFrequencies());

} // namespace curvix::analysis
