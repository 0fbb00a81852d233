/*
 * Tests of the sweep side of PluginProcessor: the logarithmic table of test frequencies, the point
 * range derived from the low and high bound parameters, the shaping of the output amplitude, and
 * the tone's fade and its handling across prepareToPlay. ScriptedInput drives the processor block
 * by block, and a parameter change only reaches the audio side when the next block runs, so tests
 * change a parameter and then run a block before they check. Most tests with a table of cases
 * build a fresh processor for each case; OutputShaping reuses one processor whose reference point
 * is stored at 40 Hz.
 */
#include "engine/PluginProcessor.h"
#include "engine/ScriptedInput.h"

#include <gtest/gtest.h>

using curvix::PluginProcessor;

namespace
{
void setBound (PluginProcessor& p, const char* id, float hz)
{
    auto* parameter = p.parameters.getParameter (id);
    // The value is given in the parameter's own units and converted to the normalised range that
    // the host setter takes, so the same helper also serves the coil values in OutputShaping.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (hz));

    // The other bound follows on the message thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

/** Runs one block so that bound changes and requests reach the audio side. */
void applyOnAudioSide (ScriptedInput& input)
{
    input.runBlock();
}
} // namespace

TEST (SweepTable, HasTheLogarithmicTestFrequencies)
{
    const auto table = PluginProcessor::buildSweepTable (100);
    ASSERT_EQ (table.size(), 270u);

    // These rows place one decade every 100 entries from 40 Hz, rounded to whole hertz. For
    // example, index 30 is 40·10^0.3 ≈ 79.6, stored as 80, and index 269 is 40·10^2.69 ≈ 19591.
    const std::pair<int, float> rows[] = {{0, 40}, {1, 41}, {10, 50}, {11, 52}, {30, 80}, {70, 200}, {100, 400}, {130, 798}, {150, 1265}, {170, 2005}, {200, 4000}, {230, 7981}, {250, 12649}, {269, 19591}};

    for (const auto& [index, hz] : rows)
        EXPECT_EQ (table[(size_t) index], hz) << "index " << index;

    // A strict increase also shows that rounding at the low end, where one step is under 1 Hz,
    // leaves no two entries equal.
    for (size_t i = 1; i < table.size(); ++i)
        EXPECT_GT (table[i], table[i - 1]) << "no two alike, ascending";
}

TEST (SweepTable, ResetBuildsTheLiveCurveFromTheTable)
{
    PluginProcessor p;
    ScriptedInput input (p);
    const auto& plot = p.readActivePlot();

    ASSERT_EQ (plot.points.size(), 270);
    EXPECT_FALSE (plot.hasData());
    // An index of -1 means that no point has been stored yet.
    EXPECT_EQ (plot.currentIndex, -1);

    for (int i = 0; i < plot.points.size(); ++i)
    {
        EXPECT_EQ (plot.points[i].frequency, p.getSweepTable()[(size_t) i]);
        EXPECT_TRUE (std::isnan (plot.points[i].rms));
        EXPECT_TRUE (std::isnan (plot.points[i].db));
    }
}

TEST (SweepRange, FollowsTheBounds)
{
    struct Case
    {
        const char* description;
        float low, high;
        int start, end;
    };

    // The start is the first entry at or above the low bound and the end is the last entry at or
    // below the high bound. With a low bound of 1000 Hz, index 139 (982 Hz) lies below it, so the
    // start is index 140 (1005 Hz). When both bounds are 1000, the pushed high bound of 1100 Hz
    // ends the range at index 143.
    const Case cases[] = {
        {"defaults", 40, 10000, 0, 239},
        {"low bound 1000 Hz starts at 1005 Hz", 1000, 10000, 140, 239},
        {"high bound 1000 Hz ends at 982 Hz", 40, 1000, 0, 139},
        {"low bound 1000 Hz pushes the high bound to 1100 Hz", 1000, 1000, 140, 143},
        {"full range", 40, 20000, 0, 269},
        {"low bound above the table measures its top point", 19800, 20000, 269, 269},
    };

    for (const auto& c : cases)
    {
        PluginProcessor p;
        setBound (p, "swipeHighFrequency", c.high);
        setBound (p, "swipeLowFrequency", c.low);
        ScriptedInput input (p);
        EXPECT_EQ (p.getDiagnostics().startPointIndex, c.start) << c.description;
        EXPECT_EQ (p.getDiagnostics().endPointIndex, c.end) << c.description;
        EXPECT_EQ (p.currentPointIndex.load(), c.start) << c.description;
    }
}

TEST (SweepRange, BoundChangesReachTheAudioSideAtTheNextBlock)
{
    PluginProcessor p;
    ScriptedInput input (p);
    p.generatorOn = true;
    input.runBlocks (4);
    // With the default low bound the tone sits at index 0, the 40 Hz entry.
    EXPECT_FLOAT_EQ (p.currentFrequency.load(), 40.0f);

    // Raising the low bound while a test runs moves the tone into the new range at once.
    setBound (p, "swipeLowFrequency", 1000.0f);
    applyOnAudioSide (input);
    EXPECT_EQ (p.currentPointIndex.load(), 140);
    EXPECT_FLOAT_EQ (p.currentFrequency.load(), 1005.0f);

    // Lowering the high bound below the tone moves it down.
    setBound (p, "swipeHighFrequency", 1000.0f);
    applyOnAudioSide (input);
    // The exact index is not pinned here, only that the tone no longer lies above the new high
    // bound.
    EXPECT_LE (p.currentFrequency.load(), 1000.0f);
    EXPECT_GE (p.currentPointIndex.load(), 0);

    // A restart re-derives the range from the present bounds.
    p.requestRestart();
    applyOnAudioSide (input);
    EXPECT_EQ (p.getDiagnostics().startPointIndex, p.currentPointIndex.load());
    // The raw parameter value is in hertz, so the end point's frequency can be compared with it
    // directly.
    EXPECT_LE (p.getSweepTable()[(size_t) p.getDiagnostics().endPointIndex], p.parameters.getRawParameterValue ("swipeHighFrequency")->load());
}

TEST (SweepRange, LowBoundAboveTheTableNeverUsesIndexMinusOne)
{
    PluginProcessor p;
    setBound (p, "swipeHighFrequency", 20000.0f);
    // 19900 Hz lies above the table's top entry (19591 Hz), so no entry is at or above the low
    // bound.
    setBound (p, "swipeLowFrequency", 19900.0f);
    ScriptedInput input (p);
    input.level = [] (int)
    { return 0.1f; };

    // The value starts above every table index, so the first block's index always replaces it.
    int lowestIndex = 1000;
    input.onBlock = [&] (const juce::AudioBuffer<float>&)
    { lowestIndex = std::min (lowestIndex, p.currentPointIndex.load()); };

    ASSERT_TRUE (input.startAndStoreFirstPoint());
    input.runUntil ([&]
                    { return p.getMeasurementCount() > 6; },
                    10.0);
    EXPECT_EQ (lowestIndex, 269);
    EXPECT_FLOAT_EQ (p.currentFrequency.load(), 19591.0f);
    EXPECT_EQ (p.readActivePlot().currentIndex, 269);
}

TEST (OutputShaping, AmplitudesFollowTheReferencePoint)
{
    struct Case
    {
        const char* description;
        bool sixDb, load;
        float r, l, level, hz, expected, tolerance;
    };

    // With 6 dB per octave the level scales by the reference frequency over the tone's: 0.25·40/80
    // = 0.125 at 80 Hz and 0.25·40/400 = 0.025 at 400 Hz. The last case shows that the shaped
    // level never exceeds 1.0.
    const Case cases[] = {
        {"no shaping", false, false, 120, 0.4f, 0.25f, 1000, 0.25f, 1e-6f},
        {"6 dB/octave: an octave up halves", true, false, 120, 0.4f, 0.25f, 80, 0.125f, 1e-6f},
        {"6 dB/octave: a decade up is a tenth", true, false, 120, 0.4f, 0.25f, 400, 0.025f, 1e-6f},
        {"6 dB/octave: at the reference nothing changes", true, false, 120, 0.4f, 0.25f, 40, 0.25f, 1e-6f},
        {"load: default coil at 19591 Hz", false, true, 120, 0.4f, 0.25f, 19591, 0.25f * 1.0809f, 0.0005f},
        {"load: 6 ohm, 2 mH at 1 kHz", false, true, 6, 2.0f, 0.25f, 1000, 0.578f, 0.002f},
        {"load: capped at full scale", false, true, 6, 2.0f, 0.25f, 19591, 1.0f, 1e-6f},
    };

    PluginProcessor p;
    ScriptedInput input (p);
    ASSERT_TRUE (input.startAndStoreFirstPoint());
    ASSERT_EQ (p.readActivePlot().firstValid, 0) << "reference at 40 Hz";

    for (const auto& c : cases)
    {
        // Every case sets both switches and both coil values, so no case inherits the settings of
        // the case before it.
        p.parameters.getParameter ("6dbOctave")->setValueNotifyingHost (c.sixDb ? 1.0f : 0.0f);
        p.parameters.getParameter ("induxorLoad")->setValueNotifyingHost (c.load ? 1.0f : 0.0f);
        setBound (p, "induxorR", c.r);
        setBound (p, "induxorL", c.l);
        EXPECT_NEAR (p.shapedAmplitude (c.level, c.hz), c.expected, c.tolerance) << c.description;
    }
}

TEST (OutputShaping, NoShapingBeforeTheFirstPoint)
{
    PluginProcessor p;
    ScriptedInput input (p);
    p.parameters.getParameter ("6dbOctave")->setValueNotifyingHost (1.0f);
    p.parameters.getParameter ("induxorLoad")->setValueNotifyingHost (1.0f);
    // There is no reference point yet, so the level passes through unchanged even with both kinds
    // of shaping on.
    EXPECT_FLOAT_EQ (p.shapedAmplitude (0.25f, 4000.0f), 0.25f);
}

TEST (ToneRendering, FadesInAndPlaysTheOutputLevel)
{
    PluginProcessor p;
    ScriptedInput input (p);
    input.level = [] (int)
    { return 0.0f; };

    float lastPeak = 0.0f;
    // Only channel 0 of the output is tracked, and it holds the peak of the most recent block
    // alone.
    input.onBlock = [&] (const juce::AudioBuffer<float>& b)
    { lastPeak = b.getMagnitude (0, 0, b.getNumSamples()); };

    input.runBlocks (2);
    EXPECT_EQ (lastPeak, 0.0f) << "silent while the generator is off";

    p.generatorOn = true;
    input.runBlock();
    EXPECT_GT (lastPeak, 0.0f);
    EXPECT_LT (lastPeak, 0.05f) << "the 200 ms fade has only begun";

    // At 48 kHz, 200 ms is 9600 samples, under 19 blocks of 512, so 25 more blocks take the tone
    // past the end of the fade.
    input.runBlocks (25);
    EXPECT_NEAR (lastPeak, 0.25f, 0.002f) << "default output level after the fade";

    // Both output channels carry the same tone.
    EXPECT_EQ (input.buffer.getSample (0, 100), input.buffer.getSample (1, 100));

    p.generatorOn = false;
    input.runBlocks (25);
    EXPECT_EQ (lastPeak, 0.0f) << "silent after the fade-out";
    // The sweep phase returns to 0 once the generator is off.
    EXPECT_EQ (p.getDiagnostics().sweepPhase, 0);
}

TEST (ToneRendering, PrepareSwitchesTheGeneratorOffAndKeepsTheMeasuredCurve)
{
    PluginProcessor p;
    ScriptedInput input (p);
    ASSERT_TRUE (input.startAndStoreFirstPoint());
    input.runUntil ([&]
                    { return p.readActivePlot().lastValid >= 2; },
                    10.0);
    const auto measuredBefore = p.readActivePlot().lastValid;

    // The device restarts: generator and sweep off, the curve kept, the sweep back at its start.
    p.prepareToPlay (48000.0, 512);
    EXPECT_FALSE ((bool) p.generatorOn.getValue());
    EXPECT_FALSE ((bool) p.swipingOn.getValue());
    input.runBlock();
    EXPECT_TRUE (p.readActivePlot().hasData());
    EXPECT_EQ (p.readActivePlot().lastValid, measuredBefore);
    EXPECT_EQ (p.currentPointIndex.load(), 0);

    // A clear pressed before the restart still empties it.
    p.requestReset();
    p.prepareToPlay (48000.0, 512);
    input.runBlock();
    EXPECT_FALSE (p.readActivePlot().hasData());
}
