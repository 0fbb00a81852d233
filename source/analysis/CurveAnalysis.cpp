#include "analysis/CurveAnalysis.h"

#include <algorithm>
#include <cmath>

namespace curvix::analysis
{

namespace
{
    /** The edges lie where the level has fallen this far below the peak, in dB. */
    constexpr double edgeDropDb = 3.0;

    /** The plateau is read up to this fraction of the peak frequency, well below the
        resonance's rise. */
    constexpr double plateauFraction = 1.0 / 8.0;

    /** The fit reaches up to this multiple of the peak frequency: above it a real pickup's
        response is shaped by more than its main resonance. */
    constexpr double fitRangeFactor = 2.0;

    /** A peak standing less than this far over the curve's first point, in dB, does not limit
        the fit's range: it is a ripple (noise on a plateau), not a resonance. */
    constexpr double rippleRiseDb = 0.5;

    struct Peak
    {
        double hz, db;
    };

    /** The vertex of the parabola through three points in (ln f, dB); the middle point itself
        when the three do not bend downwards. */
    Peak refinePeak (const CurvePoint& left, const CurvePoint& middle, const CurvePoint& right)
    {
        const auto xm = std::log (middle.hz);
        const auto d0 = std::log (left.hz) - xm;
        const auto d2 = std::log (right.hz) - xm;
        const auto s0 = (left.db - middle.db) / d0;
        const auto s2 = (right.db - middle.db) / d2;
        const auto a = (s0 - s2) / (d0 - d2);
        const auto b = s0 - a * d0;

        if (! (a < 0.0))
            return {middle.hz, middle.db};

        const auto t = std::clamp (-b / (2.0 * a), d0, d2);
        return {std::exp (xm + t), middle.db + (a * t + b) * t};
    }

    /** Where the level crosses the threshold between two measured points, linearly in ln f.
        Kept between the two points: next to a peak that drops very steeply, the parabola's
        vertex may stand more than 3 dB over its highest point. */
    double crossing (const CurvePoint& a, const CurvePoint& b, double threshold)
    {
        const auto rise = b.db - a.db;
        const auto t = rise != 0.0 ? std::clamp ((threshold - a.db) / rise, 0.0, 1.0) : 0.0;
        return a.hz * std::exp (t * std::log (b.hz / a.hz));
    }

    double median (std::vector<double> values)
    {
        const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
        std::nth_element (values.begin(), middle, values.end());
        const auto upper = *middle;

        if (values.size() % 2 != 0)
            return upper;

        return 0.5 * (upper + *std::max_element (values.begin(), middle));
    }
} // namespace

std::string describePeakStatus (PeakStatus status)
{
    switch (status)
    {
        case PeakStatus::found:
            return "peak found";
        case PeakStatus::tooFewPoints:
            return "too few measured points for a peak";
        case PeakStatus::highestAtLowEnd:
            return "no peak: the level is highest at the lowest frequency";
        case PeakStatus::highestAtHighEnd:
            return "no peak: the level is highest at the highest frequency";
    }

    return "no peak";
}

CurveAnalysis analyseCurve (const std::vector<CurvePoint>& points)
{
    CurveAnalysis result;
    const auto measured = measuredPoints (points);
    const auto n = measured.size();
    result.pointsUsed = (int) n;

    if (n < 3)
    {
        result.peakStatus = PeakStatus::tooFewPoints;
        return result;
    }

    const auto highest = (size_t) std::distance (measured.begin(),
                                                 std::max_element (measured.begin(), measured.end(),
                                                                   [] (const CurvePoint& a, const CurvePoint& b)
                                                                   { return a.db < b.db; }));

    if (highest == 0 || highest == n - 1)
    {
        result.peakStatus = highest == 0 ? PeakStatus::highestAtLowEnd : PeakStatus::highestAtHighEnd;
        result.fit = fitMeasuredPoints (measured.data(), n);
        return result;
    }

    result.peakStatus = PeakStatus::found;
    const auto peak = refinePeak (measured[highest - 1], measured[highest], measured[highest + 1]);
    result.peakHz = peak.hz;
    result.peakDb = peak.db;

    // The plateau: the median below an eighth of the peak frequency, where the resonance has
    // not begun to lift the level.
    const auto plateauLimit = peak.hz * plateauFraction;

    if (measured.front().hz > plateauLimit)
    {
        result.plateauDb = measured.front().db;
        result.plateauIsEstimate = true;
    }
    else
    {
        std::vector<double> levels;

        for (const auto& p : measured)
        {
            if (p.hz > plateauLimit)
                break;

            levels.push_back (p.db);
        }

        result.plateauDb = median (std::move (levels));
    }

    result.peakHeightDb = peak.db - *result.plateauDb;

    // The edges: the first measured point on each side, going outwards from the peak, that
    // lies 3 dB or more below it, and the crossing between it and its inner neighbour.
    const auto threshold = peak.db - edgeDropDb;

    for (auto i = highest; i-- > 0;)
    {
        if (measured[i].db <= threshold)
        {
            result.lowEdgeHz = crossing (measured[i], measured[i + 1], threshold);
            break;
        }
    }

    for (auto i = highest + 1; i < n; ++i)
    {
        if (measured[i].db <= threshold)
        {
            result.highEdgeHz = crossing (measured[i - 1], measured[i], threshold);
            break;
        }
    }

    if (result.lowEdgeHz && result.highEdgeHz)
        result.bandwidthHz = *result.highEdgeHz - *result.lowEdgeHz;

    // The fit sees the resonance and its surroundings, not what lies far above it; but a peak
    // that hardly rises over the start of the curve is a ripple on a falling curve, and the
    // resonance may lie anywhere above it.
    const auto isRipple = peak.db - measured.front().db < rippleRiseDb;
    const auto fitLimit = isRipple ? measured.back().hz : peak.hz * fitRangeFactor;
    const auto fitEnd = std::upper_bound (measured.begin(), measured.end(), fitLimit,
                                          [] (double hz, const CurvePoint& p)
                                          { return hz < p.hz; });

    FitStart start;
    start.peakHz = peak.hz;
    start.lowEdgeHz = result.lowEdgeHz;
    start.highEdgeHz = result.highEdgeHz;
    start.peakHeightDb = result.peakHeightDb;
    const auto fitCount = (size_t) std::distance (measured.begin(), fitEnd);
    result.fit = fitMeasuredPoints (measured.data(), fitCount, start);

    // A highest point that is only a ripple on a falling curve leaves too little below twice
    // its frequency to show a resonance: then the whole curve is fitted.
    if (! result.fit && fitCount < n)
        result.fit = fitMeasuredPoints (measured.data(), n);

    return result;
}

} // namespace curvix::analysis
