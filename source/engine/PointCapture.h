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

    /** The straight continuation of the two measured points below index (of the one below
        alone when it is the reference), stepping over points left unmeasured; none without a
        curve below. */
    PointJudge::Trend trendAt (const PlotData& plot, int index) noexcept;

    /** How far, in dB, a level at index lies from the straight continuation of the two measured
        points below it (from the one below alone when it is the reference); 0 without a trend.
        Points left unmeasured in between are stepped over. */
    float trendDeviation (const PlotData& plot, int index, float rms) noexcept;

    /** Replaces a one-point spike at index j with the mean of its neighbours, and checks the
        point below again. Only dB values change. */
    void smoothSpike (PlotData& plot, int j) noexcept;
} // namespace PointCapture

} // namespace curvix
