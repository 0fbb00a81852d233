// The decision on a point's level, over hand-made sequences of readings.

#include "measurement/PointJudge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace curvix::PointJudge;

namespace
{
/** A level the given dB above 1. */
float level (double db) { return (float) std::pow (10.0, db / 20.0); }

/** A trend that expects 0 dB at the point. */
Trend flatTrend()
{
    Trend trend;
    trend.present = true;
    trend.referenceRms = 1.0f;
    trend.expect (0.0f);
    return trend;
}

struct Step
{
    double db;
    Verdict::Action action;
    double storedDb; // when stored
    bool counts;
};

/** Feeds readings of one point in turn and checks each verdict. */
void expectSequence (Reading base, const std::vector<Step>& steps, const char* what)
{
    State state;

    for (size_t k = 0; k < steps.size(); ++k)
    {
        base.rms = level (steps[k].db);
        const auto verdict = judge (state, base);
        EXPECT_EQ (verdict.action, steps[k].action) << what << ", reading " << k;
        EXPECT_EQ (verdict.counts, steps[k].counts) << what << ", reading " << k;

        if (verdict.action == Verdict::Action::store)
        {
            EXPECT_NEAR (20.0 * std::log10 (verdict.rms), steps[k].storedDb, 1.0e-4) << what << ", reading " << k;
        }

        state = verdict.next;
    }
}

constexpr auto again = Verdict::Action::measureAgain;
constexpr auto store = Verdict::Action::store;
} // namespace

TEST (PointJudge, TheTrendIsTheLineThroughThePointsBelow)
{
    const auto trend = flatTrend();
    EXPECT_NEAR (trend.deviation (level (0.25)), 0.25f, 1.0e-5f);
    EXPECT_NEAR (trend.deviation (level (-0.1)), 0.1f, 1.0e-5f);
    EXPECT_EQ (Trend().deviation (level (6.0)), 0.0f);

    auto broken = trend;
    broken.broken = true;
    EXPECT_EQ (broken.deviation (level (0.0)), 1.0f);
}

TEST (PointJudge, ReadingsAreRetriedAveragedOrStoredByTheirTrend)
{
    Reading reading;
    reading.toleranceDb = 0.033f;
    reading.trend = flatTrend();

    expectSequence (reading, {{0.01, store, 0.01, true}}, "on the trend: stored at once");

    // Off by more than 0.4 dB three times: taken again; the fourth is accepted whatever it is,
    // into an average with those after it.
    expectSequence (reading,
                    {{0.9, again, 0, false}, {-0.6, again, 0, false}, {0.5, again, 0, false}, {0.5, again, 0, true}, {0.3, again, 0, true},
                     {0.1, store, 0.30153, true}},
                    "far off the trend");

    // Off by 0.1 dB (within reach, beyond the tolerance): up to three accepted readings averaged.
    expectSequence (reading, {{0.1, again, 0, true}, {0.12, again, 0, true}, {0.08, store, 0.1, true}}, "the curve bends here");

    // An average that comes back onto the trend is stored as soon as it does.
    expectSequence (reading, {{0.05, again, 0, true}, {-0.04, store, 0.00512, true}}, "averaged onto the trend");
}

TEST (PointJudge, AFastSweepOrASpreadReadingStopsAveragingEarly)
{
    Reading reading;
    reading.toleranceDb = 0.033f;
    reading.trend = flatTrend();

    auto fast = reading;
    fast.fast = true;
    expectSequence (fast, {{0.1, again, 0, true}, {0.101, store, 0.1005, true}}, "fast: agrees with the one before");

    auto spread = reading;
    spread.spreadDb = 0.2f;
    expectSequence (spread, {{0.1, store, 0.1, true}}, "hum spreads the reading wider than the tolerance");

    auto expired = reading;
    expired.expired = true;
    expectSequence (expired, {{0.9, store, 0.9, true}}, "ran out of time: kept as it is");

    auto clipped = reading;
    clipped.clippedFinal = true;
    expectSequence (clipped, {{0.9, store, 0.9, true}}, "clipped: another try would clip again");

    // The detector's own standard error: far below the tolerance, the bend is the curve's; near
    // it, the readings are averaged.
    auto quiet = reading;
    quiet.standardErrorDb = 0.005f;
    expectSequence (quiet, {{0.1, store, 0.1, true}}, "a reading far quieter than the tolerance");
    auto noisy = reading;
    noisy.standardErrorDb = 0.02f;
    expectSequence (noisy, {{0.1, again, 0, true}, {0.12, again, 0, true}, {0.08, store, 0.1, true}}, "a reading as noisy as the tolerance");
}

TEST (PointJudge, AFarReadingThatTheNextReproducesIsTheCurve)
{
    Reading reading;
    reading.toleranceDb = 0.033f;
    reading.trend = flatTrend();
    reading.reproduceFarOff = true;

    // 0.6 dB off twice within a quarter of that: a step in the curve (or a steady bias), not a
    // disturbance; then averaged like any reading off the trend.
    expectSequence (reading, {{0.6, again, 0, false}, {0.62, again, 0, true}, {0.61, again, 0, true}, {0.6, store, 0.61, true}}, "reproduced");
    expectSequence (reading, {{0.6, again, 0, false}, {0.62, again, 0, true}, {1.5, again, 0, false}}, "then struck by a disturbance");

    // A disturbance does not come back: the next reading lies elsewhere, and is judged afresh.
    expectSequence (reading, {{1.5, again, 0, false}, {0.9, again, 0, false}, {0.01, store, 0.01, true}}, "a passing disturbance");
}

TEST (PointJudge, AReferenceIsStoredWhenTwoReadingsInARowAgree)
{
    Reading reading;
    reading.isReference = true;
    reading.toleranceDb = 0.015f;
    reading.index = 7;

    expectSequence (reading, {{-20.0, again, 0, true}, {-20.01, store, -20.005, true}}, "two that agree");
    expectSequence (reading, {{-20.0, again, 0, true}, {-19.5, again, 0, true}, {-19.51, store, -19.505, true}},
                    "the first was off: the next two agree");

    // Four readings that never agree: the fifth is stored with the one before it.
    expectSequence (reading, {{-20.0, again, 0, true}, {-19.0, again, 0, true}, {-18.0, again, 0, true}, {-17.0, again, 0, true},
                              {-16.0, store, -16.4856, true}},
                    "never agreeing");

    auto expired = reading;
    expired.expired = true;
    expectSequence (expired, {{-20.0, store, -20.0, true}}, "ran out of time");
}

TEST (PointJudge, AReferenceCandidateForAnotherPointStartsAfresh)
{
    State state;
    state.referenceCandidate = level (-10.0);
    state.referenceCandidateIndex = 3;
    state.referenceAttempts = 1;

    Reading reading;
    reading.isReference = true;
    reading.index = 4;
    reading.rms = level (-10.0);

    const auto verdict = judge (state, reading);
    EXPECT_EQ (verdict.action, again);
    EXPECT_EQ (verdict.next.referenceCandidateIndex, 4);
    EXPECT_EQ (verdict.next.referenceAttempts, 1);
}
