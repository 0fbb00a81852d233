// Engine figures: the cost of processBlock while a sweep measures, against copying the same
// buffer, and how long one default sweep takes compared with its integration windows alone.

#include "engine/PluginProcessor.h"
#include "rig/MeasurementRig.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;

curvix::sim::PickupParameters benchPickup (int latencySamples)
{
    curvix::sim::PickupParameters pickup;
    pickup.referenceFrequency = 40.0;
    pickup.referenceGain = 0.15;
    pickup.latencySamples = latencySamples;
    return pickup;
}

/** A processor in the middle of a sweep: calibrated, measuring, curve growing. */
struct MeasuringProcessor
{
    explicit MeasuringProcessor (int blockSize)
        : rig (processor, {sampleRate, blockSize, 1, 1}, benchPickup (0))
    {
        rig.prepare();
        processor.generatorOn = true;
        processor.swipingOn = true;
        rig.runUntil ([this]
                      { return processor.readActivePlot().lastValid >= 20; },
                      120.0);
    }

    curvix::PluginProcessor processor;
    curvix::sim::MeasurementRig rig;
};

void processBlockWhileMeasuring (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    MeasuringProcessor measuring (blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // A returned tone in channel 0, as the rig would give it.
        buffer.copyFrom (0, 0, measuring.rig.getLastOutput(), blockSize);
        buffer.clear (1, 0, blockSize);
        measuring.processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    // Audio seconds processed per second of processing: how many times faster than real time.
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate, benchmark::Counter::kIsRate);
}

void plainCopyOfTheBuffer (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);

    for (int k = 0; k < blockSize; ++k)
        source.setSample (0, k, std::sin (0.01f * (float) k));

    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, source, 0, 0, blockSize);
        buffer.copyFrom (1, 0, source, 1, 0, blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

/** Audio seconds for one default pass (40 Hz to 9819 Hz, 240 points) with a loop latency of one
    block, against the sum of the integration windows of its points. */
void defaultSweepDuration (benchmark::State& state)
{
    double sweepSeconds = 0.0, windowSeconds = 0.0;

    for (auto _ : state)
    {
        curvix::PluginProcessor processor;
        curvix::sim::MeasurementRig rig (processor, {sampleRate, 512, 1, 1}, benchPickup (512));
        rig.prepare();

        double windows = 0.0;
        for (int i = 0; i <= processor.getEndPointIndex(); ++i)
            windows += std::round (60.0 * (processor.getSweepTable()[(size_t) i] <= 800.0f ? 1 : processor.getSweepTable()[(size_t) i] <= 2000.0f ? 2
                                                                                                                                                  : 4) *
                                   sampleRate / processor.getSweepTable()[(size_t) i]);

        processor.generatorOn = true;
        processor.swipingOn = true;

        // From pressing start until the sweep fades out at its top point.
        rig.runUntil ([&]
                      { return processor.readActivePlot().lastValid == processor.getEndPointIndex() && processor.getSweepPhase() != 0; },
                      600.0);
        sweepSeconds = rig.secondsProcessed();
        windowSeconds = windows / sampleRate;
    }

    state.counters["sweep_audio_s"] = sweepSeconds;
    state.counters["windows_only_s"] = windowSeconds;
    state.counters["ratio"] = sweepSeconds / windowSeconds;
}
} // namespace

BENCHMARK (plainCopyOfTheBuffer)->Arg (64)->Arg (512)->Arg (2048);
BENCHMARK (processBlockWhileMeasuring)->Arg (64)->Arg (512)->Arg (2048);
BENCHMARK (defaultSweepDuration)->Iterations (1)->Unit (benchmark::kSecond);
