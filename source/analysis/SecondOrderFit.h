#pragma once

#include "analysis/Curve.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace curvix::analysis
{

/** The frequency at which the fitted gain is stated, in Hz: the gain is the level the model's
    low-frequency asymptote G (f / referenceHz)^k has there. */
constexpr double fitReferenceHz = 1000.0;

/** A second-order resonance fitted to a curve, in dB:

        level (f) = gainDb + 20 k log10 (f / fitReferenceHz) - 20 log10 |1 - x^2 + j x / Q|,

    with x = f / naturalHz. The slope exponent k takes up whatever rises or falls with
    frequency apart from the resonance itself (a drive that falls 6 dB per octave, or the
    induction that rises 6 dB per octave), so that curves measured either way give the same
    natural frequency and Q.
*/
struct SecondOrderFit
{
    /** The natural (undamped) frequency f0, in Hz. */
    double naturalHz = 0.0;

    /** The quality factor Q of the resonance. */
    double q = 0.0;

    /** The slope exponent k: 0 for a flat plateau, 1 for a plateau rising 6 dB per octave. */
    double slope = 0.0;

    /** The gain G in dB, at fitReferenceHz. */
    double gainDb = 0.0;

    /** The root-mean-square difference between the curve and the model, in dB: large when the
        pickup does not behave like a simple second-order system. */
    double residualDb = 0.0;

    /** How many measured points the fit used. */
    int pointsUsed = 0;
};

/** The fewest measured points a fit is attempted with. */
constexpr int minimumFitPoints = 5;

/** Where a fit may start: what the curve's own peak and -3 dB edges suggest. Every field is
    optional; without a peak the fit searches a coarse grid first. */
struct FitStart
{
    /** The frequency of the curve's peak, in Hz. */
    std::optional<double> peakHz;

    /** The -3 dB edges around the peak, in Hz. */
    std::optional<double> lowEdgeHz, highEdgeHz;

    /** The peak's height over the plateau, in dB. */
    std::optional<double> peakHeightDb;
};

/** Fits the second-order model to the measured points (see measuredPoints(): gaps, absurd
    values and points out of order are left out) by least squares in dB, with the natural
    frequency, Q, the slope and the gain all free.

    Returns nothing when there are fewer than minimumFitPoints points, or when the best fit
    puts the natural frequency more than an octave outside the points' range or Q at the end
    of its search range (0.05 to 1000): a curve without a resonance in it (a straight line, a
    monotone rise) does not fix f0 and Q. The work is bounded: no curve makes it hang.
*/
std::optional<SecondOrderFit> fitSecondOrder (const std::vector<CurvePoint>& points, const FitStart& start = {});

/** The same fit for points that are already measured, usable and in ascending frequency, as
    measuredPoints() returns them; they are not checked again. */
std::optional<SecondOrderFit> fitMeasuredPoints (const CurvePoint* points, size_t count, const FitStart& start = {});

/** The fitted model's level at a frequency, in dB; NaN for an unusable frequency. */
double fittedLevelDb (const SecondOrderFit& fit, double hz) noexcept;

} // namespace curvix::analysis
