#include <gtest/gtest.h>

#include "meters/LevelMeterSource.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
/** A clock the tests move by hand, so peak hold and idle decay need no real waiting. */
std::atomic<juce::int64> simulatedNowMs {0};

juce::int64 simulatedClock()
{
    return simulatedNowMs.load();
}

/** A source prepared for the given layout, timed by the simulated clock. */
struct SimulatedSource
{
    SimulatedSource (int numChannels, int windowBlocks)
    {
        simulatedNowMs = 0;
        source.setClock (&simulatedClock);
        source.prepare (numChannels, windowBlocks);
    }

    /** Measures the block at the given simulated time. */
    void measureAt (juce::int64 timeMs, const juce::AudioBuffer<float>& block)
    {
        simulatedNowMs = timeMs;
        source.measure (block);
    }

    /** Lets a meter paint at the given simulated time. */
    void decayAt (juce::int64 timeMs)
    {
        simulatedNowMs = timeMs;
        source.decayIfIdle();
    }

    LevelMeterSource source;
};

/** A block whose channels each hold one constant value: magnitude and RMS both equal |value|. */
juce::AudioBuffer<float> constantBlock (std::initializer_list<float> channelValues, int numSamples = 64)
{
    juce::AudioBuffer<float> block ((int) channelValues.size(), numSamples);
    int channel = 0;

    for (auto value : channelValues)
        juce::FloatVectorOperations::fill (block.getWritePointer (channel++), value, numSamples);

    return block;
}

/** A one-channel block with the given magnitude and RMS level (rms well below magnitude
    is possible: one sample carries the peak, the others make up the RMS).
*/
juce::AudioBuffer<float> shapedBlock (float magnitude, float rms)
{
    constexpr int numSamples = 1000;
    const auto rest = std::sqrt (((double) numSamples * rms * rms - (double) magnitude * magnitude) / (numSamples - 1));
    EXPECT_LE (rest, magnitude) << "cannot shape a block with magnitude " << magnitude << " and rms " << rms;

    juce::AudioBuffer<float> block (1, numSamples);
    auto* samples = block.getWritePointer (0);
    samples[0] = -magnitude;

    for (int i = 1; i < numSamples; ++i)
        samples[i] = (i % 2 == 0 ? 1.0f : -1.0f) * (float) rest;

    return block;
}
} // namespace

//==============================================================================
TEST (LevelMeterSource, NewSourceHasNoChannelsAndNeutralLevels)
{
    LevelMeterSource source;
    EXPECT_EQ (source.getNumChannels(), 0);
    EXPECT_TRUE (source.hasFreshData());

    // Asking for channels that do not exist reports silence rather than failing.
    for (int channel : {-1, 0, 1, 1000})
    {
        EXPECT_EQ (source.getRmsLevel (channel), 0.0f);
        EXPECT_EQ (source.getPeakLevel (channel), 0.0f);
        EXPECT_EQ (source.getPeakMax (channel), 0.0f);
        EXPECT_FALSE (source.getClip (channel));
        EXPECT_EQ (source.getReduction (channel), 1.0f);
    }

    // Without channels, measuring, decaying and resetting still work and only mark fresh data.
    source.clearFreshData();
    source.measure (constantBlock ({0.5f}));
    EXPECT_TRUE (source.hasFreshData());
    source.resetPeakMaxima();
    source.resetClipFlags();
    source.decayIfIdle();
    EXPECT_EQ (source.getNumChannels(), 0);
}

TEST (LevelMeterSource, PrepareCreatesSilentChannelsAndMarksFreshData)
{
    struct Case
    {
        int numChannels;
        int windowBlocks;
        int expectedChannels;
    };

    const Case cases[] = {{1, 4, 1}, {2, 0, 2}, {8, 1, 8}, {0, 4, 0}, {-3, -2, 0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.numChannels << " channels, window " << c.windowBlocks);

        LevelMeterSource source;
        source.clearFreshData();
        source.prepare (c.numChannels, c.windowBlocks);

        EXPECT_TRUE (source.hasFreshData());
        ASSERT_EQ (source.getNumChannels(), c.expectedChannels);

        for (int k = 0; k < c.expectedChannels; ++k)
        {
            EXPECT_EQ (source.getRmsLevel (k), 0.0f);
            EXPECT_EQ (source.getPeakLevel (k), 0.0f);
            EXPECT_EQ (source.getPeakMax (k), 0.0f);
            EXPECT_FALSE (source.getClip (k));
            EXPECT_EQ (source.getReduction (k), 1.0f);
        }
    }
}

TEST (LevelMeterSource, FullScaleBlockStaysInTheRmsWindowForItsLength)
{
    // A window of N blocks reads sqrt (1/N) until the full-scale block leaves it; a window of
    // 0 or 1 blocks shows the latest block alone.
    for (int window : {0, 1, 2, 4, 10})
    {
        SCOPED_TRACE (testing::Message() << "window " << window);

        SimulatedSource s (1, window);
        const auto length = juce::jmax (1, window);

        s.measureAt (10, constantBlock ({1.0f}));
        EXPECT_FLOAT_EQ (s.source.getRmsLevel (0), std::sqrt (1.0f / (float) length));

        for (int silent = 1; silent <= length + 2; ++silent)
        {
            s.measureAt (10 + silent, constantBlock ({0.0f}));
            const auto expected = silent < length ? std::sqrt (1.0f / (float) length) : 0.0f;
            EXPECT_FLOAT_EQ (s.source.getRmsLevel (0), expected) << "after " << silent << " silent blocks";
        }
    }
}

TEST (LevelMeterSource, RmsIsTheMeanOfTheSquaresInTheWindow)
{
    SimulatedSource s (1, 4);

    for (auto level : {0.2f, -0.4f, 0.6f, 0.8f})
        s.measureAt (1, constantBlock ({level}));

    EXPECT_NEAR (s.source.getRmsLevel (0), std::sqrt ((0.04f + 0.16f + 0.36f + 0.64f) / 4.0f), 1.0e-6f);

    // The oldest block leaves the window first.
    s.measureAt (2, constantBlock ({0.1f}));
    EXPECT_NEAR (s.source.getRmsLevel (0), std::sqrt ((0.01f + 0.16f + 0.36f + 0.64f) / 4.0f), 1.0e-6f);

    // A block's own RMS, not its peak, goes into the window.
    SimulatedSource single (1, 0);
    single.measureAt (1, shapedBlock (0.9f, 0.3f));
    EXPECT_NEAR (single.source.getRmsLevel (0), 0.3f, 1.0e-5f);
    EXPECT_NEAR (single.source.getPeakLevel (0), 0.9f, 1.0e-6f);
}

TEST (LevelMeterSource, ClipFlagShowsOnlyTheLatestBlock)
{
    struct Step
    {
        float magnitude;
        float rms;
        bool clipped;
    };

    const Step steps[] =
        {
            {0.99f, 0.5f, true}, // peak above 0.98
            {0.5f, 0.3f, false}, // a quieter block clears it
            {0.97f, 0.1f, false},
            {0.99f, 0.99f, true}, // peak and RMS above 0.98
            {0.2f, 0.1f, false},
            {0.981f, 0.05f, true},
            {0.98f, 0.5f, true}, // 0.98 as a float lies just above 0.98 in double precision
            {0.979f, 0.5f, false},
        };

    SimulatedSource s (1, 0);
    juce::int64 time = 0;

    for (const auto& step : steps)
    {
        const auto block = step.magnitude == step.rms ? constantBlock ({-step.magnitude})
                                                      : shapedBlock (step.magnitude, step.rms);
        s.measureAt (time += 10, block);
        EXPECT_EQ (s.source.getClip (0), step.clipped) << "magnitude " << step.magnitude << ", rms " << step.rms;
    }

    s.measureAt (time += 10, constantBlock ({1.0f}));
    ASSERT_TRUE (s.source.getClip (0));
    s.source.resetClipFlags();
    EXPECT_FALSE (s.source.getClip (0));
}

TEST (LevelMeterSource, PeakIsHeldForHalfASecondThenDropsToTheCurrentMagnitude)
{
    struct Step
    {
        juce::int64 timeMs;
        float magnitude;
        float expectedPeak;
    };

    const Step steps[] =
        {
            {1000, 0.8f, 0.8f}, // new peak, held until 1500
            {1200, 0.3f, 0.8f},
            {1500, 0.3f, 0.8f}, // still within the hold
            {1501, 0.3f, 0.3f}, // hold over: straight down to the block's magnitude
            {1502, 0.2f, 0.2f}, // a fall does not start a new hold
            {2000, 0.5f, 0.5f}, // new peak, held until 2500
            {2400, 0.6f, 0.6f}, // louder during the hold: held again, until 2900
            {2600, 0.1f, 0.6f},
            {2900, 0.1f, 0.6f},
            {2901, 0.1f, 0.1f},
            {2902, 0.1f, 0.1f}, // an equal magnitude counts as a new peak
            {3000, 0.05f, 0.1f},
            {3403, 0.05f, 0.05f},
        };

    SimulatedSource s (1, 0);

    for (const auto& step : steps)
    {
        s.measureAt (step.timeMs, constantBlock ({step.magnitude}));
        EXPECT_FLOAT_EQ (s.source.getPeakLevel (0), step.expectedPeak) << "at " << step.timeMs << " ms";
    }
}

TEST (LevelMeterSource, LevelsAboveFullScaleShowFullScaleButKeepTheTrueMaximum)
{
    for (auto level : {1.5f, -1.5f, 4.0f})
    {
        SCOPED_TRACE (level);

        SimulatedSource s (1, 0);
        s.measureAt (1, constantBlock ({level}));

        EXPECT_EQ (s.source.getPeakLevel (0), 1.0f);
        EXPECT_EQ (s.source.getPeakMax (0), std::abs (level));
        EXPECT_TRUE (s.source.getClip (0));
        EXPECT_EQ (s.source.getRmsLevel (0), 1.0f);
    }
}

TEST (LevelMeterSource, PeakMaximumKeepsTheLargestMagnitudeSinceTheLastReset)
{
    SimulatedSource s (2, 0);

    const float blocks[][2] = {{0.3f, 0.1f}, {0.7f, 0.05f}, {0.2f, 0.4f}};

    for (const auto& levels : blocks)
        s.measureAt (1, constantBlock ({levels[0], levels[1]}));

    EXPECT_FLOAT_EQ (s.source.getPeakMax (0), 0.7f);
    EXPECT_FLOAT_EQ (s.source.getPeakMax (1), 0.4f);

    s.source.resetPeakMaxima();
    EXPECT_EQ (s.source.getPeakMax (0), -100.0f);
    EXPECT_EQ (s.source.getPeakMax (1), -100.0f);

    // A decay before 100 ms of silence changes nothing; the next block's magnitude replaces the mark.
    s.decayAt (50);
    EXPECT_EQ (s.source.getPeakMax (0), -100.0f);

    s.measureAt (60, constantBlock ({0.25f, 0.0f}));
    EXPECT_FLOAT_EQ (s.source.getPeakMax (0), 0.25f);
    EXPECT_EQ (s.source.getPeakMax (1), 0.0f);

    // After a reset, an idle decay turns the mark into 0.
    s.source.resetPeakMaxima();
    s.decayAt (160);
    EXPECT_EQ (s.source.getPeakMax (0), 0.0f);
    EXPECT_EQ (s.source.getPeakMax (1), 0.0f);
}

TEST (LevelMeterSource, ChannelsThatOnlyOneSideHasAreLeftAlone)
{
    SimulatedSource s (1, 0);

    // The block's second channel has nowhere to go.
    s.measureAt (1, constantBlock ({0.25f, 0.9f}));
    EXPECT_EQ (s.source.getNumChannels(), 1);
    EXPECT_FLOAT_EQ (s.source.getPeakLevel (0), 0.25f);
    EXPECT_FLOAT_EQ (s.source.getRmsLevel (0), 0.25f);
    EXPECT_EQ (s.source.getPeakLevel (1), 0.0f);

    // The source's second channel keeps what it had when the block has only one.
    SimulatedSource two (2, 0);
    two.measureAt (1, constantBlock ({0.6f, 0.7f}));
    two.measureAt (2000, constantBlock ({0.1f}));
    EXPECT_FLOAT_EQ (two.source.getPeakLevel (0), 0.1f);
    EXPECT_FLOAT_EQ (two.source.getRmsLevel (0), 0.1f);
    EXPECT_FLOAT_EQ (two.source.getPeakLevel (1), 0.7f);
    EXPECT_FLOAT_EQ (two.source.getRmsLevel (1), 0.7f);
    EXPECT_FLOAT_EQ (two.source.getPeakMax (1), 0.7f);
}

TEST (LevelMeterSource, ClearedAndEmptyBlocksCountAsSilence)
{
    juce::AudioBuffer<float> cleared (1, 64);
    cleared.clear();
    ASSERT_TRUE (cleared.hasBeenCleared());

    juce::AudioBuffer<float> empty (1, 0);

    for (const auto* block : {&cleared, &empty})
    {
        SimulatedSource s (1, 0);
        s.measureAt (0, constantBlock ({1.0f}));
        ASSERT_TRUE (s.source.getClip (0));
        s.source.clearFreshData();

        s.measureAt (600, *block);
        EXPECT_TRUE (s.source.hasFreshData());
        EXPECT_EQ (s.source.getPeakLevel (0), 0.0f);
        EXPECT_EQ (s.source.getRmsLevel (0), 0.0f);
        EXPECT_FALSE (s.source.getClip (0));
        EXPECT_EQ (s.source.getPeakMax (0), 1.0f);
    }
}

TEST (LevelMeterSource, BlocksWithNonFiniteSamplesShowAsOverload)
{
    for (auto bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                     -std::numeric_limits<float>::infinity()})
    {
        SCOPED_TRACE (bad);

        SimulatedSource s (1, 2);
        auto block = constantBlock ({0.1f});
        block.setSample (0, 7, bad);
        s.measureAt (1, block);

        EXPECT_TRUE (s.source.getClip (0));
        EXPECT_EQ (s.source.getPeakLevel (0), 1.0f);
        EXPECT_TRUE (std::isfinite (s.source.getPeakMax (0)));
        EXPECT_TRUE (std::isfinite (s.source.getRmsLevel (0)));
        EXPECT_LE (s.source.getRmsLevel (0), 1.0f);

        // The statistics recover once the bad block has left the window.
        for (int i = 0; i < 2; ++i)
            s.measureAt (1000 + i, constantBlock ({0.1f}));

        EXPECT_FLOAT_EQ (s.source.getRmsLevel (0), 0.1f);
        EXPECT_FLOAT_EQ (s.source.getPeakLevel (0), 0.1f);
        EXPECT_FALSE (s.source.getClip (0));
    }
}

TEST (LevelMeterSource, IdleDecayFeedsOneSilentBlockPer100Ms)
{
    struct Step
    {
        juce::int64 timeMs;
        bool decays; // whether this paint feeds a silent block
        float expectedRms;
        float expectedPeak;
    };

    // Window of 4 blocks: one block of 0.8, then only paints.
    const auto oneLoud = std::sqrt (0.64f / 4.0f);

    const Step steps[] =
        {
            {99, false, oneLoud, 0.8f},
            {100, true, oneLoud, 0.8f},  // silent block 1; the peak is held until 500
            {150, false, oneLoud, 0.8f}, // less than 100 ms after the last decay
            {200, true, oneLoud, 0.8f},
            {300, true, oneLoud, 0.8f},
            {400, true, 0.0f, 0.8f}, // the loud block has left the window
            {500, true, 0.0f, 0.8f}, // hold not yet over
            {600, true, 0.0f, 0.0f},
        };

    SimulatedSource s (1, 4);
    s.measureAt (0, constantBlock ({0.8f}));
    s.source.resetPeakMaxima();

    for (const auto& step : steps)
    {
        s.source.clearFreshData();
        s.decayAt (step.timeMs);

        EXPECT_EQ (s.source.hasFreshData(), step.decays) << "at " << step.timeMs << " ms";
        EXPECT_FLOAT_EQ (s.source.getRmsLevel (0), step.expectedRms) << "at " << step.timeMs << " ms";
        EXPECT_FLOAT_EQ (s.source.getPeakLevel (0), step.expectedPeak) << "at " << step.timeMs << " ms";
        EXPECT_EQ (s.source.getPeakMax (0), step.timeMs < 100 ? -100.0f : 0.0f) << "at " << step.timeMs << " ms";
        EXPECT_FALSE (s.source.getClip (0));
        EXPECT_EQ (s.source.getReduction (0), 1.0f);
    }

    // While blocks arrive, a paint never decays.
    s.measureAt (1000, constantBlock ({0.5f}));
    s.source.clearFreshData();
    s.decayAt (1099);
    EXPECT_FALSE (s.source.hasFreshData());
    EXPECT_FLOAT_EQ (s.source.getPeakLevel (0), 0.5f);
}

TEST (LevelMeterSource, IdleDecayRunsOnTheSystemClock)
{
    LevelMeterSource source;
    source.prepare (1, 0);

    const auto start = std::chrono::steady_clock::now();
    source.measure (constantBlock ({0.5f}));
    source.clearFreshData();
    source.decayIfIdle();

    if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds (90))
    {
        EXPECT_FALSE (source.hasFreshData()) << "decayed right after a block";
    }

    // Poll in short steps; the first decay is due 100 ms after the block.
    const auto deadline = start + std::chrono::seconds (3);

    while (! source.hasFreshData() && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        source.decayIfIdle();
    }

    ASSERT_TRUE (source.hasFreshData());
    EXPECT_GE (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (99));
    EXPECT_EQ (source.getRmsLevel (0), 0.0f);
    EXPECT_FLOAT_EQ (source.getPeakLevel (0), 0.5f); // the hold is not over yet
}

TEST (LevelMeterSource, PrepareKeepsHeldLevelsAndRestartsTheRmsWindow)
{
    SimulatedSource s (1, 4);
    s.measureAt (0, constantBlock ({1.5f}));
    ASSERT_FLOAT_EQ (s.source.getRmsLevel (0), 0.5f);

    struct Layout
    {
        int numChannels;
        int windowBlocks;
    };

    // Growing, the same layout again, shrinking, and a window change alone.
    for (const auto layout : {Layout {2, 2}, Layout {2, 2}, Layout {1, 2}, Layout {1, 3}})
    {
        SCOPED_TRACE (testing::Message() << layout.numChannels << " channels, window " << layout.windowBlocks);

        s.measureAt (1, constantBlock ({1.5f, 1.5f}));
        s.source.clearFreshData();
        s.source.prepare (layout.numChannels, layout.windowBlocks);

        EXPECT_TRUE (s.source.hasFreshData());
        ASSERT_EQ (s.source.getNumChannels(), layout.numChannels);
        EXPECT_EQ (s.source.getRmsLevel (0), 0.0f);
        EXPECT_EQ (s.source.getPeakLevel (0), 1.0f);
        EXPECT_EQ (s.source.getPeakMax (0), 1.5f);
        EXPECT_TRUE (s.source.getClip (0));

        // The new window has the new length.
        s.measureAt (2, constantBlock ({1.0f, 1.0f}));
        EXPECT_FLOAT_EQ (s.source.getRmsLevel (0), std::sqrt (1.0f / (float) layout.windowBlocks));
    }

    // The hold time survives as well: a quieter block within the hold leaves the peak.
    s.measureAt (400, constantBlock ({0.2f}));
    s.source.prepare (1, 1);
    s.measureAt (450, constantBlock ({0.2f}));
    EXPECT_EQ (s.source.getPeakLevel (0), 1.0f);
    s.measureAt (600, constantBlock ({0.2f}));
    EXPECT_FLOAT_EQ (s.source.getPeakLevel (0), 0.2f);
}

TEST (LevelMeterSource, NewChannelsFromPrepareStartSilent)
{
    SimulatedSource s (1, 0);
    s.measureAt (0, constantBlock ({1.0f}));

    s.source.prepare (3, 2);

    for (int k : {1, 2})
    {
        EXPECT_EQ (s.source.getPeakLevel (k), 0.0f);
        EXPECT_EQ (s.source.getPeakMax (k), 0.0f);
        EXPECT_FALSE (s.source.getClip (k));
        EXPECT_EQ (s.source.getReduction (k), 1.0f);
        EXPECT_EQ (s.source.getRmsLevel (k), 0.0f);
    }

    // Shrinking and growing again does not bring back the old values of a dropped channel.
    s.measureAt (1, constantBlock ({1.0f, 0.9f, 0.8f}));
    s.source.prepare (1, 2);
    s.source.prepare (3, 2);
    EXPECT_EQ (s.source.getPeakLevel (2), 0.0f);
    EXPECT_EQ (s.source.getPeakMax (2), 0.0f);
}

TEST (LevelMeterSource, MetersLoseTheirSourceWhenItIsDestroyed)
{
    juce::WeakReference<LevelMeterSource> reference;

    {
        LevelMeterSource source;
        reference = &source;
        EXPECT_EQ (reference.get(), &source);
    }

    EXPECT_EQ (reference.get(), nullptr);
}

TEST (LevelMeterSource, MetersReadSafelyWhileTheAudioSideMeasuresAndPrepares)
{
    // The audio side measures blocks and, now and then, is prepared for another layout; a
    // meter thread reads everything meanwhile, and this thread plays the meters' timer and
    // click handlers. Run under ThreadSanitizer this proves the hand-over race-free.
    LevelMeterSource source;
    source.prepare (2, 4);

    std::atomic<bool> meterStarted {false};
    std::atomic<bool> audioDone {false};
    std::atomic<int> outOfRange {0};
    std::atomic<int> reads {0};

    std::thread audio ([&]
                       {
        auto loud = constantBlock ({ 0.9f, -0.5f, 0.3f, 1.2f }, 128);
        auto quiet = constantBlock ({ 0.01f, 0.02f }, 128);

        while (! meterStarted)
            std::this_thread::yield();

        // At least 4000 blocks, and on until the meter has read a good number of times
        // while the layout kept changing.
        for (int i = 0; i < 4000 || reads < 2000; ++i)
        {
            if (i % 100 == 0)
                source.prepare (1 + (i / 100) % 4, (i / 100) % 6);

            source.measure (i % 3 == 0 ? loud : quiet);
        }

        audioDone = true; });

    std::thread meter ([&]
                       {
        meterStarted = true;

        while (! audioDone)
        {
            const auto numChannels = source.getNumChannels();

            if (numChannels < 0 || numChannels > 4)
                ++outOfRange;

            for (int k = 0; k <= numChannels; ++k)
            {
                const auto rms = source.getRmsLevel (k);
                const auto peak = source.getPeakLevel (k);
                const auto peakMax = source.getPeakMax (k);
                const auto reduction = source.getReduction (k);
                juce::ignoreUnused (source.getClip (k));

                if (! (rms >= 0.0f && rms <= 1.0f) || ! (peak >= 0.0f && peak <= 1.0f)
                    || ! (peakMax == -100.0f || (peakMax >= 0.0f && peakMax <= 1.2f)) || reduction != 1.0f)
                    ++outOfRange;
            }

            ++reads;
        } });

    while (! audioDone)
    {
        source.decayIfIdle();
        source.resetPeakMaxima();
        source.resetClipFlags();

        if (source.hasFreshData())
            source.clearFreshData();

        std::this_thread::yield();
    }

    audio.join();
    meter.join();

    EXPECT_EQ (outOfRange.load(), 0);
    EXPECT_GE (reads.load(), 2000);
    EXPECT_GE (source.getNumChannels(), 1);
    EXPECT_LE (source.getNumChannels(), 4);
}
