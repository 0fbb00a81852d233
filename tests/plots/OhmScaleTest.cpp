// The plot view's ohms axis for impedance curves: its bounds, ohms to y, the grid's lines and
// their labels, against values worked out by hand for the editor's plot area (60, 10, 830 x 365).

#include "plots/OhmScale.h"

#include <gtest/gtest.h>

#include <cmath>

using curvix::OhmScale;

namespace
{
const juce::Rectangle<int> area (60, 10, 830, 365);

std::vector<juce::String> labelsOf (const OhmScale& scale)
{
    std::vector<juce::String> labels;

    for (const auto& line : scale.gridLines (area))
        labels.push_back (line.text);

    return labels;
}

TEST (OhmScale, SpansTheCurvesInDecadesWithFivePercentRoom)
{
    struct Case
    {
        double low, high;
        double min, max;
    };

    // In decades: a pickup from 6 k to 300 k spans 3.778151 to 5.477121 (1.698970); 5 % of that
    // below gives 3.693203, then 5 % of 1.783918 above gives 5.566317. A flat 8.2 k gets half
    // a decade around log 3.913814, [3.663814, 4.163814], then 0.025 below and 0.02625 above.
    const Case cases[] = {
        {6000.0, 300000.0, 4934.04, 368397.9},
        {8200.0, 8200.0, 4353.25, 15490.44},
        {0.5, 2.0e6, 0.233812, 4442610.0},
    };

    for (const auto& c : cases)
    {
        const auto scale = OhmScale::spanning (c.low, c.high);
        EXPECT_NEAR (scale.minOhm / c.min, 1.0, 1.0e-5) << c.low;
        EXPECT_NEAR (scale.maxOhm / c.max, 1.0, 1.0e-5) << c.low;
    }
}

TEST (OhmScale, MapsOhmsToRowsLogarithmicallyTopDown)
{
    const OhmScale scale {1.0e3, 1.0e5};

    EXPECT_FLOAT_EQ (scale.yOf (1.0e5, area), 10.0f);
    EXPECT_FLOAT_EQ (scale.yOf (1.0e4, area), 192.5f);
    EXPECT_FLOAT_EQ (scale.yOf (1.0e3, area), 375.0f);
    EXPECT_NEAR (scale.yOf (3162.2777, area), 283.75f, 1.0e-3f) << "half a decade";

    // The same axis in dB re 1 ohm: 60 dB to 100 dB, every position the same.
    const auto levels = scale.levels();
    EXPECT_FLOAT_EQ (levels.minDb, 60.0f);
    EXPECT_FLOAT_EQ (levels.maxDb, 100.0f);
    EXPECT_FLOAT_EQ (levels.yOf (OhmScale::levelOf (20.0e3), area), scale.yOf (20.0e3, area));
    EXPECT_NEAR (OhmScale::fromLevels (levels).maxOhm, 1.0e5, 0.05);
}

TEST (OhmScale, GridLinesOnDecadesAndBetweenThemAsTheSpanAllows)
{
    // 1.873114 decades in 365 pixels, 195 a decade: 1, 2 and 5 of each, from 5 k (above 4934)
    // to 200 k (below 368 k).
    const auto pickup = OhmScale::spanning (6000.0, 300000.0);
    const auto lines = pickup.gridLines (area);
    EXPECT_EQ (labelsOf (pickup), (std::vector<juce::String> {"5k", "10k", "20k", "50k", "100k", "200k"}));
    ASSERT_EQ (lines.size(), 6u);

    // 10 k lies 1.566317 decades below the top: 10 + 365 x 1.566317 / 1.873114.
    EXPECT_NEAR (lines[1].y, 315.2167f, 0.01f);
    EXPECT_NEAR (lines[4].y, 120.3541f, 0.01f);
    EXPECT_DOUBLE_EQ (lines[4].ohms, 1.0e5);

    // 0.55125 decades, 662 pixels a decade: every whole multiple. 7.28 decades, 50 pixels a
    // decade: the decades alone.
    EXPECT_EQ (labelsOf (OhmScale::spanning (8200.0, 8200.0)), (std::vector<juce::String> {"5k", "6k", "7k", "8k", "9k", "10k"}));
    EXPECT_EQ (labelsOf (OhmScale::spanning (0.5, 2.0e6)), (std::vector<juce::String> {"1", "10", "100", "1k", "10k", "100k", "1M"}));

    EXPECT_TRUE ((OhmScale {1.0e3, 1.0e3}.gridLines (area).empty()));
    EXPECT_TRUE ((OhmScale {0.0, 1.0e3}.gridLines (area).empty()));
    EXPECT_TRUE ((OhmScale {1.0, std::numeric_limits<double>::infinity()}.gridLines (area).empty()));
}

TEST (OhmScale, LabelsWithAMultiplierFromOneOhmAndDecimalsBelow)
{
    struct Case
    {
        int multiple, decade;
        const char* text;
    };

    const Case cases[] = {{1, 2, "100"}, {1, 3, "1k"}, {1, 4, "10k"}, {1, 5, "100k"}, {1, 6, "1M"}, {1, 7, "10M"}, {2, 3, "2k"},
                          {5, 2, "500"}, {1, 0, "1"}, {5, -1, "0.5"}, {2, -2, "0.02"}, {1, 9, "1G"}};

    for (const auto& c : cases)
        EXPECT_EQ (OhmScale::labelText (c.multiple, c.decade), c.text) << c.multiple << "e" << c.decade;

    EXPECT_EQ (OhmScale::multiples (79.0), (std::vector<int> {1}));
    EXPECT_EQ (OhmScale::multiples (80.0), (std::vector<int> {1, 2, 5}));
    EXPECT_EQ (OhmScale::multiples (399.0), (std::vector<int> {1, 2, 5}));
    EXPECT_EQ (OhmScale::multiples (400.0), (std::vector<int> {1, 2, 3, 4, 5, 6, 7, 8, 9}));
}
} // namespace
