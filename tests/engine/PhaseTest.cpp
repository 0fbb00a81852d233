// The phase of every point against the generator, and the rig divided out of level and phase,
// on the simulated rig: an interface with a 30 Hz high-pass and a 12 kHz low-pass, calibrated
// over a loopback, then a humming pickup measured through it.

#include "analysis/RigCalibration.h"
#include "engine/PluginProcessor.h"
#include "rig/MeasurementRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using curvix::PluginProcessor;
using curvix::sim::MeasurementRig;

namespace
{
// The return is 0.02 RMS at 40 Hz for a 0.25 drive, so the gain is 0.02·√2/0.25 ≈ 0.113, with 300
// samples of latency. It passes through an interface with a 30 Hz high-pass and a 12 kHz low-pass.
// With `loopback` set, the rig returns the interface alone.
curvix::sim::PickupParameters throughTheInterface (bool loopback)
{
    curvix::sim::PickupParameters device;
    device.referenceFrequency = 40.0;
    device.referenceGain = 0.02 * std::sqrt (2.0) / 0.25;
    device.latencySamples = 300;
    device.interfaceOn = true;
    device.interfaceHighPassHz = 30.0;
    device.interfaceLowPassHz = 12000.0;
    device.loopback = loopback;
    return device;
}

// Turns on the 6 dB/oct reduction and synchronous detection and sets the fast switch, then starts
// the generator and the sweep.
void switchOn (PluginProcessor& p, bool fast)
{
    for (const auto& [id, on] : {std::pair {"6dbOctave", true}, std::pair {"syncDetection", true}, std::pair {"fastSweep", fast}})
        p.parameters.getParameter (id)->setValueNotifyingHost (on ? 1.0f : 0.0f);

    p.generatorOn = true;
    p.swipingOn = true;
}
} // namespace

TEST (Phase, TheRigDividedOutLeavesThePickupsLevelAndPhase)
{
    for (const auto fast : {false, true})
    {
        const auto description = ::testing::Message() << (fast ? "fast" : "precise");

        // The loopback through the interface, measured as the rig.
        curvix::analysis::RigCalibration calibration;
        {
            // This processor and rig sit in their own block, so they are gone before the pickup
            // run, while `calibration` outlives them.
            PluginProcessor p;
            MeasurementRig rig (p, {48000.0, 512, 1, 1}, throughTheInterface (true));
            ASSERT_TRUE (rig.prepare());
            // Switches the processor to a rig pass, which is counted by `getRigPassesCompleted`
            // rather than `getPassesCompleted`.
            p.measureRig (PluginProcessor::RigConnection::loopback);
            switchOn (p, fast);
            ASSERT_TRUE (rig.runUntil ([&p] { return p.getRigPassesCompleted() > 0; }, 600.0)) << description;

            // Each rig point's RMS is stored in dB, together with its phase. The loop's latency is
            // stored alongside.
            for (const auto& point : p.readRigPass().points)
                calibration.points.push_back ({(double) point.frequency, 20.0 * std::log10 ((double) point.rms), (double) point.phase});

            calibration.latencySamples = p.getRigPassLatency();
        }

        // The pickup through the same interface, with hum 20 dB below its return at 40 Hz.
        auto humming = throughTheInterface (false);
        humming.humRms = 0.02 * 0.1;
        PluginProcessor p;
        MeasurementRig rig (p, {48000.0, 512, 1, 1}, humming);
        ASSERT_TRUE (rig.prepare());
        // Only a pointer is handed over. `calibration` is declared before `p`, so it is destroyed
        // after `p`.
        p.setRigCalibration (&calibration);
        switchOn (p, fast);
        ASSERT_TRUE (rig.runUntil ([&p] { return p.getPassesCompleted() > 0; }, 600.0)) << description;

        // Against the pickup alone, without the interface.
        auto alone = humming;
        alone.interfaceOn = false;
        // The same pickup without the interface supplies the expected level and phase at each
        // frequency.
        curvix::sim::PickupModel pickup (alone);
        pickup.prepare (48000.0);

        const auto& curve = p.readActivePlot();
        // Levels are judged relative to the first valid point, so the overall gain drops out.
        const auto reference = curve.points[curve.firstValid];
        double worstDb = 0.0, worstDegrees = 0.0, withoutCalibrationDb = 0.0;
        int measured = 0, withoutPhase = 0;

        for (int i = 0; i < curve.points.size(); ++i)
        {
            const auto& point = curve.points[i];

            if (std::isnan (point.db))
                continue;

            ++measured;
            withoutPhase += std::isfinite (point.phase) ? 0 : 1;
            const auto f = (double) point.frequency;
            // The pickup's response relative to the reference, minus the drive's 6 dB/oct slope.
            // For example, with the reference at 40 Hz, a point at 80 Hz loses 20·log10(2) ≈ 6.02
            // dB.
            const auto expectedDb = pickup.responseDb (f) - pickup.responseDb (reference.frequency) - 20.0 * std::log10 (f / reference.frequency);
            worstDb = std::max (worstDb, std::abs ((double) point.db - expectedDb));
            // `std::remainder` wraps the difference into −180..180, so 359° measured against 1°
            // expected counts as 2°.
            worstDegrees = std::max (worstDegrees, std::abs (std::remainder ((double) point.phase - pickup.responsePhaseDegrees (f), 360.0)));
            // How far the interface alone shifts relative levels. This is only printed, to show
            // what the calibration removes, and is not asserted.
            withoutCalibrationDb = std::max (withoutCalibrationDb, std::abs (rig.getModel().responseDb (f) - rig.getModel().responseDb (reference.frequency)
                                                                             - pickup.responseDb (f) + pickup.responseDb (reference.frequency)));
        }

        EXPECT_GT (measured, 230) << description;
        EXPECT_EQ (withoutPhase, 0) << description << ": every point has its phase, those on a mains line too";
        EXPECT_LT (worstDb, 0.01) << description;
        EXPECT_LT (worstDegrees, 0.5) << description;
        std::cout << "  " << description << ": worst " << worstDb << " dB, " << worstDegrees << " degrees; the interface alone moves points by up to "
                  << withoutCalibrationDb << " dB" << std::endl;
    }
}

TEST (Phase, WithoutACalibrationTheRoundTripIsTakenOutToTheSample)
{
    // The pickup alone (no interface), hum 20 dB below its return at 40 Hz, and its noise: the
    // round trip the calibration measures at the start is the loop's to the sample, so the phase
    // of every point is the pickup's own.
    for (const auto fast : {false, true})
    {
        for (const int latency : {300, 37})
        {
            auto pickup = throughTheInterface (false);
            pickup.interfaceOn = false;
            pickup.latencySamples = latency;
            pickup.humRms = 0.02 * 0.1;
            pickup.noiseRms = 0.02 * 0.001;
            PluginProcessor p;
            MeasurementRig rig (p, {48000.0, 512, 1, 1}, pickup);
            ASSERT_TRUE (rig.prepare());
            switchOn (p, fast);
            ASSERT_TRUE (rig.runUntil ([&p] { return p.getPassesCompleted() > 0; }, 600.0));

            const auto description = ::testing::Message() << (fast ? "fast" : "precise") << ", latency " << latency << " + 512";
            // Exact equality: the round trip is the pickup's latency plus one 512-sample block.
            EXPECT_EQ (p.getDiagnostics().roundTripSamples, (double) (latency + 512)) << description;

            double worst = 0.0;
            int withoutPhase = 0;

            for (const auto& point : p.readActivePlot().points)
            {
                if (std::isnan (point.db))
                    continue;

                withoutPhase += std::isfinite (point.phase) ? 0 : 1;
                // With the interface off, the rig model's phase is the pickup's own, so any
                // remaining error comes from the round trip removed.
                worst = std::max (worst, std::abs (std::remainder ((double) point.phase - rig.getModel().responsePhaseDegrees (point.frequency), 360.0)));
            }

            EXPECT_EQ (withoutPhase, 0) << description;
            EXPECT_LT (worst, 0.5) << description;
            std::cout << "  " << description << ": worst " << worst << " degrees without a calibration" << std::endl;
        }
    }
}
