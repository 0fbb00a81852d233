#pragma once

// What the sweep benchmarks share: the simulated pickup they measure, the switches a pass runs
// with, and the bound its time is held against.

#include "engine/PluginProcessor.h"
#include "rig/MeasurementRig.h"

#include <cmath>

namespace curvix::bench
{
constexpr double sampleRate = 48000.0;

/** The simulator's pickup with its level pinned at 40 Hz and this much loop latency. */
inline sim::PickupParameters benchPickup (int latencySamples)
{
    sim::PickupParameters pickup;
    pickup.referenceFrequency = 40.0;
    pickup.referenceGain = 0.15;
    pickup.latencySamples = latencySamples;
    return pickup;
}

/** The same with hum 20 dB and noise 60 dB below its return at 40 Hz (for the default drive). */
inline sim::PickupParameters hummingPickup (int latencySamples)
{
    auto pickup = benchPickup (latencySamples);
    const auto returned = pickup.referenceGain * 0.25 / std::sqrt (2.0);
    pickup.humRms = 0.1 * returned;
    pickup.noiseRms = 0.001 * returned;
    return pickup;
}

/** Sets the measuring switches and starts sweeping. */
inline void startSweep (PluginProcessor& processor, bool sixDb, bool synchronous, bool fast)
{
    processor.parameters.getParameter ("6dbOctave")->setValueNotifyingHost (sixDb ? 1.0f : 0.0f);
    processor.parameters.getParameter ("syncDetection")->setValueNotifyingHost (synchronous ? 1.0f : 0.0f);
    processor.parameters.getParameter ("fastSweep")->setValueNotifyingHost (fast ? 1.0f : 0.0f);
    processor.generatorOn = true;
    processor.swipingOn = true;
}

/** The integration windows alone of a default pass (40 Hz to 9819 Hz) in the precise mode at
    48 kHz: the bound the sweep times are measured against. */
inline double preciseIntegrationBound()
{
    const auto table = PluginProcessor::buildSweepTable (100);
    double samples = 0.0;

    for (size_t i = 0; i < 240; ++i)
        samples += std::round (SweepTiming::integrationSeconds (table[i], false) * sampleRate);

    return samples / sampleRate;
}
} // namespace curvix::bench
