// The resonance table: its rows' texts and order, the sweep's progress in the live curve's row,
// and where the table sits in the plot area.

#include "plots/ResonanceTable.h"

#include <gtest/gtest.h>

using curvix::ResonanceTable;
using curvix::analysis::CurveAnalysis;
using curvix::analysis::PeakStatus;
using curvix::analysis::SecondOrderFit;

namespace
{
const juce::String dash = juce::String::fromUTF8 ("\xe2\x80\x94");

CurveAnalysis resonance (double peakHz, double heightDb, double q, double bandwidthHz)
{
    CurveAnalysis a;
    a.pointsUsed = 240;
    a.peakStatus = PeakStatus::found;
    a.peakHz = peakHz;
    a.peakHeightDb = heightDb;
    a.bandwidthHz = bandwidthHz;
    SecondOrderFit fit;
    fit.q = q;
    a.fit = fit;
    return a;
}

TEST (ResonanceTable, RowsTheLiveCurveFirstThenTheSlotsInTheirOrder)
{
    const auto neck = resonance (4657.3, 46.16, 6.894, 675.4);
    const auto bridge = resonance (940.0, 3.04, 12.34, 12345.0);
    const auto live = resonance (2000.0, 10.0, 2.0, 1000.0);
    CurveAnalysis flat;
    flat.pointsUsed = 30; // measured, but no peak and no fit
    CurveAnalysis nothing; // no point used: no row

    const std::vector<ResonanceTable::Curve> curves {
        {"bridge", juce::Colours::yellow, &bridge, false, 3},
        {"flat", juce::Colours::white, &flat, false, 2},
        {"empty", juce::Colours::cyan, &nothing, false, 0},
        {"neck", juce::Colours::cyan, &neck, false, 0},
        {"live", juce::Colours::red, &live, true, 0},
    };

    const auto rows = ResonanceTable::makeRows (curves, {});

    ASSERT_EQ (rows.size(), 4u);
    EXPECT_EQ (rows[0].name, "live");
    EXPECT_EQ (rows[0].colour, juce::Colours::red);
    EXPECT_EQ (rows[1].name, "neck");
    EXPECT_EQ (rows[1].cells, juce::StringArray ("4.66 kHz", "46.2 dB", "Q 6.89", "675 Hz"));
    EXPECT_EQ (rows[2].name, "flat");
    EXPECT_EQ (rows[2].cells, juce::StringArray (dash, dash, dash, dash));
    EXPECT_EQ (rows[3].name, "bridge");
    EXPECT_EQ (rows[3].cells, juce::StringArray ("940 Hz", "3.0 dB", "Q 12.3", "12.3 kHz"));
}

TEST (ResonanceTable, TheLiveRowShowsTheProgressUntilTheSweepIsPastThePeak)
{
    auto rising = resonance (2000.0, 0.5, 2.0, 1000.0); // not yet 1 dB over the plateau
    const std::vector<ResonanceTable::Curve> curves {{"live", juce::Colours::red, &rising, true, 0}};
    const ResonanceTable::SweepProgress progress {true, 12, 240, 80.4};

    const auto during = ResonanceTable::makeRows (curves, progress);
    ASSERT_EQ (during.size(), 1u);
    EXPECT_EQ (during[0].cells, juce::StringArray ("measuring 12 of 240 points, about 80 s left"));

    rising.peakHeightDb = 1.0;
    EXPECT_EQ (ResonanceTable::makeRows (curves, progress)[0].cells.size(), 4) << "past the peak: its values";

    EXPECT_EQ (ResonanceTable::progressText ({true, 0, 240, -1.0}), "measuring 0 of 240 points");
}

TEST (ResonanceTable, AVerdictReadsPassOrFailWithTheWorstDeviationAndWhere)
{
    const auto verdict = [] (bool passed, double worstDb, double worstHz, const char* problem = "")
    {
        curvix::analysis::CurveVerdict v;
        v.passed = passed;
        v.worstDb = worstDb;
        v.worstHz = worstHz;
        v.pointsCompared = problem[0] == 0 ? 270 : 0;
        v.problem = problem;
        return v;
    };

    struct Case
    {
        curvix::analysis::CurveVerdict verdict;
        juce::String text;
    };

    const Case cases[] = {
        {verdict (true, 0.4236, 3104.0), "pass (worst 0.42 dB at 3.10 kHz)"},
        {verdict (false, 1.8, 5200.0), "fail (worst 1.80 dB at 5.20 kHz)"},
        {verdict (false, 12.34, 812.4), "fail (worst 12.3 dB at 812 Hz)"},
        {verdict (true, 0.0, 40.0), "pass (worst 0.00 dB at 40 Hz)"},
        {verdict (false, 0.0, 0.0, "the curves have no frequency in common"), dash},
    };

    for (const auto& c : cases)
        EXPECT_EQ (ResonanceTable::verdictText (c.verdict), c.text) << c.text;

    // The live curve's row carries it after its values; a curve without one keeps four cells.
    const auto live = resonance (2000.0, 10.0, 2.0, 1000.0);
    const auto neck = resonance (4657.3, 46.16, 6.894, 675.4);
    const std::vector<ResonanceTable::Curve> curves {{"neck", juce::Colours::cyan, &neck, false, 0},
                                                     {"live", juce::Colours::red, &live, true, 0, &cases[1].verdict}};
    const auto rows = ResonanceTable::makeRows (curves, {});
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_EQ (rows[0].cells, juce::StringArray ("2.00 kHz", "10.0 dB", "Q 2.00", "1.00 kHz", "fail (worst 1.80 dB at 5.20 kHz)"));
    EXPECT_EQ (rows[1].cells, juce::StringArray ("4.66 kHz", "46.2 dB", "Q 6.89", "675 Hz"));
}

TEST (ResonanceTable, SitsInTheTopRightCornerOfThePlotArea)
{
    const std::vector<ResonanceTable::Row> rows {{"live", juce::Colours::red, {"4.66 kHz", "46.2 dB", "Q 6.89", "675 Hz"}},
                                                 {"neck", juce::Colours::cyan, {"940 Hz", "3.0 dB", "Q 12.3", "12.3 kHz"}}};

    // Three rows of 17 pixels (the headings and two curves) and 6 pixels of padding around them.
    const auto table = ResonanceTable::layOut (rows, {60, 10, 830, 365});
    EXPECT_FLOAT_EQ (table.box.getRight(), 884.0f);
    EXPECT_FLOAT_EQ (table.box.getY(), 16.0f);
    EXPECT_FLOAT_EQ (table.box.getHeight(), 63.0f);
    ASSERT_EQ (table.widths.size(), 5u);

    // As wide as its columns: the names, then each column with a gap before the next.
    float content = table.widths[0];

    for (size_t c = 1; c < table.widths.size(); ++c)
        content += table.widths[c] + 12.0f;

    EXPECT_FLOAT_EQ (table.box.getWidth(), content + 12.0f);

    // In a narrow plot it takes the whole width but the padding; too small a plot has no table.
    const auto narrow = ResonanceTable::layOut (rows, {60, 10, 200, 100});
    EXPECT_FLOAT_EQ (narrow.box.getX(), 66.0f);
    EXPECT_FLOAT_EQ (narrow.box.getWidth(), 188.0f);
    EXPECT_TRUE (ResonanceTable::layOut (rows, {60, 10, 199, 365}).box.isEmpty());
    EXPECT_TRUE (ResonanceTable::layOut (rows, {60, 10, 830, 59}).box.isEmpty());
    EXPECT_TRUE (ResonanceTable::layOut ({}, {60, 10, 830, 365}).box.isEmpty());
}
} // namespace
