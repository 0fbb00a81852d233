// Engine figures: the cost of processBlock while a sweep measures, against copying the same
// buffer, and how long one default sweep takes compared with its integration windows alone; the
// same for the eight combinations of the measuring switches, before and after the sweep's
// refinements, and what synchronous detection costs a block against the plain RMS.

#include "engine/PluginProcessor.h"
#include "SweepBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <random>

namespace
{
using curvix::bench::benchPickup;
using curvix::bench::sampleRate;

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

/** A returned tone at the processor's current frequency, going on from block to block as a
    real return does (a block that merely repeated the one before would be taken for a dropout
    and left out, and nothing would be integrated). */
struct ReturnedTone
{
    void fill (juce::AudioBuffer<float>& buffer, const curvix::PluginProcessor& processor)
    {
        const auto step = juce::MathConstants<double>::twoPi * (double) processor.currentFrequency.load() / sampleRate;
        auto* samples = buffer.getWritePointer (0);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            samples[i] = (float) (0.03 * std::sin (phase));
            phase = std::fmod (phase + step, juce::MathConstants<double>::twoPi);
        }

        buffer.clear (1, 0, buffer.getNumSamples());
    }

    double phase = 0.0;
};

void processBlockWhileMeasuring (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    MeasuringProcessor measuring (blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    ReturnedTone tone;

    for (auto _ : state)
    {
        // A returned tone in channel 0, as the rig would give it.
        tone.fill (buffer, measuring.processor);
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
        for (int i = 0; i <= processor.getDiagnostics().endPointIndex; ++i)
            windows += std::round (60.0 * (processor.getSweepTable()[(size_t) i] <= 800.0f ? 1 : processor.getSweepTable()[(size_t) i] <= 2000.0f ? 2
                                                                                                                                                  : 4) *
                                   sampleRate / processor.getSweepTable()[(size_t) i]);

        processor.generatorOn = true;
        processor.swipingOn = true;

        // From pressing start until the sweep fades out at its top point.
        rig.runUntil ([&]
                      { return processor.readActivePlot().lastValid == processor.getDiagnostics().endPointIndex && processor.getDiagnostics().sweepPhase != 0; },
                      600.0);
        sweepSeconds = rig.secondsProcessed();
        windowSeconds = windows / sampleRate;
    }

    state.counters["sweep_audio_s"] = sweepSeconds;
    state.counters["windows_only_s"] = windowSeconds;
    state.counters["ratio"] = sweepSeconds / windowSeconds;
}
/** Audio seconds of one default pass with the 6 dB/oct reduction on, as pickups are measured,
    while the device reports dropouts at the given rate, of which the given share disturb the
    loop (of the kinds recorded on JACK: a repeated block, a lost block, a late drive). */
double passSecondsWithDropouts (double rate, int blockSize, double reportsPerSecond, double disturbingShare)
{
    curvix::PluginProcessor processor;
    curvix::sim::MeasurementRig rig (processor, {rate, blockSize, 1, 1}, benchPickup (300));
    rig.prepare();
    rig.setDropoutCountListener ([&processor] (int count)
                                 { processor.setDeviceDropoutCount (count); });
    processor.parameters.getParameter ("6dbOctave")->setValueNotifyingHost (1.0f);
    processor.generatorOn = true;
    processor.swipingOn = true;

    std::mt19937 random (3);
    std::exponential_distribution<double> interval (reportsPerSecond > 0.0 ? reportsPerSecond : 1.0);
    std::uniform_real_distribution<double> unit;
    auto next = interval (random);

    while (processor.getPassesCompleted() == 0 && rig.secondsProcessed() < 1000.0)
    {
        if (reportsPerSecond > 0.0 && rig.secondsProcessed() >= next)
        {
            const auto block = rig.blocksProcessed() + 2;

            if (unit (random) < disturbingShare)
            {
                const auto kind = (curvix::sim::DropoutKind) (random() % 3);
                rig.injectDropout (kind, block, (int) (random() % 4) - 1);
            }
            else
            {
                rig.injectHarmlessReport (block);
            }

            next += interval (random);
        }

        rig.runBlocks (1);
    }

    return rig.secondsProcessed();
}

/** A default pass with dropouts against the same pass without any, on two device set-ups: the
    rates seen through a JACK server without real-time scheduling (a few reports a second at
    512 samples, ten at 128), one in ten of them disturbing the loop. */
void sweepWithDropouts (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto rate = blockSize == 128 ? 44100.0 : 48000.0;
    const auto reportsPerSecond = blockSize == 128 ? 10.0 : 3.0;
    double clean = 0.0, disturbed = 0.0;

    for (auto _ : state)
    {
        clean = passSecondsWithDropouts (rate, blockSize, 0.0, 0.0);
        disturbed = passSecondsWithDropouts (rate, blockSize, reportsPerSecond, 0.1);
    }

    state.counters["clean_pass_s"] = clean;
    state.counters["with_dropouts_s"] = disturbed;
    state.counters["ratio"] = disturbed / clean;
}
/** One default pass on the rig (48 kHz, 512-sample blocks, one block of latency, hum 20 dB and
    noise 60 dB below the return at 40 Hz): its audio seconds and worst error against the exact
    response. */
struct PassFigures
{
    double seconds = 0.0, worstDb = 0.0;
};

PassFigures timedPass (bool synchronous, bool fast, bool sixDb, const curvix::PluginProcessor::SweepRefinements& refinements)
{
    curvix::PluginProcessor processor;
    processor.setSweepRefinements (refinements);
    curvix::sim::MeasurementRig rig (processor, {sampleRate, 512, 1, 1}, curvix::bench::hummingPickup (512));
    rig.prepare();
    curvix::bench::startSweep (processor, sixDb, synchronous, fast);
    rig.runUntil ([&processor] { return processor.getPassesCompleted() > 0; }, 1000.0);
    return {rig.secondsProcessed(), curvix::sim::worstCurveError (rig.getModel(), processor.readLastPass(), sixDb).db};
}

/** A default pass in each combination of the switches (arguments: synchronous detection, fast
    sweep, the 6 dB/oct reduction), as the sweep ran before its refinements and as it runs now,
    one right after the other, each as a ratio to the precise mode's
    integration windows alone; with the worst error of each. */
void sweepModes (benchmark::State& state)
{
    const bool synchronous = state.range (0) != 0, fast = state.range (1) != 0, sixDb = state.range (2) != 0;
    curvix::PluginProcessor::SweepRefinements before, after;
    before.curvedTrend = before.clippedStoredAtOnce = before.toneAhead = before.shortSynchronousWindows = false;
    PassFigures old, now;

    for (auto _ : state)
    {
        old = timedPass (synchronous, fast, sixDb, before);
        now = timedPass (synchronous, fast, sixDb, after);
    }

    const auto bound = curvix::bench::preciseIntegrationBound();
    state.counters["before_s"] = old.seconds;
    state.counters["after_s"] = now.seconds;
    state.counters["before_ratio"] = old.seconds / bound;
    state.counters["after_ratio"] = now.seconds / bound;
    state.counters["after_vs_before"] = now.seconds / old.seconds;
    state.counters["before_worst_dB"] = old.worstDb;
    state.counters["after_worst_dB"] = now.worstDb;
}

/** What synchronous detection costs a 512-sample block while a sweep measures, against the plain
    RMS in the same run: without hum (the tone alone is fitted) and with the simulator's hum found
    in the calibration (three mains lines fitted beside the tone). The three run in turns, five
    rounds, and each keeps its fastest round, so that a warming cache or a busy moment does not
    fall on one of them alone. */
void synchronousDetectionCost (benchmark::State& state)
{
    constexpr int blockSize = 512, blocksPerRound = 800, rounds = 5;

    struct Measuring
    {
        Measuring (bool synchronous, bool hum)
            : rig (processor, {sampleRate, blockSize, 1, 1}, pickupFor (hum))
        {
            rig.prepare();
            processor.parameters.getParameter ("syncDetection")->setValueNotifyingHost (synchronous ? 1.0f : 0.0f);
            processor.generatorOn = true;
            processor.swipingOn = true;
            rig.runUntil ([this] { return processor.readActivePlot().lastValid >= 100; }, 200.0);
        }

        static curvix::sim::PickupParameters pickupFor (bool hum)
        {
            auto pickup = benchPickup (0);
            pickup.humRms = hum ? 0.1 * pickup.referenceGain * 0.25 / std::sqrt (2.0) : 0.0;
            return pickup;
        }

        double nanosecondsPerBlock()
        {
            const auto start = std::chrono::steady_clock::now();

            for (int b = 0; b < blocksPerRound; ++b)
            {
                tone.fill (buffer, processor);
                processor.processBlock (buffer, midi);
                benchmark::DoNotOptimize (buffer.getReadPointer (0));
            }

            return std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count() / blocksPerRound;
        }

        curvix::PluginProcessor processor;
        curvix::sim::MeasurementRig rig;
        juce::AudioBuffer<float> buffer {2, blockSize};
        juce::MidiBuffer midi;
        ReturnedTone tone;
    };

    std::array<double, 3> fastest {1.0e300, 1.0e300, 1.0e300};

    for (auto _ : state)
    {
        Measuring plain (false, false), alone (true, false), withHum (true, true);
        std::array<Measuring*, 3> all {&plain, &alone, &withHum};

        for (int round = 0; round < rounds; ++round)
            for (size_t k = 0; k < all.size(); ++k)
                fastest[k] = std::min (fastest[k], all[k]->nanosecondsPerBlock());
    }

    state.counters["rms_ns"] = fastest[0];
    state.counters["sync_ns"] = fastest[1];
    state.counters["sync_hum_ns"] = fastest[2];
    state.counters["sync_ratio"] = fastest[1] / fastest[0];
    state.counters["sync_hum_ratio"] = fastest[2] / fastest[0];
}
} // namespace

BENCHMARK (plainCopyOfTheBuffer)->Arg (64)->Arg (512)->Arg (2048);
BENCHMARK (processBlockWhileMeasuring)->Arg (64)->Arg (512)->Arg (2048);
BENCHMARK (defaultSweepDuration)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (sweepWithDropouts)->Arg (512)->Arg (128)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (sweepModes)->ArgsProduct ({{0, 1}, {0, 1}, {0, 1}})->ArgNames ({"sync", "fast", "6dB"})->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (synchronousDetectionCost)->Iterations (1)->Unit (benchmark::kMillisecond);
