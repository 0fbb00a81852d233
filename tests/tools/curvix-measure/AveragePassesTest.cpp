// Passes of one sweep averaged into one curve.

#include "MeasureCommand.h"

#include <gtest/gtest.h>

#include <cmath>

namespace curvix::measure
{
namespace
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    /** A pass over three frequencies: rms (NaN where not measured), dB against the first, phase. */
    PlotData pass (std::array<float, 3> rms, std::array<float, 3> phase)
    {
        PlotData data;
        const std::array<float, 3> hz {100.0f, 200.0f, 400.0f};

        for (size_t i = 0; i < 3; ++i)
        {
            data.addPoint (hz[i], rms[i]);
            data.points.getReference ((int) i).phase = phase[i];
        }

        return data;
    }

    TEST (AveragePasses, MeansTheLevelsAndPhasesOfThePassesThatMeasuredEachPoint)
    {
        const auto a = pass ({0.1f, 0.2f, nan}, {-10.0f, -20.0f, nan});
        const auto b = pass ({0.3f, 0.2f, nan}, {-30.0f, nan, nan});
        const auto mean = averagePasses ({a, b});

        ASSERT_EQ (mean.points.size(), 3);
        EXPECT_FLOAT_EQ (mean.points[0].rms, 0.2f);
        EXPECT_FLOAT_EQ (mean.points[1].rms, 0.2f);
        EXPECT_TRUE (std::isnan (mean.points[2].rms) && std::isnan (mean.points[2].db));

        // Each pass's dB against its own first point: 0 dB at 100 Hz in both; at 200 Hz +6.02 dB
        // in the first and -3.52 dB in the second, averaged as amplitudes.
        EXPECT_FLOAT_EQ (mean.points[0].db, 0.0f);
        EXPECT_NEAR (mean.points[1].db, 20.0 * std::log10 ((2.0 + 2.0 / 3.0) / 2.0), 1.0e-4);

        EXPECT_FLOAT_EQ (mean.points[0].phase, -20.0f);
        EXPECT_FLOAT_EQ (mean.points[1].phase, -20.0f);
        EXPECT_EQ (mean.firstValid, 0);
        EXPECT_EQ (mean.lastValid, 1);
    }

    TEST (AveragePasses, OnePassIsKeptAsItIsAndPassesOfOtherTablesGiveNothing)
    {
        const auto a = pass ({0.1f, 0.2f, 0.4f}, {0.0f, -1.0f, -2.0f});
        const auto one = averagePasses ({a});
        ASSERT_EQ (one.points.size(), 3);

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (std::memcmp (&one.points.getReference (i), &a.points.getReference (i), sizeof (PlotPoint)), 0);

        PlotData shorter;
        shorter.addPoint (100.0f, 0.1f);
        EXPECT_TRUE (averagePasses ({a, shorter}).points.isEmpty());
        EXPECT_TRUE (averagePasses ({}).points.isEmpty());
    }
} // namespace
} // namespace curvix::measure
