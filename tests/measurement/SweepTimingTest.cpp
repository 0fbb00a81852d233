// The sweep's timing against figures worked out by hand.

#include "measurement/SweepTiming.h"

#include <gtest/gtest.h>

namespace SweepTiming = curvix::SweepTiming;

TEST (SweepTiming, PreciseWindowsAre60120Or240PeriodsRoundedToTheSample)
{
    struct Case
    {
        double hz;
        std::uint64_t samplesAt48k;
    };

    // 60 periods up to 800 Hz, 120 up to 2 kHz, 240 above; 60 x 48000 / 798 = 3609.02.
    const Case cases[] = {{40.0, 72000}, {798.0, 3609}, {800.0, 3600}, {818.0, 7042}, {2000.0, 2880}, {2005.0, 5746}, {19591.0, 588}};

    for (const auto& c : cases)
        EXPECT_EQ (SweepTiming::requiredSamples (c.hz, false, 48000.0), c.samplesAt48k) << c.hz;
}

TEST (SweepTiming, FastWindowsAreTenPeriodsAndTwentyMillisecondsAtLeastInWholePeriods)
{
    struct Case
    {
        double hz, periods;
    };

    // 10 periods below 500 Hz; above, the periods that fill 20 ms, rounded up: 555 Hz needs 11.1.
    const Case cases[] = {{40.0, 10.0}, {500.0, 10.0}, {555.0, 12.0}, {1000.0, 20.0}, {19591.0, 392.0}};

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (SweepTiming::integrationSeconds (c.hz, true), c.periods / c.hz) << c.hz;
}

TEST (SweepTiming, FastSettlingIsTheRoundTripAndFiveMillisecondsInBlocksAndSamples)
{
    // 1500 samples of round trip + 240 for the pickup at 48 kHz: 3 blocks of 512, then 204 samples.
    const auto settling = SweepTiming::fastSettling (1500.0, 48000.0, 512);
    EXPECT_EQ (settling.blocks, 3);
    EXPECT_EQ (settling.skip, 204);

    // No round trip measured (or less than a block, which a loop through a device never is):
    // the sweep settles as the precise one does.
    EXPECT_EQ (SweepTiming::fastSettling (0.0, 48000.0, 512).blocks, 0);
    EXPECT_EQ (SweepTiming::fastSettling (300.0, 48000.0, 512).blocks, 0);
    EXPECT_EQ (SweepTiming::fastSettling (1500.0, 48000.0, 0).blocks, 0);
}

TEST (SweepTiming, FastSynchronousWindowsAreThreePeriodsAndFiveMillisecondsAtLeast)
{
    struct Case
    {
        double hz, periods;
    };

    // 3 periods below 600 Hz; above, the periods that fill 5 ms, rounded up: 1001 Hz needs 5.005.
    const Case cases[] = {{40.0, 3.0}, {600.0, 3.0}, {1001.0, 6.0}, {19591.0, 98.0}};

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (SweepTiming::shortIntegrationSeconds (c.hz), c.periods / c.hz) << c.hz;
}

TEST (SweepTiming, TheDeviceSettlesFiveOrTenMillisecondsAndAFastSweepAPeriodAtLeast)
{
    struct Case
    {
        double hz;
        bool fast;
        double seconds;
    };

    const Case cases[] = {{40.0, true, 0.025}, {200.0, true, 0.005}, {5000.0, true, 0.005}, {40.0, false, 0.010}, {5000.0, false, 0.010}};

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (SweepTiming::deviceSettleSeconds (c.hz, c.fast), c.seconds) << c.hz << (c.fast ? " fast" : " precise");

    // The precise sweep's settling in blocks and samples: 1500 + 480 samples.
    const auto settling = SweepTiming::settling (1500.0, 48000.0, 512, 0.010);
    EXPECT_EQ (settling.blocks, 3);
    EXPECT_EQ (settling.skip, 444);
}

TEST (SweepTiming, AFastSynchronousWindowBesideAMainsLineSpansItsSeparation)
{
    struct Case
    {
        double hz;
        curvix::HumSurvey::LineSet lines;
        double periods;
    };

    // Lines at 50 Hz (bit 0), 60 Hz (bit 1) and 150 Hz (bit 4): 0.15 / 3 Hz = 0.05 s beside
    // 60 Hz at 63 Hz (3.15 periods, so 4); within 0.2 % of a line nothing more; at most the fast
    // sweep's ten periods.
    const Case cases[] = {{63.0, 1u << 1, 4.0}, {63.0, 0u, 3.0}, {50.05, 1u << 0, 3.0}, {152.0, 1u << 4, 10.0}, {1000.0, 1u << 4, 5.0}};

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (SweepTiming::shortIntegrationSeconds (c.hz, c.lines, 1.0), c.periods / c.hz) << c.hz;
}
