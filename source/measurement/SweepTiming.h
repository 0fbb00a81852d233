#pragma once

#include <cstdint>

namespace curvix
{

/**
    How long each point of a sweep takes: the samples its level is integrated over, and the fast
    sweep's settling after a step of the tone. The measurement and the sweep's clock in the window
    (which tells how long a pass has left) use these same figures.
*/
namespace SweepTiming
{
    /** Tone periods a precise measurement integrates below 800 Hz; twice as many up to 2 kHz,
        four times as many above. */
    constexpr int periodsPerMeasurement = 60;

    /** A fast measurement integrates at least this many periods and at least this long. */
    constexpr int fastPeriodsPerMeasurement = 10;
    constexpr double fastMeasurementSeconds = 0.02;

    /** What a device under test such as a pickup needs to settle after a step of the tone: eight
        time constants of a resonance with Q 10 at 5 kHz, or with Q 5 at 2.5 kHz. */
    constexpr double fastDeviceSettleSeconds = 0.005;

    /** How long the level of one point is integrated at a tone frequency, in seconds (settling
        not included): 60 tone periods up to 800 Hz, 120 up to 2 kHz, 240 above; in a fast sweep
        at least 10 periods and at least 20 ms, in whole periods. */
    double integrationSeconds (double hz, bool fast) noexcept;

    /** The same in samples, rounded to the nearest (halves away from zero). */
    std::uint64_t requiredSamples (double hz, bool fast, double sampleRate) noexcept;

    /** The fast sweep's settling after a step of the tone, counted from the start of the block
        that first plays it: whole blocks to discard, then samples to skip. */
    struct FastSettling
    {
        int blocks = 0, skip = 0;
    };

    /** The round trip measured to the sample plus what the device under test needs. Without a
        round trip of at least a block (none measured), no fast settling: blocks is 0, and the
        sweep settles as the precise one does. */
    FastSettling fastSettling (double roundTripSamples, double sampleRate, int blockSize) noexcept;
} // namespace SweepTiming

} // namespace curvix
