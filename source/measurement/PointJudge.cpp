/*
 * Decides after each completed measurement of a point whether to measure it again or store a
 * level; judge() takes the state so far and returns the next one inside the verdict. Reference
 * points go to judgeReference(), which waits for two readings in a row to agree. All others go to
 * judgeByTrend(), which retries readings far off Trend::deviation() and then averages the accepted
 * ones. Both clear the fields they used before storing, so the next point starts with no candidate
 * and no average.
 */
#include "measurement/PointJudge.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace curvix::PointJudge
{

namespace
{
    Verdict measureAgain (const State& next, bool counts) noexcept
    {
        Verdict verdict;
        verdict.next = next;
        verdict.counts = counts;
        return verdict;
    }

    Verdict store (const State& next, float rms) noexcept
    {
        Verdict verdict;
        verdict.action = Verdict::Action::store;
        verdict.rms = rms;
        verdict.counts = true;
        verdict.next = next;
        return verdict;
    }

    // The absolute level difference in dB: 1.1 against 1.0 gives about 0.83. A zero or negative
    // level gives infinity or NaN; the callers' comparisons never treat a NaN as agreeing.
    float differenceDb (float a, float b) noexcept { return std::abs (20.0f * std::log10 (a / b)); }

    Verdict judgeReference (State state, const Reading& reading) noexcept
    {
        // One that ran out of time is all there will be.
        if (reading.expired)
        {
            state.referenceCandidateIndex = -1;
            return store (state, reading.rms);
        }

        // Nothing to judge a reference by but itself: it is stored once two measurements agree.
        if (state.referenceCandidateIndex != reading.index)
        {
            state.referenceCandidate = reading.rms;
            state.referenceCandidateIndex = reading.index;
            state.referenceAttempts = 1;
            return measureAgain (state, true);
        }

        // referenceAttempts is checked before it is incremented, so the candidate is replaced
        // until the count reaches 4. The reading after that is stored averaged with the last
        // candidate, whether or not the two agree.
        if (! (differenceDb (reading.rms, state.referenceCandidate) < reading.toleranceDb) && state.referenceAttempts <= maxAverages)
        {
            state.referenceCandidate = reading.rms;
            ++state.referenceAttempts;
            return measureAgain (state, true);
        }

        const auto agreed = 0.5f * (reading.rms + state.referenceCandidate);
        state.referenceCandidateIndex = -1;
        return store (state, agreed);
    }

    Verdict judgeByTrend (State state, const Reading& reading) noexcept
    {
        // A clipped level is wrong by however much the peaks were cut: neither another try nor
        // an average makes it right.
        if (reading.clippedFinal && state.averageCount == 0)
        {
            state.retriesLeft = maxRetries;
            state.farOffRms = 0.0f;
            return store (state, reading.rms);
        }

        // Far off the trend: taken again, up to three times.
        const auto retriesLeft = state.retriesLeft--;

        // retriesLeft above holds the count from before the decrement: starting from 3, far-off
        // readings are retried three times and the fourth is accepted.
        const auto deviation = reading.trend.deviation (reading.rms);
        // Negated so that a NaN deviation counts as far off. A broken trend's 1 dB is far off too;
        // the 0 of a missing trend never is.
        const auto farOff = ! (deviation < retryDeviationDb);
        // Example: a reading 1.2 dB off the trend and 0.2 dB from the last far-off reading gives
        // 0.2 < 0.3, so it is accepted rather than retried.
        const auto reproduced = farOff && state.farOffRms > 0.0f && reading.reproduceFarOff
                                && differenceDb (reading.rms, state.farOffRms) < 0.25f * deviation;

        if (retriesLeft > 0 && farOff && ! reproduced && ! reading.expired)
        {
            state.farOffRms = reading.rms;
            return measureAgain (state, false);
        }

        // Once reproduced, the level far off the trend is where the point lies: readings near it
        // are taken into the average without trying them again.
        state.retriesLeft = maxRetries;
        state.farOffRms = reproduced ? reading.rms : 0.0f;
        const auto previousAverage = state.averageRms;
        // Running mean: an average of 1.0 over two readings plus a new 1.3 gives (2 x 1.0 + 1.3) /
        // 3 = 1.1.
        state.averageRms = (state.averageCount * state.averageRms + reading.rms) / (float) (state.averageCount + 1);
        ++state.averageCount;

        const auto agreesWithThoseBefore = reading.fast && state.averageCount > 1
                                           && differenceDb (reading.rms, previousAverage) < 0.1f * reading.toleranceDb;
        const auto spreadBeyondTolerance = reading.spreadDb > reading.toleranceDb;
        const auto quietReading = reading.standardErrorDb >= 0.0f && reading.standardErrorDb < 0.25f * reading.toleranceDb;
        const auto onTrend = reading.trend.deviation (state.averageRms) < reading.toleranceDb;

        if (state.averageCount < maxAverages && ! onTrend && ! agreesWithThoseBefore && ! spreadBeyondTolerance && ! quietReading && ! reading.expired)
            return measureAgain (state, true);

        const auto averaged = state.averageRms;
        state.farOffRms = 0.0f;
        state.averageCount = 0;
        state.averageRms = 0.0f;
        return store (state, averaged);
    }
} // namespace

// std::min keeps its first argument when the comparison fails, so a NaN difference never becomes
// the nearest, and a level that is not a number lies infinitely far from the trend.
float Trend::deviation (float rms) const noexcept
{
    if (! present)
        return 0.0f;

    if (broken)
        return 1.0f;

    const auto db = 20.0f * std::log10 (rms / referenceRms);
    auto nearest = std::numeric_limits<float>::infinity();

    for (int k = 0; k < numExpected; ++k)
        nearest = std::min (nearest, std::abs (db - expectedDb[(std::size_t) k]));

    return numExpected > 0 ? nearest : 0.0f;
}

Verdict judge (const State& state, const Reading& reading) noexcept
{
    return reading.isReference ? judgeReference (state, reading) : judgeByTrend (state, reading);
}

} // namespace curvix::PointJudge
