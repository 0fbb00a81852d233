#include "engine/MeasurementWindow.h"
#include "engine/PluginProcessor.h"
#include "engine/ScriptedInput.h"
#include "rig/BareProcessor.h"
#include "rig/MeasurementRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>

using curvix::PluginProcessor;
using curvix::sim::DropoutKind;
using curvix::sim::MeasurementRig;

namespace
{
curvix::sim::PickupParameters loudPickup (int latencySamples)
{
    curvix::sim::PickupParameters pickup;
    pickup.referenceFrequency = 40.0;
    pickup.referenceGain = 0.1;
    pickup.latencySamples = latencySamples;
    return pickup;
}

struct Pass
{
    double worstErrorDb = 0.0;
    double seconds = 0.0;
    juce::uint32 pointsMeasuredAgain = 0;
    int measuredPoints = 0;

    /** How far the followed mains frequency strayed from the rig's (exactly 50 Hz), over 50 Hz. */
    double worstMainsError = 0.0;
};

/** Where in a sweep a dropout strikes: the point being measured and how far into its
    integration. */
struct Strike
{
    int pointIndex;
    double fractionIntegrated;
    DropoutKind kind;
    int reportOffset;
};

struct PassOptions
{
    double harmlessReportsPerSecond = 0.0;
    bool synchronous = false, fast = false;

    /** The hum's fundamental relative to the return at 40 Hz, dB (none when not finite). */
    double humDb = -HUGE_VAL;
};

/** One default pass with the 6 dB/oct reduction on, as pickups are measured, with dropouts
    striking where the list says; compared point by point with the pickup's exact response. */
Pass runPass (double sampleRate, int blockSize, int latency, const std::vector<Strike>& strikes, PassOptions options = {})
{
    PluginProcessor p;
    auto pickup = loudPickup (latency);

    if (std::isfinite (options.humDb))
        pickup.humRms = pickup.referenceGain / std::sqrt (2.0) * std::pow (10.0, options.humDb / 20.0);

    MeasurementRig rig (p, {sampleRate, blockSize, 1, 1}, pickup);
    EXPECT_TRUE (rig.prepare());
    rig.setDropoutCountListener ([&p] (int count)
                                 { p.setDeviceDropoutCount (count); });
    const auto harmlessReportsPerSecond = options.harmlessReportsPerSecond;
    p.parameters.getParameter ("6dbOctave")->setValueNotifyingHost (1.0f);
    p.parameters.getParameter ("syncDetection")->setValueNotifyingHost (options.synchronous ? 1.0f : 0.0f);
    p.parameters.getParameter ("fastSweep")->setValueNotifyingHost (options.fast ? 1.0f : 0.0f);
    p.generatorOn = true;
    p.swipingOn = true;

    std::mt19937 random (7);
    std::exponential_distribution<double> nextReport (harmlessReportsPerSecond > 0.0 ? harmlessReportsPerSecond : 1.0);
    auto reportAt = rig.secondsProcessed() + nextReport (random);
    size_t nextStrike = 0;
    int measurementsAtStrikePoint = -1;
    double worstMainsError = 0.0;

    const auto passDone = [&]
    { return p.readActivePlot().lastValid == 239 && p.getDiagnostics().sweepPhase != 0; };

    while (! passDone() && rig.secondsProcessed() < 600.0)
    {
        if (harmlessReportsPerSecond > 0.0 && rig.secondsProcessed() >= reportAt)
        {
            rig.injectHarmlessReport (rig.blocksProcessed());
            reportAt += nextReport (random);
        }

        if (nextStrike < strikes.size())
        {
            const auto& strike = strikes[nextStrike];

            // At the reference, strike the measurement that confirms the first one.
            if (p.currentPointIndex.load() == strike.pointIndex && ! p.getDiagnostics().calibrating && measurementsAtStrikePoint < 0)
                measurementsAtStrikePoint = (int) p.getMeasurementCount();

            const auto required = (double) p.requiredSamples();
            const bool confirmed = strike.pointIndex != 0 || (int) p.getMeasurementCount() > measurementsAtStrikePoint;

            // A negative fraction strikes in the last blocks of the settling before the measurement.
            const auto settle = p.settleCounter.load();
            const bool due = strike.fractionIntegrated < 0.0 ? (settle <= 0 && settle >= -1)
                                                             : (settle > 0 && (double) p.getDiagnostics().samplesAccumulated >= strike.fractionIntegrated * required);

            if (p.currentPointIndex.load() == strike.pointIndex && measurementsAtStrikePoint >= 0 && confirmed && ! p.getDiagnostics().calibrating && due)
            {
                rig.injectDropout (strike.kind, rig.blocksProcessed(), strike.reportOffset);

                ++nextStrike;
                measurementsAtStrikePoint = -1;
            }
        }

        rig.runBlocks (1);
        worstMainsError = std::max (worstMainsError, std::abs (p.getDiagnostics().mainsScale - 1.0));
    }

    EXPECT_TRUE (passDone());
    EXPECT_EQ (nextStrike, strikes.size()) << "every dropout struck";

    Pass pass;
    pass.seconds = rig.secondsProcessed();
    pass.pointsMeasuredAgain = p.getPointsMeasuredAgain();
    pass.worstMainsError = worstMainsError;
    const auto& plot = p.readActivePlot();
    const auto reference = rig.getModel().responseDb (plot.points[0].frequency);

    for (int i = 0; i < plot.points.size(); ++i)
    {
        const auto& point = plot.points[i];

        if (std::isnan (point.db))
            continue;

        ++pass.measuredPoints;
        const auto expected = rig.getModel().responseDb (point.frequency) - reference - 20.0 * std::log10 (point.frequency / 40.0);
        pass.worstErrorDb = std::max (pass.worstErrorDb, std::abs ((double) point.db - expected));
    }

    return pass;
}
} // namespace

TEST (Dropouts, ARepeatedBlockMakesThePickupRing)
{
    // The rig's dropout has the signature recorded on JACK: an exact repeat of the block before,
    // then a burst far above the tone while the pickup's resonance rings after the break.
    float steadyPeak = 0.0f, burstPeak = 0.0f;

    // Run the loop by hand through a processor stand-in that records its input.
    struct Recorder : BareProcessor
    {
        Recorder()
            : BareProcessor (BusesProperties().withInput ("In", juce::AudioChannelSet::mono(), true).withOutput ("Out", juce::AudioChannelSet::mono(), true)) {}

        void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer&) override
        {
            blocks.emplace_back (b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples());
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (0, i, 0.25f * (float) std::sin (phase += juce::MathConstants<double>::twoPi * 40.0 / 48000.0));
        }

        std::vector<std::vector<float>> blocks;
        double phase = 0.0;
    } recorder;

    MeasurementRig loop (recorder, {48000.0, 512, 1, 1}, loudPickup (0));
    ASSERT_TRUE (loop.prepare());
    loop.runSeconds (1.0);
    const auto struck = loop.blocksProcessed() + 1;
    loop.injectDropout (DropoutKind::repeatedBlock, struck, 0);
    loop.runBlocks (4);

    const auto& blocks = recorder.blocks;
    const auto index = (size_t) struck;
    ASSERT_GT (blocks.size(), index + 2);
    EXPECT_EQ (blocks[index], blocks[index - 1]) << "the input repeats the block before, bit for bit";

    for (size_t b = index - 10; b < index; ++b)
        for (auto x : blocks[b])
            steadyPeak = std::max (steadyPeak, std::abs (x));

    for (size_t b = index + 1; b < index + 3; ++b)
        for (auto x : blocks[b])
            burstPeak = std::max (burstPeak, std::abs (x));

    EXPECT_GT (burstPeak, 3.0f * steadyPeak) << "the pickup rings after the break in its drive";
}

TEST (Dropouts, TheCurveStaysExactWhereverTheyStrike)
{
    struct Case
    {
        DropoutKind kind;
        int reportOffset;
    };

    // Reports from one block early to two blocks late, as JACK gives them, and none at all.
    const Case cases[] = {
        {DropoutKind::repeatedBlock, -1},
        {DropoutKind::repeatedBlock, 0},
        {DropoutKind::repeatedBlock, 2},
        {DropoutKind::repeatedBlock, MeasurementRig::noReport},
        {DropoutKind::lostBlock, 1},
        {DropoutKind::lostBlock, MeasurementRig::noReport},
        {DropoutKind::lateDrive, 1},
        {DropoutKind::lateDrive, MeasurementRig::noReport},
    };

    const auto clean = runPass (48000.0, 512, 300, {});

    for (const auto& c : cases)
    {
        // The reference, low points (long windows), the resonance, and the top of the range;
        // while settling, early, midway and late in their integration.
        const std::vector<Strike> strikes {
            {0, 0.3, c.kind, c.reportOffset},
            {6, 0.9, c.kind, c.reportOffset},
            {30, -1.0, c.kind, c.reportOffset},
            {70, 0.05, c.kind, c.reportOffset},
            {120, -1.0, c.kind, c.reportOffset},
            {187, 0.5, c.kind, c.reportOffset},
            {238, 0.3, c.kind, c.reportOffset},
        };

        const auto pass = runPass (48000.0, 512, 300, strikes);
        const char* kinds[] = {"repeated block", "lost block", "late drive"};
        const auto description = ::testing::Message() << kinds[(int) c.kind] << ", report offset " << c.reportOffset;
        EXPECT_EQ (pass.measuredPoints, 240) << description;
        EXPECT_LT (pass.worstErrorDb, 0.02) << description;
        // A dropout while the loop settles (the two strikes before their measurements) is no
        // measurement taken again: a late drive shows only as the device under test ringing, and
        // the settling to the sample may leave no whole block to discard, so that the strike
        // falls where nothing is integrated yet. Every other strike is.
        EXPECT_GE (pass.pointsMeasuredAgain, (juce::uint32) strikes.size() - 2) << description;
        EXPECT_LE (pass.pointsMeasuredAgain, (juce::uint32) strikes.size()) << description;

        // Only the disturbed blocks are measured again, not whole measurements (which the trend
        // check alone would force: several seconds for these seven).
        EXPECT_LT (pass.seconds, clean.seconds + 2.0) << description << ", clean pass " << clean.seconds << " s";
        std::cout << "  " << description << ": worst error " << pass.worstErrorDb << " dB, pass " << pass.seconds << " s" << std::endl;
    }
}

TEST (Dropouts, ReportsThatDisturbNothingCostNothing)
{
    const auto clean = runPass (44100.0, 128, 200, {});
    const auto reported = runPass (44100.0, 128, 200, {}, {10.0});

    EXPECT_LT (reported.worstErrorDb, 0.02);
    EXPECT_EQ (reported.pointsMeasuredAgain, 0u);
    EXPECT_LT (reported.seconds, clean.seconds * 1.02) << "clean " << clean.seconds << " s, with reports " << reported.seconds << " s";

    // The synchronous detector: as exact, and nothing taken for a dropout.
    const auto synchronous = runPass (44100.0, 128, 200, {}, {10.0, true});
    EXPECT_LT (synchronous.worstErrorDb, 0.02);
    EXPECT_EQ (synchronous.pointsMeasuredAgain, 0u);
}

TEST (Dropouts, AtTheEndOfAWindowItKeepsWhatItHolds)
{
    // A dropout in the last hundredth of a 1.3 s window at 46 Hz, when the next point's tone is
    // already on its way: the window cannot take the samples it lost after the tone arrives, and
    // ends with the 99 % it holds instead of being measured afresh (1.3 s more).
    const auto clean = runPass (48000.0, 512, 300, {});

    for (const auto kind : {DropoutKind::repeatedBlock, DropoutKind::lostBlock})
    {
        const auto pass = runPass (48000.0, 512, 300, {{6, 0.99, kind, 1}});
        EXPECT_EQ (pass.measuredPoints, 240);
        EXPECT_LT (pass.worstErrorDb, 0.02);
        EXPECT_LT (pass.seconds, clean.seconds + 0.3) << "clean pass " << clean.seconds << " s";
    }
}

TEST (Dropouts, ABlockTheDeviceSkippedDoesNotThrowTheMainsFollowingOff)
{
    // When the device under test misses a cycle, what returns afterwards (its hum too) lies one
    // block later on the input's clock than before: the mains lines seem to have jumped in
    // phase. That is no change of the mains frequency. Hum 10 dB below the return at 40 Hz,
    // the quick synchronous sweep; a skipped cycle early, in the middle and near the end of the
    // pass, reported as JACK reports it and not at all.
    for (const auto report : {1, MeasurementRig::noReport})
    {
        PassOptions options;
        options.synchronous = options.fast = true;
        options.humDb = -10.0;

        const auto clean = runPass (48000.0, 512, 300, {}, options);
        const std::vector<Strike> strikes {
            {20, 0.5, DropoutKind::repeatedBlock, report},
            {90, -1.0, DropoutKind::repeatedBlock, report},
            {160, -1.0, DropoutKind::repeatedBlock, report},
        };

        const auto pass = runPass (48000.0, 512, 300, strikes, options);
        const auto description = ::testing::Message() << "report offset " << report << "; clean pass " << clean.seconds
                                                       << " s, worst " << clean.worstErrorDb << " dB, " << clean.pointsMeasuredAgain << " measured again";
        EXPECT_EQ (pass.measuredPoints, 240) << description;
        EXPECT_LT (clean.worstErrorDb, 0.02) << description;
        EXPECT_LT (pass.worstErrorDb, 0.02) << description;

        // The mains as followed stays on the grid's 50 Hz within 0.025 Hz; a line taken 0.1 Hz
        // off would be fitted beside the tones near it as a different line.
        EXPECT_LT (pass.worstMainsError, 5.0e-4) << description;
        EXPECT_LT (pass.seconds, clean.seconds + 1.0) << description;
        EXPECT_LE (pass.pointsMeasuredAgain, clean.pointsMeasuredAgain + (juce::uint32) (2 * strikes.size())) << description;
        std::cout << "  " << description << ": worst error " << pass.worstErrorDb << " dB, mains off by " << pass.worstMainsError
                  << ", pass " << pass.seconds << " s, " << pass.pointsMeasuredAgain << " measured again" << std::endl;
    }
}

//==============================================================================
TEST (MeasurementWindow, LeavesADropoutOutAndStaysExact)
{
    // A sine that does not fit whole periods into a block; a dropout in the middle. What is kept
    // still covers whole periods: mean square and fundamental come out as without the dropout.
    constexpr double rate = 48000.0, hz = 43.0, amplitude = 0.3;
    constexpr int block = 512;
    const auto omega = juce::MathConstants<double>::twoPi * hz / rate;
    const auto required = (juce::uint64) std::llround (60.0 * rate / hz);

    struct Result
    {
        double rms, fundamental;
        int disturbances;
    };

    auto measure = [&] (int struckBlock, DropoutKind kind)
    {
        curvix::MeasurementWindow window;
        window.prepare (block);
        window.start (omega, required, 3 * block);

        std::vector<float> samples (block), previous (block);
        juce::uint64 n = 0;

        for (int blocks = 0; ! window.isComplete() && blocks < 10000; ++blocks)
        {
            for (int i = 0; i < block; ++i, ++n)
                samples[(size_t) i] = (float) (amplitude * std::sin (omega * (double) n + 0.3));

            if (blocks == struckBlock)
            {
                if (kind == DropoutKind::repeatedBlock)
                    samples = previous;
                else
                    std::fill (samples.begin(), samples.end(), 0.0f);
            }

            window.addBlock (samples.data(), block);
            previous = samples;
        }

        EXPECT_TRUE (window.isComplete());
        return Result {std::sqrt (window.getMeanSquare()), window.getFundamentalRms(), window.getDisturbancesLeftOut()};
    };

    const auto clean = measure (-1, DropoutKind::repeatedBlock);
    EXPECT_EQ (clean.disturbances, 0);
    EXPECT_NEAR (clean.rms, amplitude / std::sqrt (2.0), amplitude * 1.0e-5) << "60 periods, rounded to whole samples";

    for (const auto kind : {DropoutKind::repeatedBlock, DropoutKind::lostBlock})
    {
        for (const int struck : {3, 40, 120})
        {
            const auto result = measure (struck, kind);
            EXPECT_EQ (result.disturbances, 1);
            EXPECT_NEAR (result.rms, clean.rms, clean.rms * 2.0e-5) << "struck at block " << struck;
            EXPECT_NEAR (result.fundamental, clean.fundamental, clean.fundamental * 2.0e-7) << "struck at block " << struck;
        }
    }
}

TEST (MeasurementWindow, ALevelThatReallyChangesIsMeasuredAfresh)
{
    constexpr double rate = 48000.0, hz = 1000.0;
    constexpr int block = 256;
    const auto omega = juce::MathConstants<double>::twoPi * hz / rate;

    curvix::MeasurementWindow window;
    window.prepare (block);
    window.start (omega, 48000, 2 * block);

    std::vector<float> samples (block);
    juce::uint64 n = 0;

    for (int blocks = 0; ! window.isComplete() && blocks < 1000; ++blocks)
    {
        const auto amplitude = blocks < 20 ? 0.1 : 0.2;

        for (int i = 0; i < block; ++i, ++n)
            samples[(size_t) i] = (float) (amplitude * std::sin (omega * (double) n));

        window.addBlock (samples.data(), block);
    }

    ASSERT_TRUE (window.isComplete());
    EXPECT_NEAR (window.getFundamentalRms(), 0.2 / std::sqrt (2.0), 1.0e-5) << "the measurement holds only the new level";
}

//==============================================================================
TEST (ReferencePoint, IsStoredOnlyOnceTwoMeasurementsAgree)
{
    // The measurement that would confirm the reference reads half a dB high, as a dropout no
    // check could see would make it: the reference waits for two that agree.
    PluginProcessor p;
    ScriptedInput input (p);
    juce::uint64 bumpedMeasurement = 2;
    input.level = [&] (int)
    { return p.getMeasurementCount() == bumpedMeasurement - 1 ? 0.1f * std::pow (10.0f, 0.5f / 20.0f) : 0.1f; };

    ASSERT_TRUE (input.startAndStoreFirstPoint (30.0));
    EXPECT_NEAR (p.readActivePlot().points[0].rms, 0.1f, 1.0e-5f);
    EXPECT_EQ (p.getMeasurementCount(), 4u) << "calibration, bumped, two that agree";
}

TEST (ReferencePoint, AKeptCurveWaitsForASignalAfterTheDeviceRestarts)
{
    // A loop with a latency of two blocks and a bit; the curve is kept across a device restart.
    PluginProcessor p;
    MeasurementRig rig (p, {48000.0, 512, 1, 1}, loudPickup (1000));
    ASSERT_TRUE (rig.prepare());
    p.generatorOn = true;
    p.swipingOn = true;
    ASSERT_TRUE (rig.runUntil ([&]
                               { return p.readActivePlot().lastValid >= 3; },
                               30.0));
    const auto measuredSettling = p.getDiagnostics().settleBlocks;
    ASSERT_GE (measuredSettling, 2);
    ASSERT_LE (measuredSettling, 4);
    const auto kept = p.readActivePlot();

    // After the restart the wiring returns little more than noise.
    auto weak = loudPickup (1000);
    weak.referenceGain = 1.0e-4;
    weak.noiseRms = 2.0e-4;
    rig.getModel().setParameters (weak);
    ASSERT_TRUE (rig.prepare());

    p.generatorOn = true;
    p.swipingOn = true;
    rig.runSeconds (8.0);

    EXPECT_TRUE (p.signalTooLow.load()) << "the weak-signal warning shows";
    EXPECT_FALSE (p.getDiagnostics().calibrating) << "no calibration with noise for its threshold";
    const auto& after = p.readActivePlot();

    for (int i = 0; i < after.points.size(); ++i)
        EXPECT_TRUE (after.points[i].db == kept.points[i].db || (std::isnan (after.points[i].db) && std::isnan (kept.points[i].db)))
            << "nothing stored over the kept curve at " << i;

    // The level comes back: the latency is measured on the tone, and the curve goes on.
    rig.getModel().setParameters (loudPickup (1000));

    ASSERT_TRUE (rig.runUntil ([&]
                               { return p.readActivePlot().currentIndex == 1; },
                               30.0));
    EXPECT_FALSE (p.signalTooLow.load());
    EXPECT_EQ (p.getDiagnostics().settleBlocks, measuredSettling);
}
