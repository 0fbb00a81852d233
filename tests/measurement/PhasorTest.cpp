// The quadrature oscillator against std::sin and std::cos, in long double, far along the clock.

#include "measurement/Phasor.h"

#include <gtest/gtest.h>

#include <cmath>

using curvix::Phasor;
using curvix::PhasorBank;

namespace
{
struct PhasorCase
{
    double radiansPerSample, startPosition;
    int steps;
};
} // namespace

TEST (Phasor, FollowsTheSineAndCosineOfItsPhaseForAMillionSteps)
{
    const long double twoPi = 6.283185307179586476925286766559L;

    const auto step = [] (double hz, double rate) { return Phasor::twoPi * hz / rate; };

    const PhasorCase cases[] = {
        {step (40.0, 48000.0), 0.0, 1000000},    // the lowest tone
        {step (19591.0, 44100.0), 0.0, 1000000}, // the highest, near half the sample rate
        {step (50.02, 96000.0), 3.0e9, 1000000}, // a mains line far along a long run's clock
        {step (1.0, 72000.0), 0.5, 72000},       // a Hann weight over a 72000-sample window
    };

    for (const auto& c : cases)
    {
        Phasor phasor (c.radiansPerSample, c.startPosition);
        double worst = 0.0;

        for (int n = 0; n < c.steps; ++n)
        {
            // The phase reduced to a turn in long double: the reference loses nothing to the
            // clock's size.
            const auto phase = std::fmod ((long double) c.radiansPerSample * ((long double) c.startPosition + n), twoPi);
            worst = std::max (worst, std::abs (phasor.getSine() - (double) std::sin (phase)));
            worst = std::max (worst, std::abs (phasor.getCosine() - (double) std::cos (phase)));
            phasor.advance();

            if ((n + 1) % curvix::Phasor::normaliseEvery == 0)
                phasor.normalise();
        }

        EXPECT_LT (worst, 1.0e-9) << c.radiansPerSample << " rad per sample from " << c.startPosition;
    }
}

TEST (Phasor, StaysOnTheUnitCircleOverHundredsOfMillionsOfSteps)
{
    // A rotation in floating point drifts in length by about an ulp per step: left alone, a
    // quarter of a billion steps (an hour and a half at 48 kHz) would take it well off.
    Phasor phasor (0.7853981633974483 + 1.0e-3, 0.0);
    curvix::PhasorBank<3> bank;
    bank.add (0.7853981633974483 + 1.0e-3, 0.0);
    bank.add (0.1, 7.0);
    int samples = 0;

    curvix::forEachSample (
        0, 250000000,
        [&] (int)
        {
            phasor.advance();
            bank.advance();
            ++samples;
        },
        phasor, bank);

    EXPECT_EQ (samples, 250000000);
    EXPECT_NEAR (std::hypot (phasor.getSine(), phasor.getCosine()), 1.0, 1.0e-14);
    EXPECT_NEAR (std::hypot (bank.getSine (0), bank.getCosine (0)), 1.0, 1.0e-14);
    EXPECT_NEAR (std::hypot (bank.getSine (1), bank.getCosine (1)), 1.0, 1.0e-14);

    // The bank turns exactly as a lone phasor does.
    EXPECT_EQ (bank.getSine (0), phasor.getSine());
    EXPECT_EQ (bank.getCosine (0), phasor.getCosine());
}

TEST (Phasor, ABankRunsOnlyTheOscillatorsAddedToIt)
{
    PhasorBank<2> bank;
    EXPECT_EQ (bank.add (0.01, 0.0), 0);
    EXPECT_EQ (bank.add (0.02, 100.0), 1);
    EXPECT_EQ (bank.add (0.03, 0.0), -1);
    EXPECT_EQ (bank.size(), 2u);
    EXPECT_NEAR (bank.getSine (1), std::sin (2.0), 1.0e-15);
}

TEST (Phasor, ADefaultPhasorStandsStillAtZero)
{
    Phasor phasor;
    phasor.advance();
    EXPECT_EQ (phasor.getSine(), 0.0);
    EXPECT_EQ (phasor.getCosine(), 1.0);
}
