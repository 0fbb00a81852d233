#pragma once

namespace curvix
{

/**
    The decision on a measured level: measure the point again, or store a level for it.

    A point is judged by the curve's trend below it. A measurement far off the trend (0.4 dB)
    is taken again, up to three times: a disturbance slipped into it. One within reach of the
    trend is accepted, and accepted measurements that still lie off the trend by more than the
    point's tolerance are averaged, up to three: the curve may bend there, or noise spread the
    readings. A fast sweep stops averaging as soon as a measurement agrees with those before it
    to a tenth of the tolerance, and no sweep averages where hum or noise spread the reading
    wider than the tolerance: more of the same would not move it.

    A reference point (the first of a curve or of a pass) has no trend to be judged by: it is
    stored once two measurements in a row agree within the tolerance (or after four tries).

    A measurement that ran out of time is stored as it is: there will be no better one.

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

    /** The straight continuation of the curve below a point, in dB against the curve's
        reference level. */
    struct Trend
    {
        /** False for a point with nothing measured below it. */
        bool present = false;

        /** The points below do not make a line (a level that is not a number). */
        bool broken = false;

        float referenceRms = 1.0f, lastDb = 0.0f, slopePerPoint = 0.0f;

        /** Points from the last measured one below up to the one judged. */
        int steps = 0;

        /** How far, in dB, a level lies from the trend; 0 without one, 1 for a broken one. */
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

        bool isReference = false, expired = false, fast = false;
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
