// The sweep table, the choice of measured points and the level between points.

#include "analysis/Curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace curvix::analysis
{
namespace
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();

    TEST (SweepTable, HasTheApplicationsFrequencies)
    {
        const auto table = sweepTableFrequencies();

        // 270 entries from 40 Hz to 19591 Hz fit density 100: 40 · 10^(269/100) ≈ 19591.2, which
        // rounds to 19591.
        ASSERT_EQ (table.size(), 270u);
        EXPECT_EQ (table.front(), 40.0);
        EXPECT_EQ (table.back(), 19591.0);
    }

    TEST (SweepTable, EveryPointIsTheRoundedLogStepUpTo20kHz)
    {
        for (int density : {10, 25, 100})
        {
            const auto table = sweepTableFrequencies (density);
            // Entry i is 40 · 10^(i/density), rounded. The first step past the end must exceed 20
            // kHz; at density 100, step 270 is about 20047 Hz.
            const auto step = [density] (size_t i)
            { return std::round (40.0 * std::pow (10.0, (double) i / density)); };

            ASSERT_FALSE (table.empty());

            for (size_t i = 0; i < table.size(); ++i)
                EXPECT_EQ (table[i], step (i)) << density << " " << i;

            EXPECT_LE (table.back(), 20000.0);
            EXPECT_GT (step (table.size()), 20000.0) << density;
        }
    }

    TEST (SweepTable, DenserTablesKeepEachFrequencyOnceAndNonsenseGivesNone)
    {
        const auto dense = sweepTableFrequencies (1000);
        ASSERT_FALSE (dense.empty());
        EXPECT_EQ (dense.front(), 40.0);
        EXPECT_LE (dense.back(), 20000.0);

        // At density 1000, neighbouring steps near 40 Hz differ by about 0.09 Hz, so rounding
        // repeats values. The table must still hold each value once, strictly increasing.
        for (size_t i = 1; i < dense.size(); ++i)
            ASSERT_GT (dense[i], dense[i - 1]);

        // Below 100 Hz the steps are smaller than a hertz: every whole hertz from 40 to 99
        // appears, once.
        EXPECT_EQ (std::count_if (dense.begin(), dense.end(), [] (double hz)
                                  { return hz < 100.0; }),
                   60);

        // Zero, negative and absurdly large densities give an empty table.
        EXPECT_TRUE (sweepTableFrequencies (0).empty());
        EXPECT_TRUE (sweepTableFrequencies (-5).empty());
        EXPECT_TRUE (sweepTableFrequencies (1000000).empty());
    }

    TEST (MeasuredPoints, KeepsSaneIncreasingPointsOnly)
    {
        const std::vector<CurvePoint> points {
            {100.0, 1.0}, {nan, 2.0}, {200.0, nan}, {300.0, 3.0}, {300.0, 4.0}, {250.0, 5.0}, {400.0, inf}, {500.0, 1001.0}, {600.0, -1000.0}, {0.0, 1.0}, {-700.0, 1.0}, {2.0e9, 1.0}, {800.0, 8.0}};
        // Traced: the NaN frequency and NaN level are dropped, and so are the second 300 Hz and
        // 250 Hz, which do not rise above 300. Infinity and 1001 dB are dropped while -1000 dB is
        // kept. 0, -700 Hz and 2e9 Hz are dropped too.
        const auto measured = measuredPoints (points);
        const std::vector<std::pair<double, double>> expected {{100.0, 1.0}, {300.0, 3.0}, {600.0, -1000.0}, {800.0, 8.0}};

        ASSERT_EQ (measured.size(), expected.size());

        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ (measured[i].hz, expected[i].first);
            EXPECT_EQ (measured[i].db, expected[i].second);
        }
    }

    TEST (LevelAt, InterpolatesInLogFrequencyBetweenMeasuredNeighbours)
    {
        const std::vector<CurvePoint> points {{100.0, 0.0}, {1000.0, 20.0}, {2000.0, nan}, {4000.0, 8.0}, {8000.0, 4.0}};

        struct Case
        {
            double hz;
            std::optional<double> expected;
        };

        // From 100 Hz at 0 dB to 1 kHz at 20 dB the level rises 20 dB per decade, so 200 Hz gets
        // 20 · log10 2 ≈ 6.02 dB. Between 4 and 8 kHz it falls 4 dB, giving 6 dB half way.
        const Case cases[] {
            {100.0, 0.0},
            {1000.0, 20.0},
            {std::sqrt (10.0) * 100.0, 10.0}, // half way in log frequency
            {200.0, 20.0 * std::log10 (2.0)},
            {5656.8542494923802, 6.0}, // 4 kHz times the square root of 2
            {8000.0, 4.0},
            {99.9, std::nullopt},   // below the range
            {8000.1, std::nullopt}, // above it
            {1500.0, std::nullopt}, // next to a gap
            {3000.0, std::nullopt},
            {2000.0, std::nullopt}, // on the gap itself
            {nan, std::nullopt},
            {-100.0, std::nullopt},
            {inf, std::nullopt},
        };

        for (const auto& c : cases)
        {
            const auto level = levelAt (points, c.hz);
            ASSERT_EQ (level.has_value(), c.expected.has_value()) << c.hz;

            if (c.expected)
            {
                EXPECT_NEAR (*level, *c.expected, 1.0e-9) << c.hz;
            }
        }

        // An empty curve, or one whose only point is a gap, has no level anywhere.
        EXPECT_FALSE (levelAt ({}, 100.0));
        EXPECT_FALSE (levelAt ({{100.0, nan}}, 100.0));
    }

    TEST (LevelAt, PassesOverPointsOutOfOrder)
    {
        // The stray points at 50 Hz and at a repeated 1 kHz are not part of the curve.
        const std::vector<CurvePoint> points {{100.0, 0.0}, {50.0, 99.0}, {1000.0, 20.0}, {1000.0, -99.0}, {10000.0, 0.0}};
        // Interpolation runs between 1 kHz at 20 dB and 10 kHz at 0 dB as if the strays were
        // absent, and the repeated 1 kHz does not change that point's level.
        EXPECT_NEAR (*levelAt (points, std::sqrt (10.0) * 1000.0), 10.0, 1.0e-9);
        EXPECT_NEAR (*levelAt (points, 1000.0), 20.0, 1.0e-12);
        // 60 Hz lies below the first kept point at 100 Hz, because the 50 Hz stray is passed over.
        EXPECT_FALSE (levelAt (points, 60.0));
    }
} // namespace
} // namespace curvix::analysis
