#include "measurement/SynchronousDetector.h"

#include "measurement/Phasor.h"

#include <algorithm>
#include <cmath>

namespace curvix
{

SynchronousDetector::Setup SynchronousDetector::plan (double toneHz, double seconds, double sampleRate,
                                                      HumSurvey::LineSet linesPresent, double mainsScale) noexcept
{
    Setup detection;
    detection.enabled = true;

    if (! (toneHz > 0.0 && seconds > 0.0 && sampleRate > 0.0))
        return detection;

    // Every line present is fitted, however far: a Hann window alone keeps a line three bins
    // (1 / seconds) away down to 1.6 % of its amplitude, and a line fitted close to the tone
    // magnifies what leaks from the others. Closer than a twentieth of a bin a line and the tone
    // are one sine for this measurement; fitting both would only divide the sum between them.
    // Within a fifth of a percent of the line (0.1 Hz at 50 Hz) they are nearly so: the split
    // between them would hang on the line's frequency, which a wandering grid leaves uncertain
    // by a few thousandths of a hertz. Such a tone is measured with the line in it, three times
    // (see ToneOnLine).
    constexpr double inseparableBins = 0.05, closeToLine = 0.002;

    struct Candidate
    {
        double hz = 0.0, bins = 0.0;
        size_t line = 0;
    };

    std::array<Candidate, HumSurvey::lineHz.size()> candidates {};
    size_t numCandidates = 0;
    const auto scale = mainsScale > 0.0 && std::isfinite (mainsScale) ? mainsScale : 1.0;

    for (size_t k = 0; k < HumSurvey::lineHz.size(); ++k)
    {
        const auto hz = HumSurvey::lineHz[k] * scale;
        const auto bins = std::abs (hz - toneHz) * seconds;

        if ((linesPresent & (HumSurvey::LineSet (1) << k)) == 0 || ! (hz < 0.5 * sampleRate))
            continue;

        if (bins >= inseparableBins && std::abs (hz - toneHz) >= closeToLine * hz)
        {
            candidates[numCandidates++] = {hz, bins, k};
        }
        else
        {
            detection.toneOnLine = true;
            detection.toneLineRadiansPerSample = Phasor::twoPi * hz / sampleRate;
        }
    }

    std::sort (candidates.begin(), candidates.begin() + (std::ptrdiff_t) numCandidates,
               [] (const Candidate& a, const Candidate& b) { return a.bins < b.bins; });

    detection.numLines = std::min ((int) numCandidates, maxLines);

    for (int k = 0; k < detection.numLines; ++k)
    {
        detection.lineRadiansPerSample[(size_t) k] = Phasor::twoPi * candidates[(size_t) k].hz / sampleRate;
        detection.lineIndex[(size_t) k] = candidates[(size_t) k].line;
    }

    return detection;
}

void SynchronousDetector::start (double radiansPerSample, const Setup& setupToUse, std::uint64_t weightLength) noexcept
{
    setup = setupToUse;
    setup.numLines = std::clamp (setupToUse.numLines, 0, maxLines);
    toneStep = radiansPerSample;
    weightStep = Phasor::twoPi / (double) std::max ((std::uint64_t) 1, weightLength);
}

void SynchronousDetector::add (const float* samples, int from, int to, std::uint64_t clockAtFrom, std::uint64_t positionAtFrom,
                               FitSums& weighted, FitSums& plain) const noexcept
{
    const auto n = numBasis();
    const auto judging = setup.numLines > 0;

    if (! judging)
    {
        // The tone alone (no mains lines found): its two basis functions, with nothing to judge.
        if (setup.enabled)
            addToneAlone (samples, from, to, clockAtFrom, positionAtFrom, weighted);

        return;
    }

    // The tone's phasor first, then each line's, all on the measurement's clock; the Hann weight
    // at the kept sample's position within the measurement.
    PhasorBank<maxBasis / 2> phasors;
    phasors.add (toneStep, (double) clockAtFrom);

    for (int k = 0; k < setup.numLines; ++k)
        phasors.add (setup.lineRadiansPerSample[(size_t) k], (double) clockAtFrom);

    const auto pairs = (int) phasors.size();
    Phasor weight (weightStep, (double) positionAtFrom + 0.5);
    std::array<double, maxBasis> basis {};

    forEachSample (
        from, to,
        [&] (int i)
        {
            const auto x = (double) samples[i];

            for (int k = 0; k < pairs; ++k)
            {
                basis[(size_t) (2 * k)] = phasors.getSine ((size_t) k);
                basis[(size_t) (2 * k + 1)] = phasors.getCosine ((size_t) k);
            }

            if (setup.enabled)
                weighted.add (basis.data(), n, 0.5 - 0.5 * weight.getCosine(), x);

            plain.add (basis.data(), n, x);

            phasors.advance();
            weight.advance();
        },
        phasors, weight);
}

void SynchronousDetector::addToneAlone (const float* samples, int from, int to, std::uint64_t clockAtFrom, std::uint64_t positionAtFrom,
                                        FitSums& weighted) const noexcept
{
    Phasor tone (toneStep, (double) clockAtFrom);
    Phasor weight (weightStep, (double) positionAtFrom + 0.5);

    // The two functions' sums in registers for the block, added in the same order as
    // FitSums::add adds them: gram (sine.sine, sine.cosine, cosine.cosine), then projections.
    auto sinSin = weighted.gram[0], sinCos = weighted.gram[1], cosCos = weighted.gram[2];
    auto xSin = weighted.projection[0], xCos = weighted.projection[1];

    forEachSample (
        from, to,
        [&] (int i)
        {
            const auto w = 0.5 - 0.5 * weight.getCosine();
            const auto x = (double) samples[i];
            const auto wSin = w * tone.getSine(), wCos = w * tone.getCosine();
            xSin += wSin * x;
            sinSin += wSin * tone.getSine();
            sinCos += wSin * tone.getCosine();
            xCos += wCos * x;
            cosCos += wCos * tone.getCosine();
            tone.advance();
            weight.advance();
        },
        tone, weight);

    weighted.gram[0] = sinSin;
    weighted.gram[1] = sinCos;
    weighted.gram[2] = cosCos;
    weighted.projection[0] = xSin;
    weighted.projection[1] = xCos;
}

std::optional<SineParts> SynchronousDetector::tone (const FitSums& weighted) const noexcept
{
    if (! setup.enabled)
        return std::nullopt;

    std::array<double, maxBasis> coefficients {};

    if (weighted.solve (numBasis(), coefficients.data()) < 2)
        return std::nullopt;

    const SineParts parts (coefficients[0], coefficients[1]);

    if (! std::isfinite (parts.real()) || ! std::isfinite (parts.imag()))
        return std::nullopt;

    return parts;
}

} // namespace curvix
