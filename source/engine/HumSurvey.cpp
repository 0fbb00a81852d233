/*
 * Measures the level of each hum line in lineHz by fitting a sine and a cosine at that line's
 * frequency, with a Hann weight, over one stretch of input. addBlock builds the weighted
 * least-squares sums for each line, lineRms solves them for an RMS level, and linesAbove turns the
 * levels into a bit set. Sums gather only while stretchPosition is below stretchLength, but clock
 * counts every sample.
 */
#include "engine/HumSurvey.h"

#include <algorithm>
#include <cmath>

namespace curvix
{

void HumSurvey::reset (double sampleRate) noexcept
{
    sums = {};
    // A non-positive rate falls back to 48 kHz, so omega stays finite.
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    clock = 0;
    stretchLength = 0;
    stretchPosition = 0;
}

void HumSurvey::addBlock (const float* samples, int numSamples) noexcept
{
    // Only what is left of the stretch is taken: with a stretch of 1000, position 900 and a block
    // of 256, that is 100 samples. A negative numSamples counts as 0.
    const auto length = (int) std::min ((std::uint64_t) std::max (0, numSamples), stretchLength - std::min (stretchLength, stretchPosition));

    if (length > 0)
    {
        const auto weightStep = juce::MathConstants<double>::twoPi / (double) stretchLength;
        // The half-sample offset centres each weight on its sample, so the window is symmetric
        // over the stretch.
        const auto weightStart = weightStep * ((double) stretchPosition + 0.5);

        for (size_t k = 0; k < lineHz.size(); ++k)
        {
            // One phasor per line, rotated sample by sample from the clock's position, and one
            // for the Hann weight.
            const auto omega = juce::MathConstants<double>::twoPi * lineHz[k] / rate;
            // Reducing the phase first keeps cos and sin precise when the clock is large.
            const auto phase = std::fmod (omega * (double) clock, juce::MathConstants<double>::twoPi);
            double re = std::cos (phase), im = std::sin (phase);
            const double stepRe = std::cos (omega), stepIm = std::sin (omega);
            double weightRe = std::cos (weightStart), weightIm = std::sin (weightStart);
            const double weightStepRe = std::cos (weightStep), weightStepIm = std::sin (weightStep);
            auto& s = sums[k];

            for (int i = 0; i < length; ++i)
            {
                const auto w = 0.5 - 0.5 * weightRe;
                const auto x = w * (double) samples[i];
                s.xs += x * im;
                s.xc += x * re;
                s.ss += w * im * im;
                s.cc += w * re * re;
                s.sc += w * im * re;

                const auto nextRe = re * stepRe - im * stepIm;
                im = re * stepIm + im * stepRe;
                re = nextRe;

                const auto nextWeightRe = weightRe * weightStepRe - weightIm * weightStepIm;
                weightIm = weightRe * weightStepIm + weightIm * weightStepRe;
                weightRe = nextWeightRe;
            }
        }

        stretchPosition += (std::uint64_t) length;
    }

    // The whole block counts even past the stretch, so later phases stay tied to the absolute
    // sample index.
    clock += (std::uint64_t) std::max (0, numSamples);
}

double HumSurvey::lineRms (size_t index) const noexcept
{
    if (index >= sums.size())
        return 0.0;

    const auto& s = sums[index];
    const auto det = s.ss * s.cc - s.sc * s.sc;

    // This rejects a near-singular fit, where sine and cosine cannot be told apart, and also
    // rejects NaN.
    if (! (det > 1.0e-9 * s.ss * s.cc))
        return 0.0;

    const auto a = (s.xs * s.cc - s.xc * s.sc) / det;
    const auto b = (s.xc * s.ss - s.xs * s.sc) / det;
    // A pure sine with a = 1 and b = 0 gives sqrt(0.5), about 0.707.
    const auto rms = std::sqrt (0.5 * (a * a + b * b));
    return std::isfinite (rms) ? rms : 0.0;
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

        // With a neighbour at 1.0, a line at 0.02 fails the 0.03 test and is dropped.
        if (level >= rms && level >= 0.03 * strongestNearby)
            lines |= LineSet (1) << k;
    }

    return lines;
}

} // namespace curvix
