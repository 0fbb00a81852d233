#pragma once

#include "measurement/HumSurvey.h"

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

    /** The same for the precise sweep, whose tolerance is tighter: sixteen time constants of that
        resonance, and the tail of an interface's coupling high-pass after a step of the tone
        well below a hundredth of a dB. */
    constexpr double preciseDeviceSettleSeconds = 0.010;

    /** What the device under test and the interface need after a step of the tone at hz: the
        fast sweep's 5 ms or the precise sweep's 10 ms, and in a fast sweep at least one period
        of the tone (an interface's coupling high-pass, some tens of hertz, rings about that
        long after a step, and a window of a few periods would carry a fair share of it; the
        precise windows are fifteen times as long). */
    double deviceSettleSeconds (double hz, bool fast) noexcept;

    /** How much earlier than the measured round trip a tone may arrive (a converter's filters
        ring ahead of the onset that is seen): the next tone leaves this much later than the
        window in progress would allow, and is measured this much later. */
    constexpr double aheadGuardSeconds = 0.001;

    /** A fast synchronous measurement integrates at least this many periods and at least this
        long: the fit sets the mains lines aside however close they lie, and the Hann weight puts
        the device's own harmonics on its zeros over any whole number of periods. */
    constexpr int shortPeriodsPerMeasurement = 3;
    constexpr double shortMeasurementSeconds = 0.005;

    /** The fast synchronous sweep's window, in seconds: at least 3 periods and at least 5 ms, in
        whole periods. */
    double shortIntegrationSeconds (double hz) noexcept;

    /** How many bins (the tone's distance from a mains line times the window's length) a short
        window spans at least, so that the fit tells the line from the tone with room to spare
        (it cannot below a twentieth of a bin). */
    constexpr double lineSeparationBins = 0.15;

    /** The same beside the mains lines present (at their nominal frequencies times mainsScale):
        long enough to span lineSeparationBins between the tone and every line, at most as long as
        the fast sweep's window; a tone within 0.2 % of a line is measured on it and asks for
        nothing more. */
    double shortIntegrationSeconds (double hz, HumSurvey::LineSet lines, double mainsScale) noexcept;

    /** How long the level of one point is integrated at a tone frequency, in seconds (settling
        not included): 60 tone periods up to 800 Hz, 120 up to 2 kHz, 240 above; in a fast sweep
        at least 10 periods and at least 20 ms, in whole periods. */
    double integrationSeconds (double hz, bool fast) noexcept;

    /** The same in samples, rounded to the nearest (halves away from zero). */
    std::uint64_t requiredSamples (double hz, bool fast, double sampleRate) noexcept;

    /** Seconds in samples, rounded to the nearest. */
    std::uint64_t samplesFor (double seconds, double sampleRate) noexcept;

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

    /** The same with the device under test given deviceSeconds to settle. */
    FastSettling settling (double roundTripSamples, double sampleRate, int blockSize, double deviceSeconds) noexcept;
} // namespace SweepTiming

} // namespace curvix
