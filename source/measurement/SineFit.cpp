/*
 * Solves least-squares fits from accumulated sums. SinePairSums fits one sine and cosine by
 * Cramer's rule on their 2x2 normal equations, and FitSums fits up to ten basis functions through
 * a Cholesky factor of the packed Gram matrix. Both give the squared error from the same sums and
 * the signal's sum of squares, without the samples.
 */
#include "measurement/SineFit.h"

#include <algorithm>
#include <cmath>

namespace curvix
{

void SinePairSums::add (const SinePairSums& other) noexcept
{
    xs += other.xs;
    xc += other.xc;
    ss += other.ss;
    cc += other.cc;
    sc += other.sc;
}

std::optional<SineParts> SinePairSums::solve() const noexcept
{
    // The sums form [ss sc; sc cc] (a, b) = (xs, xc). det is tested relative to ss x cc, so the
    // test scales with the data, and a NaN det fails it.
    const auto det = ss * cc - sc * sc;

    if (! (det > 1.0e-9 * ss * cc) || ! std::isfinite (det))
        return std::nullopt;

    const SineParts parts ((xs * cc - xc * sc) / det, (xc * ss - xs * sc) / det);

    if (! std::isfinite (parts.real()) || ! std::isfinite (parts.imag()))
        return std::nullopt;

    return parts;
}

double SinePairSums::residual (double xx, SineParts parts) const noexcept
{
    const auto a = parts.real(), b = parts.imag();
    return xx - 2.0 * (a * xs + b * xc) + a * a * ss + 2.0 * a * b * sc + b * b * cc;
}

//==============================================================================
int FitSums::solve (int n, double* coefficients) const noexcept
{
    n = std::clamp (n, 0, maxBasis);

    // Cholesky decomposition (at most ten unknowns). A basis function that the data cannot tell
    // from those before it shows as a vanishing pivot: the solution then takes those before it
    // only.
    std::array<double, maxBasis * maxBasis> l {};
    // Reads the packed upper triangle row by row: row r starts at r x n - r(r-1)/2, so with n = 4
    // row 2 starts at 7. solve() and residual() must therefore get the same n the sums were added
    // with.
    const auto g = [this, n] (int row, int column)
    {
        const auto r = std::min (row, column), c = std::max (row, column);
        return gram[(size_t) (r * n - r * (r - 1) / 2 + (c - r))];
    };

    int solved = 0;

    for (int j = 0; j < n; ++j)
    {
        auto diagonal = g (j, j);

        for (int k = 0; k < j; ++k)
            diagonal -= l[(size_t) (j * maxBasis + k)] * l[(size_t) (j * maxBasis + k)];

        // Each pivot is compared with its column's own sum of squares. The first one that fails
        // ends the factorisation, and any later columns are left out.
        if (! (diagonal > 1.0e-10 * g (j, j)) || ! std::isfinite (diagonal))
            break;

        l[(size_t) (j * maxBasis + j)] = std::sqrt (diagonal);

        for (int i = j + 1; i < n; ++i)
        {
            auto v = g (i, j);

            for (int k = 0; k < j; ++k)
                v -= l[(size_t) (i * maxBasis + k)] * l[(size_t) (j * maxBasis + k)];

            l[(size_t) (i * maxBasis + j)] = v / l[(size_t) (j * maxBasis + j)];
        }

        solved = j + 1;
    }

    // Whole pairs only: a line's sine without its cosine is no line.
    solved -= solved % 2;

    // Forward substitution L y = p, then back substitution L^T c = y with L read transposed. Five
    // columns factored leave four solved, and coefficients from 4 up are 0.
    std::array<double, maxBasis> y {};

    for (int i = 0; i < solved; ++i)
    {
        auto v = projection[(size_t) i];

        for (int k = 0; k < i; ++k)
            v -= l[(size_t) (i * maxBasis + k)] * y[(size_t) k];

        y[(size_t) i] = v / l[(size_t) (i * maxBasis + i)];
    }

    for (int i = solved - 1; i >= 0; --i)
    {
        auto v = y[(size_t) i];

        for (int k = i + 1; k < solved; ++k)
            v -= l[(size_t) (k * maxBasis + i)] * coefficients[k];

        coefficients[i] = v / l[(size_t) (i * maxBasis + i)];
    }

    for (int i = solved; i < n; ++i)
        coefficients[i] = 0.0;

    return solved;
}

double FitSums::residual (double xx, const double* coefficients, int n) const noexcept
{
    auto residual = xx;
    size_t index = 0;

    for (int a = 0; a < n; ++a)
    {
        residual -= 2.0 * coefficients[a] * projection[(size_t) a];

        for (int b = a; b < n; ++b)
            residual += (a == b ? 1.0 : 2.0) * coefficients[a] * coefficients[b] * gram[index++];
    }

    return residual;
}

} // namespace curvix
