#pragma once

#include <cmath>
#include <cstdint>

namespace curvix
{

/**
    A quadrature oscillator: the sine and cosine of a phase that advances by a fixed step per
    sample, made by rotating a unit vector rather than by calling std::sin and std::cos for every
    sample.

    The phase is set from a sample position on a clock (phase = step x position, reduced to one
    turn first, so that a position of millions of samples loses no precision), and the vector is
    pulled back onto the unit circle every few hundred steps: a rotation in floating point lets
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

    /** Moves on by one sample. */
    void advance() noexcept
    {
        const auto nextCosine = cosine * stepCosine - sine * stepSine;
        sine = cosine * stepSine + sine * stepCosine;
        cosine = nextCosine;

        if (++stepsSinceNormalised == normaliseEvery)
            normalise();
    }

    static constexpr double twoPi = 6.283185307179586476925286766559;

private:
    void normalise() noexcept
    {
        // One Newton step towards length 1: exact enough for a vector that drifted by ulps.
        const auto correction = 0.5 * (3.0 - (cosine * cosine + sine * sine));
        cosine *= correction;
        sine *= correction;
        stepsSinceNormalised = 0;
    }

    static constexpr std::uint32_t normaliseEvery = 256;

    double cosine = 1.0, sine = 0.0;
    double stepCosine = 1.0, stepSine = 0.0;
    std::uint32_t stepsSinceNormalised = 0;
};

} // namespace curvix
