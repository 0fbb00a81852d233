// The plot view's overlays: resonance table, peak markers, cursor readout, and the room the
// level axis makes for the table.

#include "plots/Plotter.h"
#include "plots/PlotterFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using curvix::Plotter;
using namespace curvix::testing;

namespace
{
const auto dash = juce::String::fromUTF8 ("\xe2\x80\x94");

/** The frequency of the maximum of pickupLevel: f0 * sqrt (1 - 1 / (2 Q^2)). */
double trueMaximum (double f0, double q)
{
    return f0 * std::sqrt (1.0 - 1.0 / (2.0 * q * q));
}

/** Every pixel that differs between two pictures of the same size, as a bounding box. */
juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b)
{
    juce::Rectangle<int> area;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({x, y, 1, 1});

    return area;
}

juce::MouseEvent mouseAt (Plotter& plotter, juce::Point<int> position)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, position.toFloat(), {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &plotter, &plotter, now, position.toFloat(), now, 0, false);
}
} // namespace

//==============================================================================
TEST (PlotterTable, OneRowPerCurveLiveFirstWithPeakHeightQAndBandwidth)
{
    Plotter plotter;
    plotter.setSize (900, 405);

    auto slot = makeSweep (0, 269, [] (float f) { return pickupLevel (f, 3000.0f, 3.0f); });
    auto live = makeSweep (0, 269, [] (float f) { return pickupLevel (f, 5000.0f, 2.0f); });
    auto falling = makeSweep (0, 269, [] (float f) { return -20.0f * std::log10 (f / 40.0f); });
    auto empty = makeSweep (0, 269, [] (float) { return std::numeric_limits<float>::quiet_NaN(); });

    plotter.setPlot ("a-slot", makeEntry (slot, slotColours[0]));
    plotter.setPlot ("b-falling", makeEntry (falling, slotColours[1]));
    plotter.setPlot ("c-empty", makeEntry (empty, slotColours[2]));
    plotter.setPlot (Plotter::activePlotKey, makeEntry (live, liveColour));

    const auto rows = plotter.getResonanceRows();
    ASSERT_EQ (rows.size(), 3u) << "a curve without a measured point has no row";

    EXPECT_EQ (rows[0].name, "live");
    EXPECT_EQ (rows[0].colour, liveColour);
    EXPECT_EQ (rows[1].colour, slotColours[0]);
    EXPECT_EQ (rows[2].colour, slotColours[1]);

    // Exact second-order curves: the cells show what the analysis found, and that is the
    // model's peak, height over the 40 Hz plateau, Q and -3 dB bandwidth.
    const auto expectRow = [&] (const curvix::ResonanceTable::Row& row, const juce::String& key, double f0, double q)
    {
        const auto* a = plotter.getAnalysis (key);
        ASSERT_NE (a, nullptr);
        ASSERT_TRUE (a->peakHz && a->peakHeightDb && a->fit && a->bandwidthHz);
        EXPECT_EQ (row.cells, juce::StringArray (curvix::FrequencyScale::formatFrequency (*a->peakHz), juce::String (*a->peakHeightDb, 1) + " dB",
                                                 "Q " + juce::String (q, 2), curvix::FrequencyScale::formatFrequency (*a->bandwidthHz)));

        EXPECT_NEAR (*a->peakHz, trueMaximum (f0, q), 0.005 * f0);
        EXPECT_NEAR (*a->peakHeightDb, pickupLevel ((float) trueMaximum (f0, q), (float) f0, (float) q), 0.05);
        EXPECT_NEAR (a->fit->q, q, 0.005 * q);
    };

    expectRow (rows[0], Plotter::activePlotKey, 5000.0, 2.0);
    expectRow (rows[1], "a-slot", 3000.0, 3.0);

    // A curve that only falls has no peak to report: dashes, never a number made up.
    EXPECT_EQ (rows[2].cells[0], dash);
    EXPECT_EQ (rows[2].cells[1], dash);
    EXPECT_EQ (rows[2].cells[3], dash);
}

TEST (PlotterTable, ARunningSweepShowsItsProgressUntilItHasPassedThePeak)
{
    Plotter plotter;
    plotter.setSize (900, 405);

    const auto model = [] (float f) { return pickupLevel (f, 6000.0f, 3.0f); };
    const auto levelUpTo = [&model] (float top)
    { return [&model, top] (float f) { return f <= top ? model (f) : std::numeric_limits<float>::quiet_NaN(); }; };

    auto live = makeSweep (0, 269, levelUpTo (2000.0f));
    plotter.setPlot (Plotter::activePlotKey, makeEntry (live, liveColour));

    Plotter::SweepProgress progress;
    progress.running = true;
    progress.pointsMeasured = 170;
    progress.pointsInRange = 270;
    progress.secondsLeft = 41.6;
    plotter.setSweepProgress (progress);

    ASSERT_EQ (plotter.getResonanceRows().size(), 1u);
    EXPECT_EQ (plotter.getResonanceRows()[0].cells, juce::StringArray ("measuring 170 of 270 points, about 42 s left"));

    progress.secondsLeft = -1.0;
    plotter.setSweepProgress (progress);
    EXPECT_EQ (plotter.getResonanceRows()[0].cells, juce::StringArray ("measuring 170 of 270 points"));

    // Past the peak the fit is worth showing, although the sweep still runs.
    live = makeSweep (0, 269, levelUpTo (12000.0f));
    plotter.curveChanged (Plotter::activePlotKey);
    EXPECT_EQ (plotter.getResonanceRows()[0].cells[2], "Q 3.00");

    // A finished sweep shows the fit too.
    live = makeSweep (0, 269, levelUpTo (2000.0f));
    plotter.curveChanged (Plotter::activePlotKey);
    plotter.setSweepProgress ({});
    EXPECT_EQ (plotter.getResonanceRows()[0].cells.size(), 4);
}

TEST (PlotterTable, AnalysisFollowsCurveChangesNotPaints)
{
    Plotter plotter;
    plotter.setSize (900, 405);

    auto slot = makeSweep (0, 269, [] (float f) { return pickupLevel (f, 3000.0f, 3.0f); });
    plotter.setPlot ("slot", makeEntry (slot, slotColours[0]));
    ASSERT_NE (plotter.getAnalysis ("slot"), nullptr);
    EXPECT_EQ (plotter.getAnalysis ("unknown"), nullptr);
    const auto before = *plotter.getAnalysis ("slot")->peakHz;

    // The series changes behind the view's back: painting does not analyse it again...
    slot = makeSweep (0, 269, [] (float f) { return pickupLevel (f, 7000.0f, 3.0f); });
    render (plotter);
    EXPECT_EQ (*plotter.getAnalysis ("slot")->peakHz, before);

    // ...being told does.
    plotter.curveChanged ("slot");
    EXPECT_NEAR (*plotter.getAnalysis ("slot")->peakHz, trueMaximum (7000.0, 3.0), 0.005 * 7000.0);

    plotter.removePlot ("slot");
    EXPECT_EQ (plotter.getAnalysis ("slot"), nullptr);
}

TEST (PlotterTable, TheLiveCurveIsAnalysedAgainWhenItGrows)
{
    Plotter plotter;
    plotter.setSize (900, 405);

    auto live = makeSweep (0, 100, [] (float f) { return pickupLevel (f, 3000.0f, 3.0f); }, 100);
    plotter.setPlot (Plotter::activePlotKey, makeEntry (live, liveColour));
    EXPECT_EQ (plotter.getAnalysis (Plotter::activePlotKey)->pointsUsed, 101);

    // The sweep stores more points; the tick that refreshes the copy sees them.
    plotter.onTimerTick = [&live]
    { live = makeSweep (0, 200, [] (float f) { return pickupLevel (f, 3000.0f, 3.0f); }, 200); };
    plotter.timerCallback();
    EXPECT_EQ (plotter.getAnalysis (Plotter::activePlotKey)->pointsUsed, 201);
}

//==============================================================================
TEST (PlotterReadout, LevelsAreInterpolatedInLogFrequencyWithDashesWhereACurveHasNoData)
{
    Plotter plotter;
    plotter.setSize (900, 405);

    // Straight in log frequency: 6 dB per octave, so that interpolation is exact.
    auto slot = makeSweep (0, 269, [] (float f) { return 6.0f * std::log2 (f / 40.0f); });
    auto live = makeSweep (0, 120, [] (float f) { return f > 300.0f && f < 400.0f ? std::numeric_limits<float>::quiet_NaN() : -1.0f; });
    slot.points.getReference (0).frequency = 40.0f;
    plotter.setPlot ("slot", makeEntry (slot, slotColours[0]));
    plotter.setPlot (Plotter::activePlotKey, makeEntry (live, liveColour));

    const double hz = 1000.0 * std::pow (10.0, 0.004); // between two table points
    auto lines = plotter.getCursorReadout (hz);
    ASSERT_EQ (lines.size(), 3u);
    EXPECT_EQ (lines[0].text, "1.01 kHz");
    EXPECT_EQ (lines[1].text, "live: " + dash) << "beyond the measured range";
    EXPECT_EQ (lines[1].colour, liveColour);
    EXPECT_EQ (lines[2].text, "curve: " + juce::String (6.0 * std::log2 (hz / 40.0), 2) + " dB");
    EXPECT_EQ (lines[2].colour, slotColours[0]);

    EXPECT_EQ (plotter.getCursorReadout (350.0)[1].text, "live: " + dash) << "in a gap";
    EXPECT_EQ (plotter.getCursorReadout (100.0)[1].text, "live: -1.00 dB");
}

TEST (PlotterReadout, FollowsTheMouseStaysInsideThePlotAreaAndLeavesWithIt)
{
    Plotter plotter;
    plotter.setSize (900, 405);
    plotter.setShowResonanceTable (false);

    auto live = makeSweep (0, 269, [] (float f) { return pickupLevel (f, 4000.0f, 2.5f); });
    plotter.setPlot (Plotter::activePlotKey, makeEntry (live, liveColour));
    const auto plain = render (plotter);
    const auto area = plotter.getPlotArea();

    // The cursor at the mouse's frequency: the axis is logarithmic across the plot area.
    plotter.mouseMove (mouseAt (plotter, area.getCentre()));
    ASSERT_TRUE (plotter.getCursorFrequency().has_value());
    const auto expected = plotter.getMinFrequency() * std::pow (plotter.getMaxFrequency() / plotter.getMinFrequency(),
                                                                (double) (area.getCentreX() - area.getX()) / area.getWidth());
    EXPECT_NEAR (*plotter.getCursorFrequency(), expected, expected * 1.0e-6);

    // At either edge the line and the box stay inside the plot area.
    for (const auto x : {area.getX() + 1, area.getRight() - 2})
    {
        plotter.mouseMove (mouseAt (plotter, {x, area.getY() + 5}));
        ASSERT_TRUE (plotter.getCursorFrequency().has_value());
        const auto changed = differingArea (plain, render (plotter));
        EXPECT_FALSE (changed.isEmpty());
        EXPECT_TRUE (area.contains (changed)) << changed.toString() << " outside " << area.toString();
    }

    // Outside the plot area, and after the mouse has left, there is no readout.
    plotter.mouseMove (mouseAt (plotter, {area.getX() - 10, area.getCentreY()}));
    EXPECT_FALSE (plotter.getCursorFrequency().has_value());

    plotter.mouseMove (mouseAt (plotter, area.getCentre()));
    plotter.mouseExit (mouseAt (plotter, {-1, -1}));
    EXPECT_FALSE (plotter.getCursorFrequency().has_value());
    EXPECT_TRUE (differingArea (plain, render (plotter)).isEmpty());

    // Switched off, the mouse shows nothing; a picture for sharing never shows the cursor.
    plotter.mouseMove (mouseAt (plotter, area.getCentre()));
    juce::Image picture (juce::Image::ARGB, plotter.getWidth(), plotter.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (picture);
        plotter.paintWithoutCursor (g);
    }
    EXPECT_TRUE (differingArea (plain, picture).isEmpty());

    plotter.setShowCursorReadout (false);
    EXPECT_TRUE (differingArea (plain, render (plotter)).isEmpty());
}

//==============================================================================
TEST (PlotterTable, TheLevelAxisMakesRoomSoThatTheTableCoversNoCurve)
{
    Plotter plotter;
    plotter.setSize (900, 405);

    // Peaks high up in the top-right corner, where the table sits.
    std::vector<PlotData> series;
    series.reserve (3);

    for (const auto& [f0, q] : {std::pair {4000.0f, 4.0f}, {8000.0f, 5.0f}, {2500.0f, 2.0f}})
        series.push_back (makeSweep (0, 269, [f0 = f0, q = q] (float f) { return pickupLevel (f, f0, q); }));

    for (size_t i = 0; i < series.size(); ++i)
        plotter.setPlot ("slot-" + juce::String ((int) i), makeEntry (series[i], slotColours[i]));

    plotter.setShowResonanceTable (false);
    render (plotter);
    const auto plainTop = plotter.getMaxDb();

    plotter.setShowResonanceTable (true);
    const auto withTable = render (plotter);
    EXPECT_GT (plotter.getMaxDb(), plainTop);
    EXPECT_EQ (plotter.getMinDb(), Plotter::computeLevelRange (Plotter::buildCurveRuns (plotter.getPlots(), Plotter::computeFrequencyRange (plotter.getPlots()))).minDb);

    const auto area = plotter.getPlotArea();
    const auto rows = plotter.getResonanceRows();
    const auto tableBottom = area.getY() + 6 + (int) std::ceil ((Plotter::tableFontHeight + 4.0f) * (float) (rows.size() + 1) + 12.0f);

    // The curves' highest points come to lie under the table.
    for (const auto& data : series)
    {
        double highest = -1.0e9;

        for (const auto& point : data.points)
            highest = std::max (highest, (double) point.db);

        const auto y = area.getY() + (plotter.getMaxDb() - highest) / (plotter.getMaxDb() - plotter.getMinDb()) * area.getHeight();
        EXPECT_GE (y, tableBottom) << "a peak under the table";
    }

}

TEST (PlotterTable, RaisingTheTopPutsTheHighestPointJustUnderTheBox)
{
    const juce::Rectangle<int> area (60, 10, 830, 365);
    Plotter::CurveRun run;
    run.points = {{0.5f, 0.0f}, {0.9f, 12.0f}, {0.95f, 3.0f}};
    const curvix::LevelScale levels {-2.0f, 13.0f};

    // A box over the right third, 100 px high: the peak at x = 0.9 must come under it.
    const juce::Rectangle<float> box (600.0f, 16.0f, 280.0f, 100.0f);
    const auto top = Plotter::raiseTopForTable ({run}, levels, box, area);
    const auto y = (float) area.getY() + (top - 12.0f) / (top - levels.minDb) * (float) area.getHeight();
    EXPECT_NEAR (y, box.getBottom() + 10.0f, 0.01f);

    // A peak left of the box needs no room; nor does a curve already low enough.
    Plotter::CurveRun left;
    left.points = {{0.1f, 12.0f}, {0.5f, 0.0f}};
    EXPECT_EQ (Plotter::raiseTopForTable ({left}, levels, box, area), levels.maxDb);

    Plotter::CurveRun low;
    low.points = {{0.9f, -1.0f}};
    EXPECT_EQ (Plotter::raiseTopForTable ({low}, levels, box, area), levels.maxDb);

    // A table taller than half the plot would squash the curves: it covers them instead.
    EXPECT_EQ (Plotter::raiseTopForTable ({run}, levels, box.withHeight (200.0f), area), levels.maxDb);
}

TEST (PlotterMarks, HollowPointsAreOpenCirclesOnTheCurveAndNothingElse)
{
    Plotter plotter;
    plotter.setSize (900, 405);
    plotter.setShowResonanceTable (false);
    auto data = makeSweep (0, 200, [] (float f) { return pickupLevel (f, 4000.0f, 3.0f); });
    auto entry = makeEntry (data, juce::Colours::red);
    plotter.setPlot ("live", entry);
    const auto plain = render (plotter);

    const int marked = 120;
    entry.hollowPoints.assign ((size_t) data.points.size(), false);
    entry.hollowPoints[(size_t) marked] = true;
    plotter.setPlot ("live", entry);
    const auto withMark = render (plotter);

    // The change is a small circle around the marked point, hollow: its centre shows the
    // background, its ring the curve's colour.
    const auto area = plotter.getPlotArea();
    const auto& point = data.points.getReference (marked);
    const auto x = plotter.getFrequencyScale().xOf (point.frequency, area);
    const auto y = plotter.getLevelScale().yOf (point.db, area);
    const auto changed = differingArea (plain, withMark);
    ASSERT_FALSE (changed.isEmpty());
    EXPECT_LE (changed.getWidth(), 12);
    EXPECT_LE (changed.getHeight(), 12);
    EXPECT_TRUE (changed.contains (juce::Point<int> ((int) x, (int) y)));

    const auto centre = withMark.getPixelAt ((int) std::round (x), (int) std::round (y));
    EXPECT_EQ (centre, plotter.findColour (juce::ResizableWindow::backgroundColourId));
    EXPECT_GT (withMark.getPixelAt ((int) std::round (x + 4.5f), (int) std::round (y)).getRed(), 150);
}
