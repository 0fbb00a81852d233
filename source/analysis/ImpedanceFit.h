#pragma once

#include "analysis/Impedance.h"

#include <complex>
#include <optional>
#include <string>
#include <vector>

namespace curvix::analysis
{

/** How a pickup's eddy-current loss (in the pole pieces, the base plate, a cover) shows in the
    fitted circuit. */
enum class ImpedanceLossModel
{
    /** No loss beyond the coil's DC resistance: the curve is fitted as well without one. */
    none,

    /** A resistance Rp in parallel with the inductance. */
    parallelResistance,

    /** An inductance that falls with frequency, L(f) = L (f / 1 kHz)^-alpha, together with
        the loss that must come with such a fall: the coil's branch is
        Z_L = 2 pi f L(f) (tan (alpha pi / 2) + j), a constant-phase element
        K (j f)^(1 - alpha) whose phase stays alpha x 90 degrees below an inductor's. An
        inductance cannot fall with frequency without a loss (the real and imaginary parts of a
        passive impedance depend on each other), and eddy currents both lower the inductance
        and dissipate; this form has both with the same two parameters, and its series loss
        vanishes towards DC, so the DC resistance stays the low-frequency asymptote. */
    fallingInductance
};

/** The model's name as the report and the window show it: "none", "parallel resistance" or
    "falling inductance". */
const char* lossModelText (ImpedanceLossModel model) noexcept;

/** The frequency at which a falling inductance is stated, in Hz. */
constexpr double fallingInductanceReferenceHz = 1000.0;

/** The fewest points with a magnitude and a phase that a fit is attempted with. */
constexpr int minimumImpedanceFitPoints = 10;

/**
    A pickup's equivalent circuit fitted to its impedance curve: the coil's DC resistance R in
    series with its inductance L (and the eddy-current loss, see ImpedanceLossModel), all in
    parallel with the winding's capacitance C.

    Every value is missing where it could not be found; `note` then says why.
*/
struct ImpedanceFit
{
    /** The coil's DC resistance R, in ohms: the curve's low-frequency asymptote. */
    std::optional<double> dcResistanceOhm;

    /** The inductance L, in henries; for the falling inductance, L at
        fallingInductanceReferenceHz. */
    std::optional<double> inductanceH;

    /** The capacitance C across the coil, in farads; missing when the curve shows no
        resonance. */
    std::optional<double> capacitanceF;

    /** Which loss model describes the curve; missing when there was no resonance to tell. */
    std::optional<ImpedanceLossModel> lossModel;

    /** Rp, in ohms, for ImpedanceLossModel::parallelResistance. */
    std::optional<double> lossResistanceOhm;

    /** alpha, for ImpedanceLossModel::fallingInductance: L falls as f^-alpha. */
    std::optional<double> lossExponent;

    /** The resonance of the fitted circuit, in Hz: where its phase crosses 0 degrees (from
        inductive to capacitive), as an impedance analyser states it. With R in series with L
        it lies slightly below the maximum of |Z| and below 1 / (2 pi sqrt (L C)); without loss,
        f = sqrt (1 / (L C) - R^2 / L^2) / (2 pi). Missing when it lies outside the curve. */
    std::optional<double> resonanceHz;

    /** The fitted circuit's largest |Z| near the resonance, in ohms. */
    std::optional<double> peakOhm;

    /** How far the fitted circuit lies from the curve: the RMS over the points of
        |Z_measured - Z_fit| / |Z_measured|, in percent. */
    std::optional<double> fitResidualPercent;

    /** How many points the fit used. */
    int pointsUsed = 0;

    /** Empty when every value of the model was found; otherwise one sentence saying why some
        (or all) are missing. */
    std::string note;

    /** True when at least R and L were found. */
    bool hasCircuit() const noexcept { return dcResistanceOhm.has_value() && inductanceH.has_value(); }
};

/** Fits the pickup's circuit to an impedance curve.

    The points used are those with a usable frequency, a positive magnitude and a phase, in
    ascending frequency (others are passed over). The fit minimises the sum over the points of
    |ln (Z_measured / Z_model)|^2, the log magnitude's and the phase's (in radians) errors
    squared, so that every point counts by its relative error wherever |Z| lies, by
    Levenberg-Marquardt on the logarithms of the values, from start values the curve gives:
    R from the lowest point's real part, L from its imaginary part, C from the frequency where
    the measured phase crosses 0 near the largest |Z|, Rp from the height of that peak.

    The circuit is fitted without a loss and with each loss model; a loss model is taken when
    it makes the fit better by far more than one more free value does on noise alone (an F
    ratio above 25), the better of the two when both do.

    Without a resonance in the curve (it ends while the phase is still inductive), the same
    fits are made and the same choice (C fitted so that the rise towards the resonance does not
    bend L, the loss so that it does not bend R and L), but only R and L are reported. Nothing is found with fewer than minimumImpedanceFitPoints points or a curve
    whose lowest point is not inductive. The work is bounded: no curve makes it hang.
*/
ImpedanceFit fitPickupImpedance (const std::vector<ImpedancePoint>& points);

/** The fitted circuit's impedance at a frequency, of the values reported (R + j w L alone when
    only those were); NaN parts when R or L is missing or the frequency is not usable. */
std::complex<double> fittedImpedance (const ImpedanceFit& fit, double hz) noexcept;

} // namespace curvix::analysis
