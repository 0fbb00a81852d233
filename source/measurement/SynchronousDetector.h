#pragma once

#include "measurement/HumSurvey.h"
#include "measurement/SineFit.h"

#include <array>
#include <cstdint>
#include <optional>

namespace curvix
{

/**
    Synchronous detection of the tone, with the mains lines beside it set aside.

    The detector fits the tone's sine and cosine together with those of the mains lines that the
    input carries (harmonics of 50 or 60 Hz, as the hum survey found them), with the samples
    weighted by a Hann window over the measurement: what else the input carries (noise, the
    device's own harmonics, which fall on the window's zeros) leaks in with the cube of its
    distance from the tone, and the mains lines, however close, are fitted and set aside rather
    than taken for the tone.

    It also gives the same fit without the weight, for judging each block of a measurement
    against the tone and the lines: hum near the tone's level is then no disturbance.

    The detector keeps only its set-up; the sums are values that the caller adds up block by
    block (and may drop again), so that a measurement can leave out what a dropout spoiled.
    Allocates nothing.
*/
class SynchronousDetector
{
public:
    /** The mains lines near a tone that are fitted beside it, at most. */
    static constexpr int maxLines = 4;

    /** Basis functions of the fit: the tone's sine and cosine, and each line's. */
    static constexpr int maxBasis = 2 + 2 * maxLines;
    static_assert (maxBasis <= FitSums::maxBasis);

    /** What is fitted besides the tone. The lines are fitted beside the tone when blocks are
        judged, whichever detector measures; `enabled` makes the synchronous detector measure. */
    struct Setup
    {
        bool enabled = false;
        int numLines = 0;
        std::array<double, maxLines> lineRadiansPerSample {};

        /** Which of HumSurvey::lineHz each line is. */
        std::array<size_t, maxLines> lineIndex {};

        /** A line present lies on the tone itself: no fit tells them apart. Its phase step per
            sample, which may differ from the tone's by a little. */
        bool toneOnLine = false;
        double toneLineRadiansPerSample = 0.0;
    };

    /** The set-up for a tone measured over a number of seconds: the mains lines present (a set
        of HumSurvey::lineHz, each at its nominal frequency times mainsScale), nearest first, at
        most maxLines. A line so close to the tone that the two cannot be told apart in that time
        (a twentieth of 1 / seconds), or whose split from the tone would hang on the grid's exact
        frequency (within 0.2 % of it), is left out: the tone takes it in, and the caller measures
        such a tone three times, the second inverted. */
    static Setup plan (double toneHz, double seconds, double sampleRate, HumSurvey::LineSet linesPresent,
                       double mainsScale = 1.0) noexcept;

    /** Sets the detector up for a tone whose phase advances by radiansPerSample, measured over
        weightLength samples (the Hann weight's length). The lines are fitted into the unweighted
        sums even when the detector itself does not measure. */
    void start (double radiansPerSample, const Setup& setupToUse, std::uint64_t weightLength) noexcept;

    /** Whether add() has anything to do. */
    bool isActive() const noexcept { return setup.enabled || setup.numLines > 0; }

    /** How many basis functions the fit has: 2 for the tone, 2 more per line. */
    int numBasis() const noexcept { return 2 + 2 * setup.numLines; }

    const Setup& getSetup() const noexcept { return setup; }

    /** Adds samples[from, to) to the sums: weighted (when the detector measures) and unweighted
        (when lines are judged). clockAtFrom is the first sample's position on the measurement's
        clock, which sets the phases; positionAtFrom its position among the samples kept, which
        sets the weight. */
    void add (const float* samples, int from, int to, std::uint64_t clockAtFrom, std::uint64_t positionAtFrom,
              FitSums& weighted, FitSums& plain) const noexcept;

    /** The tone's parts from the weighted sums; nothing when the detector does not measure or
        the sums cannot tell the tone apart. */
    std::optional<SineParts> tone (const FitSums& weighted) const noexcept;

private:
    void addToneAlone (const float* samples, int from, int to, std::uint64_t clockAtFrom, std::uint64_t positionAtFrom,
                       FitSums& weighted) const noexcept;

    Setup setup;
    double toneStep = 0.0, weightStep = 0.0;
};

} // namespace curvix
