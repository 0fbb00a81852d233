#pragma once

#include "analysis/Curve.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace curvix::analysis
{

/**
    A pass or a fail for a measured curve against what a good one looks like: a known good
    pickup's curve with a tolerance around it, or a lower and an upper limit curve. Both curves
    are compared as shapes, each normalised to its own level at one frequency, so a pickup
    measured at another drive level or gain passes as long as its response is the same.
*/
struct CurveVerdict
{
    /** Every compared point lies within the band. */
    bool passed = false;

    /** The largest deviation outside the middle of the band (against a reference: the largest
        |measured - reference|, dB), where it lies, and how many points were compared. */
    double worstDb = 0.0, worstHz = 0.0;
    int pointsCompared = 0;

    /** Why nothing could be compared (no common frequencies, no level at the normalising
        frequency); empty when the verdict stands. */
    std::string problem;
};

/** Compares the measured curve with a reference within ±toleranceDb at every measured point
    whose frequency the reference covers (log-frequency interpolation between its points), both
    normalised to their level at normaliseHz (nothing: the measured curve's first point). */
CurveVerdict compareWithReference (const std::vector<CurvePoint>& measured, const std::vector<CurvePoint>& reference, double toleranceDb,
                                   std::optional<double> normaliseHz = std::nullopt);

/** The measured curve held against a reference point by point, before any tolerance: what
    compareWithReference() judges, and what a view needs to mark the points outside a band. */
struct ReferenceComparison
{
    /** For each point of the measured curve, in its order: measured minus reference (dB, both
        normalised); nothing for a point that takes no part (a gap, a point measuredPoints()
        leaves out, a frequency the reference does not cover). Empty when there is a problem. */
    std::vector<std::optional<double>> deviationDb;

    /** What to add to a reference level to lay it over the measured curve: the measured
        curve's level at the normalising frequency minus the reference's. */
    double offsetDb = 0.0;

    /** Why nothing could be compared; empty when the comparison stands. */
    std::string problem;
};

/** The point-by-point comparison compareWithReference() judges: the same normalisation (at
    normaliseHz, nothing: the measured curve's first point) and the same log-frequency
    interpolation of the reference. Takes time in proportion to the measured points times the
    logarithm of the reference's, so that a long reference can be held against a growing curve
    at every new point. */
ReferenceComparison compareReferencePoints (const std::vector<CurvePoint>& measured, const std::vector<CurvePoint>& reference,
                                            std::optional<double> normaliseHz = std::nullopt);

/** The verdict on a comparison of the given measured curve within ±toleranceDb: passed when no
    compared point deviates by more than the tolerance. A point lies outside the band exactly
    when |deviationDb| > toleranceDb. */
CurveVerdict judgeComparison (const ReferenceComparison& comparison, const std::vector<CurvePoint>& measured, double toleranceDb);

/** A band of limits: at each frequency a lower and an upper level, dB. */
struct LimitCurve
{
    std::vector<double> hz, lowerDb, upperDb;
};

/** Reads a band from three-column text (frequency, lower dB, upper dB; "*", "#" and ";" lines
    and blank lines are comments), ascending frequencies, lower at most upper. A bad line is
    refused with its number. */
std::optional<LimitCurve> readLimitCurve (std::string_view text, std::string& error);

/** Compares the measured curve, normalised to its level at normaliseHz (nothing: its first
    point), with the band at every measured point the band covers; the worst deviation is how
    far a point lies outside the band (0 inside). */
CurveVerdict compareWithLimits (const std::vector<CurvePoint>& measured, const LimitCurve& limits, std::optional<double> normaliseHz = std::nullopt);

} // namespace curvix::analysis
