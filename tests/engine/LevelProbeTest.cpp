// Levels set by themselves: a probe of the simulated pickup, then a pass at the volume it set.

#include "engine/PluginProcessor.h"
#include "rig/MeasurementRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using curvix::PluginProcessor;
using curvix::sim::MeasurementRig;

namespace
{
/** The volume at which the pickup's strongest return lies 6 dB below full scale. */
constexpr double rightVolume = 0.1;

/** The exact peak of the return over the default range, at a drive of 1 with the 6 dB/oct
    reduction on or off, for a pickup of unit reference gain. */
double exactPeak (const curvix::sim::PickupParameters& pickup, bool sixDbOctave, const std::vector<float>& table)
{
    curvix::sim::PickupModel model (pickup);
    model.prepare (48000.0);
    double peak = 0.0;

    for (const auto f : table)
        if (f <= 9819.0f)
            peak = std::max (peak, (sixDbOctave ? std::min (1.0, 40.0 / f) : 1.0) * std::abs (model.response (f)));

    return peak;
}
} // namespace

TEST (LevelProbe, SetsTheVolumeSoThatAPassNeitherClipsNorHidesInTheNoise)
{
    // The volume set 20 dB above what the pickup wants (its strongest return clips) or 30 dB
    // below, with the 6 dB/oct reduction on and off, and noise 90 dB below full scale.
    for (const auto sixDbOctave : {true, false})
    {
        for (const auto offDb : {20.0, -30.0})
        {
            PluginProcessor p;
            curvix::sim::PickupParameters pickup;
            pickup.referenceFrequency = 40.0;
            pickup.referenceGain = 1.0;
            pickup.latencySamples = 300;
            pickup.noiseRms = std::pow (10.0, -90.0 / 20.0);
            pickup.referenceGain = 0.5 / (rightVolume * exactPeak (pickup, sixDbOctave, p.getSweepTable()));

            MeasurementRig rig (p, {48000.0, 512, 1, 1}, pickup);
            ASSERT_TRUE (rig.prepare());
            p.parameters.getParameter ("6dbOctave")->setValueNotifyingHost (sixDbOctave ? 1.0f : 0.0f);
            p.parameters.getParameter ("outputLevel")->setValueNotifyingHost ((float) (rightVolume * std::pow (10.0, offDb / 20.0)));
            const auto description = ::testing::Message() << (sixDbOctave ? "6 dB/oct" : "flat drive") << ", " << offDb << " dB off";

            p.probeLevels();
            ASSERT_TRUE (rig.runUntil ([&p]
                                       { return p.getLevelProbesCompleted() > 0; },
                                       10.0))
                << description;

            const auto advice = p.getLevelAdvice();
            ASSERT_TRUE (advice.valid) << description;
            EXPECT_LE (advice.seconds, 5.0) << description;
            EXPECT_FALSE (p.readActivePlot().hasData()) << description << ": the probe leaves the curve alone";
            EXPECT_NEAR (advice.strongestDb, -6.0, 1.0) << description;
            EXPECT_NEAR (20.0 * std::log10 (advice.volume / rightVolume), 0.0, 1.0) << description;

            // A flat drive leaves the bottom of the range nearly 58 dB below the pickup's
            // resonance: too weak there for a curve to start, which the advice says.
            if (! sixDbOctave)
            {
                EXPECT_LT (advice.lowestAboveNoiseDb, PluginProcessor::wantedHeadroomDb) << description;
                EXPECT_LT (advice.lowestDb, 20.0 * std::log10 (PluginProcessor::minimumStartLevel)) << description;
                continue;
            }

            EXPECT_GT (advice.lowestAboveNoiseDb, PluginProcessor::wantedHeadroomDb) << description;
            EXPECT_GT (advice.lowestDb, 20.0 * std::log10 (PluginProcessor::minimumStartLevel)) << description;

            p.parameters.getParameter ("outputLevel")->setValueNotifyingHost (advice.volume);
            p.generatorOn = true;
            p.swipingOn = true;
            ASSERT_TRUE (rig.runUntil ([&p]
                                       { return p.getPassesCompleted() > 0; },
                                       600.0))
                << description;

            const auto& curve = p.readActivePlot();
            double peak = 0.0;
            int clipped = 0;

            for (int i = 0; i < curve.points.size(); ++i)
            {
                if (std::isnan (curve.points[i].rms))
                    continue;

                peak = std::max (peak, (double) curve.points[i].rms * std::sqrt (2.0));
                clipped += p.isPointClipped (i) ? 1 : 0;
            }

            const auto peakDb = 20.0 * std::log10 (peak);
            EXPECT_EQ (clipped, 0) << description;
            EXPECT_GE (peakDb, -9.0) << description;
            EXPECT_LE (peakDb, -3.0) << description;
            std::cout << "  " << description << ": volume " << advice.volume << ", probe " << advice.seconds << " s, peak " << peakDb
                      << " dBFS at " << advice.strongestHz << " Hz (advised " << advice.strongestDb << "), "
                      << advice.lowestAboveNoiseDb << " dB above the noise at the bottom" << std::endl;
        }
    }
}
