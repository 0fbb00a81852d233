#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace curvix
{

/**
    A quadrature oscillator: the sine and cosine of a phase that advances by a fixed step per
    sample, made by rotating a unit vector rather than by calling std::sin and std::cos for every
    sample.

    The phase is set from a sample position on a clock (phase = step x position, reduced to one
    turn first, so that a position of millions of samples loses no precision), and the vector is
    pulled back onto the unit circle every 256 steps: a rotation in floating point lets
    its length drift by about an ulp per step.

    Plain value type; nothing allocates. Every sine and cosine that the measurement steps sample
    by sample (the tone's reference, the mains lines, the Hann weight) is one of these.
*/
class Phasor
{
public:
    Phasor() = default;

    /** A phasor turning by radiansPerSample, at the phase it has `position` samples after the
        clock's zero. */
    Phasor (double radiansPerSample, double position) noexcept
        : stepCosine (std::cos (radiansPerSample)), stepSine (std::sin (radiansPerSample))
    {
        const auto phase = std::fmod (radiansPerSample * position, twoPi);
        cosine = std::cos (phase);
        sine = std::sin (phase);
    }

    /** The sine of the present phase. */
    double getSine() const noexcept { return sine; }

    /** The cosine of the present phase. */
    double getCosine() const noexcept { return cosine; }

    /** Moves on by one sample. Only the rotation: normalise() at least every normaliseEvery
        steps keeps the length (forEachSample() does it). */
    void advance() noexcept
    {
        const auto nextCosine = cosine * stepCosine - sine * stepSine;
        sine = cosine * stepSine + sine * stepCosine;
        cosine = nextCosine;
    }

    /** Pulls the vector back onto the unit circle: one Newton step towards length 1, exact enough
        for a vector that drifted by a few ulps. */
    void normalise() noexcept
    {
        const auto correction = 0.5 * (3.0 - (cosine * cosine + sine * sine));
        cosine *= correction;
        sine *= correction;
    }

    /** How many steps may pass between two normalisations. */
    static constexpr int normaliseEvery = 256;

    static constexpr double twoPi = 6.283185307179586476925286766559;

private:
    double cosine = 1.0, sine = 0.0;
    double stepCosine = 1.0, stepSine = 0.0;
};

/**
    Several quadrature oscillators stepped together, sample by sample: the tone's and the mains
    lines' sines and cosines of a joint fit. The same rotation as Phasor's, held as arrays and
    turned in one loop, and renormalised together.
*/
template <size_t maxCount>
class PhasorBank
{
public:
    /** Adds an oscillator turning by radiansPerSample, at its phase `position` samples after the
        clock's zero; returns its index, or -1 when the bank is full. */
    int add (double radiansPerSample, double position) noexcept
    {
        if (count >= maxCount)
            return -1;

        const auto phase = std::fmod (radiansPerSample * position, Phasor::twoPi);
        cosines[count] = std::cos (phase);
        sines[count] = std::sin (phase);
        stepCosines[count] = std::cos (radiansPerSample);
        stepSines[count] = std::sin (radiansPerSample);
        return (int) count++;
    }

    size_t size() const noexcept { return count; }

    double getSine (size_t index) const noexcept { return sines[index]; }
    double getCosine (size_t index) const noexcept { return cosines[index]; }

    /** Moves every oscillator on by one sample (only the rotation, as Phasor::advance()). */
    void advance() noexcept
    {
        const auto n = count;

        for (size_t k = 0; k < n; ++k)
        {
            const auto nextCosine = cosines[k] * stepCosines[k] - sines[k] * stepSines[k];
            sines[k] = cosines[k] * stepSines[k] + sines[k] * stepCosines[k];
            cosines[k] = nextCosine;
        }
    }

    /** Pulls every vector back onto the unit circle. */
    void normalise() noexcept
    {
        for (size_t k = 0; k < count; ++k)
        {
            const auto correction = 0.5 * (3.0 - (cosines[k] * cosines[k] + sines[k] * sines[k]));
            cosines[k] *= correction;
            sines[k] *= correction;
        }
    }

private:
    std::array<double, maxCount> cosines {}, sines {}, stepCosines {}, stepSines {};
    size_t count = 0;
};

/**
    Runs body (i) for every sample i in [from, to), in runs of at most Phasor::normaliseEvery
    samples, and normalises the given oscillators (phasors or banks, which the body advances)
    after each run.
*/
template <typename Body, typename... Oscillators>
void forEachSample (int from, int to, Body&& body, Oscillators&... oscillators) noexcept
{
    for (auto runStart = from; runStart < to; runStart += Phasor::normaliseEvery)
    {
        const auto runEnd = to - runStart > Phasor::normaliseEvery ? runStart + Phasor::normaliseEvery : to;

        for (auto i = runStart; i < runEnd; ++i)
            body (i);

        (oscillators.normalise(), ...);
    }
}

} // namespace curvix
