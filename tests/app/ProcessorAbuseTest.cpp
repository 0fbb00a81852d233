// The processor driven the way plug-in validators drive one: every sample rate and block size a
// device may choose, hostile input, and parameters changed from another thread through their
// text functions while audio runs.

#include "app/PluginHolder.h"
#include "engine/PluginProcessor.h"
#include "rig/MeasurementRig.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

using curvix::PluginProcessor;

namespace
{
/** A device that only announces its rate and block size; the test calls back itself. */
struct AnnouncedDevice : juce::AudioIODevice
{
    // Rate and block are given at construction and returned as the only available and current
    // values; start and stop do nothing, so no callback ever comes from the device.
    AnnouncedDevice (double r, int b)
        : AudioIODevice ("announced", "test"), rate (r), block (b) {}

    juce::StringArray getOutputChannelNames() override { return {"out"}; }
    juce::StringArray getInputChannelNames() override { return {"in"}; }
    juce::Array<double> getAvailableSampleRates() override { return {rate}; }
    juce::Array<int> getAvailableBufferSizes() override { return {block}; }
    int getDefaultBufferSize() override { return block; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return block; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 1; }
    juce::BigInteger getActiveInputChannels() const override { return 1; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    double rate;
    int block;
};

// Kinds of input fed to the processor, from silence to values that are not finite.
enum class Input
{
    silence,
    fullScaleSquare,
    denormals,
    notANumber,
    infinities
};

float inputSample (Input kind, int n)
{
    switch (kind)
    {
        case Input::fullScaleSquare:
            // Full-scale square wave: 37 samples at +1, then 37 at -1, a period of 74.
            return (n / 37) % 2 == 0 ? 1.0f : -1.0f;
        case Input::denormals:
            // Sign alternates, and the magnitude is denorm_min times 1 to 1000 as n steps through
            // each thousand, so every sample stays subnormal.
            return (n % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::denorm_min() * (float) (1 + n % 1000);
        case Input::notANumber:
            return std::numeric_limits<float>::quiet_NaN();
        case Input::infinities:
            return n % 2 == 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        case Input::silence:
        default:
            return 0.0f;
    }
}

/** Changes every parameter through its text function, and the switches and requests, as fast
    as it can, until stopped. */
struct Meddler
{
    // Members start in declaration order, so processor and stop are set before the thread begins
    // running run.
    explicit Meddler (PluginProcessor& p)
        : processor (p), thread ([this] { run(); }) {}

    ~Meddler()
    {
        // stop is set before the join, so the loop in run ends at its next check; each pass ends
        // with a 200 microsecond sleep.
        stop = true;
        thread.join();
    }

    void run()
    {
        static const char* texts[] = {"nan", "inf", "-inf", "1e999", "-1e999", "garbage", "", "0", "-5", "1e-45",
                                      "440 Hz", "12 kHz", "2.2k", "0.3", "1.2KHZ", "300", "19591", "20000", "40", "1e30"};
        // A fixed seed gives the same choices on every run, though their timing against the audio
        // thread differs.
        std::mt19937 random (1);

        while (! stop)
        {
            static const float normalised[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                               -std::numeric_limits<float>::infinity(), 2.0f, -1.0f, 0.5f};

            for (auto* parameter : processor.getParameters())
            {
                // Through the text functions as a host's text field would, or straight in.
                const auto* text = texts[random() % std::size (texts)];
                // One time in four, a normalised value is set directly, most of them NaN, infinite
                // or outside 0 to 1; otherwise the value is what the parameter's text function
                // makes of a random string.
                parameter->setValueNotifyingHost (random() % 4 == 0 ? normalised[random() % std::size (normalised)]
                                                                    : parameter->getValueForText (text));
            }

            processor.generatorOn = random() % 4 != 0;
            processor.swipingOn = random() % 2 == 0;

            // Resets come in about one pass of sixteen, and restarts in one of eight.
            if (random() % 16 == 0)
                processor.requestReset();

            if (random() % 8 == 0)
                processor.requestRestart();

            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }

    PluginProcessor& processor;
    std::atomic<bool> stop {false};
    std::thread thread;
};

/** One default pass on the rig with the processor as it is now, against the exact response. */
double worstErrorOfADefaultPass (PluginProcessor& p, double sampleRate)
{
    curvix::sim::PickupParameters pickup;
    pickup.referenceFrequency = 40.0;
    pickup.referenceGain = 0.1;
    pickup.latencySamples = 100;
    curvix::sim::MeasurementRig rig (p, {sampleRate, 512, 1, 1}, pickup);
    EXPECT_TRUE (rig.prepare());
    // Starts from a reset with the generator and the sweep on.
    p.requestReset();
    p.generatorOn = true;
    p.swipingOn = true;

    // The pass counts as done once the plot's last valid point is 239 and the sweep phase has left
    // zero; 400.0 bounds how long the rig runs.
    const bool done = rig.runUntil ([&]
                                    { return p.readActivePlot().lastValid == 239 && p.getDiagnostics().sweepPhase != 0; },
                                    400.0);
    EXPECT_TRUE (done);

    const auto& plot = p.readActivePlot();
    // If the pass never finished, the worst error starts at 1e9, so the caller's bound fails.
    double worst = done ? 0.0 : 1.0e9;

    for (const auto& point : plot.points)
        if (! std::isnan (point.db))
            worst = std::max (worst, std::abs ((double) point.db - curvix::sim::expectedCurveDb (rig.getModel(), point.frequency, plot.points[0].frequency, p.getDiagnostics().sixDbOctaveOn)));

    return worst;
}
} // namespace

TEST (ProcessorAbuse, HostileInputAndParametersFromAnotherThreadNeverReachTheOutput)
{
    const double rates[] = {44100.0, 48000.0, 88200.0, 96000.0, 192000.0};
    // Block sizes run from a single sample up to 4096, with an odd 17 among them.
    const int blockSizes[] = {1, 17, 64, 512, 4096};
    const Input inputs[] = {Input::silence, Input::fullScaleSquare, Input::denormals, Input::notANumber, Input::infinities};
    constexpr double secondsPerCase = 0.1;

    for (const auto rate : rates)
    {
        PluginProcessor processor;
        juce::AudioProcessorPlayer player;
        player.setProcessor (&processor);
        // The enforcer wraps the player, so each test callback reaches the processor through the
        // enforcer's splitting.
        curvix::PluginHolder::CallbackMaxSizeEnforcer enforcer (player);

        {
            // The meddler lives only for the block-size loop, and its thread is joined before the
            // processor is measured below.
            Meddler meddler (processor);

            for (const auto blockSize : blockSizes)
            {
                AnnouncedDevice device (rate, blockSize);
                // The enforcer is started with the device, as a real device would start it, before
                // any callback at this size.
                enforcer.audioDeviceAboutToStart (&device);

                // Devices call back with their own block size or with longer callbacks that the
                // enforcer splits.
                const auto callbackSize = blockSize == 17 ? 50 : blockSize;
                std::vector<float> in ((size_t) callbackSize), out ((size_t) callbackSize);
                const float* ins[] = {in.data()};
                float* outs[] = {out.data()};

                for (const auto input : inputs)
                {
                    SCOPED_TRACE (::testing::Message() << rate << " Hz, block " << blockSize << ", input " << (int) input);
                    // About 0.1 s of audio per case. At 48000 Hz with 512-sample callbacks this is
                    // ceil (4800 / 512) = 10 callbacks; with block 17, each 50-sample callback is
                    // split as 17, 17 and 16.
                    const auto callbacks = (int) std::ceil (secondsPerCase * rate / callbackSize);
                    long nonFinite = 0;
                    // n runs on across callbacks, so the input pattern continues unbroken within a
                    // case.
                    int n = 0;

                    const AllocationCounter allocations;

                    for (int c = 0; c < callbacks; ++c)
                    {
                        for (auto& x : in)
                            x = inputSample (input, n++);

                        enforcer.audioDeviceIOCallbackWithContext (ins, 1, outs, 1, callbackSize, {});

                        for (auto x : out)
                            nonFinite += std::isfinite (x) ? 0 : 1;
                    }

                    // The count is taken right after the loop, before the assertions below run.
                    const auto allocated = allocations.get();
                    EXPECT_EQ (nonFinite, 0) << "samples that are not numbers left for the interface";

                    // The allocation check applies only where the counter can count.
                    if (AllocationCounter::isActive())
                    {
                        EXPECT_EQ (allocated, 0) << "allocations on the audio thread";
                    }

                    for (auto* parameter : processor.getParameters())
                    {
                        const auto value = parameter->getValue();
                        // Whatever was written, each normalised value must come back finite and
                        // within 0 to 1.
                        EXPECT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f) << parameter->getName (100) << " holds " << value;
                    }
                }

                // Stopped before the next block size, so each size starts afresh.
                enforcer.audioDeviceStopped();
            }
        }

        // Afterwards the same processor, set back to its defaults, still measures exactly.
        player.setProcessor (nullptr);

        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

        // With every parameter back at its default, a full pass must stay within 0.02 dB of the
        // exact curve.
        EXPECT_LT (worstErrorOfADefaultPass (processor, rate), 0.02) << rate << " Hz";
    }
}
