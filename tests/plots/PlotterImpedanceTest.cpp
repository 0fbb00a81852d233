// Impedance curves in the plot view: the table's fitted values of a curve built from the exact
// circuit, the cursor readout's R and L of a known impedance, and the view showing one kind of
// curve at a time.

#include "analysis/SiValue.h"
#include "plots/ImpedanceFile.h"
#include "plots/PlotterFixtures.h"
#include "plots/ResonanceTable.h"
#include "support/GoldenImage.h"

#include <gtest/gtest.h>

#include <complex>

using namespace curvix;
using namespace curvix::testing;

namespace
{
constexpr double pi = 3.14159265358979323846;

/** A coil R + j w L with its capacitance C across it. */
std::complex<double> pickupImpedance (double hz, double r, double l, double c)
{
    const std::complex<double> coil (r, 2.0 * pi * hz * l);
    return coil / (1.0 + std::complex<double> (0.0, 2.0 * pi * hz * c) * coil);
}

/** The sweep table from 40 Hz to 10 kHz, measured as an impedance. */
PlotData impedanceSweep (const std::function<std::complex<double> (double)>& z)
{
    std::vector<analysis::ImpedancePoint> points;

    for (int i = 0; i <= 239; ++i)
    {
        const auto hz = (double) tableFrequency (i);
        points.push_back ({hz, std::abs (z (hz)), std::arg (z (hz)) * 180.0 / pi});
    }

    return ImpedanceFile::seriesOf (points);
}

/** A cell's value as the table writes it ("8.2 kΩ", "650.3 pF", "2.96 kHz"). */
double valueOf (const juce::String& cell)
{
    const auto value = analysis::parseSiValue (cell.removeCharacters (" ").toStdString());
    EXPECT_TRUE (value.has_value()) << cell;
    return value.value_or (0.0);
}

PlotEntry impedanceEntry (PlotData& data, juce::Colour colour)
{
    auto entry = makeEntry (data, colour);
    entry.kind = CurveKind::impedance;
    return entry;
}
} // namespace

TEST (PlotterImpedance, TheTableHoldsTheCircuitTheCurveWasBuiltFrom)
{
    // A humbucker: its resonance where the phase crosses 0, sqrt (1 / (L C) - R^2 / L^2) / 2 pi.
    constexpr double r = 8200.0, l = 4.4, c = 650.0e-12;
    const auto resonance = std::sqrt (1.0 / (l * c) - r * r / (l * l)) / (2.0 * pi);
    auto data = impedanceSweep ([&] (double hz) { return pickupImpedance (hz, r, l, c); });

    Plotter plotter;
    plotter.setViewKind (CurveKind::impedance);
    plotter.setPlot (Plotter::activePlotKey, impedanceEntry (data, liveColour));

    const auto rows = plotter.getResonanceRows();
    ASSERT_EQ (rows.size(), 1u);
    ASSERT_EQ (rows[0].cells.size(), ResonanceTable::impedanceHeadings().size());
    EXPECT_EQ (ResonanceTable::impedanceHeadings(), juce::StringArray ("R (DC)", "L", "C", "loss", "resonance", "peak |Z|"));

    const auto& cells = rows[0].cells;
    EXPECT_NEAR (valueOf (cells[0]) / r, 1.0, 0.005) << cells[0];
    EXPECT_NEAR (valueOf (cells[1]) / l, 1.0, 0.005) << cells[1];
    EXPECT_NEAR (valueOf (cells[2]) / c, 1.0, 0.005) << cells[2];
    EXPECT_EQ (cells[3], "none") << "no loss beyond R";
    EXPECT_NEAR (valueOf (cells[4]) / resonance, 1.0, 0.005) << cells[4];
    EXPECT_TRUE (cells[5].endsWith (juce::String::fromUTF8 ("k\xce\xa9"))) << cells[5];

    // The fit the table shows is the view's.
    const auto* fit = plotter.getImpedanceFit (Plotter::activePlotKey);
    ASSERT_NE (fit, nullptr);
    EXPECT_NEAR (*fit->inductanceH / l, 1.0, 0.005);
}

TEST (PlotterImpedance, TheCursorReadoutGivesResistanceAndInductance)
{
    // 8.2 kohm and 4.4 H at 1 kHz: X = 2 pi 1000 4.4 = 27646.0 ohm, |Z| = 28836.47 ohm at
    // atan (27646.0 / 8200) = 73.479 degrees.
    EXPECT_EQ (Plotter::impedanceReadout (1000.0, 28836.47, 73.4793),
               juce::String::fromUTF8 ("28.84 k\xce\xa9, 73.5\xc2\xb0, R 8.2 k\xce\xa9, L 4.4 H"));

    // A capacitor of 1 uF at 1 kHz: 159.2 ohm at -90 degrees, no resistance, L = -1 / (w^2 C).
    EXPECT_EQ (Plotter::impedanceReadout (1000.0, 159.1549, -90.0), juce::String::fromUTF8 ("159.2 \xce\xa9, -90.0\xc2\xb0, R 0 \xce\xa9, L -25.33 mH"));
    EXPECT_EQ (Plotter::impedanceReadout (1000.0, 159.1549, std::nullopt), juce::String::fromUTF8 ("159.2 \xce\xa9"));

    // Through the view, at a point of the curve: R and L of the coil it was built from.
    auto data = impedanceSweep ([] (double hz) { return std::complex<double> (8200.0, 2.0 * pi * hz * 4.4); });
    Plotter plotter;
    plotter.setViewKind (CurveKind::impedance);
    plotter.setPlot (Plotter::activePlotKey, impedanceEntry (data, liveColour));

    const auto hz = (double) data.points[100].frequency;
    const auto lines = plotter.getCursorReadout (hz);
    ASSERT_EQ (lines.size(), 2u);
    const auto text = lines[1].text;
    ASSERT_TRUE (text.startsWith ("live: ")) << text;
    EXPECT_NEAR (valueOf (text.fromFirstOccurrenceOf ("R ", false, false).upToFirstOccurrenceOf (",", false, false)) / 8200.0, 1.0, 0.0005) << text;
    EXPECT_NEAR (valueOf (text.fromFirstOccurrenceOf ("L ", false, false)) / 4.4, 1.0, 0.0005) << text;
}

TEST (PlotterImpedance, TheViewShowsOneKindAndCountsTheOther)
{
    auto impedance = impedanceSweep ([] (double hz) { return pickupImpedance (hz, 8200.0, 4.4, 650.0e-12); });
    auto response = makeSweep (0, 239, [] (float f) { return pickupLevel (f, 4600.0f, 3.0f); });

    Plotter plotter;
    plotter.setSize (900, 400);
    plotter.setPlot (Plotter::activePlotKey, impedanceEntry (impedance, liveColour));
    auto slot = makeEntry (response, slotColours[0]);
    slot.name = "neck";
    plotter.setPlot ("slot-1", slot);

    struct Case
    {
        CurveKind shown;
        const char* row;
        const char* note;
    };

    const Case cases[] = {{CurveKind::impedance, "live", "1 response curve not shown"}, {CurveKind::response, "neck", "1 impedance curve not shown"}};

    for (const auto& c : cases)
    {
        plotter.setViewKind (c.shown);
        SCOPED_TRACE (c.row);

        const auto rows = plotter.getResonanceRows();
        ASSERT_EQ (rows.size(), 1u);
        EXPECT_EQ (rows[0].name, c.row);
        EXPECT_EQ (plotter.countCurvesNotShown(), 1);
        EXPECT_EQ (ResonanceTable::notShownText (plotter.countCurvesNotShown(), c.shown == CurveKind::impedance ? CurveKind::response : CurveKind::impedance),
                   c.note);

        const auto readout = plotter.getCursorReadout (1000.0);
        ASSERT_EQ (readout.size(), 2u);
        EXPECT_TRUE (readout[1].text.startsWith (juce::String (c.row) + ": ")) << readout[1].text;

        // The axes span the kind on show alone.
        render (plotter);

        if (c.shown == CurveKind::impedance)
        {
            EXPECT_LT (plotter.getOhmScale().minOhm, 8200.0);
            EXPECT_GT (plotter.getOhmScale().maxOhm, *plotter.getImpedanceFit (Plotter::activePlotKey)->peakOhm);
            EXPECT_LT (plotter.getOhmScale().maxOhm, 1.0e7);
        }
        else
        {
            EXPECT_LT (plotter.getMaxDb(), 30.0f) << "the response's levels, not |Z| in dB re 1 ohm";
        }
    }

    // A reference band holds responses only: it marks nothing on an impedance.
    plotter.setReferenceBand (curvePoints (response), 0.5, slotColours[0]);
    plotter.setViewKind (CurveKind::impedance);
    EXPECT_TRUE (plotter.getPointsOutsideBand().empty());
    EXPECT_EQ (plotter.getResonanceRows()[0].cells.size(), ResonanceTable::impedanceHeadings().size()) << "no verdict cell";
    EXPECT_EQ (plotter.getAnalysis ("slot-1") != nullptr, true) << "a curve not shown stays registered";
}

TEST (PlotterImpedance, ANoteWithoutRowsHasATableOfItsOwn)
{
    const juce::Rectangle<int> area (60, 10, 830, 365);
    const auto table = ResonanceTable::layOut ({}, area, ResonanceTable::impedanceHeadings(), "2 response curves not shown");
    EXPECT_FALSE (table.box.isEmpty());
    EXPECT_TRUE (table.headings.isEmpty());
    EXPECT_FLOAT_EQ (table.box.getRight(), (float) area.getRight() - ResonanceTable::padding);
    EXPECT_TRUE (ResonanceTable::layOut ({}, area).box.isEmpty());
    EXPECT_EQ (ResonanceTable::notShownText (0, CurveKind::response), "");
    EXPECT_EQ (ResonanceTable::notShownText (2, CurveKind::response), "2 response curves not shown");
}

TEST (PlotterImpedance, GoldenPictureOfAnImpedanceView)
{
    // A humbucker live and a pickup with a lower, flatter peak in a slot, their phases dashed, and a
    // response in another slot that the view counts but does not draw.
    auto live = impedanceSweep ([] (double hz) { return pickupImpedance (hz, 8200.0, 4.4, 650.0e-12); });
    auto slot = impedanceSweep ([] (double hz)
                                {
                                    // 6 kohm in series with 2.5 H, which 400 kohm of eddy-current loss lies across.
                                    const std::complex<double> inductance (0.0, 2.0 * pi * hz * 2.5);
                                    const auto coil = 6000.0 + 1.0 / (1.0 / inductance + 1.0 / 400.0e3);
                                    return coil / (1.0 + std::complex<double> (0.0, 2.0 * pi * hz * 470.0e-12) * coil);
                                });
    auto response = makeSweep (0, 239, [] (float f) { return pickupLevel (f, 4600.0f, 3.0f); });

    Plotter plotter;
    plotter.setSize (900, 405);
    plotter.setViewKind (CurveKind::impedance);
    plotter.setShowPhase (false); // an impedance's phase shows all the same
    plotter.setPlot (Plotter::activePlotKey, impedanceEntry (live, liveColour));
    auto slotEntry = impedanceEntry (slot, slotColours[0]);
    slotEntry.name = "P90";
    plotter.setPlot ("slot-1", slotEntry);
    plotter.setPlot ("slot-2", makeEntry (response, slotColours[1]));

    const auto image = render (plotter);

    // The ohms axis spans both impedances: its lines on the decades and at 2 and 5 between them.
    std::vector<juce::String> labels;

    for (const auto& line : plotter.getOhmScale().gridLines (plotter.getPlotArea()))
        labels.push_back (line.text);

    for (const auto* label : {"10k", "20k", "50k", "100k", "1M"})
        EXPECT_TRUE (std::find (labels.begin(), labels.end(), label) != labels.end()) << label;
    EXPECT_TRUE (matchesGolden (image, "impedance-view"));
}
