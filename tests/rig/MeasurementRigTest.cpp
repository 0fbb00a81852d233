/*
 * Checks MeasurementRig against LoopProbe, a processor that sends a chosen signal on output
 * channel 0 and records that signal along with what returns on input channel 0. The parameterised
 * test compares the return sample for sample with a fresh PickupModel fed the sent signal one
 * block earlier. It then checks the gain and phase of a settled tone against the model's exact
 * response. The other tests cover a device without input, a refused layout, a disconnected return
 * path, runUntil's counting, the prepare and release sequence, a suspended processor, and heap
 * allocation while blocks run.
 */
#include "rig/BareProcessor.h"
#include "rig/MeasurementRig.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <new>
#include <ostream>
#include <vector>

namespace curvix::sim
{
namespace
{
    constexpr double pi = 3.141592653589793238462643383279502884;

    /** A processor that sends a known signal on output channel 0 and records what arrives on
        input channel 0, like a measurement would, plus everything it can see of the device. */
    class LoopProbe final : public BareProcessor
    {
    public:
        LoopProbe()
            : BareProcessor (BusesProperties()
                                 .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                 .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
        {
        }

        /** The sample sent at a position counted from prepareToPlay. */
        std::function<float (std::int64_t)> signal = [] (std::int64_t)
        { return 0.0f; };

        /** Samples of input and output kept, reserved in prepareToPlay. */
        size_t capacity = 0;

        /** Refuses layouts without an input channel, as some processors do. */
        bool needsInput = false;

        // received holds input channel 0 as processBlock found it. sent holds the signal's values,
        // recorded even when there is no output channel.
        std::vector<float> received, sent;
        float loudestSilentSample = 0.0f; // at entry, on every channel but input channel 0
        // Each is -1 until the first processBlock, and after that holds what the latest call saw.
        int inputsSeen = -1, outputsSeen = -1, channelsSeen = -1, samplesSeen = -1;
        int blocks = 0, prepares = 0, releases = 0;
        std::int64_t position = 0;

        // Counts each call and restarts the position and recordings, so after a second prepare
        // they line up again with the rig's count from zero.
        void prepareToPlay (double, int) override
        {
            ++prepares;
            position = 0;
            received.clear();
            sent.clear();
            received.reserve (capacity);
            sent.reserve (capacity);
        }

        void releaseResources() override { ++releases; }

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            inputsSeen = getTotalNumInputChannels();
            outputsSeen = getTotalNumOutputChannels();
            channelsSeen = buffer.getNumChannels();
            samplesSeen = buffer.getNumSamples();

            // Starts at channel 1 when there is an input, since only input channel 0 may carry the
            // return. Every other channel, output-only ones included, must arrive silent.
            for (int ch = (inputsSeen > 0 ? 1 : 0); ch < channelsSeen; ++ch)
                loudestSilentSample = std::max (loudestSilentSample, buffer.getMagnitude (ch, 0, samplesSeen));

            for (int n = 0; n < samplesSeen; ++n)
            {
                if (inputsSeen > 0 && received.size() < capacity)
                    received.push_back (buffer.getSample (0, n));

                const auto value = signal (position + n);

                if (outputsSeen > 0)
                    buffer.setSample (0, n, value);

                if (sent.size() < capacity)
                    sent.push_back (value);
            }

            position += samplesSeen;
            ++blocks;
        }

        bool isBusesLayoutSupported (const BusesLayout& layouts) const override
        {
            // Refuses a layout only when needsInput is set and the main input has no channel.
            return ! (needsInput && layouts.getMainInputChannels() == 0);
        }

    };

    /** What the model alone returns for a sequence sent to it. */
    std::vector<float> throughModel (const PickupParameters& pickup, double sampleRate, const std::vector<float>& sent)
    {
        // A fresh model at the same rate, fed the whole sequence in one call. The exact
        // comparisons below hold only if the model's output does not depend on how the samples are
        // split into blocks.
        PickupModel model (pickup);
        model.prepare (sampleRate);
        std::vector<float> result (sent.size());
        model.process (sent.data(), result.data(), (int) sent.size());
        return result;
    }
} // namespace

//==============================================================================
struct LoopCase
{
    double sampleRate;
    int blockSize;
    int latencySamples;
    double toneHz;
    int numInputs, numOutputs;
};

// gtest uses this overload to print the parameter set in failure messages.
void PrintTo (const LoopCase& c, std::ostream* os)
{
    *os << c.sampleRate << " Hz, block " << c.blockSize << ", latency " << c.latencySamples << ", tone "
        << c.toneHz << " Hz, " << c.numInputs << " in / " << c.numOutputs << " out";
}

class MeasurementRigLoopTest : public ::testing::TestWithParam<LoopCase>
{
};

TEST_P (MeasurementRigLoopTest, InputLagsOutputByBlockSizePlusLatencyWithTheModelsResponse)
{
    const auto c = GetParam();
    const auto omega = 2.0 * pi * c.toneHz / c.sampleRate;
    // The impulse goes out before the tone starts, so the first nonzero input sample measures the
    // loop delay alone.
    const std::int64_t impulseAt = 5;
    const auto toneStart = (std::int64_t) (0.1 * c.sampleRate);
    const auto loopDelay = c.blockSize + c.latencySamples;

    // Measure, after 0.2 s of settling, over a whole number of periods lasting at least 0.5 s.
    const auto windowStart = toneStart + loopDelay + (std::int64_t) (0.2 * c.sampleRate);
    // A whole number of periods lasting at least 0.5 s. At 1000 Hz and 48 kHz, 500 periods of 48
    // samples give 24000 samples; at 40 Hz and 96 kHz, 20 periods of 2400 give 48000.
    const auto windowLength = (std::int64_t) std::lround (std::ceil (0.5 * c.toneHz) * c.sampleRate / c.toneHz);
    // At 48 kHz with a block of 512 and no latency, windowStart is 4800 + 512 + 9600 = 14912, and
    // length is 14912 + 24000 = 38912.
    const auto length = (size_t) (windowStart + windowLength);

    LoopProbe probe;
    probe.capacity = length;
    probe.signal = [=] (std::int64_t n)
    {
        if (n == impulseAt)
            return 1.0f;

        return n < toneStart ? 0.0f : (float) (0.25 * std::sin (omega * (double) (n - toneStart)));
    };

    PickupParameters pickup;
    pickup.latencySamples = c.latencySamples;
    MeasurementRig rig (probe, {c.sampleRate, c.blockSize, c.numInputs, c.numOutputs}, pickup);
    ASSERT_TRUE (rig.prepare());

    // The longest case, at 96 kHz, needs 30280 + 48000 samples, under a second, so 10 s is ample.
    EXPECT_TRUE (rig.runUntil ([&]
                               { return probe.received.size() >= length; },
                               10.0));
    ASSERT_EQ (probe.received.size(), length);
    // Only whole blocks run, and the rig's count agrees with the number of processBlock calls.
    EXPECT_EQ (rig.samplesProcessed() % c.blockSize, 0);
    EXPECT_EQ (rig.samplesProcessed(), (std::int64_t) probe.blocks * c.blockSize);
    EXPECT_EQ (probe.inputsSeen, c.numInputs);
    EXPECT_EQ (probe.outputsSeen, c.numOutputs);
    // The buffer has at least two channels: 1 in / 2 out and 2 in / 1 out both give 2.
    EXPECT_EQ (probe.channelsSeen, std::max ({c.numInputs, c.numOutputs, 2}));
    EXPECT_EQ (probe.samplesSeen, c.blockSize);
    EXPECT_EQ (probe.loudestSilentSample, 0.0f);

    // Sample for sample, the input is the model's answer to the output one block earlier.
    const auto expected = throughModel (pickup, c.sampleRate, probe.sent);

    // The first block returns the model's answer to the rig's zeroed output history, which must be
    // silence. From then on, input sample n is the model's output for sent sample n - blockSize.
    for (size_t n = 0; n < length; ++n)
        ASSERT_EQ (probe.received[n], n < (size_t) c.blockSize ? 0.0f : expected[n - (size_t) c.blockSize])
            << "input sample " << n;

    // The impulse arrives exactly blockSize + latency samples after it was sent.
    const auto firstArrival = std::find_if (probe.received.begin(), probe.received.end(), [] (float x)
                                            { return x != 0.0f; });
    // At 44.1 kHz, block 64 and latency 13, the impulse sent at 5 arrives at 5 + 64 + 13 = 82.
    EXPECT_EQ (firstArrival - probe.received.begin(), impulseAt + loopDelay);

    // The settled tone comes back with the model's exact gain and phase, delayed by the loop.
    double sumSent = 0.0, sumReceived = 0.0;
    std::complex<double> sentPhasor, receivedPhasor;

    // Correlating with e^(-i omega n) over whole periods isolates the tone's phasor, while the
    // squared sums give the power.
    for (auto n = windowStart; n < windowStart + windowLength; ++n)
    {
        const auto x = (double) probe.sent[(size_t) n];
        const auto y = (double) probe.received[(size_t) n];
        const auto rotation = std::polar (1.0, -omega * (double) n);
        sumSent += x * x;
        sumReceived += y * y;
        sentPhasor += x * rotation;
        receivedPhasor += y * rotation;
    }

    const auto& model = rig.getModel();
    EXPECT_NEAR (10.0 * std::log10 (sumReceived / sumSent), model.responseDb (c.toneHz), 0.01);

    // The model's response times a pure delay of loopDelay samples. Dividing it out must leave a
    // phase near zero.
    const auto expectedTransfer = model.response (c.toneHz) * std::polar (1.0, -omega * loopDelay);
    EXPECT_NEAR (std::arg ((receivedPhasor / sentPhasor) / expectedTransfer), 0.0, 1.0e-3);
}

// The cases cover a one-sample block, a 4096-sample block, a latency above the block size, a 40 Hz
// tone, a tone near Nyquist, and unequal channel counts both ways.
INSTANTIATE_TEST_SUITE_P (Cases, MeasurementRigLoopTest,
                          ::testing::Values (LoopCase {48000.0, 512, 0, 1000.0, 1, 1},
                                             LoopCase {44100.0, 64, 13, 4650.0, 1, 1},
                                             LoopCase {96000.0, 480, 1000, 40.0, 2, 2},
                                             LoopCase {48000.0, 1, 3, 10000.0, 1, 2},
                                             LoopCase {44100.0, 4096, 0, 19000.0, 2, 1}));

//==============================================================================
TEST (MeasurementRig, WithoutInputChannelNothingComesBack)
{
    LoopProbe probe;
    probe.signal = [] (std::int64_t n)
    { return (float) std::sin (0.1 * (double) n) * 0.25f; };

    // With 0 inputs and 2 outputs, both buffer channels are outputs, and the loop below starts at
    // channel 0.
    MeasurementRig rig (probe, {48000.0, 256, 0, 2});
    ASSERT_TRUE (rig.prepare());
    rig.runBlocks (20);

    EXPECT_EQ (rig.getNumInputChannels(), 0);
    EXPECT_EQ (probe.inputsSeen, 0);
    EXPECT_EQ (probe.outputsSeen, 2);
    EXPECT_EQ (probe.channelsSeen, 2);
    EXPECT_EQ (probe.loudestSilentSample, 0.0f);                                           // every channel silent at entry
    EXPECT_GT (juce::FloatVectorOperations::findMaximum (rig.getLastOutput(), 256), 0.2f); // the tone went out
}

TEST (MeasurementRig, RefusedLayoutIsReported)
{
    LoopProbe probe;
    probe.needsInput = true;

    MeasurementRig rig (probe, {48000.0, 256, 0, 1});
    // The probe refuses 0 inputs, so prepare returns false. The processor keeps its stereo input,
    // and the rig reports that count.
    EXPECT_FALSE (rig.prepare());
    EXPECT_EQ (rig.getNumInputChannels(), probe.getTotalNumInputChannels());
    EXPECT_GT (rig.getNumInputChannels(), 0);
}

TEST (MeasurementRig, DisconnectedReturnPathBringsSilenceWhileThePickupKeepsRunning)
{
    const int blockSize = 128;
    LoopProbe probe;
    probe.capacity = 60 * blockSize;
    probe.signal = [] (std::int64_t n)
    { return (float) (0.25 * std::sin (0.2 * (double) n)); };

    const PickupParameters pickup;
    MeasurementRig rig (probe, {48000.0, blockSize, 1, 1}, pickup);
    rig.prepare();

    // Blocks 0-19 run connected, 20-39 disconnected, and 40-59 connected again.
    rig.runBlocks (20);
    rig.setReturnConnected (false);
    EXPECT_FALSE (rig.isReturnConnected());
    rig.runBlocks (20);
    rig.setReturnConnected (true);
    rig.runBlocks (20);

    // Computed over the whole sent sequence, disconnected stretch included. The rig's model kept
    // receiving the output throughout, so the return resumes at block 40 with no gap in the
    // model's state.
    const auto expected = throughModel (pickup, 48000.0, probe.sent);

    for (int n = 0; n < 60 * blockSize; ++n)
    {
        const auto block = n / blockSize;
        const auto connected = block < 20 || block >= 40;
        const auto wanted = (! connected || n < blockSize) ? 0.0f : expected[(size_t) (n - blockSize)];
        ASSERT_EQ (probe.received[(size_t) n], wanted) << "input sample " << n;
    }

    // Block 45, after reconnecting, must carry the tone again.
    EXPECT_GT (juce::FloatVectorOperations::findMaximum (probe.received.data() + 45 * blockSize, blockSize), 0.01f);
}

TEST (MeasurementRig, RunUntilStopsWhenTheConditionHoldsOrTimeRunsOut)
{
    LoopProbe probe;
    MeasurementRig rig (probe, {48000.0, 480, 1, 1});

    // The rig is not prepared yet, so runUntil prepares it. The condition is checked before the
    // first block and after each one, so exactly 7 blocks run.
    EXPECT_TRUE (rig.runUntil ([&]
                               { return probe.blocks == 7; },
                               1.0));
    EXPECT_TRUE (rig.isPrepared());
    EXPECT_EQ (rig.blocksProcessed(), 7);
    EXPECT_EQ (rig.samplesProcessed(), 7 * 480);

    EXPECT_TRUE (rig.runUntil ([]
                               { return true; },
                               1.0)); // already true: no block runs
    EXPECT_EQ (rig.blocksProcessed(), 7);

    // 0.5 s at 48 kHz is 50 blocks of 480, bringing the total to 57.
    EXPECT_FALSE (rig.runUntil ([]
                                { return false; },
                                0.5)); // 0.5 s = 50 blocks of 480
    EXPECT_EQ (rig.blocksProcessed(), 57);

    // 0.0101 s is 1.01 blocks of 480; rounded up to 2, that gives 59 blocks, or 0.59 s.
    rig.runSeconds (0.0101); // rounds up to whole blocks
    EXPECT_EQ (rig.blocksProcessed(), 59);
    EXPECT_DOUBLE_EQ (rig.secondsProcessed(), 59 * 480 / 48000.0);
}

TEST (MeasurementRig, PreparesAndReleasesLikeAHost)
{
    LoopProbe probe;

    {
        MeasurementRig rig (probe, {44100.0, 300, 1, 1});
        // The rig is unprepared, so runBlocks calls prepare, which is the first prepareToPlay.
        rig.runBlocks (3);
        EXPECT_EQ (probe.prepares, 1);
        EXPECT_DOUBLE_EQ (probe.getSampleRate(), 44100.0);
        EXPECT_EQ (probe.getBlockSize(), 300);

        std::vector<std::int64_t> firstSamples;
        rig.setBlockObserver ([&] (const juce::AudioBuffer<float>& b, std::int64_t first)
                              {
                                  EXPECT_EQ (b.getNumSamples(), 300);
                                  firstSamples.push_back (first); });
        rig.runBlocks (2);
        // Blocks 3 and 4 start at 3 × 300 and 4 × 300.
        EXPECT_EQ (firstSamples, (std::vector<std::int64_t> {900, 1200}));

        // prepare releases the processor first, then prepares it again and zeroes the sample
        // count.
        EXPECT_TRUE (rig.prepare()); // prepares afresh
        EXPECT_EQ (probe.releases, 1);
        EXPECT_EQ (probe.prepares, 2);
        EXPECT_EQ (rig.samplesProcessed(), 0);
    }

    // The destructor releases once more.
    EXPECT_EQ (probe.releases, 2);
}

TEST (MeasurementRig, SuspendedProcessorIsNotCalledAndSendsSilence)
{
    LoopProbe probe;
    probe.signal = [] (std::int64_t)
    { return 0.5f; };
    MeasurementRig rig (probe, {48000.0, 64, 1, 1});
    rig.runBlocks (2);
    EXPECT_EQ (probe.blocks, 2);

    // A suspended processor gets no processBlock call; its buffer is cleared instead. probe.blocks
    // stays 2, while the rig still counts all 5 blocks, 5 × 64 = 320 samples.
    probe.suspendProcessing (true);
    rig.runBlocks (3);
    EXPECT_EQ (probe.blocks, 2);
    EXPECT_EQ (juce::FloatVectorOperations::findMaximum (rig.getLastOutput(), 64), 0.0f);
    EXPECT_EQ (rig.samplesProcessed(), 5 * 64);
}

TEST (MeasurementRig, RunningBlocksAllocatesNothing)
{
    if (! AllocationCounter::isActive())
        GTEST_SKIP() << "the sanitizer owns the allocator in this build";

    const int blockSize = 256;
    LoopProbe probe;
    // 400 blocks of reserve against the 300 run, so the probe's recordings never grow past it.
    probe.capacity = 400 * blockSize;
    probe.signal = [] (std::int64_t n)
    { return (float) (0.25 * std::sin (0.01 * (double) n)); };

    PickupParameters pickup;
    pickup.latencySamples = 100;
    // The model runs with latency and noise, so those paths also fall inside the counted span.
    pickup.noiseRms = 1.0e-3;
    MeasurementRig rig (probe, {48000.0, blockSize, 1, 1}, pickup);
    ASSERT_TRUE (rig.prepare());

    // Compared in the observer after each block; a changed pointer would mean the buffer was
    // reallocated.
    const float* bufferData = rig.getLastBuffer().getReadPointer (0);
    int bufferMoves = 0;
    rig.setBlockObserver ([&] (const juce::AudioBuffer<float>& b, std::int64_t)
                          { bufferMoves += b.getReadPointer (0) != bufferData ? 1 : 0; });
    // Built before counting starts, since constructing a std::function may allocate.
    const std::function<bool()> halfway = [&]
    { return probe.blocks >= 300; };

    long allocations = 0;

    {
        AllocationCounter count;
        rig.runBlocks (200);
        rig.setReturnConnected (false);
        rig.runBlocks (20);
        rig.setReturnConnected (true);
        // Runs 80 more blocks, from 220 to 300.
        rig.runUntil (halfway, 10.0);
        allocations = count.get();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (bufferMoves, 0); // the block buffer was never reallocated
    EXPECT_EQ (probe.blocks, 300);
    // 300 × 256 = 76800 input samples, all within the 102400 reserved.
    EXPECT_EQ (probe.received.size(), (size_t) (300 * blockSize));
}

} // namespace curvix::sim
