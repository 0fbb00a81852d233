#include "engine/PointCapture.h"

#include <cmath>
#include <limits>

namespace curvix::PointCapture
{

namespace
{
    float dbAt (const PlotData& plot, int index) noexcept
    {
        return plot.points.getReference (index).db;
    }

    float referenceRms (const PlotData& plot) noexcept
    {
        return plot.points.getReference (plot.firstValid).rms;
    }
} // namespace

void setMeasuredPoint (PlotData& plot, int index, float frequency, float rms, float phase) noexcept
{
    if (! juce::isPositiveAndBelow (index, plot.points.size()))
        return;

    auto& point = plot.points.getReference (index);

    if (std::isnan (rms))
    {
        point = {frequency, rms, std::numeric_limits<float>::quiet_NaN()};
        return;
    }

    float db = 0.0f;

    if (plot.hasData())
    {
        if (index < plot.firstValid)
            plot.invalidate();
        else if (index > plot.firstValid)
            db = 20.0f * std::log10 (rms / referenceRms (plot));
    }

    point = {frequency, rms, db, phase};
    plot.currentIndex = index;
    plot.firstValid = std::min (plot.firstValid, index);
    plot.lastValid = std::max (plot.lastValid, index);
}

PointJudge::Trend trendAt (const PlotData& plot, int index, TrendShape shape) noexcept
{
    PointJudge::Trend trend;

    if (! plot.hasData() || index <= plot.firstValid || index >= plot.points.size())
        return trend;

    // The nearest measured points below: a point the sweep had to leave unmeasured is no part of
    // the trend.
    auto measuredBelow = [&plot] (int i)
    {
        for (--i; i > plot.firstValid && std::isnan (dbAt (plot, i)); --i)
        {
        }

        return i;
    };

    trend.present = true;
    trend.referenceRms = referenceRms (plot);
    const auto first = measuredBelow (index);
    const auto y1 = (double) dbAt (plot, first);

    auto expect = [&trend] (double db)
    {
        trend.broken = trend.broken || ! std::isfinite (db);
        trend.expect ((float) db);
    };

    if (first == plot.firstValid)
    {
        expect (y1);
        return trend;
    }

    const auto second = measuredBelow (first);
    const auto y2 = (double) dbAt (plot, second);

    if (shape == TrendShape::indexLine)
    {
        expect (y1 + (y1 - y2) / (double) (first - second) * (double) (index - first));
        return trend;
    }

    // Along log frequency: the table's frequencies are whole hertz at the low end, so their
    // steps there are uneven (40, 41, ... 52, 54), and a curve of so many dB per octave is a
    // straight line only against log frequency.
    const auto position = [&plot] (int i) { return std::log ((double) plot.points.getReference (i).frequency); };
    const auto u = position (index), u1 = position (first), u2 = position (second);
    const auto line = [u] (double ua, double ya, double ub, double yb) { return ya + (ya - yb) / (ua - ub) * (u - ua); };

    if (! (u > u1 && u1 > u2))
    {
        trend.broken = true;
        return trend;
    }

    expect (line (u1, y1, u2, y2));

    if (second == plot.firstValid)
        return trend;

    const auto third = measuredBelow (second);
    const auto u3 = position (third), y3 = (double) dbAt (plot, third);

    if (! (u2 > u3))
        return trend;

    // The parabola through all three (Lagrange's form), and the lines that leave out the last or
    // the middle one.
    expect (y1 * (u - u2) * (u - u3) / ((u1 - u2) * (u1 - u3)) + y2 * (u - u1) * (u - u3) / ((u2 - u1) * (u2 - u3))
            + y3 * (u - u1) * (u - u2) / ((u3 - u1) * (u3 - u2)));
    expect (line (u2, y2, u3, y3));
    expect (line (u1, y1, u3, y3));
    return trend;
}

float trendDeviation (const PlotData& plot, int index, float rms, TrendShape shape) noexcept
{
    return trendAt (plot, index, shape).deviation (rms);
}

void smoothSpike (PlotData& plot, int j) noexcept
{
    // Iterative form of the recursion: each pass may move one point down.
    for (;;)
    {
        const auto k = j - plot.firstValid;

        if (k <= 0 || j + 1 >= plot.lastValid || j + 1 >= plot.points.size())
            return;

        const auto u = dbAt (plot, j - 1);
        const auto v = dbAt (plot, j);
        const auto w = dbAt (plot, j + 1);

        if (std::isnan (u) || std::isnan (v) || std::isnan (w))
            return;

        const auto d = (w - v) - (v - u);

        // A NaN ratio (no rise across the three points) counts as a spike.
        if (std::abs (d / (w - u)) < 0.8f)
            return;

        if (k == 1)
        {
            plot.points.getReference (j).db = (u + w) * 0.5f;
            return;
        }

        const auto e = dbAt (plot, j - 2);
        const auto g = dbAt (plot, j + 2);

        if (std::isnan (e) || std::isnan (g))
            return;

        // The bend is wider than one point: a resonance, not a spike.
        if (! (std::abs (((g - v) - (v - e) - d) / d) < 0.5f))
            return;

        plot.points.getReference (j).db = (u + w) * 0.5f;
        --j;
    }
}

} // namespace curvix::PointCapture
