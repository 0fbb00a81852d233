// The signs of a dropout in hand-made block sequences: repeats, breaks into silence, and what is
// steady and no dropout.

#include "measurement/DropoutGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using curvix::DropoutGuard;

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr int blockSize = 256;

/** Blocks of a tone of the given amplitude, quantised to 16 bits when asked, one after another. */
struct ToneBlocks
{
    double radiansPerSample, amplitude;
    bool sixteenBits = false;
    int position = 0;

    std::vector<float> next (int length = blockSize)
    {
        std::vector<float> block ((size_t) length);

        for (auto& x : block)
        {
            const auto v = amplitude * std::sin (radiansPerSample * position++);
            x = sixteenBits ? (float) (std::round (v * 32768.0) / 32768.0) : (float) v;
        }

        return block;
    }
};

struct SignsSeen
{
    bool repeated, firstRepeat, breakIntoSilence;
};

void expectSigns (DropoutGuard& guard, const std::vector<float>& block, SignsSeen expected, const char* what)
{
    const auto signs = guard.inspect (block.data(), (int) block.size());
    EXPECT_EQ (signs.repeated, expected.repeated) << what;
    EXPECT_EQ (signs.firstRepeat, expected.firstRepeat) << what;
    EXPECT_EQ (signs.breakIntoSilence, expected.breakIntoSilence) << what;
    EXPECT_EQ (signs.disturbed(), expected.firstRepeat || expected.breakIntoSilence) << what;
}
} // namespace

TEST (DropoutGuard, ARepeatedBlockIsASignOnlyTheFirstTime)
{
    DropoutGuard guard;
    guard.prepare (blockSize);
    const auto step = twoPi * 1000.0 / 48000.0;
    guard.setToneStep (step);
    ToneBlocks tone {step, 0.3};

    const auto first = tone.next();
    expectSigns (guard, first, {false, false, false}, "a tone");
    expectSigns (guard, first, {true, true, false}, "the server repeated the block");
    expectSigns (guard, first, {true, false, false}, "a signal that stands still");
    expectSigns (guard, tone.next(), {false, false, false}, "the tone goes on");

    // After forget() the block before is unknown: the same block again is no repeat.
    const auto last = tone.next();
    expectSigns (guard, last, {false, false, false}, "a tone");
    guard.forget();
    expectSigns (guard, last, {false, false, false}, "after forgetting");
}

TEST (DropoutGuard, BlocksOfWholePeriodsAndSilenceRepeatByThemselves)
{
    DropoutGuard guard;
    guard.prepare (blockSize);

    // 375 Hz at 48 kHz: exactly two periods per block of 256.
    const auto step = twoPi * 375.0 / 48000.0;
    guard.setToneStep (step);
    ToneBlocks tone {step, 0.3};
    const auto block = tone.next();
    expectSigns (guard, block, {false, false, false}, "whole periods");
    expectSigns (guard, block, {false, false, false}, "whole periods again");

    const std::vector<float> silence (blockSize, 0.0f);
    guard.forget();
    expectSigns (guard, silence, {false, false, false}, "silence");
    expectSigns (guard, silence, {false, false, false}, "silence again");
}

TEST (DropoutGuard, ABreakIntoSilenceIsASignButAQuantisedTonesRestOnZeroIsNot)
{
    const auto step = twoPi * 40.0 / 48000.0;

    {
        // 40 zeros in the middle of a tone of 0.1.
        DropoutGuard guard;
        guard.prepare (blockSize);
        guard.setToneStep (step);
        ToneBlocks tone {step, 0.1};
        expectSigns (guard, tone.next(), {false, false, false}, "a tone");
        auto broken = tone.next();
        std::fill (broken.begin() + 100, broken.begin() + 140, 0.0f);
        expectSigns (guard, broken, {false, false, true}, "40 samples lost");
    }

    {
        // A 40 Hz tone three steps of 16 bits high rests on zero for about 60 samples at every
        // crossing: longer than a dropout's 32, and no dropout.
        DropoutGuard guard;
        guard.prepare (4 * blockSize);
        guard.setToneStep (step);
        ToneBlocks tone {step, 3.0 / 32768.0, true};

        for (int b = 0; b < 40; ++b)
            expectSigns (guard, tone.next (4 * blockSize), {false, false, false}, "a quantised tone near silence");

        // Its whole block gone is a break.
        expectSigns (guard, std::vector<float> (4 * blockSize, 0.0f), {false, false, true}, "the block lost");
    }
}

TEST (DropoutGuard, BlocksTooShortToJudgeShowNothing)
{
    DropoutGuard guard;
    guard.prepare (blockSize);
    guard.setToneStep (twoPi * 1000.0 / 48000.0);
    const std::vector<float> tiny (DropoutGuard::minimumBlock - 1, 0.25f);
    expectSigns (guard, tiny, {false, false, false}, "a short block");
    expectSigns (guard, tiny, {false, false, false}, "the short block again");
    expectSigns (guard, std::vector<float> (DropoutGuard::minimumBlock - 1, 0.0f), {false, false, false}, "short silence");
}
