#pragma once

#include <array>
#include <cstddef>

namespace curvix
{

/**
    The decision on a measured level: measure the point again, or store a level for it.

    A point is judged by the curve's trend below it. A measurement far off the trend (0.4 dB)
    is taken again, up to three times: a disturbance slipped into it; unless the next reading
    lies as far off again, within a quarter of that distance (what a passing disturbance does
    not do twice: the curve, or a steady bias such as hum on the tone, lies there). One within reach of the
    trend is accepted, and accepted measurements that still lie off the trend by more than the
    point's tolerance are averaged, up to three: the curve may bend there, or noise spread the
    readings (not where the reading's own noise is known to be far below the tolerance: there
    the curve bends). A fast sweep stops averaging as soon as a measurement agrees with those before it
    to a tenth of the tolerance, and no sweep averages where hum or noise spread the reading
    wider than the tolerance: more of the same would not move it.

    A reference point (the first of a curve or of a pass) has no trend to be judged by: it is
    stored once two measurements in a row agree within the tolerance (or after four tries).

    A measurement that ran out of time is stored as it is: there will be no better one. So is
    one that clipped (when the caller asks for that): the same level measured again clips again,
    and the sweep measures such a point once more after the rest of its range.

    judge() is a pure function of the state so far and the reading; the caller keeps the state.
*/
namespace PointJudge
{
    /** Accepted measurements averaged at most, and measurements far off the trend taken again
        at most, per point. */
    constexpr int maxAverages = 3;
    constexpr int maxRetries = 3;

    /** A measurement further off the trend than this (dB) is taken again. */
    constexpr float retryDeviationDb = 0.4f;

    /** Where the curve below a point leads at the point, in dB against the curve's reference
        level: its continuations along log frequency (the table's real spacing). A level is on
        the trend when it lies near any of them: the parabola through the last three measured
        points (a resonance bends the curve) or a line through two of them (one of the three
        may itself lie off, as a point on a mains line does).
    */
    struct Trend
    {
        /** False for a point with nothing measured below it. */
        bool present = false;

        /** The points below do not make a line (a level that is not a number). */
        bool broken = false;

        float referenceRms = 1.0f;

        /** The levels the continuations expect at the point, dB. */
        std::array<float, 4> expectedDb {};
        int numExpected = 0;

        /** Adds a continuation's level at the point. */
        void expect (float db) noexcept
        {
            if (numExpected < (int) expectedDb.size())
                expectedDb[(std::size_t) numExpected++] = db;
        }

        /** How far, in dB, a level lies from the nearest continuation; 0 without a trend, 1 for
            a broken one. */
        float deviation (float rms) const noexcept;
    };

    /** What the judge remembers from one measurement of a point to the next. */
    struct State
    {
        /** A reference point's first of two measurements, and which point it was for (-1:
            none). */
        float referenceCandidate = 0.0f;
        int referenceCandidateIndex = -1;
        int referenceAttempts = 0;

        int retriesLeft = maxRetries;

        /** The last reading far off the trend that was taken again (0: none). */
        float farOffRms = 0.0f;

        int averageCount = 0;
        float averageRms = 0.0f;
    };

    /** One completed measurement of a point. */
    struct Reading
    {
        int index = 0;
        float rms = 0.0f;

        /** How closely measurements of this point must agree, dB. */
        float toleranceDb = 0.033f;

        /** How far the reading may lie from the tone's own level by what else the input carries
            (dB; 0 for the synchronous detector). */
        float spreadDb = 0.0f;

        /** One standard error of the reading by the noise it carries (dB), when the detector
            knows it; negative when not. A reading whose standard error lies below a quarter of
            the tolerance is not averaged: more of it would not move it, and where it lies off
            the trend, the curve bends there. */
        float standardErrorDb = -1.0f;

        bool isReference = false, expired = false, fast = false;

        /** A reading far off the trend that the one before it reproduces is accepted. */
        bool reproduceFarOff = false;

        /** The input reached full scale in this measurement, and such a level is to be stored at
            once rather than judged by the trend. */
        bool clippedFinal = false;

        Trend trend;
    };

    struct Verdict
    {
        enum class Action
        {
            measureAgain,
            store
        };

        Action action = Action::measureAgain;

        /** The level to store. */
        float rms = 0.0f;

        /** The measurement counts for the point (a clip in it marks the point); one thrown away
            for its trend does not. */
        bool counts = false;

        State next;
    };

    /** Judges a reading against what came before it. */
    Verdict judge (const State& state, const Reading& reading) noexcept;
} // namespace PointJudge

} // namespace curvix
