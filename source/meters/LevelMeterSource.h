#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <vector>

//==============================================================================
/**
    Per-channel level statistics of the audio blocks that pass through the processor,
    handed from the audio thread to the level meters on screen.

    The audio thread feeds every block to measure(); the meters read the levels, reset the
    peak maxima and clip flags and, when blocks stop arriving, let the levels decay. None of
    this takes a lock: every value shared between the threads is an individual atomic, so a
    meter may see one value from the newer block and another from the older, which a display
    tolerates.

    For each channel the source keeps the peak marker (held for peakHoldMs after a new
    peak, then dropping at once to the current magnitude), the largest magnitude since the
    last reset, whether the latest block clipped, and the RMS over a window of the last
    blocks (prepare() sets its length, typically 100 ms worth of blocks).

    prepare() replaces the channel records while meters may be reading them. The new records
    are published as a whole and the old ones are kept until the source is destroyed, so a
    reader that still holds them never touches freed memory. prepare() runs rarely (whenever
    the device starts), and when the channel count and window stay the same the records are
    reused, so this costs little memory.

    Meters refer to a source through a juce::WeakReference, so a meter whose source has been
    destroyed behaves as if it had none.
*/
class LevelMeterSource
{
public:
    /** A millisecond clock: the time, in milliseconds, on some fixed scale. */
    using Clock = juce::int64 (*)();

    /** How long a new peak is held before the marker may fall, in milliseconds. */
    static constexpr juce::int64 peakHoldMs = 500;

    /** How long no block may arrive before decayIfIdle() feeds a silent one, in milliseconds. */
    static constexpr juce::int64 idleDecayMs = 100;

    //==============================================================================
    /** The level statistics of one channel. */
    struct ChannelLevels
    {
        /** Creates a record with no level, no clip, no reduction and a window of the given
            number of blocks.
        */
        explicit ChannelLevels (size_t windowBlocks = 8);

        /** Replaces the RMS window by one of the given number of silent blocks. Only for a
            record that no other thread can see yet.
        */
        void setWindow (size_t windowBlocks);

        /** Peak marker, linear magnitude, never above 1.0. */
        std::atomic<float> peak {0.0f};

        /** Largest magnitude since the last reset, not limited to 1.0; resetPeakMaxValue after a reset. */
        std::atomic<float> peakMax {0.0f};

        /** Whether the latest block went above 0.98, in peak or RMS. */
        std::atomic<bool> clipped {false};

        /** Gain-reduction factor for meters that show reduction; 1.0 means none. */
        std::atomic<float> gainReduction {1.0f};

        /** Time until which the peak marker is held, in milliseconds. */
        std::atomic<juce::int64> holdUntilMs {0};

        /** The squared RMS levels of the last blocks, used as a ring. */
        std::unique_ptr<std::atomic<double>[]> squaresRing;

        /** Number of blocks in squaresRing; 0 means the RMS is that of the latest block alone. */
        size_t ringSize = 0;

        /** Squared RMS level of the latest block, used when the ring is empty. */
        std::atomic<double> lastSquare {0.0};

        /** Next write position in squaresRing. */
        std::atomic<size_t> ringIndex {0};
    };

    /** The value getPeakMax() reports after resetPeakMaxima(), until the next block or decay. */
    static constexpr float resetPeakMaxValue = -100.0f;

    //==============================================================================
    /** Creates a source with no channels; its data count as fresh. */
    LevelMeterSource();

    /** Destroys the source; meters holding weak references to it see none from now on. */
    ~LevelMeterSource();

    //==============================================================================
    /** Sets up one record per channel and an RMS window of the given number of blocks.

        Records that remain keep their peak, maximum, clip flag, reduction and hold time;
        new records start at no level. Every RMS window starts again from silence. A window
        of 0 or 1 blocks shows the RMS of the latest block alone.

        Call it from the processor's prepareToPlay, never at the same time as measure(); meters
        may keep reading meanwhile. It allocates, so not from the audio thread.
    */
    void prepare (int numChannels, int rmsWindowBlocks);

    /** Takes the levels of one block into the statistics: for every channel that both the
        block and the source have, its magnitude (largest absolute sample) and its RMS level.

        Runs on the audio thread: it takes no lock and allocates nothing.
    */
    void measure (const juce::AudioBuffer<float>& block) noexcept;

    /** When no block has been measured for idleDecayMs, feeds one silent block into the
        statistics, so that the meters fall back to silence when the audio stops. The meters
        call it after every repaint.
    */
    void decayIfIdle() noexcept;

    //==============================================================================
    /** The number of channels the source keeps levels for. */
    int getNumChannels() const noexcept;

    /** The RMS level of a channel over the window of the last blocks, linear, within 0 … 1. */
    float getRmsLevel (int channel) const noexcept;

    /** The peak marker of a channel, linear, within 0 … 1. */
    float getPeakLevel (int channel) const noexcept;

    /** The largest magnitude of a channel since the last reset, linear and not limited to
        1.0; resetPeakMaxValue right after a reset.
    */
    float getPeakMax (int channel) const noexcept;

    /** Whether the latest block of a channel went above 0.98. */
    bool getClip (int channel) const noexcept;

    /** The gain-reduction factor of a channel; 1.0 means none. */
    float getReduction (int channel) const noexcept;

    //==============================================================================
    /** Forgets the largest magnitudes: every channel's maximum reads resetPeakMaxValue until
        the next block or decay.
    */
    void resetPeakMaxima() noexcept;

    /** Clears every channel's clip flag. */
    void resetClipFlags() noexcept;

    /** True when the levels have changed since clearFreshData(), so a meter has something new to show. */
    bool hasFreshData() const noexcept;

    /** Marks the current levels as shown. */
    void clearFreshData() noexcept;

    //==============================================================================
    /** Replaces the millisecond clock that peak hold and idle decay are timed by; nullptr
        restores the system clock. Lets a simulated run control time.
    */
    void setClock (Clock newClock) noexcept;

private:
    /** One published set of channel records. */
    struct ChannelSet
    {
        ChannelSet (int numChannels, size_t windowBlocks);

        const int numChannels;
        const size_t windowBlocks;
        std::unique_ptr<ChannelLevels[]> channels;
    };

    const ChannelLevels* getChannel (int channel) const noexcept;
    juce::int64 now() const noexcept;
    static void updateLevels (ChannelLevels& levels, juce::int64 now, float magnitude, float rms) noexcept;

    juce::WeakReference<LevelMeterSource, juce::ReferenceCountedObject>::Master masterReference;
    friend class juce::WeakReference<LevelMeterSource, juce::ReferenceCountedObject>;

    std::atomic<ChannelSet*> current {nullptr};
    std::vector<std::unique_ptr<ChannelSet>> allSets;

    std::atomic<juce::int64> lastUpdateMs {0};
    std::atomic<bool> freshData {true};
    std::atomic<Clock> clock {nullptr};

    JUCE_DECLARE_NON_COPYABLE (LevelMeterSource)
};
