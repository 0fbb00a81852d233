// The reference band in the plot view: the red dots on the live curve's points outside it, the
// view as before without a band, and the verdict in the live curve's row of the table.

#include "plots/Plotter.h"
#include "plots/PlotterFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using curvix::Plotter;
using curvix::ResonanceTable;
using curvix::analysis::CurvePoint;
using namespace curvix::testing;

namespace
{
/** A reference of straight lines over log frequency: 0 dB at 40 Hz, -10 dB at 400 Hz, +5 dB at
    4 kHz, -5 dB at 40 kHz; between its points levelAt() interpolates exactly these lines. */
const std::vector<CurvePoint> reference {{40.0, 0.0}, {400.0, -10.0}, {4000.0, 5.0}, {40000.0, -5.0}};

double referenceDb (double hz)
{
    if (hz <= 400.0)
        return -10.0 * std::log10 (hz / 40.0);

    if (hz <= 4000.0)
        return -10.0 + 15.0 * std::log10 (hz / 400.0);

    return 5.0 - 10.0 * std::log10 (hz / 4000.0);
}

/** The live curve: four points a decade at 40 Hz * 10^(k/4), each the reference plus 6 dB (a
    louder pickup: the same shape) plus its own deviation. */
const double deviations[] = {0.0, 0.4, -1.3, 0.9, 2.5, -0.2, -1.05, 0.0, 1.6, -0.95, 0.3};

double liveHz (int k) { return 40.0 * std::pow (10.0, k / 4.0); }

PlotData makeLive()
{
    std::vector<std::pair<float, float>> points;

    for (int k = 0; k < (int) std::size (deviations); ++k)
        points.push_back ({(float) liveHz (k), (float) (referenceDb (liveHz (k)) + 6.0 + deviations[k])});

    return makeSeries (points);
}

/** Pixels of a light rim around a point: near white, at 2.9 to 3.5 pixels from it. */
int rimPixels (const juce::Image& image, juce::Point<float> at)
{
    int count = 0;

    for (int y = (int) at.y - 6; y <= (int) at.y + 6; ++y)
    {
        for (int x = (int) at.x - 6; x <= (int) at.x + 6; ++x)
        {
            const auto distance = at.getDistanceFrom ({(float) x + 0.5f, (float) y + 0.5f});
            const auto pixel = image.getPixelAt (x, y);

            if (distance >= 2.9f && distance <= 3.5f && pixel.getRed() >= 200 && pixel.getGreen() >= 200 && pixel.getBlue() >= 200)
                ++count;
        }
    }

    return count;
}

bool sameImages (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}
} // namespace

TEST (PlotterReferenceBand, RedDotsSitExactlyOnTheLivePointsOutsideTheBand)
{
    Plotter plotter;
    plotter.setSize (900, 405);
    plotter.setShowResonanceTable (false);

    auto live = makeLive();
    plotter.setPlot (Plotter::activePlotKey, makeEntry (live, liveColour));
    const auto before = render (plotter);

    // Outside ±1 dB: the points 1.3, 2.5, 1.05 and 1.6 dB off; 0.95 dB is still inside.
    plotter.setReferenceBand (reference, 1.0, slotColours[0]);
    const std::vector<bool> outside {false, false, true, false, true, false, true, false, true, false, false};
    EXPECT_EQ (plotter.getPointsOutsideBand(), outside);

    const auto* verdict = plotter.getReferenceVerdict();
    ASSERT_NE (verdict, nullptr);
    EXPECT_FALSE (verdict->passed);
    EXPECT_NEAR (verdict->worstDb, 2.5, 1.0e-4);
    EXPECT_NEAR (verdict->worstHz, 400.0, 1.0e-3);
    EXPECT_EQ (verdict->pointsCompared, 11);

    // Drawn where they are: a red dot in a light rim on each point outside, none elsewhere.
    const auto image = render (plotter);

    for (int k = 0; k < (int) outside.size(); ++k)
    {
        const auto& point = live.points.getReference (k);
        const juce::Point<float> at (plotter.getFrequencyScale().xOf (point.frequency, plotter.getPlotArea()),
                                     plotter.getLevelScale().yOf (point.db, plotter.getPlotArea()));

        if (outside[(size_t) k])
        {
            EXPECT_GE (rimPixels (image, at), 8) << k;
            const auto centre = image.getPixelAt ((int) at.x, (int) at.y);
            EXPECT_TRUE (centre.getRed() >= 200 && centre.getGreen() < 60 && centre.getBlue() < 60) << k << ": " << centre.toString();
        }
        else
        {
            EXPECT_EQ (rimPixels (image, at), 0) << k;
        }
    }

    // A wider band takes them all in; without a band the view is painted as before one was set.
    plotter.setReferenceBand (reference, 2.5001, slotColours[0]);
    EXPECT_EQ (plotter.getPointsOutsideBand(), std::vector<bool> (outside.size(), false));
    EXPECT_TRUE (plotter.getReferenceVerdict()->passed);

    plotter.clearReferenceBand();
    EXPECT_TRUE (plotter.getPointsOutsideBand().empty());
    EXPECT_EQ (plotter.getReferenceVerdict(), nullptr);
    EXPECT_TRUE (sameImages (render (plotter), before));
}

TEST (PlotterReferenceBand, TheLiveRowSaysPassOrFailAndOtherRowsStayAsTheyWere)
{
    Plotter plotter;
    plotter.setSize (900, 405);

    auto slot = makeSweep (0, 269, [] (float f) { return pickupLevel (f, 3000.0f, 3.0f); });
    auto live = makeLive();
    plotter.setPlot ("a-slot", makeEntry (slot, slotColours[0]));
    plotter.setPlot (Plotter::activePlotKey, makeEntry (live, liveColour));

    const auto withoutBand = plotter.getResonanceRows();
    ASSERT_EQ (withoutBand.size(), 2u);
    EXPECT_EQ (ResonanceTable::layOut (withoutBand, plotter.getPlotArea()).headings, ResonanceTable::headings());

    struct Case
    {
        double tolerance;
        const char* text;
    };

    for (const auto& c : {Case {1.0, "fail (worst 2.50 dB at 400 Hz)"}, Case {3.0, "pass (worst 2.50 dB at 400 Hz)"}})
    {
        plotter.setReferenceBand (reference, c.tolerance, slotColours[1]);
        const auto rows = plotter.getResonanceRows();
        ASSERT_EQ (rows.size(), 2u);

        EXPECT_EQ (rows[0].name, "live");
        ASSERT_EQ (rows[0].cells.size(), 5);
        EXPECT_EQ (rows[0].cells[4], c.text);
        auto values = rows[0].cells;
        values.removeRange (4, 1);
        EXPECT_EQ (values, withoutBand[0].cells) << "the values as before";

        EXPECT_EQ (rows[1].cells, withoutBand[1].cells) << "a slot's row has no verdict";

        const auto table = ResonanceTable::layOut (rows, plotter.getPlotArea());
        EXPECT_EQ (table.headings, juce::StringArray ("peak", "height", "Q", "bandwidth", ResonanceTable::verdictHeading));
        EXPECT_EQ (table.widths.size(), 6u);
    }

    // Before the live curve has a point it has no row, and nothing is marked.
    live.invalidate();
    plotter.curveChanged (Plotter::activePlotKey);
    ASSERT_EQ (plotter.getResonanceRows().size(), 1u);
    EXPECT_EQ (plotter.getResonanceRows()[0].cells, withoutBand[1].cells);
    EXPECT_FALSE (plotter.getReferenceVerdict()->problem.empty());
    EXPECT_TRUE (plotter.getPointsOutsideBand().empty());
}
