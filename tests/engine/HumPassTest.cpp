// Whole passes on the simulated rig with a pickup that hums: near the tone's level at the low
// end, at every common device set-up, and with a grid whose frequency wanders.

#include "engine/PluginProcessor.h"
#include "rig/MeasurementRig.h"
#include "support/DbError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using curvix::PluginProcessor;
using curvix::sim::MeasurementRig;

namespace
{
constexpr double driveLevel = 0.25; // the output level's default

struct Hum
{
    double belowToneDb = 0.0; // 0 for none
    double mainsHz = 50.0, third = 0.0, fifth = 0.0, wanderHz = 0.0, wanderSeconds = 30.0;
};

/** The simulator's pickup returning an RMS of 0.02 at 40 Hz for the default drive, with hum at a
    level relative to that return. */
curvix::sim::PickupParameters humming (const Hum& hum, int latencySamples)
{
    constexpr double rmsAt40Hz = 0.02;
    curvix::sim::PickupParameters pickup;
    pickup.referenceFrequency = 40.0;
    pickup.referenceGain = rmsAt40Hz * std::sqrt (2.0) / driveLevel;
    pickup.latencySamples = latencySamples;
    pickup.humRms = hum.belowToneDb > 0.0 ? rmsAt40Hz * std::pow (10.0, -hum.belowToneDb / 20.0) : 0.0;
    pickup.humFrequency = hum.mainsHz;
    pickup.humThird = hum.third;
    pickup.humFifth = hum.fifth;
    pickup.humWanderHz = hum.wanderHz;
    pickup.humWanderSeconds = hum.wanderSeconds;
    return pickup;
}

struct Pass
{
    bool finished = false;
    double seconds = 0.0, worstDb = 0.0, worstHz = 0.0;
    juce::uint32 unsettled = 0, measuredAgain = 0;
    int measured = 0;
};

/** One pass of the default range with the 6 dB/oct reduction on, as pickups are measured, each
    point compared with the model's exact response. */
Pass runPass (double rate, int block, const Hum& hum, bool synchronous, bool fast)
{
    PluginProcessor p;
    MeasurementRig rig (p, {rate, block, 1, 1}, humming (hum, block / 2 + 37));
    EXPECT_TRUE (rig.prepare());

    for (const auto& [id, on] : {std::pair {"6dbOctave", true}, std::pair {"syncDetection", synchronous}, std::pair {"fastSweep", fast}})
        p.parameters.getParameter (id)->setValueNotifyingHost (on ? 1.0f : 0.0f);

    p.generatorOn = true;
    p.swipingOn = true;

    Pass pass;
    pass.finished = rig.runUntil ([&p]
                                  { return p.getPassesCompleted() > 0; },
                                  600.0);
    pass.seconds = rig.secondsProcessed();
    pass.unsettled = p.getUnsettledPoints();
    pass.measuredAgain = p.getPointsMeasuredAgain();

    const auto& plot = p.readActivePlot();

    for (int i = 0; i <= p.getDiagnostics().endPointIndex; ++i)
    {
        const auto f = (double) plot.points[i].frequency;
        const auto measured = (double) plot.points[i].rms;

        if (std::isnan (measured))
            continue;

        ++pass.measured;
        const auto exact = driveLevel * std::min (1.0, 40.0 / f) * std::abs (rig.getModel().response (f)) / std::sqrt (2.0);
        const auto error = dbError (measured, exact);

        if (error > pass.worstDb)
        {
            pass.worstDb = error;
            pass.worstHz = f;
        }
    }

    return pass;
}

std::string describe (double rate, int block, bool synchronous, bool fast)
{
    return std::to_string ((int) rate) + "/" + std::to_string (block) + (synchronous ? " synchronous" : " RMS") + (fast ? " fast" : " precise");
}
} // namespace

TEST (HumPasses, ALineNearTheTonesLevelAtEveryDeviceSetUp)
{
    // A pure 50 Hz line 7 dB below the pickup's return at 40 Hz: the plain RMS measures a pass
    // in about the time it takes without hum and takes nothing for a dropout; the synchronous
    // detector measures the pickup alone.
    Hum hum;
    hum.belowToneDb = 7.0;

    for (const auto rate : {44100.0, 48000.0, 96000.0})
    {
        for (const auto block : {128, 512, 1024})
        {
            const auto clean = runPass (rate, block, {}, false, false);
            ASSERT_TRUE (clean.finished);

            for (const auto& [synchronous, fast] : {std::pair {false, false}, std::pair {true, false}, std::pair {true, true}})
            {
                const auto what = describe (rate, block, synchronous, fast);
                const auto pass = runPass (rate, block, hum, synchronous, fast);
                ASSERT_TRUE (pass.finished) << what;
                EXPECT_EQ (pass.measured, 240) << what;
                EXPECT_EQ (pass.unsettled, 0u) << what << ": every measurement completed";
                EXPECT_EQ (pass.measuredAgain, 0u) << what << ": hum is no dropout";

                if (! synchronous && ! fast)
                {
                    EXPECT_LT (pass.seconds, 1.5 * clean.seconds) << what << ", without hum " << clean.seconds << " s";
                }

                if (synchronous)
                {
                    EXPECT_LT (pass.worstDb, 0.05) << what << " at " << pass.worstHz << " Hz";
                }

                std::cout << "  " << what << ": " << pass.seconds << " s (without hum " << clean.seconds << " s), worst "
                          << pass.worstDb << " dB at " << pass.worstHz << " Hz" << std::endl;
            }
        }
    }
}

TEST (HumPasses, AWanderingGridIsFollowed)
{
    // Hum 10 dB below the tone at the low end, the grid swinging 0.03 Hz around its frequency
    // over 30 s: the table's 50 Hz point lies within 0.05 Hz of the line all the time, and the
    // lines below 400 Hz move with the grid while the sweep runs.
    struct Case
    {
        double mainsHz, third, fifth, wanderHz, wanderSeconds;
    };

    const Case cases[] = {
        {50.0, 0.0, 0.0, 0.03, 30.0},
        {50.02, 0.5, 0.25, 0.03, 30.0},
        {49.97, 0.5, 0.25, 0.03, 30.0},
        {60.0, 0.5, 0.25, 0.03, 30.0},
    };

    for (const auto& c : cases)
    {
        for (const bool fast : {false, true})
        {
            Hum hum;
            hum.belowToneDb = 10.0;
            hum.mainsHz = c.mainsHz;
            hum.third = c.third;
            hum.fifth = c.fifth;
            hum.wanderHz = c.wanderHz;
            hum.wanderSeconds = c.wanderSeconds;

            const auto what = describe (48000.0, 512, true, fast) + ", mains " + std::to_string (c.mainsHz) + " Hz";
            const auto pass = runPass (48000.0, 512, hum, true, fast);
            ASSERT_TRUE (pass.finished) << what;
            EXPECT_EQ (pass.measured, 240) << what;
            EXPECT_LT (pass.worstDb, 0.05) << what << " at " << pass.worstHz << " Hz";
            std::cout << "  " << what << ": worst " << pass.worstDb << " dB at " << pass.worstHz << " Hz, " << pass.seconds << " s" << std::endl;
        }
    }
}
