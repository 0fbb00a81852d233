/*
 * Screens curve points against fixed frequency and level limits and builds on that screening:
 * measuredPoints keeps usable points in strictly rising frequency, levelAt interpolates in log
 * frequency while still seeing gaps, and sweepTableFrequencies builds the rounded sweep grid.
 */
#include "analysis/Curve.h"

#include <cmath>

namespace curvix::analysis
{

bool isUsableFrequency (double hz) noexcept
{
    // NaN fails both comparisons, so it counts as unusable.
    return hz >= minimumUsableHz && hz <= maximumUsableHz;
}

bool isUsableLevel (double db) noexcept
{
    return std::abs (db) <= maximumUsableDb;
}

std::vector<CurvePoint> measuredPoints (const std::vector<CurvePoint>& points)
{
    std::vector<CurvePoint> measured;
    measured.reserve (points.size());

    for (const auto& p : points)
        if (isUsableFrequency (p.hz) && isUsableLevel (p.db) && (measured.empty() || p.hz > measured.back().hz))
            measured.push_back (p);

    return measured;
}

std::optional<double> levelAt (const std::vector<CurvePoint>& points, double hz)
{
    if (! isUsableFrequency (hz))
        return std::nullopt;

    // Walk the points in frequency order, gaps included, so that a gap next to the frequency
    // is seen as one instead of being bridged by the measured points around it.
    const CurvePoint* below = nullptr;
    double lastHz = 0.0;

    for (const auto& p : points)
    {
        // A gap with a usable frequency passes this test, so it can become the bracketing point
        // and block interpolation.
        if (! isUsableFrequency (p.hz) || p.hz <= lastHz)
            continue;

        lastHz = p.hz;

        if (p.hz == hz)
            return isUsableLevel (p.db) ? std::optional<double> (p.db) : std::nullopt;

        if (p.hz < hz)
        {
            below = &p;
            continue;
        }

        if (below == nullptr || ! isUsableLevel (below->db) || ! isUsableLevel (p.db))
            return std::nullopt;

        // Example: between 100 Hz and 1000 Hz, 316.2 Hz gives t of about 0.5.
        const auto t = std::log (hz / below->hz) / std::log (p.hz / below->hz);
        return below->db + t * (p.db - below->db);
    }

    return std::nullopt;
}

std::vector<double> sweepTableFrequencies (int pointsPerDecade)
{
    constexpr double firstHz = 40.0;
    constexpr double highestHz = 20000.0;

    std::vector<double> frequencies;

    if (pointsPerDecade < 1 || pointsPerDecade > 10000)
        return frequencies;

    for (int i = 0;; ++i)
    {
        const auto hz = std::round (firstHz * std::pow (10.0, (double) i / (double) pointsPerDecade));

        if (hz > highestHz)
            break;

        // At high densities rounding repeats values, e.g. 10000 per decade gives 40 twice.
        if (frequencies.empty() || hz > frequencies.back())
            frequencies.push_back (hz);
    }

    return frequencies;
}

} // namespace curvix::analysis
