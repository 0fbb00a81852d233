#include "measurement/HumSurvey.h"

#include "measurement/Phasor.h"

#include <algorithm>
#include <cmath>

namespace curvix
{

void HumSurvey::reset (double sampleRate) noexcept
{
    sums = {};
    stretchCentre = {};
    stretches = 0;
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    clock = 0;
    stretchLength = 0;
    stretchPosition = 0;
}

void HumSurvey::beginStretch (std::uint64_t lengthInSamples) noexcept
{
    if (stretches >= maxStretches)
    {
        stretchLength = stretchPosition = 0;
        return;
    }

    stretchLength = lengthInSamples;
    stretchPosition = 0;
    stretchCentre[(size_t) stretches] = (double) clock + 0.5 * (double) lengthInSamples;
    ++stretches;
}

void HumSurvey::addBlock (const float* samples, int numSamples) noexcept
{
    const auto length = (int) std::min ((std::uint64_t) std::max (0, numSamples), stretchLength - std::min (stretchLength, stretchPosition));

    if (length > 0 && stretches > 0)
    {
        const auto weightStep = Phasor::twoPi / (double) stretchLength;

        for (size_t k = 0; k < lineHz.size(); ++k)
        {
            // The line on the survey's one clock, and the Hann weight over the stretch.
            Phasor line (Phasor::twoPi * lineHz[k] / rate, (double) clock);
            Phasor weight (weightStep, (double) stretchPosition + 0.5);
            auto& s = sums[(size_t) stretches - 1][k];

            forEachSample (
                0, length,
                [&] (int i)
                {
                    s.add ((double) samples[i], line.getSine(), line.getCosine(), 0.5 - 0.5 * weight.getCosine());
                    line.advance();
                    weight.advance();
                },
                line, weight);
        }

        stretchPosition += (std::uint64_t) length;
    }

    clock += (std::uint64_t) std::max (0, numSamples);
}

double HumSurvey::lineRms (size_t index) const noexcept
{
    if (index >= lineHz.size())
        return 0.0;

    // Each stretch on its own: a mains frequency off its nominal value turns the line's phase
    // from one stretch to the next, which would cancel in one sum over them all.
    double power = 0.0;
    int counted = 0;

    for (int s = 0; s < stretches; ++s)
    {
        if (const auto line = sums[(size_t) s][index].solve())
        {
            power += 0.5 * std::norm (*line);
            ++counted;
        }
    }

    return counted > 0 ? std::sqrt (power / counted) : 0.0;
}

double HumSurvey::mainsScale (LineSet lines) const noexcept
{
    // The strongest line present says it most clearly.
    int strongest = -1;
    double strongestRms = 0.0;

    for (size_t k = 0; k < lineHz.size(); ++k)
    {
        const auto level = lineRms (k);

        if ((lines & (LineSet (1) << k)) != 0 && level > strongestRms)
        {
            strongest = (int) k;
            strongestRms = level;
        }
    }

    if (strongest < 0)
        return 1.0;

    // Its phase from one stretch to the next, against the nominal frequency: a least-squares
    // slope through the origin of the phase steps over the time steps.
    double stepsTimesTimes = 0.0, timesSquared = 0.0, lastPhase = 0.0, lastCentre = 0.0;
    bool havePrevious = false;

    for (int s = 0; s < stretches; ++s)
    {
        const auto line = sums[(size_t) s][(size_t) strongest].solve();

        if (! line)
        {
            havePrevious = false;
            continue;
        }

        const auto phase = std::arg (*line);

        if (havePrevious)
        {
            const auto step = std::remainder (phase - lastPhase, Phasor::twoPi);
            const auto time = (stretchCentre[(size_t) s] - lastCentre) / rate;
            stepsTimesTimes += step * time;
            timesSquared += time * time;
        }

        lastPhase = phase;
        lastCentre = stretchCentre[(size_t) s];
        havePrevious = true;
    }

    if (! (timesSquared > 0.0))
        return 1.0;

    const auto offsetHz = stepsTimesTimes / timesSquared / Phasor::twoPi;
    const auto scale = 1.0 + offsetHz / lineHz[(size_t) strongest];

    // Mains stay within a percent of their nominal frequency; anything else is not a mains line.
    return std::isfinite (scale) && std::abs (scale - 1.0) < 0.01 ? scale : 1.0;
}

HumSurvey::LineSet HumSurvey::linesAbove (double rms) const noexcept
{
    LineSet lines = 0;

    for (size_t k = 0; k < lineHz.size(); ++k)
    {
        const auto level = lineRms (k);

        // A strong line 10 Hz away leaks a little into its neighbour's correlation (half a
        // percent with these stretches): a line that much weaker than a neighbour is not there.
        auto strongestNearby = 0.0;

        for (size_t j = 0; j < lineHz.size(); ++j)
            if (j != k && std::abs (lineHz[j] - lineHz[k]) < 25.0)
                strongestNearby = std::max (strongestNearby, lineRms (j));

        if (level >= rms && level >= 0.03 * strongestNearby)
            lines |= LineSet (1) << k;
    }

    return lines;
}

} // namespace curvix
