#pragma once

#include "measurement/HumSurvey.h"

#include <array>
#include <cstddef>

namespace curvix
{

/**
    Follows the mains frequency while a sweep runs.

    Grids run a few hundredths of a hertz off their frequency and wander over tens of seconds; a
    line fitted at a frequency a few thousandths of a hertz off is taken in part for the tone
    when the two lie close. Every measurement fits the mains lines beside the tone: the phase of
    a line at the centre of the samples kept, on the input's one clock, moves from one
    measurement to a later one by the line's true frequency times the time between them. Against
    the frequency assumed so far, what is left of that step is the error, which is small enough
    (a few hundredths of a hertz over a second or two) to need no unwrapping beyond one turn.

    Plain arithmetic for the audio thread; allocates nothing.
*/
class MainsTracker
{
public:
    /** What one measurement saw of a line: the line (an index into HumSurvey::lineHz), its
        phase on the input's clock at `centre` (in samples), and its amplitude. */
    struct Observation
    {
        size_t line = 0;
        double phase = 0.0, centre = 0.0, amplitude = 0.0;
    };

    /** Starts afresh from the mains frequency over its nominal value. */
    void reset (double mainsScale, double sampleRate) noexcept;

    /** The mains frequency over its nominal value, as followed so far. */
    double getMainsScale() const noexcept { return scale; }

    /** Takes one measurement's lines into account. */
    void update (const Observation* observations, int count) noexcept;

    /** Forgets the views the lines are measured against, keeping the frequency followed so far:
        the input's clock has slipped against the mains (a block lost or repeated), so a line's
        phase after the slip says nothing about its frequency against a view from before. */
    void forgetPhases() noexcept { seen = {}; }

    /** Two views of a line further apart than this (in seconds) tell nothing: the error may
        have turned the line by more than half a turn. */
    static constexpr double maxGapSeconds = 4.0;

    /** A line's phase is compared with its view from about this long ago (in seconds): long
        enough for the phase's own noise to matter little, short enough for a wandering grid. */
    static constexpr double baselineSeconds = 1.0;

    /** The most the followed frequency may move in one update, over its nominal value. A grid
        drifts by hundredths of a hertz over many seconds; a step of more (0.1 Hz at 50 Hz; for
        views less than a baseline apart, a line more than 0.63 rad off at 50 Hz) is a line that
        jumped in phase on a clock that slipped where nothing said so: the views start afresh
        from it instead. */
    static constexpr double maxStep = 0.002;

private:
    struct Seen
    {
        double phase = 0.0, centre = 0.0;
        bool valid = false;
    };

    std::array<Seen, HumSurvey::lineHz.size()> seen {};
    double scale = 1.0, rate = 48000.0;
};

} // namespace curvix
