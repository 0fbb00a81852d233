// The plot view's frequency axis: its bounds, frequency to x and back, grid lines, labels and texts,
// against positions worked out by hand for the editor's plot area (60, 10, 830 x 365).

#include "plots/FrequencyScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using curvix::FrequencyScale;

namespace
{
const juce::Rectangle<int> area (60, 10, 830, 365);

TEST (FrequencyScale, SpansTheWantedRangeWithinTwentyHertzAndTwentyKilohertzPlusThreePercent)
{
    struct Case
    {
        float low, high;
        float min, max;
        bool valid;
    };

    const Case cases[] = {
        {40.0f, 10000.0f, 40.0f, 10300.0f, true},
        {5.0f, 50000.0f, 20.0f, 20600.0f, true},
        {1000.0f, 1000.0f, 1000.0f, 1030.0f, true},
        {30000.0f, 40000.0f, 30000.0f, 20600.0f, false}, // only above the axis: no span
    };

    for (const auto& c : cases)
    {
        const auto scale = FrequencyScale::spanning (c.low, c.high);
        EXPECT_FLOAT_EQ (scale.minFrequency, c.min) << c.low;
        EXPECT_FLOAT_EQ (scale.maxFrequency, c.max) << c.low;
        EXPECT_EQ (scale.valid, c.valid) << c.low;
    }

    EXPECT_NEAR (FrequencyScale::spanning (40.0f, 10000.0f).decadeSpan, 2.410777f, 1.0e-5f);
}

TEST (FrequencyScale, MapsFrequenciesToPixelsLogarithmicallyAndBack)
{
    // 40 Hz to 10.3 kHz: 2.410777 decades over 830 pixels.
    const auto scale = FrequencyScale::spanning (40.0f, 10000.0f);

    struct Case
    {
        float hz;
        float x;
    };

    const Case cases[] = {
        {40.0f, 60.0f},
        {50.0f, 93.3649f},
        {100.0f, 197.0057f},
        {400.0f, 404.2873f},
        {1000.0f, 541.2930f},
        {10300.0f, 890.0f},
        {20.0f, -43.6408f}, // left of the area: 60 - 830 log10 (2) / 2.410777
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (scale.xOf (c.hz, area), c.x, 2.0e-3f) << c.hz;
        // Back from the nearest pixel column: within half a column, 0.34 % of the frequency.
        EXPECT_NEAR (scale.frequencyAt ((int) std::round (c.x), area), c.hz, c.hz * 3.4e-3f) << c.hz;
    }

    EXPECT_NEAR (scale.proportionOf (400.0f), (404.2873f - 60.0f) / 830.0f, 1.0e-5f);
    EXPECT_NEAR (scale.frequencyAtProportion (0.5), 40.0 * std::pow (10.0, 2.410777 / 2.0), 0.01);
}

TEST (FrequencyScale, GridLinesAndLabelsWithinTheAxis)
{
    const auto scale = FrequencyScale::spanning (1000.0f, 3000.0f); // 1 kHz to 3.09 kHz

    const auto lines = scale.gridLines (area);
    ASSERT_EQ (lines.size(), 3u);
    EXPECT_EQ (lines[0].frequency, 1000);
    EXPECT_EQ (lines[0].x, 60);
    EXPECT_EQ (lines[1].frequency, 2000);
    EXPECT_EQ (lines[1].x, 569); // 60 + 830 log10 (2) / log10 (3.09) = 569.95
    EXPECT_EQ (lines[2].frequency, 3000);
    EXPECT_EQ (lines[2].x, 868); // 60 + 830 log10 (3) / log10 (3.09) = 868.25

    // 1 kHz sits on the axis' lower end: no label there; 2 kHz centred under its line.
    const auto labels = scale.labels (area, 378, 40.0f, 19.8f);
    ASSERT_EQ (labels.size(), 1u);
    EXPECT_EQ (labels[0].frequency, 2000);
    EXPECT_EQ (labels[0].text, "2kHz");
    EXPECT_NEAR (labels[0].box.getCentreX(), 569.95f, 0.01f);
    EXPECT_EQ (labels[0].box.getY(), 378.0f);

    EXPECT_TRUE (FrequencyScale().gridLines (area).empty()) << "an invalid axis has no grid";
    EXPECT_TRUE (FrequencyScale().labels (area, 378, 40.0f, 19.8f).empty());
}

TEST (FrequencyScale, Texts)
{
    EXPECT_EQ (FrequencyScale::labelText (20), "20Hz");
    EXPECT_EQ (FrequencyScale::labelText (999), "999Hz");
    EXPECT_EQ (FrequencyScale::labelText (1000), "1kHz");
    EXPECT_EQ (FrequencyScale::labelText (15000), "15kHz");

    EXPECT_EQ (FrequencyScale::formatFrequency (939.6), "940 Hz");
    EXPECT_EQ (FrequencyScale::formatFrequency (4657.3), "4.66 kHz");
    EXPECT_EQ (FrequencyScale::formatFrequency (12440.0), "12.4 kHz");
    EXPECT_EQ (FrequencyScale::formatFrequency (std::numeric_limits<double>::quiet_NaN()), juce::String::fromUTF8 ("\xe2\x80\x94"));
}
} // namespace
