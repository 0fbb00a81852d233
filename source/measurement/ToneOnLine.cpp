#include "measurement/ToneOnLine.h"

#include <cmath>

namespace curvix::ToneOnLine
{

std::optional<SineParts> fromPair (SineParts first, SineParts second, SineParts lineTurn) noexcept
{
    const auto denominator = 1.0 + lineTurn;

    if (! (std::abs (denominator) > 0.2))
        return std::nullopt;

    const auto tone = (first * lineTurn - second) / denominator;

    if (! std::isfinite (tone.real()) || ! std::isfinite (tone.imag()))
        return std::nullopt;

    return tone;
}

std::optional<SineParts> turnFromThree (SineParts first, SineParts second, SineParts third) noexcept
{
    // first + second = L (1 + u): a line a hundredth of the tone or less is left to the estimate
    // (what it could add then is a hundredth of what the estimate's error turns).
    const auto sum = first + second;

    if (! (std::abs (sum) > 0.01 * std::abs (first - second)))
        return std::nullopt;

    const auto turn = 1.0 - (first - third) / sum;

    // A turn is a unit phasor; far from one, something else moved (a level that changed).
    if (! (std::abs (std::abs (turn) - 1.0) < 0.2))
        return std::nullopt;

    return turn / std::abs (turn);
}

} // namespace curvix::ToneOnLine
