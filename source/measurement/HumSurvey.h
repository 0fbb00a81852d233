#pragma once

#include "measurement/SineFit.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace curvix
{

/**
    Finds the mains lines that the input carries while the tone is off.

    A magnetic pickup picks up the mains field: a line at 50 or 60 Hz and its harmonics. The
    survey correlates stretches of the returned signal taken while the tone is muted with each
    candidate line (the harmonics of 50 and 60 Hz up to the 7th), on one clock across all
    stretches, and tells which lines stand out, and how far the mains frequency lies off its
    nominal value: the phase of the strongest line moves from one stretch to the next by the
    offset times the time between them. The synchronous detector then fits just those
    lines beside a tone that lies close to them: fitting lines that are not there would only
    spread the tone over them.

    Audio thread only; allocates nothing.
*/
class HumSurvey
{
public:
    /** The candidate lines, Hz: the harmonics of 50 Hz and of 60 Hz up to the 7th, each once. */
    static constexpr std::array<double, 13> lineHz {50.0, 60.0, 100.0, 120.0, 150.0, 180.0, 200.0,
                                                    240.0, 250.0, 300.0, 350.0, 360.0, 420.0};

    /** A set of candidate lines, one bit per entry of lineHz. */
    using LineSet = std::uint32_t;

    /** Forgets what was surveyed and starts a new clock. */
    void reset (double sampleRate) noexcept;

    /** Moves the clock on over samples that are not surveyed (the tone is on). */
    void skip (int numSamples) noexcept { clock += (std::uint64_t) std::max (0, numSamples); }

    /** Starts a stretch of the given length: its samples are Hann-weighted, so that a strong
        line does not leak into its neighbours 10 Hz away. At most maxStretches are kept. */
    void beginStretch (std::uint64_t lengthInSamples) noexcept;

    static constexpr int maxStretches = 8;

    /** Surveys a block of the input while no tone returns (within a stretch; what goes past its
        end is not surveyed). */
    void addBlock (const float* samples, int numSamples) noexcept;

    /** The RMS of a candidate line in what was surveyed, over the stretches (0 before anything
        was). */
    double lineRms (size_t index) const noexcept;

    /** The mains frequency over its nominal value (1 when it cannot be told), from the strongest
        of the given lines: every line lies at its lineHz times this. Offsets up to 0.6 Hz at
        50 Hz are told apart with stretches 0.8 s apart. */
    double mainsScale (LineSet lines) const noexcept;

    /** The lines whose RMS is at least the given level (and not a mere leak from a much stronger
        line next to it). */
    LineSet linesAbove (double rms) const noexcept;

private:
    /** Each line's Hann-weighted fit, stretch by stretch. */
    std::array<std::array<SinePairSums, lineHz.size()>, maxStretches> sums {};
    std::array<double, maxStretches> stretchCentre {};
    int stretches = 0;
    double rate = 48000.0;
    std::uint64_t clock = 0, stretchLength = 0, stretchPosition = 0;
};

} // namespace curvix
