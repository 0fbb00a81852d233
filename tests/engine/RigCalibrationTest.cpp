// The rig's own response measured in one pass and divided out of the next, on the simulated rig.

#include "analysis/RigCalibration.h"
#include "engine/PluginProcessor.h"
#include "rig/MeasurementRig.h"

#include <gtest/gtest.h>

#include <cmath>

using curvix::PluginProcessor;
using curvix::analysis::RigCalibration;
using curvix::sim::MeasurementRig;

namespace
{
constexpr double driveLevel = 0.25; // the output level's default

curvix::sim::PickupParameters pickupReturning (double rmsAt40Hz)
{
    curvix::sim::PickupParameters pickup;
    pickup.referenceFrequency = 40.0;
    pickup.referenceGain = rmsAt40Hz * std::sqrt (2.0) / driveLevel;
    pickup.latencySamples = 300;
    return pickup;
}

struct Rig
{
    PluginProcessor processor;
    MeasurementRig rig;

    Rig (bool sixDbOctave, bool synchronous, bool fast)
        : rig (processor, {48000.0, 512, 1, 1}, pickupReturning (0.02))
    {
        EXPECT_TRUE (rig.prepare());

        for (const auto& [id, on] : {std::pair {"6dbOctave", sixDbOctave}, std::pair {"syncDetection", synchronous}, std::pair {"fastSweep", fast}})
            processor.parameters.getParameter (id)->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    /** Runs the sweep until the given count says a pass has ended. */
    bool runUntil (const std::function<bool()>& done)
    {
        processor.generatorOn = true;
        processor.swipingOn = true;
        return rig.runUntil (done, 600.0);
    }
};

/** The curve as a calibration: its levels in dB at the table's frequencies. */
RigCalibration calibrationFrom (const PlotData& curve)
{
    RigCalibration calibration;
    calibration.name = "rig";

    for (const auto& point : curve.points)
        calibration.points.push_back ({(double) point.frequency, 20.0 * std::log10 ((double) point.rms)});

    return calibration;
}
} // namespace

TEST (RigCalibration, ADeviceDividedByItselfLeavesTheDrivesShape)
{
    // Measured as the rig, the pickup becomes the calibration; measured again as a device, it
    // is divided out, and what remains is what the drive does on purpose: nothing, or with the
    // 6 dB/oct reduction a fall of 6 dB per octave above the reference. Measured through a
    // reference coil, the coil's ideal rise of 6 dB per octave is taken out of the rig first,
    // so the device then keeps that rise.
    struct Case
    {
        bool sixDbOctave, synchronous, fast;
        PluginProcessor::RigConnection connection;
        double slopePerDecade; // of the device's curve after division, dB
    };

    const Case cases[] = {
        {false, false, false, PluginProcessor::RigConnection::loopback, 0.0},
        {true, false, false, PluginProcessor::RigConnection::loopback, -20.0},
        {true, true, true, PluginProcessor::RigConnection::loopback, -20.0},
        {true, true, true, PluginProcessor::RigConnection::referenceCoil, 0.0},
        {false, true, true, PluginProcessor::RigConnection::referenceCoil, 20.0},
    };

    for (const auto& c : cases)
    {
        Rig rig (c.sixDbOctave, c.synchronous, c.fast);
        auto& p = rig.processor;
        const auto description = ::testing::Message() << (c.sixDbOctave ? "6 dB/oct" : "flat drive") << (c.synchronous ? ", synchronous" : ", RMS")
                                                      << (c.fast ? " fast" : " precise")
                                                      << (c.connection == PluginProcessor::RigConnection::loopback ? ", loopback" : ", reference coil");

        p.measureRig (c.connection);
        EXPECT_TRUE (p.isMeasuringRig()) << description;
        ASSERT_TRUE (rig.runUntil ([&p]
                                   { return p.getRigPassesCompleted() > 0; }))
            << description;
        EXPECT_FALSE (p.isMeasuringRig()) << description;

        // The rig's pass covers the whole table, whatever the range knobs say.
        const auto calibration = calibrationFrom (p.readRigPass());
        EXPECT_EQ (calibration.points.size(), p.getSweepTable().size());
        EXPECT_EQ (curvix::analysis::calibrationProblem (calibration, 40.0, 19591.0), "") << description;

        p.setRigCalibration (&calibration);
        const auto passes = p.getPassesCompleted();
        ASSERT_TRUE (rig.runUntil ([&p, passes]
                                   { return p.getPassesCompleted() > passes + 1; }))
            << description;

        const auto& curve = p.readActivePlot();
        double worst = 0.0;
        int measured = 0;

        for (const auto& point : curve.points)
        {
            if (std::isnan (point.db))
                continue;

            ++measured;
            const auto expected = c.slopePerDecade * std::log10 ((double) point.frequency / 40.0);
            worst = std::max (worst, std::abs ((double) point.db - expected));
        }

        EXPECT_GT (measured, 200) << description;

        EXPECT_LT (worst, 0.02) << description;
    }
}
