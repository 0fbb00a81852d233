#pragma once

#include "measurement/PointJudge.h"
#include "plots/PlotData.h"

namespace curvix
{

/**
    Curve operations that only the measurement uses: storing a measured level in place, judging
    a new level against the trend of the curve, and smoothing a single-point spike.

    They work on the sweep table in place (no point is inserted), so they never allocate and are
    safe on the audio thread.
*/
namespace PointCapture
{
    /** Stores rms as the level of the point at index. A point below the present reference
        becomes the new 0 dB reference and the older levels are dropped. */
    void setMeasuredPoint (PlotData& plot, int index, float frequency, float rms,
                           float phase = std::numeric_limits<float>::quiet_NaN()) noexcept;

    /** How the trend below a point is drawn: along log frequency, curved as the last three
        measured points bend; or (as sweeps once judged it) straight through the last two, by
        table index. */
    enum class TrendShape
    {
        logFrequencyCurve,
        indexLine
    };

    /** Where the measured points below index lead at index (stepping over points left
        unmeasured): from the reference alone flat, from two straight, from three or more along
        the parabola through the last three, all along log frequency; none without a curve below. */
    PointJudge::Trend trendAt (const PlotData& plot, int index, TrendShape shape = TrendShape::logFrequencyCurve) noexcept;

    /** How far, in dB, a level at index lies from the trend below it; 0 without a trend. */
    float trendDeviation (const PlotData& plot, int index, float rms, TrendShape shape = TrendShape::logFrequencyCurve) noexcept;

    /** Replaces a one-point spike at index j with the mean of its neighbours, and checks the
        point below again. Only dB values change. */
    void smoothSpike (PlotData& plot, int j) noexcept;
} // namespace PointCapture

} // namespace curvix
