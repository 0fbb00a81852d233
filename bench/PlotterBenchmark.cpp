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

/** Runs two actions in turn on every iteration, so that their ratio comes from the same run and
    the same machine load, and reports the time of each (in microseconds) and their ratio. */
template <typename First, typename Second>
void timeInTurn (benchmark::State& state, const char* firstName, First&& first, const char* secondName, Second&& second)
{
    std::chrono::duration<double, std::micro> firstTime {}, secondTime {};

    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        first();
        const auto t1 = std::chrono::steady_clock::now();
        second();
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::ClobberMemory();

        firstTime += t1 - t0;
        secondTime += t2 - t1;
    }

    const auto iterations = (double) state.iterations();
    state.counters[firstName] = firstTime.count() / iterations;
    state.counters[secondName] = secondTime.count() / iterations;
    state.counters["ratio"] = firstTime.count() / secondTime.count();
}

/** Both paints in turn. */
void paintFiveCurvesAgainstEmpty (benchmark::State& state)
{
    PlotView full (5);
    PlotView empty (0);
    timeInTurn (
        state, "five_curves_us", [&full]
        { full.paint(); },
        "empty_us", [&empty]
        { empty.paint(); });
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
    timeInTurn (
        state, "million_points_us", [&million]
        { million.paint(); },
        "sweep_us", [&sweep]
        { sweep.paint(); });
}

/** Analysing all five curves against one paint of them, in turn in the same run. */
void analyseFiveCurvesAgainstOnePaint (benchmark::State& state)
{
    PlotView view (5);
    timeInTurn (
        state, "analyse_five_us", [&view]
        { view.analyseAll(); },
        "paint_five_us", [&view]
        { view.paint(); });
}
} // namespace

BENCHMARK (analyseFiveCurvesAgainstOnePaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (paintFiveCurves)->Unit (benchmark::kMicrosecond);
BENCHMARK (paintEmptyView)->Unit (benchmark::kMicrosecond);
BENCHMARK (paintFiveCurvesAgainstEmpty)->Unit (benchmark::kMicrosecond);
BENCHMARK (paintMillionPointsAgainstASweep)->Unit (benchmark::kMicrosecond);
