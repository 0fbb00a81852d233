// The synchronous detector: which mains lines it fits beside a tone, and the tone it finds among
// them, against signals built from known parts.

#include "measurement/SynchronousDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using curvix::FitSums;
using curvix::HumSurvey;
using curvix::SynchronousDetector;

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr double rate = 48000.0;

HumSurvey::LineSet linesAt (std::initializer_list<double> hz)
{
    HumSurvey::LineSet set = 0;

    for (const auto f : hz)
        for (size_t k = 0; k < HumSurvey::lineHz.size(); ++k)
            if (HumSurvey::lineHz[k] == f)
                set |= HumSurvey::LineSet (1) << k;

    return set;
}
} // namespace

TEST (SynchronousDetector, PlansTheNearestLinesPresentBesideTheTone)
{
    // 90 Hz over 0.667 s with 50, 100, 150, 200, 250 and 350 Hz present: the four nearest, nearest
    // first, each at its nominal frequency times the mains' scale.
    const auto scale = 50.02 / 50.0;
    const auto setup = SynchronousDetector::plan (90.0, 0.667, rate, linesAt ({50.0, 100.0, 150.0, 200.0, 250.0, 350.0}), scale);

    ASSERT_EQ (setup.numLines, 4);
    const double expectedHz[] = {100.0, 50.0, 150.0, 200.0};

    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (HumSurvey::lineHz[setup.lineIndex[(size_t) k]], expectedHz[k]) << k;
        EXPECT_NEAR (setup.lineRadiansPerSample[(size_t) k], twoPi * expectedHz[k] * scale / rate, 1.0e-15) << k;
    }

    EXPECT_TRUE (setup.enabled);
    EXPECT_FALSE (setup.toneOnLine);
}

TEST (SynchronousDetector, ALineOnTheToneOrWithinAFifthOfAPercentIsNoLineToFit)
{
    struct Case
    {
        double toneHz, seconds;
        bool onLine;
    };

    // 50.05 Hz is a thousandth off 50 Hz; 50.2 Hz is 0.4 % off and 0.3 bins away over 1.5 s.
    const Case cases[] = {{50.0, 1.2, true}, {50.05, 1.2, true}, {49.95, 1.2, true}, {50.2, 1.5, false}, {49.0, 1.2, false}};

    for (const auto& c : cases)
    {
        const auto setup = SynchronousDetector::plan (c.toneHz, c.seconds, rate, linesAt ({50.0, 150.0}));
        EXPECT_EQ (setup.toneOnLine, c.onLine) << c.toneHz;
        EXPECT_EQ (setup.numLines, c.onLine ? 1 : 2) << c.toneHz;

        if (c.onLine)
        {
            EXPECT_NEAR (setup.toneLineRadiansPerSample, twoPi * 50.0 / rate, 1.0e-15);
        }
    }

    // A line above half the sample rate is never fitted.
    EXPECT_EQ (SynchronousDetector::plan (300.0, 0.2, 700.0, linesAt ({350.0, 420.0})).numLines, 0);
}

TEST (SynchronousDetector, FindsATenthOfTheHumBesideItBlockByBlock)
{
    // A 45 Hz tone of 0.01 with a 50 Hz line of 0.1 and its third harmonic of 0.03, over the
    // precise window of 60 periods, added in blocks of 512 as a measurement adds them; the tone
    // comes back to a part in a million, where the plain RMS reads the hum.
    const double toneHz = 45.0, seconds = 60.0 / toneHz;
    const auto length = (int) std::round (seconds * rate);
    const auto tone = twoPi * toneHz / rate;
    const auto setup = SynchronousDetector::plan (toneHz, seconds, rate, linesAt ({50.0, 150.0}));
    ASSERT_EQ (setup.numLines, 2);

    SynchronousDetector detector;
    detector.start (tone, setup, (std::uint64_t) length);

    std::vector<float> samples ((size_t) length);
    double sumOfSquares = 0.0;

    for (int n = 0; n < length; ++n)
    {
        const auto x = 0.01 * std::sin (tone * n + 0.3) + 0.1 * std::sin (twoPi * 50.0 / rate * n + 1.1)
                       + 0.03 * std::sin (twoPi * 150.0 / rate * n + 2.0);
        samples[(size_t) n] = (float) x;
        sumOfSquares += (double) samples[(size_t) n] * samples[(size_t) n];
    }

    FitSums weighted, plain;

    for (int from = 0; from < length; from += 512)
    {
        const auto to = std::min (length, from + 512);
        FitSums blockWeighted, blockPlain;
        detector.add (samples.data(), from, to, (std::uint64_t) from, (std::uint64_t) from, blockWeighted, blockPlain);
        weighted.add (blockWeighted);
        plain.add (blockPlain);
    }

    const auto found = detector.tone (weighted);
    ASSERT_TRUE (found.has_value());
    EXPECT_NEAR (curvix::rmsOf (*found), 0.01 / std::sqrt (2.0), 1.0e-6 * 0.01);
    EXPECT_NEAR (std::arg (*found), 0.3, 1.0e-4);
    EXPECT_GT (std::sqrt (sumOfSquares / length), 5.0 * 0.01 / std::sqrt (2.0));

    // The unweighted sums fit the same parts, for judging blocks.
    double c[SynchronousDetector::maxBasis] {};
    ASSERT_EQ (plain.solve (detector.numBasis(), c), detector.numBasis());
    EXPECT_NEAR (std::hypot (c[0], c[1]), 0.01, 1.0e-6);
    EXPECT_NEAR (std::hypot (c[2], c[3]), 0.1, 1.0e-6);
}

TEST (SynchronousDetector, MeasuresNothingWhenNotAskedToButStillFitsTheLinesForJudging)
{
    auto setup = SynchronousDetector::plan (45.0, 1.0, rate, linesAt ({50.0}));
    setup.enabled = false;
    SynchronousDetector detector;
    detector.start (twoPi * 45.0 / rate, setup, 48000);
    EXPECT_TRUE (detector.isActive());

    std::vector<float> samples (4800);

    for (size_t n = 0; n < samples.size(); ++n)
        samples[n] = (float) std::sin (twoPi * 45.0 / rate * (double) n);

    FitSums weighted, plain;
    detector.add (samples.data(), 0, (int) samples.size(), 0, 0, weighted, plain);

    EXPECT_FALSE (detector.tone (weighted).has_value());
    double c[4] {};
    ASSERT_EQ (plain.solve (4, c), 4);
    EXPECT_NEAR (c[0], 1.0, 1.0e-5);

    // Neither measuring nor lines to judge: nothing to add.
    SynchronousDetector idle;
    idle.start (twoPi * 45.0 / rate, {}, 48000);
    EXPECT_FALSE (idle.isActive());
}
