/*
 * Checks PlotData, a series of points kept sorted by frequency, where each point has an rms level
 * and a dB level taken relative to the first measured point. Each test drives addPoint,
 * invalidate, reserve, resetToUnmeasured, copying or moving. It then reads the public fields
 * currentIndex, firstValid and lastValid, which mark the most recent measured point and the
 * measured range. expectConsistent checks the rules that must hold after any sequence of calls:
 * levels and dB are NaN together, every measured point lies in the range, frequencies never
 * decrease, and the first valid point sits at exactly 0 dB. AllocationCounter and AllocationLimit
 * show that reserved storage is reused and that running out of memory throws.
 */
#include <gtest/gtest.h>

#include "plots/PlotData.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <vector>

namespace
{
// A NaN rms marks a point as not measured. The tests also pass it as a frequency, to check that
// such points are dropped.
constexpr float notMeasured = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

float expectedDb (float rms, float referenceRms)
{
    return 20.0f * std::log10 (rms / referenceRms);
}

// Returns the frequencies in stored order, so that a single EXPECT_EQ checks both the sorting and
// where each added point landed.
std::vector<float> frequenciesOf (const PlotData& data)
{
    std::vector<float> result;

    for (const auto& point : data.points)
        result.push_back (point.frequency);

    return result;
}

/** The measured range must be exactly the points with a level, and only those. */
void expectConsistent (const PlotData& data)
{
    // A point counts as measured exactly when its rms is not NaN, and its db must agree. A
    // measured point must fall inside [firstValid, lastValid] and have a finite dB value.
    for (int i = 0; i < data.points.size(); ++i)
    {
        const auto& point = data.points.getReference (i);
        const bool measured = ! std::isnan (point.rms);
        EXPECT_EQ (measured, ! std::isnan (point.db)) << "point " << i;

        if (measured)
        {
            // This stops the helper at the first measured point if the series claims to have no
            // data, because the range checks below would be meaningless then.
            ASSERT_TRUE (data.hasData());
            EXPECT_GE (i, data.firstValid) << "measured point below the reference";
            EXPECT_LE (i, data.lastValid) << "measured point above the last valid one";
            EXPECT_TRUE (std::isfinite (point.db)) << "point " << i;
        }
    }

    // Equal neighbours pass, because duplicate frequencies are kept as separate points.
    for (int i = 1; i < data.points.size(); ++i)
        EXPECT_LE (data.points[i - 1].frequency, data.points[i].frequency) << "order at " << i;

    // The reference point is the 0 dB point by definition, and lastValid must land on a measured
    // point rather than on a gap.
    if (data.hasData())
    {
        EXPECT_EQ (data.points[data.firstValid].db, 0.0f);
        EXPECT_FALSE (std::isnan (data.points[data.lastValid].rms));
    }
}
} // namespace

// The sentinels for "no range" are -1 for currentIndex, 2147483647 (the largest 32-bit int) for
// firstValid and 0 for lastValid, so any real index is below the first and at or above the last.
TEST (PlotData, FreshSeriesIsEmptyWithNoMeasuredRange)
{
    PlotData data;
    EXPECT_EQ (data.points.size(), 0);
    EXPECT_EQ (data.currentIndex, -1);
    EXPECT_EQ (data.firstValid, 2147483647);
    EXPECT_EQ (data.lastValid, 0);
    EXPECT_FALSE (data.hasData());
}

TEST (PlotData, AscendingPointsAreRelativeToTheFirstMeasuredOne)
{
    // Each row gives one addPoint call and the three indices expected right after it.
    struct Step
    {
        float frequency;
        float rms;
        int currentIndex;
        int firstValid;
        int lastValid;
    };

    // A sweep table built unmeasured, then measured in ascending order with a gap.
    const Step steps[] =
        {
            {40.0f, notMeasured, -1, 2147483647, 0},
            {50.0f, notMeasured, -1, 2147483647, 0},
            {63.0f, 0.25f, 2, 2, 2},
            {80.0f, 0.5f, 3, 2, 3},
            {100.0f, notMeasured, 3, 2, 3},
            {125.0f, 0.025f, 5, 2, 5},
            {160.0f, 1.0f, 6, 2, 6},
        };

    // The rows rise in frequency, so each point is appended and its index equals its row number.
    // The 63 Hz level of 0.25 is the first measured one and becomes the reference at index 2. The
    // unmeasured 100 Hz row leaves currentIndex on 80 Hz (index 3).
    PlotData data;

    for (const auto& step : steps)
    {
        data.addPoint (step.frequency, step.rms);
        EXPECT_EQ (data.currentIndex, step.currentIndex) << "after " << step.frequency;
        EXPECT_EQ (data.firstValid, step.firstValid) << "after " << step.frequency;
        EXPECT_EQ (data.lastValid, step.lastValid) << "after " << step.frequency;
    }

    ASSERT_EQ (data.points.size(), 7);
    EXPECT_TRUE (data.hasData());

    for (int i = 0; i < 7; ++i)
    {
        const auto& point = data.points.getReference (i);
        EXPECT_EQ (point.frequency, steps[i].frequency);

        if (std::isnan (steps[i].rms))
        {
            EXPECT_TRUE (std::isnan (point.rms)) << "point " << i;
            EXPECT_TRUE (std::isnan (point.db)) << "point " << i;
        }
        else
        {
            EXPECT_EQ (point.rms, steps[i].rms);
            // Every measured point is compared with the 0.25 reference, so the reference itself
            // gives log10 1 = 0.
            EXPECT_FLOAT_EQ (point.db, expectedDb (steps[i].rms, 0.25f)) << "point " << i;
        }
    }

    EXPECT_EQ (data.points[2].db, 0.0f);
    // 0.5/0.25 = 2 gives 6.0206 dB, 0.025/0.25 = 0.1 gives -20 dB, and 1.0/0.25 = 4 gives 12.0412
    // dB.
    EXPECT_NEAR (data.points[3].db, 6.0206f, 1.0e-4f);
    EXPECT_NEAR (data.points[5].db, -20.0f, 1.0e-4f);
    EXPECT_NEAR (data.points[6].db, 12.0412f, 1.0e-4f);
    expectConsistent (data);
}

TEST (PlotData, MeasuredPointBelowTheReferenceStartsTheCurveAgain)
{
    PlotData data;

    for (auto f : {100.0f, 200.0f, 400.0f, 800.0f})
        data.addPoint (f, notMeasured);

    // From [100, 200, 400, 800], 300 lands at index 2 and becomes the reference. 500 lands at
    // index 4 and 900 at index 6, which gives the range 2..6 asserted below.
    data.addPoint (300.0f, 0.1f);
    data.addPoint (500.0f, 0.2f);
    data.addPoint (900.0f, 0.4f);
    ASSERT_EQ (data.firstValid, 2);
    ASSERT_EQ (data.lastValid, 6);

    // 150 Hz sorts to index 1, below the reference. The series then drops every other level and
    // makes this point the only measured one, with a range of 1..1.
    data.addPoint (150.0f, 0.05f);

    EXPECT_EQ (frequenciesOf (data), (std::vector<float> {100, 150, 200, 300, 400, 500, 800, 900}));
    EXPECT_EQ (data.currentIndex, 1);
    EXPECT_EQ (data.firstValid, 1);
    EXPECT_EQ (data.lastValid, 1);
    EXPECT_EQ (data.points[1].rms, 0.05f);
    EXPECT_EQ (data.points[1].db, 0.0f);

    // This includes the 300, 500 and 900 Hz points that were measured before the restart.
    for (int i : {0, 2, 3, 4, 5, 6, 7})
    {
        EXPECT_TRUE (std::isnan (data.points[i].rms)) << "older level kept at " << i;
        EXPECT_TRUE (std::isnan (data.points[i].db)) << "older level kept at " << i;
    }

    // Points measured after that are relative to the new reference.
    data.addPoint (1000.0f, 0.5f);
    // 1000 Hz is appended at index 8. Its level relative to the new 0.05 reference is 0.5/0.05 =
    // 10, which gives 20 dB.
    EXPECT_FLOAT_EQ (data.points[8].db, expectedDb (0.5f, 0.05f));
    EXPECT_EQ (data.lastValid, 8);
    expectConsistent (data);
}

TEST (PlotData, EqualFrequenciesKeepTheirArrivalOrder)
{
    // The levels tell the points apart; each new one must land after all its equals.
    PlotData data;
    // The unmeasured 100 Hz point takes index 0, and every later 100 Hz point must go after it.
    data.addPoint (100.0f, notMeasured);
    data.addPoint (200.0f, notMeasured);

    const float levels[] = {0.1f, 0.2f, 0.3f, 0.4f};

    for (int i = 0; i < 4; ++i)
    {
        // Each new 100 Hz point lands after all the earlier ones, at indices 1 to 4. 200 Hz is
        // pushed to index 5. The first one (0.1) stays the reference, because equal frequencies
        // never sort below it.
        data.addPoint (100.0f, levels[i]);
        EXPECT_EQ (data.currentIndex, i + 1) << "level " << levels[i];
    }

    ASSERT_EQ (data.points.size(), 6);
    EXPECT_TRUE (std::isnan (data.points[0].rms));

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (data.points[i + 1].rms, levels[i]) << "position " << i + 1;

    EXPECT_EQ (data.points[5].frequency, 200.0f);
    EXPECT_EQ (data.firstValid, 1);
    EXPECT_EQ (data.lastValid, 4);
    // 0.4/0.1 = 4, which gives about 12.04 dB.
    EXPECT_FLOAT_EQ (data.points[4].db, expectedDb (0.4f, 0.1f));
    expectConsistent (data);
}

TEST (PlotData, InsertionInsideTheMeasuredRangeKeepsTheIndicesOnTheirPoints)
{
    // Points out of frequency order, as an edited plot file may hold them.
    PlotData data;
    data.addPoint (100.0f, 0.1f);
    data.addPoint (400.0f, 0.4f);
    data.addPoint (800.0f, 0.8f);

    // 200 Hz goes to index 1. firstValid stays 0, and lastValid moves from 2 to 3 so that it still
    // points at 800 Hz.
    data.addPoint (200.0f, 0.2f); // between reference and last valid, measured
    EXPECT_EQ (frequenciesOf (data), (std::vector<float> {100, 200, 400, 800}));
    EXPECT_EQ (data.currentIndex, 1);
    EXPECT_EQ (data.firstValid, 0);
    EXPECT_EQ (data.lastValid, 3);
    EXPECT_EQ (data.points[data.lastValid].frequency, 800.0f);

    // 300 Hz goes to index 2, above currentIndex 1, so only lastValid shifts.
    data.addPoint (300.0f, notMeasured); // unmeasured, inside the range: indices above it move up
    EXPECT_EQ (data.currentIndex, 1);
    EXPECT_EQ (data.lastValid, 4);
    EXPECT_EQ (data.points[data.lastValid].frequency, 800.0f);

    // A point below the reference does not restart the curve when it has no level. Instead it
    // shifts all three indices by one.
    data.addPoint (50.0f, notMeasured); // unmeasured, below everything: every index moves up
    EXPECT_EQ (data.currentIndex, 2);
    EXPECT_EQ (data.firstValid, 1);
    EXPECT_EQ (data.lastValid, 5);
    EXPECT_EQ (data.points[data.firstValid].frequency, 100.0f);
    EXPECT_EQ (data.points[data.currentIndex].frequency, 200.0f);
    EXPECT_EQ (data.points[data.lastValid].frequency, 800.0f);
    expectConsistent (data);
}

TEST (PlotData, InvalidateDropsLevelsButKeepsFrequencies)
{
    PlotData data;

    for (auto f : {40.0f, 50.0f, 63.0f, 80.0f})
        data.addPoint (f, notMeasured);

    // Each measured duplicate lands after its unmeasured equal, which gives six points.
    data.addPoint (50.0f, 0.3f);
    data.addPoint (80.0f, 0.6f);
    ASSERT_TRUE (data.hasData());

    data.invalidate();

    EXPECT_FALSE (data.hasData());
    EXPECT_EQ (data.currentIndex, -1);
    EXPECT_EQ (data.firstValid, 2147483647);
    EXPECT_EQ (data.lastValid, 0);
    // Both copies of 50 Hz and 80 Hz survive; only the levels are cleared.
    EXPECT_EQ (frequenciesOf (data), (std::vector<float> {40, 50, 50, 63, 80, 80}));

    for (const auto& point : data.points)
    {
        EXPECT_TRUE (std::isnan (point.rms));
        EXPECT_TRUE (std::isnan (point.db));
    }

    // The next measured point is the new reference.
    data.addPoint (63.0f, 0.2f);
    // In [40, 50, 50, 63, 80, 80] the new 63 Hz point lands after the existing one, at index 4,
    // and starts a new range there.
    EXPECT_EQ (data.firstValid, 4);
    EXPECT_EQ (data.points[4].db, 0.0f);

    // Invalidating an empty or unmeasured series changes nothing and does not crash.
    PlotData empty;
    // invalidate on a series with no points at all.
    empty.invalidate();
    EXPECT_EQ (empty.points.size(), 0);
    EXPECT_FALSE (empty.hasData());
}

TEST (PlotData, CopyKeepsPointsAndRangeButHasNoCurrentPoint)
{
    PlotData original;
    original.addPoint (100.0f, notMeasured);
    original.addPoint (200.0f, 0.5f);
    original.addPoint (300.0f, 0.25f);
    original.addPoint (400.0f, notMeasured);
    // 200 Hz (index 1) becomes the reference. 300 Hz is the most recent measured point, and the
    // unmeasured 400 Hz does not move currentIndex off it.
    ASSERT_EQ (original.currentIndex, 2);

    auto checkCopy = [&original] (const PlotData& copy)
    {
        // Every way of copying leaves the copy with no current point, while the range indices are
        // kept.
        EXPECT_EQ (copy.currentIndex, -1);
        EXPECT_EQ (copy.firstValid, original.firstValid);
        EXPECT_EQ (copy.lastValid, original.lastValid);
        ASSERT_EQ (copy.points.size(), original.points.size());

        for (int i = 0; i < copy.points.size(); ++i)
        {
            const auto& a = copy.points.getReference (i);
            const auto& b = original.points.getReference (i);
            EXPECT_EQ (a.frequency, b.frequency);
            EXPECT_EQ (std::isnan (a.rms), std::isnan (b.rms));
            // NaN never compares equal, so unmeasured points are matched by the NaN check on the
            // line above instead of by ==.
            EXPECT_TRUE (a.rms == b.rms || std::isnan (b.rms));
            EXPECT_TRUE (a.db == b.db || std::isnan (b.db));
        }
    };

    const PlotData constructed (original);
    checkCopy (constructed);

    PlotData assigned;
    // The target starts with a point of its own, which assignment must replace completely.
    assigned.addPoint (10.0f, 0.9f);
    assigned = original;
    checkCopy (assigned);

    // This builds a temporary copy and moves it, so the move path also has to drop currentIndex.
    const PlotData moved (PlotData {original});
    checkCopy (moved);

    // The copy is independent of the original.
    auto independent = original;
    // Invalidating the copy must leave the original's levels and current point untouched.
    independent.invalidate();
    EXPECT_TRUE (original.hasData());
    EXPECT_EQ (original.points[1].rms, 0.5f);
    EXPECT_EQ (original.currentIndex, 2);
}

TEST (PlotData, LevelsThatCannotBeExpressedInDbCountAsNotMeasured)
{
    // A level that is NaN, infinite, zero, negative zero or negative has no finite logarithm, so
    // it is stored as NaN.
    for (auto rms : {notMeasured, infinity, -infinity, 0.0f, -0.0f, -0.5f})
    {
        SCOPED_TRACE (rms);

        PlotData data;
        data.addPoint (100.0f, rms);
        ASSERT_EQ (data.points.size(), 1);
        EXPECT_TRUE (std::isnan (data.points[0].rms));
        EXPECT_TRUE (std::isnan (data.points[0].db));
        EXPECT_FALSE (data.hasData());

        // The same with a reference in place: it stays the reference and nothing else is measured.
        data.addPoint (50.0f, 0.5f);
        // Both bad levels are stored unmeasured. 200 Hz lands after the reference and 20 Hz at
        // index 0. The 20 Hz point shifts the 50 Hz reference to index 1 instead of restarting the
        // curve.
        data.addPoint (200.0f, rms);
        data.addPoint (20.0f, rms);
        EXPECT_EQ (data.points.size(), 4);
        EXPECT_EQ (data.firstValid, 1);
        EXPECT_EQ (data.lastValid, 1);
        EXPECT_EQ (data.currentIndex, 1);
        expectConsistent (data);
    }
}

TEST (PlotData, EveryFrequencyButNaNIsKeptInOrder)
{
    // Zero, negative and infinite frequencies are stored like any other (a plot file may hold
    // them) and sort by value. A measured one below the 100 Hz reference starts the curve
    // again; one above it is measured relative to it. An unmeasured one at the same frequency
    // lands after it and leaves every index where it was.
    struct Case
    {
        float frequency;
        std::vector<float> order; // after the measured and the unmeasured point
        int currentIndex, firstValid, lastValid;
        bool olderLevelKept;
    };

    // For 0, -100 and -infinity the measured point sorts below the 100 Hz reference. It restarts
    // the curve at index 0, and its unmeasured twin lands after it at index 1. For +infinity the
    // measured point is appended at index 1, relative to the 0.5 reference, and its twin goes to
    // index 2.
    const Case cases[] =
        {
            {0.0f, {0, 0, 100}, 0, 0, 0, false},
            {-100.0f, {-100, -100, 100}, 0, 0, 0, false},
            {-infinity, {-infinity, -infinity, 100}, 0, 0, 0, false},
            {infinity, {100, infinity, infinity}, 1, 0, 1, true},
        };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frequency);

        PlotData data;
        data.addPoint (100.0f, 0.5f);
        data.addPoint (c.frequency, 0.25f);
        data.addPoint (c.frequency, notMeasured);

        EXPECT_EQ (frequenciesOf (data), c.order);
        EXPECT_EQ (data.currentIndex, c.currentIndex);
        EXPECT_EQ (data.firstValid, c.firstValid);
        EXPECT_EQ (data.lastValid, c.lastValid);
        EXPECT_EQ (data.points[data.currentIndex].frequency, c.frequency);
        EXPECT_EQ (data.points[data.currentIndex].rms, 0.25f);

        // The 100 Hz point sits at index 2 after a restart and stays at index 0 otherwise.
        const auto& hundred = data.points.getReference (c.olderLevelKept ? 0 : 2);
        EXPECT_EQ (hundred.frequency, 100.0f);
        EXPECT_EQ (! std::isnan (hundred.rms), c.olderLevelKept);

        if (c.olderLevelKept)
        {
            // 0.25/0.5 = 0.5, which gives about -6.02 dB.
            EXPECT_FLOAT_EQ (data.points[1].db, expectedDb (0.25f, 0.5f));
        }

        expectConsistent (data);
    }
}

TEST (PlotData, NaNFrequencyIsIgnored)
{
    PlotData data;
    data.addPoint (100.0f, 0.5f);
    data.addPoint (notMeasured, 0.25f);
    // Neither NaN-frequency point is stored, and no index moves, including currentIndex.
    data.addPoint (notMeasured, notMeasured);

    EXPECT_EQ (data.points.size(), 1);
    EXPECT_EQ (data.firstValid, 0);
    EXPECT_EQ (data.lastValid, 0);
    EXPECT_EQ (data.currentIndex, 0);
    EXPECT_EQ (data.points[0].rms, 0.5f);
}

TEST (PlotData, ExtremeLevelRatiosStayFinite)
{
    struct Case
    {
        float reference;
        float level;
        double expectedDb;
    };

    // The levels by their decimal and binary exponents: 3e38 / 1e-38 is 3e76, and the smallest
    // denormal is 2^-149.
    const Case cases[] =
        {
            {1.0e-38f, 3.0e38f, 20.0 * (76.0 + std::log10 (3.0))}, // ratio overflows the float range
            {3.0e38f, 1.0e-38f, -20.0 * (76.0 + std::log10 (3.0))}, // ratio underflows to zero
            {std::numeric_limits<float>::denorm_min(), 1.0f, 20.0 * 149.0 * std::log10 (2.0)},
        };

    // In float arithmetic these ratios would overflow to infinity or underflow to zero. For
    // example, 1 / 2^-149 = 2^149 is far above the largest float, which is about 3.4e38. The dB
    // value must still come out finite and match the double result of about 897 dB, and of about
    // ±1529.5 dB for the first two rows.
    for (const auto& c : cases)
    {
        PlotData data;
        data.addPoint (100.0f, c.reference);
        data.addPoint (200.0f, c.level);

        EXPECT_TRUE (std::isfinite (data.points[1].db)) << c.reference << " " << c.level;
        // The tolerance is relative: 1e-5 of the expected magnitude.
        EXPECT_NEAR (data.points[1].db, c.expectedDb, std::abs (c.expectedDb) * 1.0e-5) << c.reference << " " << c.level;
    }
}

TEST (PlotData, RunningOutOfMemoryThrowsRatherThanWritingNowhere)
{
    // Without the counting allocator, the limit below could not make an allocation fail.
    if (! AllocationCounter::isActive())
        GTEST_SKIP() << "the sanitizer owns the allocator here";

    // A loaded curve of a hundred thousand points: 1.2 MB of points.
    PlotData large;
    // The storage is reserved up front so that the 100 000 ascending, all-measured points are
    // appended without growing. lastValid ends at 99999.
    large.reserve (100000);

    for (int i = 1; i <= 100000; ++i)
        large.addPoint ((float) i, 0.5f);

    {
        // Allocations are capped at 1 << 20 = 1 048 576 bytes while this scope lasts. That is less
        // than the 1.2 MB a full copy of the points needs.
        const AllocationLimit limit (1 << 20);
        EXPECT_THROW (PlotData {large}, std::bad_alloc);

        PlotData assigned;
        assigned.addPoint (10.0f, 0.9f);
        // The failed assignment leaves the target empty and with no range, not holding its old 10
        // Hz point or a partial copy.
        EXPECT_THROW (assigned = large, std::bad_alloc);
        EXPECT_TRUE (assigned.points.isEmpty());
        EXPECT_FALSE (assigned.hasData());

        PlotData reserved;
        // A reserve that fails leaves the series empty.
        EXPECT_THROW (reserved.reserve (100000), std::bad_alloc);
        EXPECT_TRUE (reserved.points.isEmpty());

        // A move takes the points over without copying them, so it needs no memory.
        const AllocationCounter allocations;
        // Allocations are counted from the line above onward, so the two moves below must allocate
        // nothing at all.
        const auto* storage = large.points.data();
        PlotData moved (std::move (large));
        EXPECT_EQ (moved.points.data(), storage);
        EXPECT_EQ (moved.points.size(), 100000);
        // A move drops the current point just as a copy does, and the source is left empty.
        EXPECT_EQ (moved.currentIndex, PlotData::noCurrentIndex);
        EXPECT_TRUE (large.points.isEmpty());
        EXPECT_FALSE (large.hasData());

        PlotData movedAgain;
        movedAgain = std::move (moved);
        EXPECT_EQ (movedAgain.points.data(), storage);
        // Move assignment carries the range along unchanged.
        EXPECT_EQ (movedAgain.lastValid, 99999);
        EXPECT_EQ (allocations.get(), 0);
    }
}

TEST (PlotData, ReservedSeriesDoesNotReallocateWhileItFills)
{
    // The audio thread rebuilds the sweep table in storage reserved for all 270 points:
    // neither adding points nor invalidating may move that storage.
    PlotData data;
    // Reserving all 270 points up front is what allows every round below to reuse the same storage
    // pointer.
    data.reserve (270);
    const auto* storage = data.points.data();

    for (int round = 0; round < 3; ++round)
    {
        // clearQuick empties the points but keeps their storage. The indices were already reset by
        // invalidate at the end of the previous round, or are fresh in round 0.
        data.points.clearQuick();

        for (int i = 0; i < 270; ++i)
        {
            // The frequencies rise from 40 Hz by a factor of 10^(1/100) per step, so every point
            // is appended at the end.
            const auto frequency = 40.0f * std::pow (10.0f, (float) i / 100.0f);
            // Every fifth point is measured, and the offset by round changes which ones. The
            // levels 0.01·(i + 1) are always positive, so each of them counts as measured.
            data.addPoint (frequency, (i + round) % 5 == 0 ? 0.01f * (float) (i + 1) : notMeasured);
        }

        ASSERT_EQ (data.points.size(), 270);
        EXPECT_TRUE (data.hasData());
        expectConsistent (data);
        data.invalidate();
        EXPECT_FALSE (data.hasData());
    }

    EXPECT_EQ (data.points.data(), storage);
}

TEST (PlotData, ResetToUnmeasuredStartsASweepsCurveAfreshInItsOwnStorage)
{
    // A half-measured curve with a current point, in storage reserved for the table.
    const std::vector<float> table {40.0f, 100.0f, 1000.0f, 10000.0f};
    // The third point, at 15000 Hz, is appended at index 2 and becomes currentIndex. That gives
    // the reset a current point and a range to clear.
    PlotData data;
    data.reserve (8);
    data.addPoint (40.0f, 0.1f);
    data.addPoint (100.0f, 0.2f);
    data.addPoint (15000.0f, 0.3f);
    ASSERT_TRUE (data.hasData());
    const auto* storage = data.points.data();

    const AllocationCounter allocations;
    // The four table frequencies fit in the eight reserved points, so the reset rewrites the
    // series in place and allocates nothing.
    data.resetToUnmeasured (table);

    EXPECT_EQ (allocations.get(), 0);
    EXPECT_EQ (data.points.data(), storage);
    EXPECT_EQ (frequenciesOf (data), table);
    EXPECT_FALSE (data.hasData());
    EXPECT_EQ (data.firstValid, PlotData::noFirstValid);
    EXPECT_EQ (data.lastValid, PlotData::noLastValid);
    EXPECT_EQ (data.currentIndex, PlotData::noCurrentIndex);

    for (const auto& point : data.points)
        EXPECT_TRUE (std::isnan (point.rms) && std::isnan (point.db)) << point.frequency;

    // Frequencies come in any order and are kept in frequency order.
    data.resetToUnmeasured ({1000.0f, 40.0f, 100.0f});
    // The unsorted input comes out in ascending frequency order.
    EXPECT_EQ (frequenciesOf (data), (std::vector<float> {40.0f, 100.0f, 1000.0f}));
    EXPECT_FALSE (data.hasData());
}
