#include "engine/PluginProcessor.h"
#include "engine/PointCapture.h"
#include "engine/ScriptedInput.h"
#include "rig/MeasurementRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

using curvix::PluginProcessor;

namespace
{
constexpr float unmeasured = std::numeric_limits<float>::quiet_NaN();

/** The pickup's level at 40 Hz set so that a 0.25 drive returns well above the first-point
    threshold; noise and latency as the case needs. */
curvix::sim::PickupParameters loudPickup (int latencySamples = 0, double noiseRms = 0.0)
{
    curvix::sim::PickupParameters pickup;
    pickup.referenceFrequency = 40.0;
    pickup.referenceGain = 0.1;
    pickup.latencySamples = latencySamples;
    pickup.noiseRms = noiseRms;
    return pickup;
}

/** Runs until the index being measured changes away from `index`. */
bool runUntilIndexLeaves (ScriptedInput& input, int index, double maxSeconds)
{
    return input.runUntil ([&]
                           { return input.processor.currentPointIndex.load() != index; },
                           maxSeconds);
}
} // namespace

TEST (Settling, DiscardsSettleBlocksPlusTwoAfterEachRetune)
{
    PluginProcessor p;
    ScriptedInput input (p);
    EXPECT_EQ (p.getDiagnostics().settleBlocks, 24);

    p.generatorOn = true;
    // During the fade every block restarts the settling; the first block after it is the first
    // of 2 + 24 discarded blocks.
    ASSERT_TRUE (input.runUntil ([&]
                                 { return p.settleCounter.load() > -26; },
                                 2.0));
    EXPECT_EQ (p.settleCounter.load(), -25);
    EXPECT_EQ (p.getDiagnostics().samplesAccumulated, 0u);

    for (int block = 2; block <= 26; ++block)
    {
        input.runBlock();
        ASSERT_EQ (p.getDiagnostics().samplesAccumulated, 0u) << "block " << block << " is discarded";
    }

    input.runBlock();
    EXPECT_EQ (p.getDiagnostics().samplesAccumulated, 512u) << "the 27th block is measured";
}

TEST (RequiredSamples, WholeTonePeriodsAtEachFrequency)
{
    struct Case
    {
        float hz;
        juce::uint64 samples;
    };

    const Case cases[] = {{40, 72000}, {798, 3609}, {800, 3600}, {818, 7042}, {2000, 2880}, {2005, 5746}, {19591, 588}};

    PluginProcessor p;
    ScriptedInput input (p);

    for (const auto& c : cases)
    {
        p.currentFrequency.store (c.hz);
        EXPECT_EQ (p.requiredSamples(), c.samples) << c.hz << " Hz";
    }
}

TEST (Measurement, SpansBlocksAndTakesOnlyTheSamplesItNeeds)
{
    PluginProcessor p;
    ScriptedInput input (p);
    ASSERT_TRUE (input.startAndStoreFirstPoint());

    // The sweep has moved on; send it back to 40 Hz with sweeping paused and watch one
    // measurement of 72000 samples: what the first block leaves after the settling, whole blocks,
    // then the start of the last one.
    p.swipingOn = false;
    p.requestRestart();
    input.runBlock();
    ASSERT_TRUE (input.runUntil ([&]
                                 { return p.getDiagnostics().samplesAccumulated > 0; },
                                 2.0));
    const auto first = p.getDiagnostics().samplesAccumulated;
    ASSERT_LE (first, 512u);

    const auto wholeBlocks = (int) ((72000u - first - 1u) / 512u);
    input.runBlocks (wholeBlocks);
    EXPECT_EQ (p.getDiagnostics().samplesAccumulated, first + (juce::uint64) wholeBlocks * 512u);

    const auto before = p.getMeasurementCount();
    input.runBlock();
    EXPECT_EQ (p.getDiagnostics().samplesAccumulated, 72000u);
    EXPECT_EQ (p.getMeasurementCount(), before + 1);
    EXPECT_NEAR (p.measuredRms.load(), 0.1f, 1e-4f) << "RMS of exactly 60 periods of a 0.1 RMS sine";
}

TEST (Calibration, MeasuresTheLoopLatency)
{
    struct Case
    {
        int blockSize, latencySamples;
        int expectedSettleBlocks;
    };

    // The tone switched on in one block comes back a whole block later plus the device's latency.
    const Case cases[] = {{512, 0, 1}, {512, 1024, 3}, {256, 2570, 11}, {1024, 100, 1}, {64, 1300, 21}};

    for (const auto& c : cases)
    {
        PluginProcessor p;
        curvix::sim::MeasurementRig rig (p, {48000.0, c.blockSize, 1, 1}, loudPickup (c.latencySamples));
        ASSERT_TRUE (rig.prepare());
        p.generatorOn = true;
        p.swipingOn = true;

        ASSERT_TRUE (rig.runUntil ([&]
                                   { return p.getDiagnostics().calibrating; },
                                   10.0));
        ASSERT_TRUE (rig.runUntil ([&]
                                   { return ! p.getDiagnostics().calibrating; },
                                   10.0));
        EXPECT_FLOAT_EQ (p.getDiagnostics().latencyBlocks, (float) c.expectedSettleBlocks) << c.blockSize << "/" << c.latencySamples << " measured " << p.getDiagnostics().latencyBlocks;
        EXPECT_EQ (p.getDiagnostics().settleBlocks, c.expectedSettleBlocks);
        // Synchronous detection (on by default) needs only the level before the calibration: a
        // fast sweep's window, a quarter second at 40 Hz.
        EXPECT_NEAR (rig.secondsProcessed(), 0.2 + 0.27 + 0.25 + 2.8, 0.2) << "fade, settling, one short measurement and 7 phases";
    }
}

TEST (Calibration, WithoutOnsetUsesAQuarterSecond)
{
    PluginProcessor p;
    curvix::sim::MeasurementRig rig (p, {48000.0, 512, 1, 1}, loudPickup());
    ASSERT_TRUE (rig.prepare());
    p.generatorOn = true;

    ASSERT_TRUE (rig.runUntil ([&]
                               { return p.getDiagnostics().calibrating; },
                               10.0));
    rig.setReturnConnected (false);
    ASSERT_TRUE (rig.runUntil ([&]
                               { return ! p.getDiagnostics().calibrating; },
                               10.0));
    EXPECT_FLOAT_EQ (p.getDiagnostics().latencyBlocks, 48000.0f * 0.25f / 512.0f);
    EXPECT_EQ (p.getDiagnostics().settleBlocks, 24);
}

TEST (Capture, APointOffTheTrendIsRetriedOrAveragedAsItsReadingsShow)
{
    // Point 3 of a flat curve, measured as each case makes it read; how many measurements it
    // takes, and the level stored.
    struct Case
    {
        const char* description;
        bool synchronous;
        double offDb, firstReadingOffDb, noise;
        juce::uint64 measurements;
        double storedDb;
    };

    const Case cases[] = {
        {"a step the second reading shows again is the curve", true, 0.5, 0.0, 0.0, 2, 0.5},
        {"a passing disturbance is taken again", true, 0.0, 1.0, 0.0, 2, 0.0},
        {"a bend the synchronous detector sees clean is stored at once", true, 0.1, 0.0, 0.0, 1, 0.1},
        {"a bend read through noise is averaged", true, 0.1, 0.0, 0.1, 3, 0.1},
        {"the plain RMS averages a bend", false, 0.1, 0.0, 0.0, 3, 0.1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        PluginProcessor p;
        p.parameters.getParameter ("syncDetection")->setValueNotifyingHost (c.synchronous ? 1.0f : 0.0f);
        ScriptedInput input (p);
        const auto before3 = std::make_shared<juce::uint64> (0);
        input.level = [&] (int index) { return index == 3 ? 0.1f * std::pow (10.0f, (float) c.offDb / 20.0f) : 0.1f; };

        std::mt19937 random (7);
        std::normal_distribution<float> gaussian;
        input.alterInput = [&] (float* samples, int numSamples)
        {
            if (p.currentPointIndex.load() != 3)
                return;

            const auto firstReading = p.getMeasurementCount() == *before3;

            for (int k = 0; k < numSamples; ++k)
            {
                if (firstReading)
                    samples[k] *= std::pow (10.0f, (float) c.firstReadingOffDb / 20.0f);

                samples[k] += (float) c.noise * 0.1f * gaussian (random);
            }
        };

        ASSERT_TRUE (input.startAndStoreFirstPoint());
        ASSERT_TRUE (input.runUntil ([&] { return p.currentPointIndex.load() == 3; }, 30.0));
        *before3 = p.getMeasurementCount();

        ASSERT_TRUE (runUntilIndexLeaves (input, 3, 30.0));
        EXPECT_EQ (p.getMeasurementCount() - *before3, c.measurements);
        EXPECT_NEAR (p.readActivePlot().points[3].db, c.storedDb, 0.01);
        EXPECT_EQ (p.getDiagnostics().retriesLeft, 3);
    }
}

TEST (Capture, APointOnTheTrendTakesOneMeasurement)
{
    PluginProcessor p;
    ScriptedInput input (p);
    input.level = [] (int)
    { return 0.1f; };

    ASSERT_TRUE (input.startAndStoreFirstPoint());
    const auto before = p.getMeasurementCount();
    ASSERT_TRUE (runUntilIndexLeaves (input, 1, 10.0));
    EXPECT_EQ (p.getMeasurementCount() - before, 1u);
    EXPECT_NEAR (p.readActivePlot().points[1].db, 0.0f, 0.002f);
}

TEST (Capture, ZeroLevelAfterTheFirstPointIsStoredAfterThreeDiscards)
{
    PluginProcessor p;
    ScriptedInput input (p);
    input.level = [] (int index)
    { return index == 0 ? 0.1f : 0.0f; };

    ASSERT_TRUE (input.startAndStoreFirstPoint());
    const auto before = p.getMeasurementCount();
    ASSERT_TRUE (runUntilIndexLeaves (input, 1, 30.0));
    EXPECT_EQ (p.getMeasurementCount() - before, 12u);

    const auto& point = p.readActivePlot().points[1];
    EXPECT_EQ (point.rms, 0.0f);
    EXPECT_TRUE (std::isinf (point.db) && point.db < 0.0f);
}

TEST (Capture, SilenceBeforeTheFirstPointWaitsWithAWarning)
{
    PluginProcessor p;
    ScriptedInput input (p);
    input.level = [] (int)
    { return 0.005f; }; // below the 0.01 first-point threshold

    p.generatorOn = true;
    p.swipingOn = true;
    input.runUntil ([]
                    { return false; },
                    8.0);
    EXPECT_TRUE (p.signalTooLow.load());
    EXPECT_FALSE (p.readActivePlot().hasData());
    EXPECT_EQ (p.currentPointIndex.load(), 0);
    EXPECT_GE (p.getMeasurementCount(), 3u) << "measured again and again, never stuck";

    // A usable level clears the warning and starts the curve.
    input.level = [] (int)
    { return 0.05f; };
    ASSERT_TRUE (input.runUntil ([&]
                                 { return p.readActivePlot().hasData(); },
                                 10.0));
    EXPECT_FALSE (p.signalTooLow.load());
}

TEST (Capture, NoInputChannelMeasuresNothingButPlays)
{
    PluginProcessor p;
    ScriptedInput input (p, 48000.0, 512, 0, 2);

    float peak = 0.0f;
    input.onBlock = [&] (const juce::AudioBuffer<float>& b)
    { peak = b.getMagnitude (0, 0, b.getNumSamples()); };

    p.generatorOn = true;
    p.swipingOn = true;
    input.runUntil ([]
                    { return false; },
                    3.0);
    EXPECT_TRUE (p.noInputChannel.load());
    EXPECT_FALSE (p.readActivePlot().hasData());
    EXPECT_EQ (p.getMeasurementCount(), 0u);
    EXPECT_NEAR (peak, 0.25f, 0.01f);
}

//==============================================================================

TEST (SpikeSmoothing, OnePointSpikesGoResonancesStay)
{
    struct Case
    {
        const char* description;
        std::vector<float> stored, expected;
    };

    const Case cases[] = {
        {"a one-point spike is replaced, the point below stays", {0, 1, 2, 9, 4, 5}, {0, 1, 2, 3, 4, 5}},
        {"a resonance wider than one point stays", {0, 2, 6, 10, 14, 10, 6}, {0, 2, 6, 10, 14, 10, 6}},
        {"a straight line stays", {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
        {"a spike right above the reference is replaced", {0, 6, 2, 3}, {0, 1, 2, 3}},
    };

    for (const auto& c : cases)
    {
        const auto plot = [&]
        {
            PlotData p;
            for (size_t i = 0; i < c.stored.size(); ++i)
                p.addPoint (100.0f + (float) i, unmeasured);
            for (int i = 0; i < (int) c.stored.size(); ++i)
            {
                curvix::PointCapture::setMeasuredPoint (p, i, p.points[i].frequency, 0.1f * std::pow (10.0f, c.stored[(size_t) i] / 20.0f));
                curvix::PointCapture::smoothSpike (p, i - 2);
            }
            return p;
        }();

        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR (plot.points[(int) i].db, c.expected[i], 1e-4f) << c.description << ", index " << i;
    }
}

TEST (PointStore, MeasuredPointsKeepTheirReference)
{
    PlotData plot;
    for (int i = 0; i < 5; ++i)
        plot.addPoint (100.0f * (float) (i + 1), unmeasured);

    curvix::PointCapture::setMeasuredPoint (plot, 2, 300.0f, 0.1f);
    EXPECT_EQ (plot.firstValid, 2);
    EXPECT_EQ (plot.points[2].db, 0.0f);

    curvix::PointCapture::setMeasuredPoint (plot, 3, 400.0f, 0.2f);
    EXPECT_NEAR (plot.points[3].db, 6.0206f, 1e-3f);
    EXPECT_EQ (plot.currentIndex, 3);
    EXPECT_EQ (plot.lastValid, 3);

    // A point below the reference becomes the new reference; older levels are dropped.
    curvix::PointCapture::setMeasuredPoint (plot, 1, 200.0f, 0.05f);
    EXPECT_EQ (plot.firstValid, 1);
    EXPECT_EQ (plot.lastValid, 1);
    EXPECT_EQ (plot.points[1].db, 0.0f);
    EXPECT_TRUE (std::isnan (plot.points[3].db));

    // The trend: the line along log frequency through the points below (here 6 dB per octave,
    // a level proportional to frequency). Nothing below the reference.
    curvix::PointCapture::setMeasuredPoint (plot, 2, 300.0f, 0.075f);
    EXPECT_NEAR (curvix::PointCapture::trendDeviation (plot, 3, 0.1f), 0.0f, 1e-3f);
    EXPECT_NEAR (curvix::PointCapture::trendDeviation (plot, 3, 0.05f), 6.0206f, 1e-3f);
    EXPECT_EQ (curvix::PointCapture::trendDeviation (plot, 1, 0.3f), 0.0f) << "no trend at the reference";

    // A point left unmeasured is stepped over: 200 and 300 Hz, (none at 400), then 500 Hz.
    EXPECT_NEAR (curvix::PointCapture::trendDeviation (plot, 4, 0.125f), 0.0f, 1e-3f);
    EXPECT_NEAR (curvix::PointCapture::trendDeviation (plot, 4, 0.25f), 6.0206f, 1e-3f);
}

TEST (PointStore, TheTrendFollowsSmoothCurvesAlongTheTableAndNotAnOutlier)
{
    // The table's own frequencies, whole hertz at the low end (40, 41, ... 52, 54, ...), and
    // smooth curves over them: how far each point lies from the trend of those below.
    const auto table = PluginProcessor::buildSweepTable (100);

    struct Case
    {
        const char* description;
        std::function<double (double hz)> db;
        int from, to;
        curvix::PointCapture::TrendShape shape;
        double worstAtMost, worstAtLeast;
    };

    const auto sixDbPerOctave = [] (double hz) { return 20.0 * std::log10 (hz / 40.0); };

    // A pickup's resonance: 4.6 kHz, Q 6.4, rising 6 dB per octave below it.
    const auto resonance = [] (double hz)
    {
        const auto x = hz / 4643.0, q = 6.4;
        return 20.0 * std::log10 (x / std::sqrt ((1.0 - x * x) * (1.0 - x * x) + x * x / (q * q)));
    };

    const Case cases[] = {
        {"6 dB per octave through the uneven low end", sixDbPerOctave, 0, 60, curvix::PointCapture::TrendShape::logFrequencyCurve, 1.0e-4, 0.0},
        {"the same by table index, as sweeps once judged it", sixDbPerOctave, 0, 60, curvix::PointCapture::TrendShape::indexLine, 1.0, 0.1},
        // A resonance bends the curve by more than the tolerance from point to point (the
        // detector's own standard error says that averaging would not move it), but no reading
        // on it is taken for a disturbance; the straight line took the peak for one.
        {"a resonance with Q 6.4", resonance, 150, 239, curvix::PointCapture::TrendShape::logFrequencyCurve, 0.3, 0.0},
        {"the same by table index", resonance, 150, 239, curvix::PointCapture::TrendShape::indexLine, 10.0, 0.4},
    };

    for (const auto& c : cases)
    {
        PlotData plot;

        for (int i = c.from; i <= c.to; ++i)
            plot.addPoint (table[(size_t) i], unmeasured);

        double worst = 0.0;

        for (int k = 0; k < plot.points.size(); ++k)
        {
            const auto hz = (double) plot.points[k].frequency;
            const auto rms = (float) std::pow (10.0, c.db (hz) / 20.0);

            // (From the third point: the second has the reference alone below it, and a flat trend.)
            if (k > 1)
                worst = std::max (worst, (double) curvix::PointCapture::trendDeviation (plot, k, rms, c.shape));

            curvix::PointCapture::setMeasuredPoint (plot, k, plot.points[k].frequency, rms);
        }

        EXPECT_LE (worst, c.worstAtMost) << c.description;
        EXPECT_GE (worst, c.worstAtLeast) << c.description;
    }

    // One point 0.2 dB off a smooth curve lies off every continuation of the points below it.
    PlotData plot;

    for (int i = 100; i < 110; ++i)
        plot.addPoint (table[(size_t) i], unmeasured);

    for (int k = 0; k < 9; ++k)
        curvix::PointCapture::setMeasuredPoint (plot, k, plot.points[k].frequency, (float) std::pow (10.0, sixDbPerOctave (plot.points[k].frequency) / 20.0));

    const auto onCurve = (float) std::pow (10.0, sixDbPerOctave (plot.points[9].frequency) / 20.0);
    EXPECT_NEAR (curvix::PointCapture::trendDeviation (plot, 9, onCurve * std::pow (10.0f, 0.2f / 20.0f)), 0.2f, 1.0e-3f);
}

TEST (Capture, GainRampsSuspendTheMeasurement)
{
    struct Case
    {
        const char* parameterID;
        float newValue;
    };

    const Case cases[] = {{"outputLevel", 0.3f}, {"inputGain", 1.5f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameterID);
        PluginProcessor p;
        ScriptedInput input (p);
        ASSERT_TRUE (input.startAndStoreFirstPoint (30.0));
        ASSERT_TRUE (input.runUntil ([&]
                                     { return p.getDiagnostics().samplesAccumulated > 2048; },
                                     10.0));

        auto* parameter = p.parameters.getParameter (c.parameterID);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (c.newValue));

        // The ramp lasts 100 ms (4800 samples, ten blocks): nothing is integrated meanwhile.
        for (int block = 0; block < 9; ++block)
        {
            input.runBlock();
            ASSERT_EQ (p.getDiagnostics().samplesAccumulated, 0u) << "block " << block << " of the ramp";
        }

        // Then settling, and a measurement afresh.
        ASSERT_TRUE (input.runUntil ([&]
                                     { return p.getDiagnostics().samplesAccumulated > 0; },
                                     2.0));
    }
}
