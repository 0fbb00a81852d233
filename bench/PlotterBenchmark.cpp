// Plot view figures: one paint of the editor's 900 x 405 plot view with five full curves (the
// live curve and four slot curves, 270 points each) against one paint of the empty view; the
// analysis of the same five curves, as the view makes it when they change, against one paint
// of them; and one paint of a loaded linear export of a million points against one of a sweep.

#include "plots/Plotter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace
{
constexpr int viewWidth = 900;
constexpr int viewHeight = 405;
constexpr int pointsPerCurve = 270;

/** A pickup-like response over the sweep table: a resonance at the given frequency. */
PlotData makeCurve (float resonance, float q)
{
    PlotData data;

    for (int i = 0; i < pointsPerCurve; ++i)
    {
        const auto frequency = 40.0f * std::pow (10.0f, (float) i / 100.0f);
        const auto ratio = frequency / resonance;
        const auto real = 1.0f - ratio * ratio;
        const auto imaginary = ratio / q;
        data.addPoint (frequency, 0.1f / std::sqrt (real * real + imaginary * imaginary));
    }

    return data;
}

struct PlotView
{
    explicit PlotView (int numCurves)
    {
        const juce::Colour colours[] = {juce::Colours::cyan, juce::Colours::lightgreen, juce::Colours::white,
                                        juce::Colours::yellow, juce::Colours::red};
        curves.reserve ((size_t) numCurves);
        plotter.setSize (viewWidth, viewHeight);

        for (int i = 0; i < numCurves; ++i)
        {
            curves.push_back (makeCurve (2500.0f + 1500.0f * (float) i, 1.0f + 0.7f * (float) i));
            PlotEntry entry;
            entry.colour = colours[i % 5];
            entry.lowFrequency = 40.0f;
            entry.highFrequency = 19591.0f;
            entry.data = &curves.back();
            keys.add (i == numCurves - 1 ? juce::String (curvix::Plotter::activePlotKey) : "slot-" + juce::String (i));
            plotter.setPlot (keys[i], entry);
        }

        if (! curves.empty())
            curves.back().currentIndex = pointsPerCurve / 2;
    }

    void paint()
    {
        juce::Graphics g (image);
        plotter.paint (g);
    }

    /** What the view does when every curve has changed: it analyses each of them again. */
    void analyseAll()
    {
        for (const auto& key : keys)
            plotter.curveChanged (key);
    }

    std::vector<PlotData> curves;
    juce::StringArray keys;
    curvix::Plotter plotter;
    juce::Image image {juce::Image::ARGB, viewWidth, viewHeight, true, juce::SoftwareImageType()};
};

void paintFiveCurves (benchmark::State& state)
{
    PlotView view (5);

    for (auto _ : state)
    {
        view.paint();
        benchmark::ClobberMemory();
    }
}

void paintEmptyView (benchmark::State& state)
{
    PlotView view (0);

    for (auto _ : state)
    {
        view.paint();
        benchmark::ClobberMemory();
    }
}

/** Both paints in turn, so that the ratio comes from the same run and the same machine load. */
void paintFiveCurvesAgainstEmpty (benchmark::State& state)
{
    PlotView full (5);
    PlotView empty (0);
    std::chrono::duration<double, std::micro> fullTime {}, emptyTime {};

    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        full.paint();
        const auto t1 = std::chrono::steady_clock::now();
        empty.paint();
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::ClobberMemory();

        fullTime += t1 - t0;
        emptyTime += t2 - t1;
    }

    const auto iterations = (double) state.iterations();
    state.counters["five_curves_us"] = fullTime.count() / iterations;
    state.counters["empty_us"] = emptyTime.count() / iterations;
    state.counters["ratio"] = fullTime.count() / emptyTime.count();
}
/** A view with one slot curve, loaded as a file would be. */
struct OneCurveView
{
    explicit OneCurveView (PlotData curveToShow)
        : curve (std::move (curveToShow))
    {
        plotter.setSize (viewWidth, viewHeight);
        PlotEntry entry;
        entry.colour = juce::Colours::cyan;
        entry.lowFrequency = 20.0f;
        entry.highFrequency = 20000.0f;
        entry.data = &curve;
        plotter.setPlot ("slot", entry);
    }

    void paint()
    {
        juce::Graphics g (image);
        plotter.paint (g);
    }

    PlotData curve;
    curvix::Plotter plotter;
    juce::Image image {juce::Image::ARGB, viewWidth, viewHeight, true, juce::SoftwareImageType()};
};

/** A linear export from 0.02 Hz to 20 kHz at 0.02 Hz: a million points of the same pickup. */
PlotData makeMillionPointCurve()
{
    PlotData data;
    data.reserve (1000000);

    for (int i = 1; i <= 1000000; ++i)
    {
        const auto frequency = 0.02f * (float) i;
        const auto ratio = frequency / 4600.0f;
        const auto real = 1.0f - ratio * ratio;
        const auto imaginary = ratio / 3.0f;
        data.addPoint (frequency, 0.1f / std::sqrt (real * real + imaginary * imaginary));
    }

    return data;
}

/** A million-point curve against the 270-point sweep of the same pickup, painted in turn. */
void paintMillionPointsAgainstASweep (benchmark::State& state)
{
    OneCurveView million (makeMillionPointCurve());
    OneCurveView sweep (makeCurve (4600.0f, 3.0f));
    std::chrono::duration<double, std::micro> millionTime {}, sweepTime {};

    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        million.paint();
        const auto t1 = std::chrono::steady_clock::now();
        sweep.paint();
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::ClobberMemory();

        millionTime += t1 - t0;
        sweepTime += t2 - t1;
    }

    const auto iterations = (double) state.iterations();
    state.counters["million_points_us"] = millionTime.count() / iterations;
    state.counters["sweep_us"] = sweepTime.count() / iterations;
    state.counters["ratio"] = millionTime.count() / sweepTime.count();
}

/** Analysing all five curves against one paint of them, in turn in the same run. */
void analyseFiveCurvesAgainstOnePaint (benchmark::State& state)
{
    PlotView view (5);
    std::chrono::duration<double, std::micro> analyseTime {}, paintTime {};

    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        view.analyseAll();
        const auto t1 = std::chrono::steady_clock::now();
        view.paint();
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::ClobberMemory();

        analyseTime += t1 - t0;
        paintTime += t2 - t1;
    }

    const auto iterations = (double) state.iterations();
    state.counters["analyse_five_us"] = analyseTime.count() / iterations;
    state.counters["paint_five_us"] = paintTime.count() / iterations;
    state.counters["ratio"] = analyseTime.count() / paintTime.count();
}
} // namespace

BENCHMARK (analyseFiveCurvesAgainstOnePaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (paintFiveCurves)->Unit (benchmark::kMicrosecond);
BENCHMARK (paintEmptyView)->Unit (benchmark::kMicrosecond);
BENCHMARK (paintFiveCurvesAgainstEmpty)->Unit (benchmark::kMicrosecond);
BENCHMARK (paintMillionPointsAgainstASweep)->Unit (benchmark::kMicrosecond);
