/*
 * Checks the plot view from its arithmetic up to whole paints: the split into plot area and label
 * strips, level steps and ranges, the frequency axis and its labels, curve runs, change detection
 * on the timer and the phase readout. Curves are built with the fixtures' makeSweep and makeSeries
 * and registered with setPlot through makeEntry. The entry keeps the address of its PlotData, so
 * each PlotData must outlive its registration, and a test that edits the data in place changes
 * what the next paint or tick sees. The static steps are called in the order the view uses them:
 * computeFrequencyRange on the plot map, buildCurveRuns with that range, then computeLevelRange on
 * the runs. Results are checked through accessors, through pixel counts over areas taken from the
 * view's own layout, or against stored golden images.
 */
#include "plots/Plotter.h"
#include "plots/PlotterFixtures.h"
#include "support/GoldenImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <vector>

using curvix::Plotter;
using namespace curvix::testing;

namespace
{
// NaN and infinity stand for a missing measurement, a zero reading (-inf dB), an overload, or a
// frequency the axis cannot show.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();


/** Text pixels: the labels are light grey on the dark background; frame and grid are darker. */
bool isTextPixel (juce::Colour colour)
{
    // Used on the left strip, where the level labels sit, to tell that they were painted without
    // reading their shapes.
    return colour.getBrightness() > 0.6f;
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> predicate)
{
    int count = 0;
    // Clipping to the image keeps getPixelAt inside it when a caller's area reaches past the edge,
    // as the scaled area in the phase test can; an area wholly outside counts zero.
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (predicate (image.getPixelAt (x, y)))
                ++count;

    return count;
}

::testing::AssertionResult sameImage (const juce::Image& a, const juce::Image& b)
{
    // Sizes are compared first because the loops below walk a's dimensions and would read outside
    // a smaller b. Returning an AssertionResult lets a failure name the first differing pixel,
    // scanning row by row.
    if (a.getBounds() != b.getBounds())
        return ::testing::AssertionFailure() << "sizes differ";

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return ::testing::AssertionFailure() << "pixel " << x << ", " << y << " differs";

    return ::testing::AssertionSuccess();
}

// Keeps only each label's frequency, so cases compare which labels survived the overlap rule and
// not where their boxes were placed.
std::vector<int> labelFrequencies (const std::vector<curvix::FrequencyScale::Label>& labels)
{
    std::vector<int> frequencies;

    for (const auto& label : labels)
        frequencies.push_back (label.frequency);

    return frequencies;
}

//==============================================================================
struct LayoutCase
{
    // The size passed to setSize and the three rectangles it must produce, in view coordinates.
    int width, height;
    juce::Rectangle<int> plotArea, bottomArea, leftArea;
};

class PlotterLayout : public ::testing::TestWithParam<LayoutCase>
{
};

// The rectangles read back from a sized Plotter and the static computeLayout for the same size
// must agree, so the paint and these tests rely on a single layout.
TEST_P (PlotterLayout, DividesTheViewIntoPlotAreaAndLabelStrips)
{
    const auto& c = GetParam();

    Plotter plotter;
    plotter.setSize (c.width, c.height);

    EXPECT_EQ (plotter.getPlotArea(), c.plotArea);
    EXPECT_EQ (plotter.getBottomArea(), c.bottomArea);
    EXPECT_EQ (plotter.getLeftArea(), c.leftArea);

    const auto layout = Plotter::computeLayout (c.width, c.height);
    EXPECT_EQ (layout.plotArea, c.plotArea);
}

// Read from the cases: a left strip 60 wide, a bottom strip 30 high, and margins of 10 at the top
// and right. At 900 by 405 the plot is 900 - 60 - 10 = 830 wide and 405 - 30 - 10 = 365 high. At
// 65 by 35 only 5 columns remain after the strip, fewer than the right margin, so the plot width
// clamps to 0, and the top margin takes all 5 rows above the bottom strip. At 50 by 20 the strips
// take everything.
INSTANTIATE_TEST_SUITE_P (Sizes, PlotterLayout,
                          ::testing::Values (
                              // The editor's 900-wide plot view: the plot rectangle runs from x 60 to 890.
                              LayoutCase {900, 405, {60, 10, 830, 365}, {0, 375, 900, 30}, {0, 0, 60, 375}},
                              LayoutCase {1200, 800, {60, 10, 1130, 760}, {0, 770, 1200, 30}, {0, 0, 60, 770}},
                              // Margins shrink to what is left on a tiny view.
                              LayoutCase {65, 35, {60, 5, 0, 0}, {0, 5, 65, 30}, {0, 0, 60, 5}},
                              LayoutCase {50, 20, {50, 0, 0, 0}, {0, 0, 50, 20}, {0, 0, 50, 0}},
                              LayoutCase {0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}));

TEST (PlotterLayout, PlotRectangleOfTheEditorsViewRunsFrom60To890)
{
    Plotter plotter;
    plotter.setSize (900, 405);

    EXPECT_EQ (plotter.getPlotArea().getX(), 60);
    EXPECT_EQ (plotter.getPlotArea().getRight(), 890);
}

//==============================================================================
TEST (PlotterArithmetic, LevelStepDividesTheSpanIntoFourToTenSteps)
{
    // The rule these cases pin down is to take the finest of 0.5, 1, 2, 5, 10, 20 and 50 dB that
    // splits the span into at least 4 and fewer than 11 steps: 5.4 / 0.5 = 10.8 keeps 0.5, while
    // 5.5 / 0.5 = 11 moves to 1. When none fits, 50 is taken, and past 100 lines the step is
    // multiplied by ten until 100 or fewer remain: 6e6 / 50000 = 120 is still too many, while 6e6
    // / 500000 = 12 is not.
    struct Case
    {
        float span, step;
    };

    const Case cases[] = {
        {3.3075f, 0.5f}, // the empty view: -1.65 dB to 1.6575 dB
        {2.0f, 0.5f},
        {5.4f, 0.5f},
        {5.5f, 1.0f}, // 11 half-dB steps are too many
        {7.0f, 1.0f},
        {10.9f, 1.0f},
        {11.0f, 2.0f},
        {15.0f, 2.0f},
        {21.9f, 2.0f},
        {22.0f, 5.0f},
        {40.0f, 5.0f},
        {54.9f, 5.0f},
        {55.0f, 10.0f},
        {80.0f, 10.0f},
        {109.0f, 10.0f},
        {110.0f, 20.0f},
        {219.0f, 20.0f},
        {220.0f, 50.0f}, // nothing fits any more
        {1.9f, 50.0f},
        {5000.0f, 50.0f},  // 100 lines: still the coarsest listed step
        {5100.0f, 500.0f}, // more than 100 lines: coarsened by ten
        {2.2e4f, 500.0f},
        {6.0e6f, 500000.0f},
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (curvix::LevelScale::chooseStep (c.span), c.step) << "span " << c.span;
}

TEST (PlotterArithmetic, LabelTexts)
{
    // The first argument is the line's index and the second its level, index times step. Half-dB
    // steps print two decimals, whole-dB steps print none, and zero prints as 0 at any step.
    EXPECT_EQ (curvix::LevelScale::labelText (0, 0.0f, 0.5f), "0");
    EXPECT_EQ (curvix::LevelScale::labelText (-3, -1.5f, 0.5f), "-1.50");
    EXPECT_EQ (curvix::LevelScale::labelText (1, 0.5f, 0.5f), "0.50");
    EXPECT_EQ (curvix::LevelScale::labelText (-3, -3.0f, 1.0f), "-3");
    EXPECT_EQ (curvix::LevelScale::labelText (1, 10.0f, 10.0f), "10");
    EXPECT_EQ (curvix::LevelScale::labelText (-4, -20.0f, 5.0f), "-20");
    EXPECT_EQ (curvix::LevelScale::labelText (0, 0.0f, 5.0f), "0");

    // Whole thousands of hertz switch to kHz; below 1000 the hertz are printed as they are.
    EXPECT_EQ (curvix::FrequencyScale::labelText (20), "20Hz");
    EXPECT_EQ (curvix::FrequencyScale::labelText (500), "500Hz");
    EXPECT_EQ (curvix::FrequencyScale::labelText (1000), "1kHz");
    EXPECT_EQ (curvix::FrequencyScale::labelText (12000), "12kHz");
    EXPECT_EQ (curvix::FrequencyScale::labelText (20000), "20kHz");
}

TEST (PlotterArithmetic, LevelRangeKeepsAtLeastOneAndAHalfDecibelsEachWayPlusFivePercent)
{
    struct Case
    {
        std::vector<float> levels;
        float minDb, maxDb;
    };

    // The expected ranges follow one rule. The data range is first widened to take in -1.5 and
    // +1.5 dB; the bottom then drops by 5 % of that span, and the top rises by 5 % of the span
    // after the drop. For 0 to 10 dB: -1.5 .. 10 spans 11.5, so the bottom is -1.5 - 0.575 =
    // -2.075 and the top is 10 + 0.05 * 12.075 = 10.60375. With no runs the rule starts from -1.5
    // .. 1.5.
    const Case cases[] = {
        {{}, -1.65f, 1.6575f},
        {{0.0f, 1.0f}, -1.65f, 1.6575f},
        {{0.0f, 10.0f}, -2.075f, 10.60375f},
        {{-40.0f, 0.0f}, -42.075f, 3.67875f},
        {{-3.0f, -2.0f}, -3.225f, 1.73625f},
    };

    for (const auto& c : cases)
    {
        std::vector<Plotter::CurveRun> runs;

        if (! c.levels.empty())
        {
            // Runs hold x normalised to 0 .. 1, so 0.5 is mid-axis; only the levels matter to the
            // range.
            runs.push_back ({liveColour, {}});

            for (const auto level : c.levels)
                runs.back().points.push_back ({0.5f, level});
        }

        const auto range = Plotter::computeLevelRange (runs);
        EXPECT_NEAR (range.minDb, c.minDb, 1.0e-4f);
        EXPECT_NEAR (range.maxDb, c.maxDb, 1.0e-4f);
    }
}

TEST (PlotterArithmetic, TimerCountsAMoveOfTheCurrentPointAsAChange)
{
    struct Case
    {
        float frequency, db, previousFrequency, previousDb;
        bool moved;
    };

    // A move is either a different frequency or a level change of more than 0.001 dB while both
    // levels are numbers. For this comparison NaN equals NaN but differs from any number. A NaN
    // level at the same frequency counts as no change.
    const Case cases[] = {
        {nan, nan, nan, nan, false},            // still no current point
        {nan, nan, 100.0f, 1.0f, true},         // the live curve was reset
        {100.0f, 1.0f, nan, nan, true},         // the first point arrived
        {200.0f, 1.0f, 100.0f, 1.0f, true},     // the sweep moved on
        {100.0f, 1.0f, 100.0f, 1.0f, false},    // nothing happened
        {100.0f, 1.0009f, 100.0f, 1.0f, false}, // within 0.001 dB
        {100.0f, 1.0011f, 100.0f, 1.0f, true},  // a new level at the same frequency
        {100.0f, 0.9989f, 100.0f, 1.0f, true},
        {100.0f, nan, 100.0f, 1.0f, false}, // a NaN level alone is no change
        {100.0f, 1.0f, 100.0f, nan, false},
        {200.0f, nan, 100.0f, 1.0f, true}, // but a new frequency is
    };

    for (const auto& c : cases)
        EXPECT_EQ (Plotter::currentPointMoved (c.frequency, c.db, c.previousFrequency, c.previousDb), c.moved)
            << c.frequency << " Hz " << c.db << " dB after " << c.previousFrequency << " Hz " << c.previousDb << " dB";
}

//==============================================================================
TEST (PlotterKeys, LiveCurveOrdersAfterEveryOtherKey)
{
    Plotter plotter;
    PlotData data;

    // Keys sort by their characters ('A' before 'a', '~' after the letters), except activePlotKey,
    // which comes last so that the live curve is drawn over the others. A key that merely begins
    // with the same text, such as "active-plot-2", is sorted like any other.
    for (const auto* key : {"b", Plotter::activePlotKey, "A", "zzz", "a", "~~~", "active-plot-2"})
        plotter.setPlot (key, makeEntry (data, liveColour));

    juce::StringArray keys;

    for (const auto& [key, entry] : plotter.getPlots())
        keys.add (key);

    EXPECT_EQ (keys, juce::StringArray ({"A", "a", "active-plot-2", "b", "zzz", "~~~", "active-plot"}));
}

TEST (PlotterKeys, SetPlotReplacesEveryFieldOfAnEntryAndRemovePlotErasesIt)
{
    Plotter plotter;
    PlotData first, second;

    plotter.setPlot ("slot", makeEntry (first, slotColours[0], 40.0f, 10000.0f));
    auto replacement = makeEntry (second, slotColours[1], 100.0f, 5000.0f);
    replacement.name = "renamed";
    // Registering the same key again replaces the entry as a whole, data pointer included; nothing
    // is merged.
    plotter.setPlot ("slot", replacement);

    ASSERT_EQ (plotter.getPlots().size(), 1u);
    const auto& entry = plotter.getPlots().at ("slot");
    EXPECT_EQ (entry.name, "renamed");
    EXPECT_EQ (entry.colour, slotColours[1]);
    EXPECT_EQ (entry.lowFrequency, 100.0f);
    EXPECT_EQ (entry.highFrequency, 5000.0f);
    EXPECT_EQ (entry.data, &second);

    // Removing an unknown key leaves the map as it was.
    plotter.removePlot ("unknown");
    EXPECT_EQ (plotter.getPlots().size(), 1u);
    plotter.removePlot ("slot");
    EXPECT_TRUE (plotter.getPlots().empty());
}

//==============================================================================
class PlotterPaint : public ::testing::Test
{
protected:
    // 900 by 405 is the editor's size, so every paint in this fixture has the plot area 60, 10,
    // 830, 365.
    void SetUp() override { plotter.setSize (900, 405); }

    Plotter plotter;
};

TEST_F (PlotterPaint, EmptyViewShowsSevenLevelLabelsAndNoFrequencyAxis)
{
    // A live curve with the sweep table but no measured point counts as no data.
    auto table = makeSweep (0, 269, [] (float)
                            { return nan; });
    // The wanted range of 40 Hz .. 10 kHz alone makes no frequency axis: an entry without a
    // measured level counts as no data.
    plotter.setPlot (Plotter::activePlotKey, makeEntry (table, liveColour, 40.0f, 10000.0f));

    const auto image = render (plotter);
    const auto area = plotter.getPlotArea();

    // The level range is the empty one from the range test. Its span of 3.3075 takes 0.5 dB steps,
    // and only the seven multiples inside -1.65 .. 1.6575 get a line.
    EXPECT_FALSE (plotter.hasFrequencyRange());
    EXPECT_NEAR (plotter.getMinDb(), -1.65f, 1.0e-5f);
    EXPECT_NEAR (plotter.getMaxDb(), 1.6575f, 1.0e-5f);

    const auto grid = plotter.getLevelScale().gridLines (area);
    std::vector<juce::String> texts;

    for (const auto& line : grid)
        texts.push_back (line.text);

    EXPECT_EQ (texts, (std::vector<juce::String> {"-1.50", "-1.00", "-0.50", "0", "0.50", "1.00", "1.50"}));

    // Frame, grid lines across the plot area, labels right-aligned beside them, the title
    // reading upwards; no frequency grid, no curve, no marker, no frequency labels.
    EXPECT_TRUE (matchesGolden (image, "empty-view"));
}

TEST_F (PlotterPaint, LiveCurveFrom40HzTo10kHzSetsTheFrequencyAxisGridAndLabels)
{
    // Measured over the registered range: the table points from 40 Hz up to 10000 Hz.
    auto live = makeSweep (0, 269, [] (float f)
                           { return f <= 10000.0f ? pickupLevel (f, 4000.0f, 2.0f) : nan; });

    plotter.setPlot (Plotter::activePlotKey, makeEntry (live, liveColour, 40.0f, 10000.0f));
    const auto image = render (plotter);
    const auto area = plotter.getPlotArea();

    ASSERT_TRUE (plotter.hasFrequencyRange());
    EXPECT_FLOAT_EQ (plotter.getMinFrequency(), 40.0f);
    // The axis top is the highest wanted or measured frequency times 1.03 (10000 * 1.03 = 10300);
    // the bottom is not padded.
    EXPECT_FLOAT_EQ (plotter.getMaxFrequency(), 10300.0f);
    EXPECT_NEAR (plotter.getDecadeSpan(), std::log10 (10300.0f / 40.0f), 1.0e-5f);

    const auto& range = plotter.getFrequencyScale();

    // Grid lines at 40 ... 90, 100 ... 900, 1000 and every 1000 Hz up to 10000 Hz.
    std::vector<int> expected {40, 50, 60, 70, 80, 90};

    for (int f = 100; f <= 1000; f += 100)
        expected.push_back (f);

    for (int f = 2000; f <= 10000; f += 1000)
        expected.push_back (f);

    const auto grid = range.gridLines (area);
    std::vector<int> frequencies;

    for (const auto& line : grid)
        frequencies.push_back (line.frequency);

    EXPECT_EQ (frequencies, expected);

    // The first line sits on the plot area's left edge because 40 Hz is the axis minimum.
    EXPECT_EQ (grid.front().x, 60);
    EXPECT_EQ (grid[1].x, 93); // 60 + 830 log10 (50 / 40) / log10 (10300 / 40) = 93.4

    // Labels: no 20 Hz (below the axis), and no 10 kHz (its box would reach past the plot area).
    const auto labels = range.labels (area, plotter.getBottomArea().getY() + 3, 40.0f, 19.8f);
    EXPECT_EQ (labelFrequencies (labels), (std::vector<int> {50, 100, 200, 500, 1000, 2000, 5000}));

    // The grid one pixel wide in dark grey, the labels in their boxes and nowhere else, the
    // curve in red.
    EXPECT_TRUE (matchesGolden (image, "live-curve-40-to-10k"));
}

TEST (PlotterLabels, NarrowViewsSkipLabelsThatWouldTouchTheOneBefore)
{
    // A curve from 20 Hz to 20 kHz: the axis runs from 20 Hz to 20600 Hz.
    PlotData data = makeSweep (0, 269, [] (float)
                               { return 0.0f; });
    Plotter::PlotMap plots;
    plots.emplace ("slot", makeEntry (data, slotColours[0]));
    // computeFrequencyRange is static and reads only the map, so label placement can be tried at
    // plot widths that no real view has.
    const auto range = Plotter::computeFrequencyRange (plots);

    ASSERT_TRUE (range.valid);
    ASSERT_FLOAT_EQ (range.minFrequency, 20.0f);
    ASSERT_FLOAT_EQ (range.maxFrequency, 20600.0f);

    struct Case
    {
        int plotWidth;
        std::vector<int> frequencies;
    };

    // Above 10 kHz the labels come at 12, 15 and 20 kHz rather than on the 1-2-5 steps below. A
    // label whose box would touch the last one kept is skipped, so at 1300 pixels 12 kHz goes,
    // while 15 kHz, further along, fits again.
    const Case cases[] = {
        // Wide enough for every label up to 20 kHz (which needs 20 pixels of room on its right).
        {4700, {50, 100, 200, 500, 1000, 2000, 5000, 10000, 12000, 15000, 20000}},
        // The 20 kHz box reaches past the plot area.
        {1600, {50, 100, 200, 500, 1000, 2000, 5000, 10000, 12000, 15000}},
        // 12 kHz would touch 10 kHz: it drops out first, 15 kHz stays.
        {1300, {50, 100, 200, 500, 1000, 2000, 5000, 10000, 15000}},
        {830, {50, 100, 200, 500, 1000, 2000, 5000, 10000, 15000}},
        // Narrower still, every other label goes.
        {400, {50, 200, 500, 2000, 5000, 12000}},
        {200, {50, 500, 5000}},
    };

    for (const auto& c : cases)
    {
        const juce::Rectangle<int> area (60, 10, c.plotWidth, 300);
        const auto labels = range.labels (area, 343, 40.0f, 19.8f);
        EXPECT_EQ (labelFrequencies (labels), c.frequencies) << "plot width " << c.plotWidth;

        // Kept boxes must leave at least one pixel between them: each left edge lies strictly past
        // the previous right edge.
        for (size_t i = 1; i < labels.size(); ++i)
            EXPECT_GT (labels[i].box.getX(), labels[i - 1].box.getRight());
    }
}

TEST (PlotterLabels, LabelsAreDrawnOnANarrowView)
{
    PlotData data = makeSweep (0, 269, [] (float)
                               { return 0.0f; });
    Plotter plotter;
    // 460 - 60 - 10 leaves 390 pixels of plot, narrow enough to drop every other label.
    plotter.setSize (460, 300); // plot width 390
    plotter.setPlot ("slot", makeEntry (data, slotColours[0]));

    const auto image = render (plotter);
    const auto labels = plotter.getFrequencyScale().labels (plotter.getPlotArea(), plotter.getBottomArea().getY() + 3, 40.0f, 19.8f);

    EXPECT_EQ (labelFrequencies (labels), (std::vector<int> {50, 200, 500, 2000, 5000, 12000}));
    EXPECT_TRUE (matchesGolden (image, "narrow-view")) << "skipped labels leave no trace";
}

//==============================================================================
TEST (PlotterCurves, GapsSplitACurveAndLonePointsAreDropped)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<float, float>> points;
        std::vector<size_t> runLengths;
    };

    // Each case lists the run lengths left after splitting. In "beyond any measurement" the levels
    // 3e38 and -1e6 count as gaps; this leaves 0 dB at 100 Hz and 1 dB at 300 Hz alone, so both
    // are dropped and only 500 .. 600 Hz remains. A frequency of zero, below zero, infinite or NaN
    // also splits a run.
    const Case cases[] = {
        {"unbroken", {{100, 0}, {200, 1}, {300, 2}}, {3}},
        {"NaN splits", {{100, 0}, {200, 1}, {300, nan}, {400, 2}, {500, 3}}, {2, 2}},
        {"lone point dropped", {{100, 0}, {200, 1}, {300, nan}, {400, 2}, {500, nan}, {600, 3}, {700, 4}}, {2, 2}},
        {"only lone points", {{100, 0}, {200, nan}, {300, 1}}, {}},
        {"-inf like NaN", {{100, 0}, {200, -inf}, {300, 1}, {400, 2}}, {2}},
        {"+inf like NaN", {{100, 0}, {200, 1}, {300, inf}, {400, 2}}, {2}},
        {"beyond any measurement", {{100, 0}, {200, 3.0e38f}, {300, 1}, {400, -1.0e6f}, {500, 2}, {600, 3}}, {2}},
        {"frequency not positive or finite", {{-100, 0}, {0, 1}, {300, 1}, {400, 2}, {inf, 2}, {nan, 3}, {700, 4}, {800, 5}}, {2, 2}},
    };

    for (const auto& c : cases)
    {
        auto data = makeSeries (c.points);
        Plotter::PlotMap plots;
        plots.emplace (Plotter::activePlotKey, makeEntry (data, liveColour));
        const auto range = Plotter::computeFrequencyRange (plots);
        const auto runs = Plotter::buildCurveRuns (plots, range);

        std::vector<size_t> lengths;

        for (const auto& run : runs)
        {
            lengths.push_back (run.points.size());

            for (const auto& p : run.points)
            {
                // Whatever the input, every kept point must be finite and lie on the axis, with x
                // within 0 .. 1.
                EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y)) << c.name;
                EXPECT_GE (p.x, 0.0f) << c.name;
                EXPECT_LE (p.x, 1.0f) << c.name;
            }
        }

        EXPECT_EQ (lengths, c.runLengths) << c.name;
    }
}

namespace
{
    /** A linear export's curve: a resonance with a ripple that turns many times within a pixel
        column, from the given frequency up to 20 kHz at a fixed step. */
    PlotData denseLinearCurve (float lowHz, float stepHz)
    {
        std::vector<std::pair<float, float>> points;

        // At 0.25 Hz steps, sin (hz * 7) has a period of about 0.9 Hz, so the ripple turns every
        // two points or so, far more often than one pixel column spans.
        for (auto hz = lowHz; hz <= 20000.0f; hz += stepHz)
            points.push_back ({hz, pickupLevel (hz, 4600.0f, 3.0f) + 0.3f * std::sin (hz * 7.0f)});

        return makeSeries (points);
    }

    /** The index of the pixel column a point of a stretch falls into. */
    int columnOf (juce::Point<float> p, int columns)
    {
        // Normalised x times the column count, floored: an x of exactly 1 lands in column
        // `columns`, one past the last.
        return (int) std::floor (p.x * (float) columns);
    }
} // namespace

TEST (PlotterCurves, ADenseCurveKeepsTheLowestAndHighestPointOfEachPixelColumn)
{
    constexpr int columns = 830;
    // 20 Hz .. 20 kHz at 0.25 Hz steps gives about 80000 points for 830 columns.
    auto data = denseLinearCurve (20.0f, 0.25f);
    Plotter::PlotMap plots;
    plots.emplace ("slot", makeEntry (data, slotColours[0], 20.0f, 20000.0f));
    const auto range = Plotter::computeFrequencyRange (plots);

    const auto every = Plotter::buildCurveRuns (plots, range);
    // The third argument is the number of pixel columns; without it every point is kept, as the
    // size check below confirms.
    const auto thinned = Plotter::buildCurveRuns (plots, range, columns);
    ASSERT_EQ (every.size(), 1u);
    ASSERT_EQ (thinned.size(), 1u);
    ASSERT_EQ (every[0].points.size(), (size_t) data.points.size());
    // At most two points per column, so the thinned run can have at most twice as many points as
    // there are columns.
    EXPECT_LE (thinned[0].points.size(), (size_t) 2 * columns);

    std::map<int, std::pair<float, float>> extremes, kept;
    std::map<int, int> perColumn;

    for (const auto& p : every[0].points)
    {
        auto [it, added] = extremes.try_emplace (columnOf (p, columns), p.y, p.y);
        it->second = {std::min (it->second.first, p.y), std::max (it->second.second, p.y)};
    }

    for (size_t i = 0; i < thinned[0].points.size(); ++i)
    {
        const auto p = thinned[0].points[i];

        if (i > 0)
        {
            // Thinning keeps the curve's order, so x never goes backwards.
            EXPECT_GE (p.x, thinned[0].points[i - 1].x) << "in order along the curve";
        }

        auto [it, added] = kept.try_emplace (columnOf (p, columns), p.y, p.y);
        it->second = {std::min (it->second.first, p.y), std::max (it->second.second, p.y)};
        ++perColumn[columnOf (p, columns)];
    }

    // For every column the thinned run must keep the same lowest and highest level as the full
    // run; no column may appear or vanish.
    EXPECT_EQ (kept, extremes) << "every column keeps its lowest and highest level";

    for (const auto& [column, count] : perColumn)
        EXPECT_LE (count, 2) << column;

    // So the level axis, which follows what is drawn, stays the same.
    const auto a = Plotter::computeLevelRange (every);
    const auto b = Plotter::computeLevelRange (thinned);
    EXPECT_EQ (a.minDb, b.minDb);
    EXPECT_EQ (a.maxDb, b.maxDb);
}

TEST (PlotterCurves, ASweepWithFewerPointsThanColumnsIsDrawnAsItIs)
{
    // The sweep's points are fewer than the 830 columns, so thinning must return them unchanged,
    // point for point.
    auto data = makeSweep (0, 269, [] (float f)
                           { return pickupLevel (f, 4600.0f, 3.0f); });
    Plotter::PlotMap plots;
    plots.emplace ("slot", makeEntry (data, slotColours[0], 40.0f, 19591.0f));
    const auto range = Plotter::computeFrequencyRange (plots);

    const auto every = Plotter::buildCurveRuns (plots, range);
    const auto thinned = Plotter::buildCurveRuns (plots, range, 830);
    ASSERT_EQ (thinned.size(), 1u);
    EXPECT_EQ (thinned[0].points, every[0].points);
}

TEST_F (PlotterPaint, AMillionPointCurveFromOneHertzStaysInsideThePlot)
{
    // A linear export from 1 Hz: its start lies left of the axis, which begins at 20 Hz.
    auto data = denseLinearCurve (1.0f, 0.02f);
    // 1 .. 20000 Hz at 0.02 Hz steps is about 999950 points. The part below the axis, 1 .. 20 Hz,
    // must not be drawn over the level labels.
    ASSERT_GE (data.points.size(), 999000);
    plotter.setPlot ("slot", makeEntry (data, slotColours[0], 20.0f, 20000.0f));
    const auto image = render (plotter);

    // Picks the slot colour's pixels: high blue and green with little red.
    const auto isCurve = [] (juce::Colour c)
    { return c.getBlue() > 200 && c.getGreen() > 200 && c.getRed() < 60; };
    const auto area = plotter.getPlotArea();

    // More curve pixels than the plot is wide shows a stroke across the plot, not a few stray
    // points.
    EXPECT_GT (countPixels (image, area, isCurve), area.getWidth()) << "the curve is drawn";
    EXPECT_EQ (countPixels (image, plotter.getLeftArea(), isCurve), 0) << "nothing over the level labels";
    EXPECT_EQ (countPixels (image, plotter.getBottomArea(), isCurve), 0);
}

TEST_F (PlotterPaint, NaNGapAndLonePointLeaveNoStroke)
{
    // Flat at 0 dB with a gap at 200 Hz ... 400 Hz and a lone point at 300 Hz in the middle of it;
    // the lone point sits at +1 dB, so that a stroke to it would show above the line.
    auto data = makeSeries ({{40, 0}, {100, 0}, {200, nan}, {300, 1}, {400, nan}, {1000, 0}, {10000, 0}});
    plotter.setPlot ("slot", makeEntry (data, slotColours[0], 40.0f, 10000.0f));
    EXPECT_TRUE (matchesGolden (render (plotter), "gap-and-lone-point"));
}

TEST_F (PlotterPaint, LiveCurveIsDrawnOnTopOfTheSlotCurvesWithItsMarker)
{
    auto slotCurve = makeSweep (0, 200, [] (float f)
                                { return pickupLevel (f, 2000.0f, 2.0f); });
    // The live curve runs 0.02 dB above the slot curve, so a wrong drawing order would show the
    // slot colour over it. makeSweep's fourth argument makes index 150 the current point, where
    // the marker sits.
    auto liveCurve = makeSweep (0, 200, [] (float f)
                                { return pickupLevel (f, 2000.0f, 2.0f) + 0.02f; },
                                150);
    plotter.setPlot (Plotter::activePlotKey, makeEntry (liveCurve, liveColour, 40.0f, 4000.0f));
    plotter.setPlot ("zzzz-slot", makeEntry (slotCurve, slotColours[2], 40.0f, 4000.0f));
    EXPECT_TRUE (matchesGolden (render (plotter), "live-over-slot"));

    // Without a current point (after a reset) the marker goes, and nothing else changes.
    liveCurve.currentIndex = -1;
    const auto withoutMarker = render (plotter);
    auto neverMarked = makeSweep (0, 200, [] (float f)
                                  { return pickupLevel (f, 2000.0f, 2.0f) + 0.02f; });
    plotter.setPlot (Plotter::activePlotKey, makeEntry (neverMarked, liveColour, 40.0f, 4000.0f));
    EXPECT_TRUE (sameImage (withoutMarker, render (plotter)));
}

TEST_F (PlotterPaint, MarkerIsLightGreyWhenNoCurveIsStroked)
{
    // The live curve's only measured point is a lone one: no stroke, but a grey marker.
    auto live = makeSeries ({{40, nan}, {1000, 0}, {2000, nan}}, 1);
    plotter.setPlot (Plotter::activePlotKey, makeEntry (live, liveColour, 40.0f, 10000.0f));
    EXPECT_TRUE (matchesGolden (render (plotter), "lone-point-marker"));
}

//==============================================================================
struct HostileSeries
{
    const char* name;
    PlotData data;
    // Whether the view is expected to have a frequency axis after painting this case.
    bool frequencyRange;
    float low = 40.0f, high = 10000.0f; // the entry's wanted range
};

std::vector<HostileSeries> hostileSeries()
{
    std::vector<HostileSeries> cases;

    // Zero measurements read -inf dB, which the engine stores as measured points.
    cases.push_back ({"-inf levels inside", makeSweep (
                                                0, 269, [] (float f)
                                                { return f > 1000.0f && f < 2000.0f ? -inf : 0.0f; },
                                                100),
                      true});
    cases.push_back ({"-inf reference", makeSweep (
                                            0, 269, [] (float f)
                                            { return f < 50.0f ? -inf : -3.0f; },
                                            3),
                      true});
    cases.push_back ({"only -inf", makeSweep (
                                       0, 269, [] (float)
                                       { return -inf; },
                                       10),
                      true});
    cases.push_back ({"only +inf", makeSweep (
                                       0, 269, [] (float)
                                       { return inf; },
                                       10),
                      true});
    cases.push_back ({"alternating infinities", makeSweep (
                                                    0, 269, [] (float f)
                                                    { return ((int) f % 2) == 0 ? inf : -inf; },
                                                    10),
                      true});
    cases.push_back ({"largest floats", makeSweep (
                                            0, 269, [] (float f)
                                            { return f < 1000.0f ? 3.4e38f : -3.4e38f; },
                                            200),
                      true});
    cases.push_back ({"absurd finite span", makeSweep (
                                                0, 269, [] (float f)
                                                { return f < 1000.0f ? 9000.0f : -9000.0f; },
                                                200),
                      true});
    cases.push_back ({"tiny span", makeSweep (0, 269, [] (float f)
                                              { return 1.0e-30f * f; }),
                      true});

    // Frequencies the axis cannot show.
    cases.push_back ({"NaN frequencies", makeSeries ({{nan, 0}, {100, 1}, {nan, 2}, {200, 3}, {300, 4}}, 0), true});
    cases.push_back ({"non-positive frequencies", makeSeries ({{0, 0}, {-5, 1}, {100, 2}, {200, 3}}, 1), true});
    cases.push_back ({"infinite frequencies", makeSeries ({{100, 0}, {200, 1}, {inf, 2}, {inf, 3}}, 3), true});
    // Both points lie above 20 kHz. With the wanted range of 40 .. 10000 Hz an axis still exists,
    // but once the wanted range is above 20 kHz too, nothing is left to show and no axis is made.
    cases.push_back ({"above the axis", makeSeries ({{30000, 0}, {40000, 1}}, 1), true});
    cases.push_back ({"only above the axis", makeSeries ({{30000, 0}, {40000, 1}}, 1), false, 30000.0f, 40000.0f});
    cases.push_back ({"largest frequency", makeSeries ({{100, 0}, {3.4e38f, 1}, {1.0e-38f, 2}}, 2), true});

    // Indices that do not fit the points.
    auto badIndices = makeSweep (0, 10, [] (float)
                                 { return 0.0f; });
    // lastValid and currentIndex point past the end of the points; the paint must neither read
    // there nor hang.
    badIndices.lastValid = 500;
    badIndices.currentIndex = 300;
    cases.push_back ({"indices past the end", badIndices, true});

    return cases;
}

TEST (PlotterHostileInput, NonFiniteLevelsAndFrequenciesNeitherHangNorWreckTheRanges)
{
    Plotter plotter;
    plotter.setSize (900, 405);

    for (auto& c : hostileSeries())
    {
        SCOPED_TRACE (c.name);

        // Each case replaces the previous one under the same key, so one Plotter goes through all
        // of them in turn.
        plotter.setPlot (Plotter::activePlotKey, makeEntry (c.data, liveColour, c.low, c.high));

        const auto start = std::chrono::steady_clock::now();
        const auto image = render (plotter);
        const auto elapsed = std::chrono::steady_clock::now() - start;

        // A normal paint takes a few milliseconds; a runaway grid loop would take far longer.
        EXPECT_LT (std::chrono::duration_cast<std::chrono::milliseconds> (elapsed).count(), 500);

        // Every case must end with finite levels at least ±1.5 dB apart, an axis inside 20 ..
        // 20600 Hz when it has one, and between 4 and maxGridLines level lines.
        EXPECT_EQ (plotter.hasFrequencyRange(), c.frequencyRange);
        EXPECT_TRUE (std::isfinite (plotter.getMinDb()) && std::isfinite (plotter.getMaxDb()));
        EXPECT_TRUE (std::isfinite (plotter.getMaxDb() - plotter.getMinDb()));
        EXPECT_LT (plotter.getMinDb(), plotter.getMaxDb());
        EXPECT_LE (plotter.getMinDb(), -1.5f);
        EXPECT_GE (plotter.getMaxDb(), 1.5f);

        if (c.frequencyRange)
        {
            EXPECT_GE (plotter.getMinFrequency(), 20.0f);
            EXPECT_LE (plotter.getMaxFrequency(), 20600.0f);
            EXPECT_GT (plotter.getDecadeSpan(), 0.0f);
        }

        const auto grid = plotter.getLevelScale().gridLines (plotter.getPlotArea());
        EXPECT_GE (grid.size(), 4u);
        EXPECT_LE (grid.size(), (size_t) curvix::LevelScale::maxGridLines);

        // The level labels are drawn.
        EXPECT_GT (countPixels (image, plotter.getLeftArea().withTrimmedLeft (25), isTextPixel), 50);
    }
}

TEST (PlotterHostileInput, InfiniteLevelsAreLeftOutOfTheLevelRange)
{
    // Levels from -6 dB to 0 dB with a zero measurement (-inf dB) and an overload (+inf) among them.
    auto data = makeSeries ({{100, 0}, {200, -3}, {300, -inf}, {400, -6}, {500, -5}, {600, inf}, {700, -4}, {800, -2}});
    Plotter::PlotMap plots;
    plots.emplace (Plotter::activePlotKey, makeEntry (data, liveColour));

    const auto range = Plotter::computeFrequencyRange (plots);
    // The infinities at 300 and 600 Hz split the data into the runs 100-200, 400-500 and 700-800
    // Hz. No run holds an infinity, so the range is taken over -6 .. 0 dB.
    const auto levels = Plotter::computeLevelRange (Plotter::buildCurveRuns (plots, range));

    // -6 dB .. 1.5 dB widened by 5 %: the same as without the infinite points.
    EXPECT_NEAR (levels.minDb, -6.375f, 1.0e-4f);
    // -6 - 0.05 * 7.5 = -6.375, and the top is 1.5 + 0.05 * 7.875 = 1.89375.
    EXPECT_NEAR (levels.maxDb, 1.89375f, 1.0e-4f);
}

TEST (PlotterHostileInput, AbsurdSpansGetACoarserGridInsteadOfThousandsOfLines)
{
    const juce::Rectangle<int> area (60, 10, 830, 365);

    struct Case
    {
        float minDb, maxDb;
    };

    // The cases are spans far beyond the 5000 dB that a 50 dB step covers in 100 lines, near-zero
    // and zero spans, and a span that is a tiny fraction of its levels. Each line must lie in
    // [minDb, maxDb), so the equal bounds 5 .. 5 must give no line at all.
    const Case cases[] = {{-11000.0f, 11000.0f}, {-1.0e7f, 1.0e7f}, {-3.0e38f, 3.0e38f}, {0.0f, 1.0e-7f}, {5.0f, 5.0f}, {1.0e20f, 1.0e20f + 1.0e15f}};

    for (const auto& c : cases)
    {
        const auto grid = curvix::LevelScale {c.minDb, c.maxDb}.gridLines (area);
        EXPECT_LE (grid.size(), (size_t) curvix::LevelScale::maxGridLines) << c.minDb << " .. " << c.maxDb;

        for (const auto& line : grid)
        {
            EXPECT_GE (line.level, c.minDb);
            EXPECT_LT (line.level, c.maxDb);
        }
    }
}

//==============================================================================
TEST (PlotterTimer, RepaintsOnRegistrationAndWhenTheCurrentPointMoves)
{
    Plotter plotter;
    auto live = makeSweep (0, 269, [] (float)
                           { return nan; });

    // The first tick repaints however the view stands. After it, a tick reports a change only when
    // registration changed or when the live curve's current point moved.
    EXPECT_TRUE (plotter.checkForChanges()) << "the first tick always repaints";
    EXPECT_FALSE (plotter.checkForChanges()) << "nothing registered";

    plotter.setPlot (Plotter::activePlotKey, makeEntry (live, liveColour, 40.0f, 10000.0f));
    EXPECT_TRUE (plotter.checkForChanges()) << "registration";
    EXPECT_FALSE (plotter.checkForChanges()) << "no current point yet";

    // The test plays the engine: it writes a point (frequency, rms, dB) and moves the indices
    // itself, since the plot only reads them.
    live.points.getReference (5) = {tableFrequency (5), 1.0f, 0.0f};
    live.firstValid = live.lastValid = live.currentIndex = 5;
    EXPECT_TRUE (plotter.checkForChanges()) << "first point";
    EXPECT_FLOAT_EQ (plotter.getLastFrequency(), tableFrequency (5));
    EXPECT_FLOAT_EQ (plotter.getLastRms(), 1.0f);
    EXPECT_FLOAT_EQ (plotter.getLastDb(), 0.0f);
    EXPECT_FALSE (plotter.checkForChanges()) << "unchanged";

    live.points.getReference (5).db = 0.0005f;
    // 0.0005 dB is under the 0.001 dB threshold, so the tick reports nothing; 0.002 dB is over it.
    EXPECT_FALSE (plotter.checkForChanges()) << "level change within 0.001 dB";
    live.points.getReference (5).db = 0.002f;
    EXPECT_TRUE (plotter.checkForChanges()) << "level change above 0.001 dB";

    live.points.getReference (6) = {tableFrequency (6), 1.0f, 0.0f};
    live.lastValid = live.currentIndex = 6;
    EXPECT_TRUE (plotter.checkForChanges()) << "next point";

    PlotData slot;
    plotter.setPlot ("slot", makeEntry (slot, slotColours[0]));
    EXPECT_TRUE (plotter.checkForChanges()) << "a slot curve shown";
    EXPECT_FALSE (plotter.checkForChanges());

    plotter.removePlot ("not registered");
    EXPECT_FALSE (plotter.checkForChanges()) << "removing an unknown key changes nothing";
    plotter.removePlot ("slot");
    EXPECT_TRUE (plotter.checkForChanges()) << "a slot curve hidden";

    live.invalidate();
    // invalidate removes the current point, which counts as a move and leaves the last frequency
    // NaN.
    EXPECT_TRUE (plotter.checkForChanges()) << "the live curve was reset";
    EXPECT_TRUE (std::isnan (plotter.getLastFrequency()));
    EXPECT_FALSE (plotter.checkForChanges());
}

TEST (PlotterTimer, TickRefreshesTheLiveCurveBeforeCheckingIt)
{
    Plotter plotter;
    PlotData shown;
    plotter.setPlot (Plotter::activePlotKey, makeEntry (shown, liveColour));
    // Consumes the repaint that registration causes, so the tick below is the first to see data.
    plotter.timerCallback(); // the registration

    // Stands in for the editor copying the processor's live curve.
    const auto measured = makeSweep (
        0, 50, [] (float)
        { return 0.0f; },
        42);
    int ticks = 0;
    // onTimerTick runs inside timerCallback before the change check. The copy into `shown` has to
    // happen there, or the check would read the old, empty curve.
    plotter.onTimerTick = [&]
    {
        ++ticks;
        shown = measured;
        shown.currentIndex = measured.currentIndex;
    };

    plotter.timerCallback();

    EXPECT_EQ (ticks, 1);
    EXPECT_FLOAT_EQ (plotter.getLastFrequency(), tableFrequency (42)) << "the tick saw the refreshed curve";
}

//==============================================================================
TEST (PlotterRanges, HidingACurveChangesBothAxes)
{
    Plotter plotter;
    plotter.setSize (900, 405);

    auto live = makeSweep (0, 170, [] (float f)
                           { return pickupLevel (f, 3000.0f, 1.5f); });
    auto wide = makeSweep (0, 269, [] (float f)
                           { return pickupLevel (f, 8000.0f, 4.0f); });
    plotter.setPlot (Plotter::activePlotKey, makeEntry (live, liveColour, 40.0f, 2000.0f));
    // The slot wants exactly the range from its first to its last measured frequency.
    plotter.setPlot ("slot", makeEntry (wide, slotColours[1], wide.points[wide.firstValid].frequency, wide.points[wide.lastValid].frequency));

    render (plotter);
    const auto wideMax = plotter.getMaxFrequency();
    const auto wideTop = plotter.getMaxDb();

    plotter.removePlot ("slot");
    EXPECT_TRUE (plotter.checkForChanges());
    render (plotter);

    EXPECT_LT (plotter.getMaxFrequency(), wideMax);
    // With the slot gone, the axis top is the live curve's last measured frequency times 1.03; its
    // wanted 2000 Hz lies below that.
    EXPECT_FLOAT_EQ (plotter.getMaxFrequency(), live.points[live.lastValid].frequency * 1.03f);
    EXPECT_LT (plotter.getMaxDb(), wideTop);
}

TEST (PlotterRanges, FrequencyAxisFollowsWantedRangesAndMeasuredPoints)
{
    struct Case
    {
        const char* name;
        float low, high; // the entry's wanted range
        int first, last; // measured table points
        float minFrequency, maxFrequency;
    };

    // In the NaN case the wanted bounds are ignored, so the axis comes from the measured points
    // alone: table points 100 .. 200, with the top times 1.03.
    const Case cases[] = {
        {"wanted range wider", 40.0f, 10000.0f, 50, 150, 40.0f, 10300.0f},
        {"measured wider", 1000.0f, 2000.0f, 0, 269, 40.0f, tableFrequency (269) * 1.03f},
        {"clamped to 20 Hz .. 20 kHz", 5.0f, 30000.0f, 0, 269, 20.0f, 20600.0f},
        {"NaN wanted bounds ignored", nan, nan, 100, 200, tableFrequency (100), tableFrequency (200) * 1.03f},
    };

    for (const auto& c : cases)
    {
        auto data = makeSweep (0, 269, [&] (float f)
                               { return f >= tableFrequency (c.first) && f <= tableFrequency (c.last) ? 0.0f : nan; });
        Plotter::PlotMap plots;
        plots.emplace ("slot", makeEntry (data, slotColours[0], c.low, c.high));

        // A curve without measured points does not count, whatever range it wants.
        PlotData unmeasured = makeSweep (0, 269, [] (float)
                                         { return nan; });
        // The unmeasured live entry wants 20 Hz .. 20 kHz, which would widen every case if it
        // counted.
        plots.emplace (Plotter::activePlotKey, makeEntry (unmeasured, liveColour, 20.0f, 20000.0f));

        const auto range = Plotter::computeFrequencyRange (plots);
        EXPECT_TRUE (range.valid) << c.name;
        EXPECT_NEAR (range.minFrequency, c.minFrequency, c.minFrequency * 1.0e-5f) << c.name;
        EXPECT_NEAR (range.maxFrequency, c.maxFrequency, c.maxFrequency * 1.0e-5f) << c.name;
    }
}

//==============================================================================
TEST (PlotterPicture, FiveCurvesEachShowInTheirColour)
{
    Plotter plotter;
    plotter.setSize (900, 405);

    std::vector<PlotData> series;
    series.reserve (5);
    series.push_back (makeSweep (0, 269, [] (float f)
                                 { return pickupLevel (f, 2600.0f, 3.0f); }));
    series.push_back (makeSweep (0, 269, [] (float f)
                                 { return pickupLevel (f, 4200.0f, 2.0f); }));
    series.push_back (makeSweep (0, 269, [] (float f)
                                 { return pickupLevel (f, 6500.0f, 1.2f); }));
    series.push_back (makeSweep (0, 269, [] (float f)
                                 { return f > 700.0f && f < 900.0f ? nan : pickupLevel (f, 9000.0f, 4.0f); }));
    series.push_back (makeSweep (
        0, 269, [] (float f)
        { return f < 5000.0f ? pickupLevel (f, 3400.0f, 1.6f) : nan; },
        0));
    // The live marker goes on the last point measured, the last one below 5 kHz.
    series.back().currentIndex = series.back().lastValid;

    for (int i = 0; i < 4; ++i)
        plotter.setPlot ("slot-" + juce::String (i), makeEntry (series[(size_t) i], slotColours[i], tableFrequency (0), tableFrequency (269)));

    plotter.setPlot (Plotter::activePlotKey, makeEntry (series[4], liveColour, 40.0f, 19591.0f));

    const auto image = render (plotter);
    EXPECT_EQ (plotter.getMinFrequency(), 40.0f);
    EXPECT_TRUE (matchesGolden (image, "five-curves"));
}

} // namespace

//==============================================================================
TEST (PlotterPhase, DrawnDashedInTheCurvesColourAndReadAtTheCursor)
{
    // A flat level and a phase falling from 0 to -180 degrees over the range: the level runs
    // along the middle, the phase from the top to the bottom of its own axis.
    PlotData data = makeSweep (0, 269, [] (float)
                               { return 0.0f; });

    // Phase falls linearly with the index: 0 degrees at the first point and -180 at index 269.
    for (int i = 0; i < data.points.size(); ++i)
        data.points.getReference (i).phase = -180.0f * (float) i / 269.0f;

    Plotter plotter;
    plotter.setSize (800, 400);
    plotter.setShowCursorReadout (true);
    plotter.setShowResonanceTable (false);
    plotter.setPlot ("slot", makeEntry (data, slotColours[0]));

    const auto withoutPhase = render (plotter);
    plotter.setShowPhase (true);
    const auto withPhase = render (plotter);

    // The lower right of the plot holds nothing but the phase (which starts at the top left and
    // ends at the bottom right): the slot's colour appears there only with the phase.
    const auto area = plotter.getPlotArea();
    // render can give an image larger than the component, so view coordinates are scaled by this
    // ratio before pixels are read.
    const auto scale = (float) withPhase.getWidth() / (float) plotter.getWidth();
    // The bottom two fifths of the plot's right half, less 60 pixels at the right. The flat level
    // runs along the middle and stays out of it, while the falling phase passes through.
    const auto quarter = area.withTrimmedTop (area.getHeight() * 3 / 5).withTrimmedLeft (area.getWidth() / 2).withTrimmedRight (60).toFloat() * scale;
    // Matches the slot colour's hue within 0.03 and leaves out greys, whose saturation is low.
    const auto inColour = [] (juce::Colour c)
    { return std::abs (c.getHue() - juce::Colour (slotColours[0]).getHue()) < 0.03f && c.getSaturation() > 0.3f; };
    EXPECT_EQ (countPixels (withoutPhase, quarter.toNearestInt(), inColour), 0);
    EXPECT_GT (countPixels (withPhase, quarter.toNearestInt(), inColour), 20);

    // The readout gives the level and the phase, interpolated in log frequency.
    const auto f = std::sqrt ((double) data.points[100].frequency * (double) data.points[101].frequency);
    // f is the geometric mean of points 100 and 101, halfway between them in log frequency, so the
    // phase read there is halfway between theirs: -180 * 100.5 / 269, about -67.25 degrees.
    ASSERT_TRUE (Plotter::phaseAt (data, f).has_value());
    EXPECT_NEAR (*Plotter::phaseAt (data, f), -180.0 * 100.5 / 269.0, 1.0e-3);
    // 20 Hz lies below the sweep's first frequency, so no phase is read there.
    EXPECT_FALSE (Plotter::phaseAt (data, 20.0).has_value());

    const auto lines = plotter.getCursorReadout (f);
    ASSERT_EQ (lines.size(), 2u);
    // The second readout line ends in the phase at one decimal followed by a degree sign.
    EXPECT_TRUE (lines[1].text.endsWith (juce::String (-180.0 * 100.5 / 269.0, 1) + juce::String::fromUTF8 ("\xc2\xb0"))) << lines[1].text;

    plotter.setShowPhase (false);
    // With the phase hidden, the second line carries no degree sign.
    EXPECT_FALSE (plotter.getCursorReadout (f)[1].text.containsChar (0xb0));
}
