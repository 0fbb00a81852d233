// Least-squares sine fits against signals built from known parts, and their residuals against
// the sum of squares taken directly.

#include "measurement/SineFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using curvix::FitSums;
using curvix::SinePairSums;
using curvix::SineParts;

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

/** A sine at radiansPerSample with the given parts, plus what `extra` adds, sample n. */
struct Component
{
    double radiansPerSample;
    SineParts parts;
};

double valueAt (const std::vector<Component>& components, int n)
{
    double x = 0.0;

    for (const auto& c : components)
        x += c.parts.real() * std::sin (c.radiansPerSample * n) + c.parts.imag() * std::cos (c.radiansPerSample * n);

    return x;
}
} // namespace

TEST (SinePairSums, FitsASineExactlyOverAnyStretchAndAnyWeight)
{
    // 3.3 periods (no whole number: sine and cosine are not orthogonal over it), unweighted and
    // Hann-weighted, and added up from two uneven runs.
    const double w = twoPi * 41.0 / 48000.0;
    const SineParts truth (0.3, -0.7);
    const int length = (int) std::round (3.3 * twoPi / w);

    for (const bool weighted : {false, true})
    {
        SinePairSums first, second;

        for (int n = 0; n < length; ++n)
        {
            const auto x = valueAt ({{w, truth}}, n);
            const auto weight = weighted ? 0.5 - 0.5 * std::cos (twoPi * (n + 0.5) / length) : 1.0;
            auto& sums = n < length / 3 ? first : second;
            sums.add (x, std::sin (w * n), std::cos (w * n), weight);
        }

        first.add (second);
        const auto fitted = first.solve();
        ASSERT_TRUE (fitted.has_value());
        EXPECT_NEAR (fitted->real(), truth.real(), 1.0e-12) << (weighted ? "weighted" : "plain");
        EXPECT_NEAR (fitted->imag(), truth.imag(), 1.0e-12) << (weighted ? "weighted" : "plain");
        EXPECT_NEAR (curvix::rmsOf (*fitted), std::abs (truth) / std::sqrt (2.0), 1.0e-12);
    }
}

TEST (SinePairSums, TheResidualIsWhatTheFitLeavesOfTheSignal)
{
    // A tone and a line 10 Hz off: the residual of the tone's fit is the sum of squares of what
    // is left after subtracting the fitted tone, sample by sample.
    const double w = twoPi * 40.0 / 48000.0, line = twoPi * 50.0 / 48000.0;
    SinePairSums sums;
    double xx = 0.0;
    std::vector<double> x (20000);

    for (int n = 0; n < (int) x.size(); ++n)
    {
        x[(size_t) n] = valueAt ({{w, {0.1, 0.02}}, {line, {0.03, 0.05}}}, n);
        xx += x[(size_t) n] * x[(size_t) n];
        sums.add (x[(size_t) n], std::sin (w * n), std::cos (w * n));
    }

    const auto fitted = sums.solve();
    ASSERT_TRUE (fitted.has_value());
    double direct = 0.0;

    for (int n = 0; n < (int) x.size(); ++n)
    {
        const auto left = x[(size_t) n] - (fitted->real() * std::sin (w * n) + fitted->imag() * std::cos (w * n));
        direct += left * left;
    }

    EXPECT_NEAR (sums.residual (xx, *fitted), direct, 1.0e-9 * xx);
}

TEST (SinePairSums, NoFitWithoutSamplesThatTellSineFromCosine)
{
    EXPECT_FALSE (SinePairSums().solve().has_value());

    // A frequency of zero: the sine is zero throughout, the samples say nothing about it.
    SinePairSums still;

    for (int n = 0; n < 100; ++n)
        still.add (1.0, 0.0, 1.0);

    EXPECT_FALSE (still.solve().has_value());
}

TEST (FitSums, SeparatesATonesPartsFromLinesBesideIt)
{
    // A tone at 47 Hz with lines at 50 and 150 Hz, ten times as strong, over 0.3 s: the joint fit
    // gives every part back.
    const double rate = 48000.0;
    const std::vector<Component> components = {
        {twoPi * 47.0 / rate, {0.01, 0.004}},
        {twoPi * 50.0 / rate, {0.1, -0.05}},
        {twoPi * 150.0 / rate, {-0.02, 0.08}},
    };

    FitSums sums;
    double xx = 0.0;
    const int n = 2 * (int) components.size();

    for (int i = 0; i < (int) (0.3 * rate); ++i)
    {
        const auto x = valueAt (components, i);
        double basis[6];

        for (size_t k = 0; k < components.size(); ++k)
        {
            basis[2 * k] = std::sin (components[k].radiansPerSample * i);
            basis[2 * k + 1] = std::cos (components[k].radiansPerSample * i);
        }

        sums.add (basis, n, 1.0, x);
        xx += x * x;
    }

    double c[6] {};
    ASSERT_EQ (sums.solve (n, c), n);

    for (size_t k = 0; k < components.size(); ++k)
    {
        EXPECT_NEAR (c[2 * k], components[k].parts.real(), 1.0e-9) << k;
        EXPECT_NEAR (c[2 * k + 1], components[k].parts.imag(), 1.0e-9) << k;
    }

    // Nothing is left but rounding.
    EXPECT_LT (sums.residual (xx, c, n), 1.0e-12 * xx);
}

TEST (FitSums, ALineTheDataCannotTellFromTheToneIsLeftOut)
{
    // The "line" at the tone's own frequency: its pair is not solved, the tone's still is.
    const double w = twoPi * 50.0 / 48000.0;
    FitSums sums;

    for (int i = 0; i < 9600; ++i)
    {
        const double basis[4] = {std::sin (w * i), std::cos (w * i), std::sin (w * i), std::cos (w * i)};
        sums.add (basis, 4, 1.0, 0.2 * std::sin (w * i));
    }

    double c[4] = {9.0, 9.0, 9.0, 9.0};
    EXPECT_EQ (sums.solve (4, c), 2);
    EXPECT_NEAR (c[0], 0.2, 1.0e-12);
    EXPECT_NEAR (c[1], 0.0, 1.0e-12);
    EXPECT_EQ (c[2], 0.0);
    EXPECT_EQ (c[3], 0.0);
}
