#pragma once

#include "measurement/SineFit.h"

#include <optional>

namespace curvix::ToneOnLine
{

/**
    A tone on a mains line, or so close to it that no single measurement tells them apart, is
    measured three times, the second time inverted. On the first measurement's clock the tone's
    parts A stays put while the line L turns by u = e^(i theta) from one measurement to the
    next (theta: the line's frequency against the tone's, times the time between them):

        first = A + L,   second = -A + L u,   third = A + L u^2.

    From these, u = 1 - (first - third) / (first + second) and A = (first u - second) / (1 + u),
    whatever the line's frequency: a grid that runs off or wanders needs no estimate. With a
    line too weak to show its turn, or measurements unevenly spaced, the turn comes from the
    mains frequency as followed.
*/
/** The tone from the first two measurements and the line's turn between them; nothing when the
    turn is near half a turn (the line nearly cancels in the sum and the tone cannot be told). */
std::optional<SineParts> fromPair (SineParts first, SineParts second, SineParts lineTurn) noexcept;

/** The line's turn between evenly spaced measurements, from the three; nothing when the line is
    too weak against the tone to show it, or the turn found is no turn. */
std::optional<SineParts> turnFromThree (SineParts first, SineParts second, SineParts third) noexcept;

} // namespace curvix::ToneOnLine
