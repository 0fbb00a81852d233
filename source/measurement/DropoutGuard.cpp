#include "measurement/DropoutGuard.h"

#include "measurement/Phasor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace curvix
{

namespace
{
    /** A break into silence shows as at least this many exact zeros in a row. */
    constexpr int silentRun = 32;

    /** How much longer than a quantised tone's own rest on zero a run must be to be a break. */
    constexpr double naturalRunMargin = 4.0;
} // namespace

void DropoutGuard::prepare (int maxBlockSize)
{
    previousBlock.assign ((size_t) std::max (1, maxBlockSize), 0.0f);
    forget();
}

void DropoutGuard::forget() noexcept
{
    previousLength = 0;
    previousSilent = true;
    repeatRun = 0;
    naturalZeroRun = 0.0;
}

DropoutGuard::Signs DropoutGuard::inspect (const float* samples, int numSamples) noexcept
{
    Signs signs;

    if (numSamples <= 0)
        return signs;

    signs.repeated = isExactRepeat (samples, numSamples);
    signs.firstRepeat = signs.repeated && repeatRun == 0;
    signs.breakIntoSilence = isBreakIntoSilence (samples, numSamples);
    remember (samples, numSamples, signs.repeated);
    return signs;
}

bool DropoutGuard::isExactRepeat (const float* samples, int numSamples) const noexcept
{
    if (numSamples != previousLength || numSamples < minimumBlock || previousSilent)
        return false;

    // A block of whole tone periods repeats by itself, and repeating it breaks nothing.
    const auto periods = (double) numSamples * omega / Phasor::twoPi;

    if (std::abs (periods - std::round (periods)) < 1.0e-9 * std::max (1.0, periods))
        return false;

    return std::memcmp (samples, previousBlock.data(), (size_t) numSamples * sizeof (float)) == 0;
}

bool DropoutGuard::isBreakIntoSilence (const float* samples, int numSamples) const noexcept
{
    if (previousSilent || numSamples < minimumBlock)
        return false;

    const auto needed = (double) std::min (numSamples, silentRun) + naturalZeroRun;
    int run = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        run = samples[i] == 0.0f ? run + 1 : 0;

        if (run >= needed)
            return true;
    }

    return false;
}

void DropoutGuard::remember (const float* samples, int numSamples, bool repeated) noexcept
{
    repeatRun = repeated ? repeatRun + 1 : 0;

    // The smallest step away from zero and the level: a quantised return only a few steps above
    // zero rests on it while a tone of that level crosses one step, 1 / (amplitude * omega)
    // samples per step.
    float smallest = std::numeric_limits<float>::max();
    double sumOfSquares = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto magnitude = std::abs (samples[i]);
        sumOfSquares += (double) magnitude * (double) magnitude;

        if (magnitude > 0.0f)
            smallest = std::min (smallest, magnitude);
    }

    previousSilent = sumOfSquares == 0.0;
    const auto amplitude = std::sqrt (2.0 * sumOfSquares / (double) numSamples);
    naturalZeroRun = previousSilent || ! (omega > 0.0) ? 0.0 : std::min (1.0e9, naturalRunMargin * (double) smallest / (amplitude * omega));

    if ((size_t) numSamples > previousBlock.size())
    {
        previousLength = 0;
        return;
    }

    std::memcpy (previousBlock.data(), samples, (size_t) numSamples * sizeof (float));
    previousLength = numSamples;
}

} // namespace curvix
