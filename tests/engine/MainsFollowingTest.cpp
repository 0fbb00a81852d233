// A tone on a mains line from its three measurements, and the mains frequency followed from the
// lines' phases while a sweep runs: each against an exact construction.

#include "measurement/MainsTracker.h"
#include "measurement/ToneOnLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using curvix::MainsTracker;
using curvix::SineParts;

TEST (ToneOnLine, ThreeMeasurementsGiveTheToneWhateverTheLinesTurn)
{
    std::mt19937 random (11);
    std::uniform_real_distribution<double> phase (-3.14159, 3.14159), level (0.05, 3.0);

    for (int k = 0; k < 200; ++k)
    {
        const auto tone = std::polar (1.0, phase (random));
        const auto line = std::polar (level (random), phase (random));

        // Any turn short of half a turn, where the line cancels in the sum of the first two.
        const auto turn = std::polar (1.0, 0.9 * phase (random));
        const auto first = tone + line, second = -tone + line * turn, third = tone + line * turn * turn;

        const auto found = curvix::ToneOnLine::turnFromThree (first, second, third);
        ASSERT_TRUE (found.has_value()) << k;
        EXPECT_NEAR (std::abs (*found - turn), 0.0, 1.0e-9) << k;

        const auto measured = curvix::ToneOnLine::fromPair (first, second, *found);

        if (std::abs (1.0 + turn) > 0.2)
        {
            ASSERT_TRUE (measured.has_value()) << k;
            EXPECT_NEAR (std::abs (*measured - tone), 0.0, 1.0e-9) << k;
        }
    }

    // A line far too weak to show its turn, or a level that changed between the three: the turn
    // is left to the mains frequency as followed.
    EXPECT_FALSE (curvix::ToneOnLine::turnFromThree (SineParts (1.0, 0.0), SineParts (-1.0, 1.0e-4), SineParts (1.0, 0.0)).has_value());
    EXPECT_FALSE (curvix::ToneOnLine::turnFromThree (SineParts (1.2, 0.0), SineParts (-0.9, 0.3), SineParts (3.0, 0.0)).has_value());
    EXPECT_FALSE (curvix::ToneOnLine::fromPair (SineParts (1.0, 0.0), SineParts (-1.0, 0.0), SineParts (-1.0, 0.01)).has_value());
}

TEST (MainsTracker, FollowsAGridThatRunsOffAndWanders)
{
    constexpr double rate = 48000.0, twoPi = 6.283185307179586;

    // Measurements 0.3 s apart see the 50 Hz line and its third harmonic; the grid runs at
    // 50.04 Hz and swings 0.03 Hz around that over 30 s. The tracker starts from the calibration's
    // 50.03 Hz.
    MainsTracker tracker;
    tracker.reset (50.03 / 50.0, rate);

    std::mt19937 random (5);
    std::normal_distribution<double> phaseNoise (0.0, 1.0e-3);
    double mainsPhase = 0.4, worst = 0.0;
    const auto step = 0.3 * rate;

    for (int k = 0; k < 400; ++k)
    {
        const auto t = (double) k * step / rate;
        const auto hz = 50.04 + 0.03 * std::sin (twoPi * t / 30.0);
        mainsPhase += twoPi * hz * step / rate;

        const MainsTracker::Observation seen[] = {{0, std::remainder (mainsPhase + phaseNoise (random), twoPi), (double) k * step, 0.01},
                                                  {4, std::remainder (3.0 * mainsPhase + 1.0 + phaseNoise (random), twoPi), (double) k * step, 0.005}};
        tracker.update (seen, 2);

        if (t > 5.0)
            worst = std::max (worst, std::abs (tracker.getMainsScale() * 50.0 - hz));
    }

    EXPECT_LT (worst, 0.005) << "Hz: within what the grid moves in half a second";

    // Views further apart than the tracker can unwrap change nothing; a line seen once, nothing.
    const auto before = tracker.getMainsScale();
    const MainsTracker::Observation late[] = {{0, 1.0, 400.0 * step + (MainsTracker::maxGapSeconds + 1.0) * rate, 0.01}};
    tracker.update (late, 1);
    const MainsTracker::Observation other[] = {{6, 2.0, 401.0 * step + 5.0 * rate, 0.01}};
    tracker.update (other, 1);
    EXPECT_EQ (tracker.getMainsScale(), before);
}

TEST (MainsTracker, AClockThatSlipsIsNoChangeOfTheMainsFrequency)
{
    constexpr double rate = 48000.0, twoPi = 6.283185307179586, hz = 50.02;

    // Views of the 50 Hz line 0.1 s apart on a steady 50.02 Hz grid. At 3 s the input's clock
    // slips by one block (the device lost one, or repeated one): from then on every view lies a
    // block later on the clock than the mains. Once the tracker is told so, and once where
    // nothing tells it, for blocks of 64 to 1024 samples.
    for (const bool told : {true, false})
    {
        for (const int block : {64, 128, 256, 512, 1024})
        {
            MainsTracker tracker;
            tracker.reset (hz / 50.0, rate);
            double worst = 0.0;

            for (int k = 0; k < 100; ++k)
            {
                const auto clock = (double) k * 0.1 * rate;
                const auto slip = k >= 30 ? (double) block : 0.0;

                if (told && k == 30)
                    tracker.forgetPhases();

                const MainsTracker::Observation seen[] = {{0, std::remainder (twoPi * hz * (clock - slip) / rate, twoPi), clock, 0.01}};
                tracker.update (seen, 1);
                worst = std::max (worst, std::abs (tracker.getMainsScale() * 50.0 - hz));
            }

            // Where nothing tells it, a slip that turns the line by less than 0.63 rad (128
            // samples at 48 kHz; 1024, which turns it by 6.7 rad, looks like 0.42) moves the
            // frequency by that over the baseline: 0.1 Hz at most, for a second or so.
            const auto turn = std::abs (std::remainder (twoPi * hz * block / rate, twoPi));
            EXPECT_LT (worst, told || turn > 0.63 ? 1.0e-6 : 0.1)
                << (told ? "told" : "not told") << ", a slip of " << block << " samples";
        }
    }
}
