#pragma once

#include <array>
#include <complex>
#include <optional>

namespace curvix
{

/**
    A sine at a known frequency as its two parts, x(t) = real * sin(wt) + imag * cos(wt): the
    sine's coefficient as the real part, the cosine's as the imaginary part. Its magnitude is the
    sine's amplitude (the RMS is that over the square root of 2); as a complex number it turns by
    e^(i w dt) when the clock moves by dt.
*/
using SineParts = std::complex<double>;

/** The RMS of a sine given by its parts. */
inline double rmsOf (SineParts parts) noexcept { return std::abs (parts) * 0.70710678118654752440; }

/**
    The sums from which least squares fit one sine of known frequency to a run of samples, with
    an optional weight per sample. Sums of separate runs add up to the sums of both.
*/
struct SinePairSums
{
    double xs = 0.0, xc = 0.0, ss = 0.0, cc = 0.0, sc = 0.0;

    /** One sample x against the sine and cosine of the fitted frequency at its time. */
    void add (double x, double sine, double cosine) noexcept
    {
        xs += x * sine;
        xc += x * cosine;
        ss += sine * sine;
        cc += cosine * cosine;
        sc += sine * cosine;
    }

    /** The same, the sample weighted. */
    void add (double x, double sine, double cosine, double weight) noexcept
    {
        const auto wx = weight * x;
        xs += wx * sine;
        xc += wx * cosine;
        ss += weight * sine * sine;
        cc += weight * cosine * cosine;
        sc += weight * sine * cosine;
    }

    void add (const SinePairSums& other) noexcept;

    /** The least-squares sine; nothing when the samples cannot tell a sine from a cosine (too
        few of them, or none). */
    std::optional<SineParts> solve() const noexcept;

    /** What a sine leaves unexplained of the samples whose squares sum to xx (unweighted sums
        only): sum of (x - fitted)^2. */
    double residual (double xx, SineParts parts) const noexcept;
};

/**
    The normal equations of a least-squares fit to a few basis functions at once (the tone's sine
    and cosine and those of the mains lines beside it): the upper triangle of the basis
    functions' products, row by row, and each one's product with the signal. Sums of separate
    runs add up to the sums of both.
*/
struct FitSums
{
    static constexpr int maxBasis = 10;

    std::array<double, maxBasis * (maxBasis + 1) / 2> gram {};
    std::array<double, maxBasis> projection {};

    /** One sample x against the first n basis functions' values at its time, weighted. The basis
        values lie outside these sums (restrict: stores to the sums need not reload them). */
    void add (const double* __restrict basis, int n, double weight, double x) noexcept
    {
        size_t index = 0;

        for (int a = 0; a < n; ++a)
        {
            const auto wb = weight * basis[a];
            projection[(size_t) a] += wb * x;

            for (int b = a; b < n; ++b)
                gram[index++] += wb * basis[b];
        }
    }

    /** The same without a weight. */
    void add (const double* __restrict basis, int n, double x) noexcept
    {
        size_t index = 0;

        for (int a = 0; a < n; ++a)
        {
            projection[(size_t) a] += basis[a] * x;

            for (int b = a; b < n; ++b)
                gram[index++] += basis[a] * basis[b];
        }
    }

    void add (const FitSums& other) noexcept
    {
        for (size_t i = 0; i < gram.size(); ++i)
            gram[i] += other.gram[i];

        for (size_t i = 0; i < projection.size(); ++i)
            projection[i] += other.projection[i];
    }

    /** Solves for the first n basis functions' coefficients, taking as many whole pairs (a sine
        and its cosine) as the data tell apart from those before them; the rest are 0. Returns
        how many were solved. */
    int solve (int n, double* coefficients) const noexcept;

    /** What n coefficients leave unexplained of the samples whose squares sum to xx (unweighted
        sums only): x.x - 2 c.p + c.G.c. */
    double residual (double xx, const double* coefficients, int n) const noexcept;
};

} // namespace curvix
