#pragma once

#include "analysis/Curve.h"
#include "analysis/SecondOrderFit.h"

#include <optional>
#include <string>
#include <vector>

namespace curvix::analysis
{

/** Whether a curve has a peak inside its measured range, and if not, why. */
enum class PeakStatus
{
    /** The highest measured point lies between the first and the last one. */
    found,

    /** Fewer than three measured points: a peak needs a point on either side. */
    tooFewPoints,

    /** The highest level is at the lowest measured frequency: the curve only falls, or its
        resonance lies below the measured range. */
    highestAtLowEnd,

    /** The highest level is at the highest measured frequency: the curve only rises, or its
        resonance lies above the measured range (yet). */
    highestAtHighEnd
};

/** A short sentence that says what the status means, for the user. */
std::string describePeakStatus (PeakStatus status);

/** What the analysis finds in one curve. Everything that may be missing is optional. */
struct CurveAnalysis
{
    /** How many points took part: measured, sane and in frequency order (see measuredPoints()). */
    int pointsUsed = 0;

    /** Whether there is a peak inside the measured range. */
    PeakStatus peakStatus = PeakStatus::tooFewPoints;

    /** The peak: the highest measured point (not at an end of the range) refined by a
        parabola through it and its measured neighbours, in log frequency. */
    std::optional<double> peakHz, peakDb;

    /** The level below the resonance: the median of the measured points up to one eighth of
        the peak frequency; when the curve starts above that, the level of its lowest point. */
    std::optional<double> plateauDb;

    /** True when plateauDb is the lowest point's level, because the curve starts too close to
        the resonance to show its plateau. */
    bool plateauIsEstimate = false;

    /** How far the peak stands over the plateau, in dB. */
    std::optional<double> peakHeightDb;

    /** Where the curve has fallen 3 dB below the peak, below and above it, in Hz; missing on
        a side where it never falls that far within the measured range. */
    std::optional<double> lowEdgeHz, highEdgeHz;

    /** highEdgeHz - lowEdgeHz, when both are found. */
    std::optional<double> bandwidthHz;

    /** The second-order model fitted to the points up to twice the peak frequency; to all
        points when there is no peak, when the peak stands less than 0.5 dB over the curve's
        first point (a ripple on a falling curve, not a resonance), or when the points up to
        twice the peak frequency give no fit. */
    std::optional<SecondOrderFit> fit;
};

/** Analyses one curve: peak, plateau, peak height, -3 dB edges and the second-order fit.

    Any input is accepted: gaps (NaN levels), absurd values and points out of order are left
    out (see measuredPoints()), and what cannot be found stays empty. Nothing reported is NaN
    or infinite.
*/
CurveAnalysis analyseCurve (const std::vector<CurvePoint>& points);

} // namespace curvix::analysis
