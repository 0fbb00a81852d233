#include "editor/SweepClock.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using curvix::SweepClock;

namespace
{
/** A sweep measured point by point: each costs the overhead plus its integration time. */
struct SimulatedSweep
{
    std::vector<float> table;
    double overhead = 0.0;
    std::vector<double> pointStart; // when each table point's measurement began

    SimulatedSweep (int first, int last, double overheadSeconds, double start)
        : overhead (overheadSeconds)
        , firstIndex (first)
        , lastIndex (last)
    {
        for (int i = 0; i < 270; ++i)
            table.push_back (40.0f * std::pow (10.0f, (float) i / 100.0f));

        pointStart.assign (table.size() + 1, 1.0e9);
        auto t = start;

        for (int i = first; i <= last + 1; ++i)
        {
            pointStart[(size_t) i] = t;

            if (i <= last)
                t += overhead + curvix::SweepTiming::integrationSeconds (table[(size_t) i], false);
        }
    }

    /** The point being measured at a moment: the last one begun. */
    int indexAt (double t) const
    {
        int index = firstIndex;

        while (index + 1 <= lastIndex && pointStart[(size_t) index + 1] <= t)
            ++index;

        return index;
    }

    int firstIndex = 0, lastIndex = 0;
};
} // namespace

TEST (SweepClock, LearnsThePerPointOverheadAndEstimatesTheTimeLeft)
{
    // 100 Hz to 10 kHz: table points 40 to 239; 0.12 s of settling per point.
    SimulatedSweep sweep (40, 239, 0.12, 2.0);
    SweepClock clock ([] (float hz) { return curvix::SweepTiming::integrationSeconds (hz, false); });
    const auto finished = sweep.pointStart[240];

    // Before the sweep starts, and before a whole point was watched, there is no estimate.
    auto progress = clock.update (true, sweep.table, 100.0f, 10000.0f, 40, 2.1);
    EXPECT_TRUE (progress.running);
    EXPECT_EQ (progress.pointsInRange, 200);
    EXPECT_EQ (progress.pointsMeasured, 0);
    EXPECT_LT (progress.secondsLeft, 0.0);

    // The editor looks three times a second.
    double worst = 0.0;

    for (double t = 2.1; t < finished; t += 1.0 / 3.0)
    {
        const auto index = sweep.indexAt (t);
        progress = clock.update (true, sweep.table, 100.0f, 10000.0f, index, t);
        EXPECT_EQ (progress.pointsMeasured, index - 40);

        // Once some seconds were watched, the estimate holds within a few percent, give or take
        // the tick it may have seen a point late.
        if (t > 15.0 && progress.secondsLeft >= 0.0)
            worst = std::max (worst, (std::abs (progress.secondsLeft - (finished - t)) - 1.0 / 3.0) / (finished - t));
    }

    EXPECT_NEAR (clock.getOverheadSeconds(), 0.12, 0.01);
    EXPECT_LT (worst, 0.05);

    // A new pass (a step back) keeps what was learnt; stopping too.
    progress = clock.update (true, sweep.table, 100.0f, 10000.0f, 40, finished + 0.1);
    EXPECT_EQ (progress.pointsMeasured, 0);
    EXPECT_GE (progress.secondsLeft, 0.0);
    EXPECT_FALSE (clock.update (false, sweep.table, 100.0f, 10000.0f, 100, finished + 1.0).running);
    EXPECT_NEAR (clock.getOverheadSeconds(), 0.12, 0.01);

    clock.reset();
    EXPECT_LT (clock.getOverheadSeconds(), 0.0);
}

TEST (SweepClock, OddRangesAndIndicesGiveSaneProgress)
{
    SimulatedSweep sweep (0, 269, 0.1, 0.0);
    SweepClock clock ([] (float hz) { return curvix::SweepTiming::integrationSeconds (hz, false); });

    struct Case
    {
        float low, high;
        int index;
        bool running;
        int measured, inRange;
    };

    const Case cases[] = {
        {40.0f, 19591.0f, 0, true, 0, 270},       // the whole table
        {40.0f, 19591.0f, 500, true, 269, 270},   // an index past the table
        {40.0f, 19591.0f, -3, true, 0, 270},      // and one before it
        {sweep.table[140], sweep.table[140], 140, true, 0, 1}, // one point
        {5000.0f, 100.0f, 100, false, 0, 0},      // low above high
        {20000.0f, 30000.0f, 100, false, 0, 0},   // nothing of the table within the range
    };

    for (const auto& c : cases)
    {
        const auto progress = clock.update (true, sweep.table, c.low, c.high, c.index, 1.0);
        EXPECT_EQ (progress.running, c.running) << c.low << " " << c.high;
        EXPECT_EQ (progress.pointsMeasured, c.measured) << c.low << " " << c.high;
        EXPECT_EQ (progress.pointsInRange, c.inRange) << c.low << " " << c.high;
        EXPECT_TRUE (progress.secondsLeft < 0.0 || std::isfinite (progress.secondsLeft));
    }

    EXPECT_FALSE (clock.update (true, {}, 40.0f, 19591.0f, 0, 1.0).running) << "no table";
}
