#include "measurement/LevelProbe.h"

#include <algorithm>
#include <cmath>

namespace curvix
{

namespace
{
    /** Time for the loop to carry a new tone round and for the device to settle on it, beyond
        two whole blocks of latency. */
    constexpr double settleSeconds = 0.06;

    /** The shortest look at a tone's return, and the fewest periods in it. */
    constexpr double measureSeconds = 0.05;
    constexpr double measurePeriods = 4.0;

    /** The silence the noise floor is measured in. */
    constexpr double noiseSeconds = 0.1;

    /** A return this close to full scale clipped, or soon will. */
    constexpr float clipLevel = 0.99f;

    /** How far a clipped tone is lowered, and how often at most. */
    constexpr double lowerBy = 0.1;
    constexpr int maxRetries = 3;

    const double goldenRatio = 0.5 * (1.0 + std::sqrt (5.0));

    int blocksFor (double seconds, double rate, int block)
    {
        return std::max (1, (int) std::ceil (seconds * rate / (double) block));
    }
} // namespace

void LevelProbe::start (double sampleRate, int blockSize, double lowHz, double highHz) noexcept
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    block = std::max (1, blockSize);
    low = std::isfinite (lowHz) && lowHz > 0.0 ? lowHz : 40.0;
    high = std::isfinite (highHz) && highHz >= low ? highHz : low;
    settleBlocks = 2 + blocksFor (settleSeconds, rate, block);
    level = 1.0;
    retries = 0;
    result = {};
    coarse = {};
    step = 0;

    stage = Stage::noise;
    measureBlocks = blocksFor (noiseSeconds, rate, block);
    blocksLeft = settleBlocks + measureBlocks;
    squares = 0.0;
    count = 0;
}

double LevelProbe::coarseHz (int k) const noexcept
{
    if (coarseSteps < 2 || high <= low)
        return low;

    return low * std::pow (high / low, (double) k / (double) (coarseSteps - 1));
}

void LevelProbe::beginTone (double hz) noexcept
{
    frequency = hz;
    measureBlocks = std::max (blocksFor (measureSeconds, rate, block), blocksFor (measurePeriods / hz, rate, block));
    blocksLeft = settleBlocks + measureBlocks;
    clipped = false;
    sums = {};
    reference = Phasor (Phasor::twoPi * hz / rate, 0.0);
    toneClock = 0;
}

void LevelProbe::addBlock (const float* samples, int numSamples) noexcept
{
    if (stage == Stage::idle || blocksLeft <= 0)
        return;

    const bool measuring = blocksLeft <= measureBlocks && samples != nullptr && numSamples > 0;

    if (measuring && stage == Stage::noise)
    {
        for (int i = 0; i < numSamples; ++i)
            squares += (double) samples[i] * (double) samples[i];

        count += (std::uint64_t) numSamples;
    }
    else if (measuring)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = samples[i];
            clipped = clipped || std::abs (x) >= clipLevel;
            sums.add ((double) x, reference.getSine(), reference.getCosine());
            reference.advance();

            if (++toneClock % Phasor::normaliseEvery == 0)
                reference.normalise();
        }
    }

    if (--blocksLeft > 0)
        return;

    if (stage == Stage::noise)
    {
        result.noiseRms = count > 0 ? std::sqrt (squares / (double) count) : 0.0;
        stage = Stage::coarse;
        step = 0;
        beginTone (coarseHz (0));
        return;
    }

    // A return at full scale tells only that it is too loud: the same tone once more, lower.
    if (clipped && retries < maxRetries)
    {
        ++retries;
        level *= lowerBy;
        beginTone (frequency);
        return;
    }

    const auto fitted = sums.solve();
    const auto amplitude = fitted ? std::abs (*fitted) / level : 0.0;
    finishTone (clipped ? std::max (amplitude, 1.0 / level) : amplitude);
}

void LevelProbe::finishTone (double amplitude) noexcept
{
    if (amplitude > result.strongest)
    {
        result.strongest = amplitude;
        result.strongestHz = frequency;
    }

    result.valid = result.strongest > 0.0;

    if (stage == Stage::coarse)
    {
        coarse[(size_t) step] = amplitude;

        if (step == 0)
            result.lowestRms = amplitude * 0.70710678118654752440;

        if (++step < coarseSteps)
        {
            beginTone (coarseHz (step));
            return;
        }

        // Between the neighbours of the strongest, in log frequency.
        const auto k = (int) (std::max_element (coarse.begin(), coarse.end()) - coarse.begin());
        a = std::log (coarseHz (std::max (0, k - 1)));
        b = std::log (coarseHz (std::min (coarseSteps - 1, k + 1)));
        c = b - (b - a) / goldenRatio;
        d = a + (b - a) / goldenRatio;

        if (! (b > a) || searchSteps < 2)
        {
            stage = Stage::idle;
            return;
        }

        stage = Stage::search;
        step = 0;
        beginTone (std::exp (c));
        return;
    }

    // The golden-section search: c and d inside [a, b], the bracket shrinking towards the larger.
    if (step == 0)
    {
        fc = amplitude;
        step = 1;
        probingC = false;
        beginTone (std::exp (d));
        return;
    }

    if (probingC)
        fc = amplitude;
    else
        fd = amplitude;

    if (++step >= searchSteps)
    {
        stage = Stage::idle;
        return;
    }

    if (fc > fd)
    {
        b = d;
        d = c;
        fd = fc;
        c = b - (b - a) / goldenRatio;
        probingC = true;
        beginTone (std::exp (c));
    }
    else
    {
        a = c;
        c = d;
        fc = fd;
        d = a + (b - a) / goldenRatio;
        probingC = false;
        beginTone (std::exp (d));
    }
}

} // namespace curvix
