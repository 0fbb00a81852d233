/*
 * These tests drive the engine's audio processing on a separate thread while the test's own thread
 * reads it, as the editor and command line do. isConsistent states what any reader of a curve may
 * rely on: frequencies equal to the sweep table, levels only inside the valid range, and the first
 * valid point at exactly 0 dB. The first test runs a scripted list of control changes. The audio
 * thread pauses at each action's block and every 50 blocks, so the interleaving does not depend on
 * the scheduler. The second test checks whole passes as they are handed over. The third counts
 * heap allocations while processing on one thread.
 */
#include "engine/PluginProcessor.h"
#include "rig/MeasurementRig.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using curvix::PluginProcessor;
using curvix::sim::MeasurementRig;

namespace
{
// A strong return with noise far below it, so settling and detection are not limited by noise.
curvix::sim::PickupParameters loudPickup()
{
    curvix::sim::PickupParameters pickup;
    pickup.referenceFrequency = 40.0;
    pickup.referenceGain = 0.15;
    pickup.latencySamples = 200;
    pickup.noiseRms = 1.0e-5;
    return pickup;
}

void setBound (PluginProcessor& p, const char* id, float hz)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (hz));
}

/** What every reader may rely on: the points are the table, and the indices match them. */
::testing::AssertionResult isConsistent (const PlotData& plot, const std::vector<float>& table)
{
    // The size is checked first, so the frequency loop below stays within the table.
    if (plot.points.size() != (int) table.size())
        return ::testing::AssertionFailure() << "size " << plot.points.size();

    for (int i = 0; i < plot.points.size(); ++i)
        if (plot.points[i].frequency != table[(size_t) i])
            return ::testing::AssertionFailure() << "frequency at " << i;

    // Without a measured range, every level must be NaN. A current index of -1 means none, and any
    // other current point must still be unmeasured.
    if (! plot.hasData())
    {
        if (plot.currentIndex != -1 && ! std::isnan (plot.points[plot.currentIndex].db))
            return ::testing::AssertionFailure() << "current point without a measured range";

        for (const auto& point : plot.points)
            if (! std::isnan (point.db))
                return ::testing::AssertionFailure() << "a level outside the measured range";

        return ::testing::AssertionSuccess();
    }

    if (plot.firstValid < 0 || plot.lastValid >= plot.points.size())
        return ::testing::AssertionFailure() << "range " << plot.firstValid << ".." << plot.lastValid;

    // The reference point is compared exactly: it must be stored as exactly 0.0f, not merely near
    // it.
    if (plot.points[plot.firstValid].db != 0.0f)
        return ::testing::AssertionFailure() << "the reference point is not at 0 dB";

    if (plot.currentIndex < plot.firstValid || plot.currentIndex > plot.lastValid)
        return ::testing::AssertionFailure() << "current index " << plot.currentIndex << " outside the range";

    // Levels outside firstValid..lastValid must be NaN, so a reader never draws stale points.
    for (int i = 0; i < plot.points.size(); ++i)
        if ((i < plot.firstValid || i > plot.lastValid) && ! std::isnan (plot.points[i].db))
            return ::testing::AssertionFailure() << "a level at " << i << " outside the measured range";

    return ::testing::AssertionSuccess();
}
} // namespace

TEST (EngineThreads, ReadersAlwaysSeeAConsistentCurveWhileTheAudioThreadRuns)
{
    PluginProcessor p;
    // Lowering the top of the sweep to 400 Hz shortens each pass, so points are measured well
    // within the 12000 blocks.
    setBound (p, "swipeHighFrequency", 400.0f);
    MeasurementRig rig (p, {48000.0, 256, 1, 1}, loudPickup());
    ASSERT_TRUE (rig.prepare());
    // The sweep table is copied once here, before the audio thread starts, and serves as the
    // reference for every check.
    const auto table = p.getSweepTable();

    p.generatorOn = true;
    p.swipingOn = true;

    // Audio progress as the message thread may see it.
    std::atomic<int> blocksDone {0};
    // Called on the audio thread after each block. The atomic counter is the message side's only
    // view of audio progress.
    rig.setBlockObserver ([&] (const juce::AudioBuffer<float>&, std::int64_t)
                          { blocksDone.fetch_add (1); });

    // What the user does meanwhile, by audio block: the first points are stored after about
    // 1000 blocks (fade, settling, calibration, the first measurement).
    struct Action
    {
        int atBlock;
        std::function<void()> perform;
    };

    // The actions must be in ascending block order, since both threads only ever look at the
    // action at nextAction.
    const Action actions[] = {
        {2000, [&]
         { p.requestRestart(); }},
        {2500, [&]
         { setBound (p, "swipeLowFrequency", 60.0f); }},
        {3500, [&]
         { p.requestReset(); }},
        {4000, [&]
         { setBound (p, "swipeLowFrequency", 40.0f); }},
        {5000, [&]
         { p.parameters.getParameter ("outputLevel")->setValueNotifyingHost (0.3f); }},
        {5500, [&]
         { p.parameters.getParameter ("inputGain")->setValueNotifyingHost (0.55f); }},
        {6500, [&]
         { p.swipingOn = false; }},
        {7500, [&]
         { p.swipingOn = true; }},
        {8000, [&]
         { p.requestReset(); }},
        {8200, [&]
         { p.requestRestart(); }},
        {9000, [&]
         { setBound (p, "swipeHighFrequency", 200.0f); }},
    };
    // Only the message thread advances this index. The audio thread only reads it.
    std::atomic<size_t> nextAction {0};

    // The audio thread waits at each action's block until the message side has performed it, so
    // that the test does the same whatever the scheduler does.
    std::atomic<bool> audioDone {false};
    std::atomic<int> readsSoFar {0};
    std::thread audio ([&]
                       {
                           for (int block = 0; block < 12000; ++block) // 64 seconds of audio
                           {
                               // For example, the action at 2000 runs only after blocks 0 to 1999
                               // are done. The audio thread spins at block 2000 until nextAction
                               // moves past it, so each action lands after exactly atBlock blocks.
                               while (nextAction.load() < std::size (actions) && actions[nextAction.load()].atBlock <= block)
                                   std::this_thread::yield();

                               // Every 50 blocks the reader gets its turn, however busy the machine.
                               if (block % 50 == 0)
                                   for (const auto seen = readsSoFar.load(); readsSoFar.load() == seen;)
                                       std::this_thread::yield();

                               // One block per call lets the pauses fall between any two blocks.
                               rig.runBlocks (1);
                           }

                           audioDone = true; });

    // The message thread's side: copy and draw the live curve, read the meters, and press the
    // controls, as the editor does.
    int inconsistent = 0, measuredSnapshots = 0;
    PlotData copy;

    while (! audioDone)
    {
        const auto& plot = p.readActivePlot();
        const auto verdict = isConsistent (plot, table);
        // Only the first inconsistency is reported in full. Later ones are counted, so a broken
        // run does not flood the output.
        if (! verdict && inconsistent == 0)
            ADD_FAILURE() << verdict.message();
        inconsistent += verdict ? 0 : 1;
        measuredSnapshots += plot.hasData() ? 1 : 0;

        // A copied snapshot must be consistent as well as the live curve.
        p.copyActivePlot (copy);
        inconsistent += isConsistent (copy, table) ? 0 : 1;

        for (auto* source : {&p.inputMeterSource, &p.outputMeterSource})
        {
            for (int c = 0; c < source->getNumChannels(); ++c)
            {
                const auto rms = source->getRmsLevel (c);
                // Meter RMS values are read while the audio thread updates them and must stay
                // within 0..1.
                EXPECT_TRUE (rms >= 0.0f && rms <= 1.0f);
                juce::ignoreUnused (source->getPeakLevel (c), source->getClip (c));
            }
            source->decayIfIdle();
        }

        // This releases an audio thread that is waiting for a fresh read at a multiple of 50
        // blocks.
        readsSoFar.fetch_add (1);

        if (const auto next = nextAction.load(); next < std::size (actions) && blocksDone.load() >= actions[next].atBlock)
        {
            actions[next].perform();
            // The index is stored after perform() returns, so audio cannot resume until the change
            // has been made.
            nextAction.store (next + 1);
        }

        std::this_thread::yield();
    }

    audio.join();
    EXPECT_EQ (inconsistent, 0);
    // Blocks 0, 50, … 11950 make 240 waits, and each one needs a new read.
    EXPECT_GT (readsSoFar.load(), 12000 / 50);
    EXPECT_GT (measuredSnapshots, 0) << "the sweep measured points while being read";
    // All eleven actions are due by block 9000, before audio ends at block 12000.
    EXPECT_EQ (nextAction.load(), std::size (actions)) << "every control was used while audio ran";}

TEST (EngineThreads, WholePassesAreHandedOverWhileTheAudioThreadRuns)
{
    // The command line waits for whole passes: their curves and outcomes are read while the next
    // pass runs.
    PluginProcessor p;
    setBound (p, "swipeHighFrequency", 100.0f);
    p.parameters.getParameter ("fastSweep")->setValueNotifyingHost (1.0f);
    MeasurementRig rig (p, {48000.0, 256, 1, 1}, loudPickup());
    ASSERT_TRUE (rig.prepare());
    const auto table = p.getSweepTable();
    p.generatorOn = true;
    p.swipingOn = true;

    std::atomic<bool> audioDone {false};
    std::thread audio ([&]
                       {
                           // Stops after three passes, or after 20000 blocks (about 107 s at 256
                           // samples and 48 kHz) if passes never finish.
                           for (int block = 0; block < 20000 && p.getPassesCompleted() < 3; ++block)
                               rig.runBlocks (1);

                           audioDone = true; });

    juce::uint32 passesSeen = 0;
    int inconsistent = 0, passesRead = 0;

    while (! audioDone)
    {
        // The count is read before the pass. A change in the count is what triggers a check of the
        // curve handed over.
        const auto passes = p.getPassesCompleted();
        const auto& pass = p.readLastPass();
        const auto outcome = p.getLastPassOutcome();

        if (passes != passesSeen)
        {
            passesSeen = passes;
            const auto verdict = isConsistent (pass, table);
            if (! verdict)
                ADD_FAILURE() << verdict.message();
            inconsistent += verdict ? 0 : 1;
            EXPECT_TRUE (pass.hasData());
            EXPECT_FLOAT_EQ (pass.points[pass.lastValid].frequency, 100.0f) << "the pass's curve reaches the top of its range";
            EXPECT_GT (outcome.seconds, 0.0);
            EXPECT_EQ (outcome.clippedPoints, 0u);
            ++passesRead;
        }

        std::this_thread::yield();
    }

    audio.join();
    EXPECT_EQ (inconsistent, 0);
    EXPECT_GE (passesRead, 2) << "passes were handed over while audio ran";
}

TEST (EngineThreads, ProcessBlockNeverAllocates)
{
    // Without an active counter, the count would prove nothing, so the test is skipped.
    if (! AllocationCounter::isActive())
        GTEST_SKIP() << "the sanitizer owns the allocator in this build";

    PluginProcessor p;
    MeasurementRig rig (p, {48000.0, 512, 1, 1}, loudPickup());
    ASSERT_TRUE (rig.prepare());
    p.generatorOn = true;
    p.swipingOn = true;

    long allocations = 0;
    bool calibrated = false;

    // Each batch is counted as a whole. calibrated records whether the diagnostics ever reported
    // calibrating during any block.
    auto runCounted = [&] (int blocks)
    {
        AllocationCounter counter;
        for (int i = 0; i < blocks; ++i)
        {
            rig.runBlocks (1);
            calibrated = calibrated || p.getDiagnostics().calibrating;
        }
        allocations += counter.get();
    };

    runCounted (600); // fade-in, settling, calibration, first points
    p.requestReset();
    runCounted (200);
    p.requestRestart();
    // After the restart, the low bound moves to 1000 Hz, so the sweep table range changes while
    // audio is running.
    setBound (p, "swipeLowFrequency", 1000.0f);
    runCounted (200);
    p.parameters.getParameter ("6dbOctave")->setValueNotifyingHost (1.0f);
    p.parameters.getParameter ("induxorLoad")->setValueNotifyingHost (1.0f);
    // These take normalised 0..1 values directly, unlike setBound, which converts from hertz.
    p.parameters.getParameter ("outputLevel")->setValueNotifyingHost (0.2f);
    runCounted (400);

    // The measuring switches: synchronous detection with its fit, the fast sweep's settling.
    p.parameters.getParameter ("syncDetection")->setValueNotifyingHost (1.0f);
    p.parameters.getParameter ("fastSweep")->setValueNotifyingHost (1.0f);
    runCounted (400);
    // The last batch checks that stopping the generator does not allocate either.
    p.generatorOn = false;
    runCounted (100);

    EXPECT_TRUE (calibrated);
    EXPECT_TRUE (p.readActivePlot().hasData());
    EXPECT_EQ (allocations, 0);
}
