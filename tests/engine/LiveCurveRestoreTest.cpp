// A live curve kept from an earlier run comes back before audio starts; preparations are counted.

#include "engine/PluginProcessor.h"
#include "engine/ScriptedInput.h"

#include <gtest/gtest.h>

using namespace curvix;

namespace
{
/** Levels at every third point of the sweep table from 100 Hz to 2 kHz, and one point off it. */
PlotData keptCurve (const std::vector<float>& table)
{
    PlotData curve;

    for (size_t i = 0; i < table.size(); ++i)
        curve.addPoint (table[i], (i % 3 == 0 && table[i] >= 100.0f && table[i] <= 2000.0f) ? 0.05f + 0.001f * (float) i : 0.0f);

    curve.addPoint (1234.5f, 0.2f); // not a table frequency: left out
    return curve;
}
} // namespace

TEST (LiveCurveRestore, TheKeptCurveComesBackAtTheTablesFrequencies)
{
    PluginProcessor p;
    const auto& table = p.getSweepTable();
    const auto kept = keptCurve (table);
    p.restoreLiveCurve (kept);
    p.prepareToPlay (48000.0, 512);

    const auto& live = p.readActivePlot();
    ASSERT_EQ (live.points.size(), (int) table.size());
    int measured = 0;

    for (int i = 0; i < live.points.size(); ++i)
    {
        EXPECT_EQ (live.points[i].frequency, table[(size_t) i]);
        const auto* same = std::find_if (kept.points.begin(), kept.points.end(), [&] (const PlotPoint& k) { return k.frequency == table[(size_t) i]; });
        ASSERT_NE (same, kept.points.end());

        if (std::isnan (same->db))
        {
            EXPECT_TRUE (std::isnan (live.points[i].db)) << i;
            continue;
        }

        ++measured;
        EXPECT_EQ (live.points[i].db, same->db) << i;
        EXPECT_EQ (live.points[i].rms, same->rms) << i;
    }

    EXPECT_GT (measured, 10);
    EXPECT_TRUE (live.hasData());
    EXPECT_FALSE ((bool) p.generatorOn.getValue());

    // A clear empties it as it empties any live curve.
    ScriptedInput input (p);
    p.requestReset();
    input.runBlock();
    EXPECT_FALSE (p.readActivePlot().hasData());
}

TEST (LiveCurveRestore, ACurveWithoutDataChangesNothing)
{
    PluginProcessor p;
    p.restoreLiveCurve (PlotData());
    p.prepareToPlay (48000.0, 512);
    EXPECT_FALSE (p.readActivePlot().hasData());
    EXPECT_EQ (p.readActivePlot().points.size(), (int) p.getSweepTable().size());
}

TEST (LiveCurveRestore, EveryPreparationIsCounted)
{
    PluginProcessor p;
    const auto before = p.getPreparationCount();

    for (int i = 1; i <= 3; ++i)
    {
        p.prepareToPlay (i == 2 ? 44100.0 : 48000.0, 256 * i);
        EXPECT_EQ (p.getPreparationCount(), before + (juce::uint32) i);
    }
}
