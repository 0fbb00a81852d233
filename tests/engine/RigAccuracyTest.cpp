/*
 * Drives the processor through a simulated measurement rig with a pickup model whose response is
 * known exactly. Each default pass is checked to measure all 240 points within a small dB error
 * across sample rates, block sizes, latencies and noise levels. Further tests cover the sweep
 * wrapping back to its first point and overwriting, and the simulator's default pickup staying
 * unclipped. `runDefaultPass` builds the rig, starts the generator and sweep after `prepare`,
 * waits for the top point, and compares each measured point with the model relative to the first
 * point.
 */
#include "engine/PluginProcessor.h"
#include "rig/MeasurementRig.h"
#include "SimulatorOptions.h"

#include <gtest/gtest.h>

#include <cmath>

using curvix::PluginProcessor;
using curvix::sim::MeasurementRig;

namespace
{
// Builds a pickup whose output at 40 Hz has the given RMS under the default drive, with optional
// noise a given number of dB below that level.
curvix::sim::PickupParameters pickupReturning (double rmsAt40Hz, double noiseBelowDb, int latencySamples)
{
    curvix::sim::PickupParameters pickup;
    pickup.referenceFrequency = 40.0;
    // For 0.02 RMS: peak 0.02 × √2 ≈ 0.0283, divided by the 0.25 drive gives a gain of about
    // 0.113.
    pickup.referenceGain = rmsAt40Hz * std::sqrt (2.0) / 0.25; // for the default 0.25 drive
    pickup.latencySamples = latencySamples;
    // For noise 60 dB below 0.02 RMS: 0.02 × 10^-3 = 2e-5. A value of 0 means no noise at all.
    pickup.noiseRms = noiseBelowDb > 0.0 ? rmsAt40Hz * std::pow (10.0, -noiseBelowDb / 20.0) : 0.0;
    return pickup;
}

struct PassResult
{
    double worstErrorDb = 0.0;
    int measuredPoints = 0;
    double seconds = 0.0;
};

/** Runs one default pass (40 Hz to 9819 Hz, the 6 dB/oct reduction on as a fresh installation
    has it) and compares every point with the model's exact response, relative to the first point. */
PassResult runDefaultPass (double sampleRate, int blockSize, const curvix::sim::PickupParameters& pickup)
{
    PluginProcessor p;
    MeasurementRig rig (p, {sampleRate, blockSize, 1, 1}, pickup);
    // prepare runs before the switches are set, since prepareToPlay turns the generator and sweep
    // off.
    EXPECT_TRUE (rig.prepare());
    p.generatorOn = true;
    p.swipingOn = true;

    // The pass ends when the sweep starts fading out at its top point.
    const bool finished = rig.runUntil ([&]
                                        { return p.readActivePlot().lastValid == 239 && p.getDiagnostics().sweepPhase != 0; },
                                        400.0);
    EXPECT_TRUE (finished);

    PassResult result;
    result.seconds = rig.secondsProcessed();
    const auto& plot = p.readActivePlot();

    for (int i = 0; i < plot.points.size(); ++i)
    {
        const auto& point = plot.points[i];

        // A NaN level marks an unmeasured point, which neither counts nor enters the error.
        if (std::isnan (point.db))
            continue;

        ++result.measuredPoints;
        // The model curve is taken relative to the first point's frequency, matching the plot's
        // levels, which are relative to that point.
        const auto expected = curvix::sim::expectedCurveDb (rig.getModel(), point.frequency, plot.points[0].frequency, p.getDiagnostics().sixDbOctaveOn);
        const auto error = std::abs ((double) point.db - expected);
        result.worstErrorDb = std::max (result.worstErrorDb, error);
    }

    return result;
}
} // namespace

TEST (MeasurementAccuracy, DefaultPassMatchesThePickupExactly)
{
    struct Case
    {
        double sampleRate;
        int blockSize, latency;
        double noiseBelowDb, toleranceDb;
    };

    const Case cases[] = {
        {48000.0, 512, 0, 0.0, 0.02},
        {48000.0, 512, 300, 60.0, 0.05},
        {44100.0, 256, 37, 0.0, 0.02},
        {96000.0, 1024, 2000, 60.0, 0.05},
    };

    for (const auto& c : cases)
    {
        const auto result = runDefaultPass (c.sampleRate, c.blockSize, pickupReturning (0.02, c.noiseBelowDb, c.latency));
        // Indices 0 to 239 give 240 points, so every point of the default range was measured.
        EXPECT_EQ (result.measuredPoints, 240) << c.sampleRate << " Hz, " << c.blockSize;
        EXPECT_LT (result.worstErrorDb, c.toleranceDb) << c.sampleRate << " Hz, " << c.blockSize << ", noise " << c.noiseBelowDb;
        std::cout << "  " << c.sampleRate << " Hz / " << c.blockSize << " / latency " << c.latency << " / noise -" << c.noiseBelowDb
                  << " dB: worst error " << result.worstErrorDb << " dB, pass " << result.seconds << " s\n";
    }
}

TEST (MeasurementAccuracy, SweepWrapsAndOverwrites)
{
    PluginProcessor p;
    auto* high = p.parameters.getParameter ("swipeHighFrequency");
    // With the high bound at 100 Hz the pass is short, so the wrap happens within seconds of
    // audio.
    high->setValueNotifyingHost (high->convertTo0to1 (100.0f)); // a short range: 40 Hz to 100 Hz
    MeasurementRig rig (p, {48000.0, 512, 1, 1}, pickupReturning (0.02, 0.0, 0));
    ASSERT_TRUE (rig.prepare());
    p.generatorOn = true;
    p.swipingOn = true;

    const auto lastIndex = p.getDiagnostics().endPointIndex;
    // The sweep table has to end exactly on 100, so endPointIndex is the last point of this range.
    ASSERT_EQ (p.getSweepTable()[(size_t) lastIndex], 100.0f);
    ASSERT_TRUE (rig.runUntil ([&]
                               { return p.readActivePlot().lastValid == lastIndex; },
                               100.0));

    // End of the range: fade out, back to the start, fade in, measure the first point again.
    ASSERT_TRUE (rig.runUntil ([&]
                               { return p.getDiagnostics().sweepPhase == 1; },
                               5.0));
    ASSERT_TRUE (rig.runUntil ([&]
                               { return p.getDiagnostics().sweepPhase == 2; },
                               1.0));
    // By the fade-in (phase 2) the point index is already back at 0.
    EXPECT_EQ (p.currentPointIndex.load(), 0);
    ASSERT_TRUE (rig.runUntil ([&]
                               { return p.readActivePlot().currentIndex == 0; },
                               10.0));

    const auto& plot = p.readActivePlot();
    EXPECT_EQ (plot.firstValid, 0);
    // Only point 0 has been measured again, so the plot still holds the earlier points up to
    // lastIndex.
    EXPECT_EQ (plot.lastValid, lastIndex) << "the earlier points stay until measured again";
    // Point 0 is the reference, so its level is exactly 0 dB.
    EXPECT_EQ (plot.points[0].db, 0.0f);

    ASSERT_TRUE (rig.runUntil ([&]
                               { return p.readActivePlot().currentIndex == 5; },
                               20.0));
    // The reference frequency is 40 because point 0 is the 40 Hz start of the range.
    EXPECT_NEAR (p.readActivePlot().points[5].db, curvix::sim::expectedCurveDb (rig.getModel(), p.getSweepTable()[5], 40.0, p.getDiagnostics().sixDbOctaveOn), 0.02);
}

TEST (MeasurementAccuracy, TheDemonstrationIsInRangeWithEverySettingAtItsDefault)
{
    // What a new user gets from the simulator with a fresh installation: a pass that starts at
    // the first point and clips nowhere.
    PluginProcessor p;
    MeasurementRig rig (p, {48000.0, 512, 1, 1}, curvix::sim::defaultSimulatorPickup());
    ASSERT_TRUE (rig.prepare());
    p.generatorOn = true;
    p.swipingOn = true;
    ASSERT_TRUE (rig.runUntil ([&p] { return p.getPassesCompleted() > 0; }, 400.0));

    const auto& plot = p.readActivePlot();
    double loudest = 0.0;

    for (int i = 0; i <= p.getDiagnostics().endPointIndex; ++i)
    {
        ASSERT_FALSE (std::isnan (plot.points[i].rms)) << plot.points[i].frequency << " Hz";
        EXPECT_FALSE (p.isPointClipped (i)) << plot.points[i].frequency << " Hz";
        // RMS × √2 gives the peak of a sine, which is compared against full scale below.
        loudest = std::max (loudest, (double) plot.points[i].rms * std::sqrt (2.0));
    }

    EXPECT_FALSE (p.inputClipped.load());
    EXPECT_GE (plot.points[0].rms, 0.01f) << "the first point starts a curve";
    EXPECT_LT (loudest, 0.5) << "the resonance well below full scale";
}
