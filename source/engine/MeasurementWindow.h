#pragma once

#include "measurement/DropoutGuard.h"
#include "measurement/SineFit.h"
#include "measurement/SynchronousDetector.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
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
    silence instead. Every block is checked for these signs before it is integrated: the
    DropoutGuard's (an exact repeat of the block before, a break into silence), and a block that
    strays far from the sine fitted to what has been integrated so far. A block that shows them
    is left out, and integration resumes once the set-up has settled again, at a whole number
    of tone periods after the last sample kept, so that the kept samples still cover whole
    periods and both sums stay exact.

    What is steady is no dropout (the DropoutGuard knows a steady repeat and a quantised rest
    on zero), and a return that is no clean sine (hum or noise near the tone's level) strays from any sine
    fitted to part of it: once it still strays after the measurement started afresh, or has
    strayed several times, only a block far above the rest (a pickup ringing after a break) is
    still left out, and what was left out before on that account is not counted as a dropout.

    Every measurement ends: one that has not integrated its samples within a few times its own
    length and settling has expired, and the caller decides what, if anything, it may store.

    The device's own dropout count catches what the signal does not show plainly: a report
    arrives up to a few blocks after the block it concerns, so the last blocks integrated stay
    revocable for that long, and the blocks around a report are checked against a much tighter
    limit. A report that finds nothing wrong costs nothing.

    The SynchronousDetector, when asked for, measures the tone with the mains lines beside it
    set aside; its unweighted sums fit the lines beside the tone when blocks are judged.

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

    /** The mains lines near a tone that the synchronous detector fits beside it, at most. */
    static constexpr int maxHumLines = SynchronousDetector::maxLines;

    /** Starts integrating a tone whose phase advances by radiansPerSample, until requiredSamples
        are integrated, after skipping the first skipSamples offered. resettleSamples is how long
        the loop needs after a dropout before its return is steady again. */
    void start (double radiansPerSample, juce::uint64 requiredSamples, juce::uint64 resettleSamples,
                juce::uint64 skipSamples, const SynchronousDetector::Setup& detection) noexcept;

    /** Starts integrating with the plain detector, from the first sample offered. */
    void start (double radiansPerSample, juce::uint64 requiredSamples, juce::uint64 resettleSamples) noexcept
    {
        start (radiansPerSample, requiredSamples, resettleSamples, 0, SynchronousDetector::Setup());
    }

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

    /** Ends the measurement with what it has integrated: what follows is no longer the tone it
        measures. (Its Hann weight was laid over the full length.) */
    void endEarly() noexcept
    {
        if (started)
            required = std::max<juce::uint64> (1, getSamplesIntegrated());
    }

    /** Forgets the last block seen: what comes next does not follow it (the tone was muted or
        off in between). */
    void forgetPreviousBlock() noexcept { guard.forget(); }

    /** The device reported a dropout since the last block. */
    void reportDropout() noexcept;

    //==============================================================================
    /** Samples integrated so far. */
    juce::uint64 getSamplesIntegrated() const noexcept { return committed.count + pendingSamples(); }

    /** All required samples are integrated. */
    bool isComplete() const noexcept { return started && getSamplesIntegrated() >= required; }

    /** The measurement did not complete within its bound: the samples offered since start()
        reached the skip, four times the required samples and eight times the resettling. */
    bool isExpired() const noexcept { return started && ! isComplete() && clock >= deadline; }

    /** Samples offered since start(), settling and left-out stretches included. */
    juce::uint64 getSamplesOffered() const noexcept { return clock; }

    /** Samples still to be offered until the measurement is complete, if all of them are kept:
        what is still skipped for settling, and what is still to be integrated. */
    juce::uint64 getSamplesUntilComplete() const noexcept
    {
        const auto wanted = required - std::min (required, getSamplesIntegrated());
        return (resumeAt > clock ? resumeAt - clock : 0) + wanted;
    }

    /** Samples offered before the measurement expires. */
    juce::uint64 getDeadline() const noexcept { return deadline; }

    /** False once the return strayed from the fitted sine so often that only what lies far above
        it is left out: it is no clean sine (hum or noise near the tone's level). */
    bool isJudgingClosely() const noexcept { return judgingClosely; }

    /** Mean square of what the integrated samples carry besides the fundamental, over the
        fundamental's: how much the wideband level reads above the tone's. */
    double getResidualOverFundamental() const noexcept;

    /** Mean square of the integrated samples (0 without any). */
    double getMeanSquare() const noexcept;

    /** RMS of the fundamental in the integrated samples: the least-squares amplitude of a sine at
        the tone's frequency, divided by the square root of 2 (0 without any). */
    double getFundamentalRms() const noexcept;

    /** RMS of the tone as the synchronous detector sees it: the amplitude of the sine at the
        tone's frequency fitted, with the samples Hann-weighted, together with the nearby mains
        lines, divided by the square root of 2. Without synchronous detection (or with too few
        samples for the fit) the plain fundamental's RMS. */
    double getSynchronousRms() const noexcept;

    /** How far the synchronous detector's level may lie from the tone's own by what the fit of
        the tone and the lines leaves unexplained (noise): one standard error, in dB. Negative
        without synchronous detection or enough samples to tell. */
    double getSynchronousStandardErrorDb() const noexcept;

    /** The tone's parts from which getSynchronousRms() comes, against the window's own clock
        (which starts at 0 with start()); nothing without synchronous detection or enough
        samples. */
    std::optional<SineParts> getSynchronousTone() const noexcept;

    /** A mains line as the judging fit sees it over the integrated samples: which line, and its
        phase at `centre` on the window's clock. */
    struct LineView
    {
        size_t line = 0;
        double phase = 0.0, amplitude = 0.0;
    };

    /** The lines fitted beside the tone, with the centre of the integrated samples on the
        window's clock (which starts at 0 with start()); returns how many. */
    int getLineViews (std::array<LineView, maxHumLines>& views, double& centre) const noexcept;

    /** An integrated sample reached full scale (0.999 or more in magnitude). */
    bool sawClipping() const noexcept;

    /** Stretches of signal left out of this measurement so far because they showed a dropout
        (not counting what was left out only as a precaution, next to a report). */
    int getDisturbancesLeftOut() const noexcept { return disturbancesLeftOut; }

    /** How many blocks have shown a dropout's signs (a first repeat, a break into silence) since
        the window was prepared, measuring or not. Each may have slipped the input's clock
        against the world outside: what returns after it lies a block earlier or later. */
    juce::uint32 getDropoutSignsSeen() const noexcept { return dropoutSignsSeen; }

    /** Sums over a run of integrated samples. */
    struct Sums
    {
        double xx = 0.0;
        SinePairSums tone;
        juce::uint64 count = 0;

        /** The sum of the samples' positions on the window's clock. */
        double positions = 0.0;
        float peak = 0.0f;

        /** The synchronous detector's Hann-weighted sums, and the same without the weight for
            judging blocks against the tone and the lines. */
        FitSums weighted, plain;

        void add (const Sums& other) noexcept;
    };

private:
    struct Record
    {
        Sums sums;
        juce::uint64 startClock = 0;
    };

    /** What a block is judged against: the tone's sine, with the mains lines beside it when
        there are any, fitted to the integrated samples; the tone's parts come first. */
    struct Reference
    {
        SineParts tone;
        std::array<double, SynchronousDetector::maxBasis> coefficients {};
        int n = 0; // 0: the tone alone
        bool valid = false;
    };

    static std::optional<SineParts> fit (const Sums& sums) noexcept;
    static double residualRatio (const Sums& block, SineParts tone) noexcept;
    static double residualRatio (const Sums& block, const Reference& reference) noexcept;
    Reference referenceFor (const Sums& sums) const noexcept;

    Sums integrated() const noexcept;
    juce::uint64 pendingSamples() const noexcept;
    /** How far a block strays from the sine fitted to what has been integrated. */
    enum class Straying
    {
        no,
        slightly,
        far
    };

    Straying strays (const Sums& block, bool tight) const noexcept;

    /** What becomes of a block offered: kept, or left out for the signs of a dropout, as a
        precaution next to a report (not counted), or for straying from the fitted tone. */
    enum class BlockVerdict
    {
        keep,
        leaveOut,
        leaveOutUnjudged,
        leaveOutStrayed
    };

    /** Judges a block without a dropout's signs against what was integrated; may start the
        measurement afresh at this block (then block and to are those of the fresh start). */
    BlockVerdict judgeBlock (Sums& block, const float* samples, int from, int& to, int numSamples, bool tight) noexcept;
    void leaveOutBlock (BlockVerdict verdict, int numSamples, bool firstRepeat) noexcept;
    bool spansTheLines (const Sums& sums) const noexcept;
    bool judgeable (const Sums& sums, double periods) const noexcept;
    Sums sumBlock (const float* samples, int from, int to, juce::uint64 clockAtFrom, juce::uint64 positionAtFrom) const noexcept;
    bool leaveOutFrom (juce::uint64 firstDisturbed, juce::uint64 disturbedUntil, bool seen) noexcept;
    void commitOldRecords() noexcept;
    void commitOldest() noexcept;
    void forgetBeforeSlip() noexcept;
    void dropEverything() noexcept;
    void pushRecord (const Sums& sums, juce::uint64 startClock) noexcept;
    void stopJudgingClosely() noexcept;

    static constexpr int maxRecords = 16;

    std::vector<float> silence;
    DropoutGuard guard;

    /** Whether the last repeat the guard saw was counted as a dropout. */
    bool repeatCounted = false;

    bool started = false;
    double omega = 0.0;
    SynchronousDetector detector;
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
    juce::uint32 dropoutSignsSeen = 0;

    /** Samples offered (on the clock) at which the measurement expires. */
    juce::uint64 deadline = 0;

    // Judging blocks closely against the fitted sine, and what it led to in this measurement.
    bool judgingClosely = true;
    int strayCount = 0, freshStarts = 0, strayDisturbances = 0;
};

} // namespace curvix
