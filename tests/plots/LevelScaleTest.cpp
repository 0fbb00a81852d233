// The plot view's level axis: its bounds, dB to y, the grid's step, lines and labels, against
// values worked out by hand for the editor's plot area (60, 10, 830 x 365).

#include "plots/LevelScale.h"

#include <gtest/gtest.h>

#include <limits>

using curvix::LevelScale;

namespace
{
const juce::Rectangle<int> area (60, 10, 830, 365);

TEST (LevelScale, KeepsOneAndAHalfDecibelsEachWayAndFivePercentRoom)
{
    struct Case
    {
        float low, high;
        float min, max;
    };

    const Case cases[] = {
        {-3.0f, 12.0f, -3.75f, 12.7875f},  // 15 dB: 0.75 below, then 5 % of 15.75 above
        {-0.2f, 0.4f, -1.65f, 1.6575f},    // within +-1.5 dB: the least the axis shows
        {-40.0f, -20.0f, -42.075f, 3.67875f}, // the axis always holds 0 dB
    };

    for (const auto& c : cases)
    {
        const auto scale = LevelScale::spanning (c.low, c.high);
        EXPECT_NEAR (scale.minDb, c.min, 1.0e-4f) << c.low;
        EXPECT_NEAR (scale.maxDb, c.max, 1.0e-4f) << c.low;
    }
}

TEST (LevelScale, MapsLevelsToRowsTopDown)
{
    const LevelScale scale {-10.0f, 10.0f};

    EXPECT_FLOAT_EQ (scale.yOf (10.0f, area), 10.0f);
    EXPECT_FLOAT_EQ (scale.yOf (0.0f, area), 192.5f);
    EXPECT_FLOAT_EQ (scale.yOf (-10.0f, area), 375.0f);
    EXPECT_FLOAT_EQ (scale.yOf (-5.0f, area), 283.75f);
}

TEST (LevelScale, GridLinesOnTheStepFromTheBottomUpWithTheirLabels)
{
    // 16 dB: a 2 dB step (8 steps); the lines from -6 dB up to, not including, the top.
    const LevelScale scale {-7.0f, 9.0f};
    const auto lines = scale.gridLines (area);

    ASSERT_EQ (lines.size(), 8u);
    EXPECT_EQ (lines.front().index, -3);
    EXPECT_FLOAT_EQ (lines.front().level, -6.0f);
    EXPECT_FLOAT_EQ (lines.front().y, 10.0f + 365.0f * 15.0f / 16.0f);
    EXPECT_EQ (lines.front().text, "-6");
    EXPECT_EQ (lines[3].text, "0");
    EXPECT_FLOAT_EQ (lines[3].y, 10.0f + 365.0f * 9.0f / 16.0f);
    EXPECT_FLOAT_EQ (lines.back().level, 8.0f);

    // Fine steps show two decimals.
    const auto fine = LevelScale {-1.65f, 1.6575f}.gridLines (area);
    ASSERT_EQ (fine.size(), 7u);
    EXPECT_EQ (fine.front().text, "-1.50");
    EXPECT_EQ (fine.back().text, "1.50");

    EXPECT_TRUE ((LevelScale {1.0f, 1.0f}.gridLines (area).empty()));
    EXPECT_TRUE ((LevelScale {0.0f, std::numeric_limits<float>::infinity()}.gridLines (area).empty()));
}

TEST (LevelScale, StepsFromHalfADecibelToCoarserThanFifty)
{
    struct Case
    {
        float span, step;
    };

    const Case cases[] = {{3.0f, 0.5f}, {4.9f, 0.5f}, {6.0f, 1.0f}, {16.0f, 2.0f}, {45.0f, 5.0f}, {100.0f, 10.0f}, {200.0f, 20.0f}, {300.0f, 50.0f}, {60000.0f, 5000.0f}};

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (LevelScale::chooseStep (c.span), c.step) << c.span;
}
} // namespace
