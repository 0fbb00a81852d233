#pragma once

#include <vector>

namespace curvix
{

/**
    The signs of an audio dropout that a returned block shows by itself, compared with the block
    before it.

    When the audio server skips a cycle, the input repeats the block it returned before, bit for
    bit; other devices lose samples and return silence instead. So a block is suspect when it
    repeats the one before exactly, or when it breaks into a run of exact zeros where signal came
    before.

    What is steady is no dropout. A signal that stands still (a constant, a quantised input near
    silence) repeats its blocks by itself: only the first repeat after a change is a sign, and a
    block of whole tone periods repeats by itself too. A quantised return a few steps above zero
    rests on zero for a while at every crossing: a run of zeros counts only when it is longer
    than the tone could stay within one step of zero.

    Allocates only in prepare().
*/
class DropoutGuard
{
public:
    /** Makes room for blocks of up to maxBlockSize samples. */
    void prepare (int maxBlockSize);

    /** The tone's phase step per sample: a block of whole periods repeats by itself, and a slow
        tone rests on zero longer than a fast one. */
    void setToneStep (double radiansPerSample) noexcept { omega = radiansPerSample; }

    /** What a block shows. */
    struct Signs
    {
        /** An exact repeat of the block before. */
        bool repeated = false;

        /** The first exact repeat after a change: the repeat a dropout makes. */
        bool firstRepeat = false;

        /** A run of exact zeros longer than the signal makes by itself, after signal. */
        bool breakIntoSilence = false;

        /** Either sign of a dropout. */
        bool disturbed() const noexcept { return firstRepeat || breakIntoSilence; }
    };

    /** Looks at the next block, and remembers it to compare the one after it with. */
    Signs inspect (const float* samples, int numSamples) noexcept;

    /** Forgets the last block: what comes next does not follow it (the tone was muted or off in
        between). */
    void forget() noexcept;

    /** Blocks shorter than this say too little about the signal to be judged. */
    static constexpr int minimumBlock = 16;

private:
    bool isExactRepeat (const float* samples, int numSamples) const noexcept;
    bool isBreakIntoSilence (const float* samples, int numSamples) const noexcept;
    void remember (const float* samples, int numSamples, bool repeated) noexcept;

    std::vector<float> previousBlock;
    int previousLength = 0;
    bool previousSilent = true;
    double omega = 0.0;

    /** Exact repeats in a row up to the last block seen (a dropout repeats a block once). */
    int repeatRun = 0;

    /** The longest run of exact zeros the last block's signal could make by itself. */
    double naturalZeroRun = 0.0;
};

} // namespace curvix
