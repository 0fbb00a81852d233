#pragma once

#include "analysis/CurveVerdict.h"

#include <optional>
#include <string>
#include <vector>

namespace curvix::measure
{

/** A verdict with what it says of the resonance: the measured curve's peak and Q against the
    reference's (nothing against a band of limits, or where either has none). */
struct Verdict : analysis::CurveVerdict
{
    /** The band: ±toleranceDb around a reference; 0 for limits. */
    double toleranceDb = 0.0;

    /** Measured minus reference. */
    std::optional<double> peakDifferenceHz, qDifference;
};

/** Judges a measured curve against a reference within ±toleranceDb (see
    analysis::compareWithReference()) and compares their resonances. */
Verdict judgeAgainstReference (const std::vector<analysis::CurvePoint>& measured, const std::vector<analysis::CurvePoint>& reference,
                               double toleranceDb, std::optional<double> normaliseHz);

/** Judges a measured curve against a band of limits (see analysis::compareWithLimits()). */
Verdict judgeAgainstLimits (const std::vector<analysis::CurvePoint>& measured, const analysis::LimitCurve& limits, std::optional<double> normaliseHz);

/** What one run of curvix-measure measured and wrote. */
struct MeasuredRun
{
    std::string file, curveName;
    std::vector<analysis::CurvePoint> points;
    double audioSeconds = 0.0;
    int dropouts = 0, pointsMeasuredAgain = 0, passes = 1;
    std::optional<Verdict> verdict;
};

/** The run as one JSON object: the keys curvix-analyse --json prints for the curve, then
    audioSeconds, dropouts, pointsMeasuredAgain, and with a verdict passed, worstDb, worstHz,
    pointsCompared, toleranceDb, peakDifferenceHz, qDifference (null where none). */
std::string formatRunJson (const MeasuredRun& run);

/** The run in a few lines: what was written, its resonance, and the verdict. */
std::string formatRunText (const MeasuredRun& run);

} // namespace curvix::measure
