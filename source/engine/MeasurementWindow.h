#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace curvix
{

/**
    The samples of the returned tone that one measurement integrates, and the guard that keeps
    audio dropouts out of them.

    The window integrates the wideband mean square of the returned signal and, against a sine
    and a cosine at the tone's frequency, the sums from which least squares give the amplitude
    of the fundamental. Both are exact for a set of samples that covers whole tone periods.

    What a dropout does to the loop: the audio server skips a cycle of the device under test,
    so the input repeats the block it returned before, bit for bit, and the device under test,
    whose drive lost a block, rings for a while after the break (a pickup's resonance answers
    a step in its drive with a burst far above the tone). Other devices lose samples and return
    silence instead. Every block is checked for these signs before it is integrated: an exact
    repeat of the block before, a run of exact zeros where signal came before, and a block that
    strays far from the sine fitted to what has been integrated so far. A block that shows them
    is left out, and integration resumes once the set-up has settled again, at a whole number
    of tone periods after the last sample kept, so that the kept samples still cover whole
    periods and both sums stay exact.

    The device's own dropout count catches what the signal does not show plainly: a report
    arrives up to a few blocks after the block it concerns, so the last blocks integrated stay
    revocable for that long, and the blocks around a report are checked against a much tighter
    limit. A report that finds nothing wrong costs nothing.

    Allocates only in prepare(); everything else is for the audio thread.
*/
class MeasurementWindow
{
public:
    /** Makes room for blocks of up to maxBlockSize samples (the copy for the repeat check); the
        device's block length also sets how long a dropout report may lag behind. */
    void prepare (int maxBlockSize);

    /** Forgets the measurement in progress, keeping the copy of the last block seen. */
    void reset() noexcept;

    /** Starts integrating a tone whose phase advances by radiansPerSample, until requiredSamples
        are integrated. resettleSamples is how long the loop needs after a dropout before its
        return is steady again. */
    void start (double radiansPerSample, juce::uint64 requiredSamples, juce::uint64 resettleSamples) noexcept;

    /** True between start() and reset(). */
    bool isStarted() const noexcept { return started; }

    /** Offers the next block of the returned signal (channel 0, after the input gain). */
    void addBlock (const float* samples, int numSamples) noexcept;

    /** Offers a block of silence (a buffer the device handed over cleared). */
    void addSilence (int numSamples) noexcept;

    /** Remembers a block that the settling discards, so that the block after it can be checked.
        True when the block itself shows a dropout (a repeat, a break into silence): the loop
        then needs to settle afresh. */
    bool noteDiscardedBlock (const float* samples, int numSamples) noexcept;

    /** Forgets the last block seen: what comes next does not follow it (the tone was muted or
        off in between). */
    void forgetPreviousBlock() noexcept
    {
        previousLength = 0;
        previousSilent = true;
    }

    /** The device reported a dropout since the last block. */
    void reportDropout() noexcept;

    //==============================================================================
    /** Samples integrated so far. */
    juce::uint64 getSamplesIntegrated() const noexcept { return committed.count + pendingSamples(); }

    /** All required samples are integrated. */
    bool isComplete() const noexcept { return started && getSamplesIntegrated() >= required; }

    /** Mean square of the integrated samples (0 without any). */
    double getMeanSquare() const noexcept;

    /** RMS of the fundamental in the integrated samples: the least-squares amplitude of a sine at
        the tone's frequency, divided by the square root of 2 (0 without any). */
    double getFundamentalRms() const noexcept;

    /** An integrated sample reached full scale (0.999 or more in magnitude). */
    bool sawClipping() const noexcept;

    /** Stretches of signal left out of this measurement so far because they showed a dropout
        (not counting what was left out only as a precaution, next to a report). */
    int getDisturbancesLeftOut() const noexcept { return disturbancesLeftOut; }

    /** Sums over a run of integrated samples. */
    struct Sums
    {
        double xx = 0.0, xs = 0.0, xc = 0.0, ss = 0.0, cc = 0.0, sc = 0.0;
        juce::uint64 count = 0;
        float peak = 0.0f;

        void add (const Sums& other) noexcept;
    };

private:
    struct Record
    {
        Sums sums;
        juce::uint64 startClock = 0;
    };

    /** The fundamental's sine and cosine parts that least squares make of a set of sums. */
    struct Fit
    {
        double a = 0.0, b = 0.0;
        bool valid = false;
    };

    static Fit fit (const Sums& sums) noexcept;
    static double residualRatio (const Sums& block, const Fit& f) noexcept;

    Sums integrated() const noexcept;
    juce::uint64 pendingSamples() const noexcept;
    bool strays (const Sums& block, bool tight) const noexcept;
    bool judgeable (const Sums& sums) const noexcept;
    bool isRepeatOfPreviousBlock (const float* samples, int numSamples) const noexcept;
    bool isBreakIntoSilence (const float* samples, int numSamples) const noexcept;
    void rememberBlock (const float* samples, int numSamples) noexcept;
    Sums sumBlock (const float* samples, int from, int to, juce::uint64 clockAtFrom) const noexcept;
    void leaveOutFrom (juce::uint64 firstDisturbed, juce::uint64 disturbedUntil, bool seen) noexcept;
    void commitOldRecords() noexcept;
    void commitOldest() noexcept;
    void dropEverything() noexcept;
    void pushRecord (const Sums& sums, juce::uint64 startClock) noexcept;

    static constexpr int maxRecords = 16;

    std::vector<float> previousBlock, silence;
    int previousLength = 0;
    bool previousSilent = true;

    bool started = false;
    double omega = 0.0;
    juce::uint64 required = 0, resettle = 0, holdSamples = 0, suspectSpan = 0;

    /** Samples still to be checked against the tight limit after a dropout report. */
    juce::uint64 suspectRemaining = 0;

    /** Position of the next sample offered, counted from start(): the reference sine's time. */
    juce::uint64 clock = 0;

    /** Samples before this position are skipped while the loop settles after a dropout. */
    juce::uint64 resumeAt = 0;

    /** Where the last sample kept so far ends (on the clock), and where the committed ones end. */
    juce::uint64 keptEnd = 0, committedEnd = 0;

    /** Integration resumed after a disturbance and nothing has been kept since. */
    bool resumed = false;

    Sums committed;
    std::array<Record, maxRecords> records {};
    int firstRecord = 0, numRecords = 0;

    int disturbancesLeftOut = 0, precautions = 0;
};

} // namespace curvix
