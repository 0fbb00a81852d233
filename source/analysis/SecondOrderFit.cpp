#include "analysis/SecondOrderFit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace curvix::analysis
{

namespace
{
    /** dB per neper of a power ratio, 10 / ln 10, and of an amplitude ratio, 20 / ln 10. */
    constexpr double dbPerLogPower = 4.342944819032518;
    constexpr double dbPerLogAmplitude = 2.0 * dbPerLogPower;

    constexpr double minimumQ = 0.05;
    constexpr double maximumQ = 1000.0;

    /** The search may take f0 this far (as a factor) outside the points' range. */
    constexpr double searchMargin = 4.0;

    /** A fit whose f0 lies further outside the points' range than this factor is not a
        resonance found in the curve. */
    constexpr double acceptedMargin = 2.0;

    /** Above this RMS residual (dB) the first fit is checked against a coarse grid, in case it
        settled in a local minimum. */
    constexpr double suspiciousResidualDb = 0.25;

    constexpr int maximumEvaluations = 80;

    /** The search stops once a step would move ln f0 and ln Q by less than this, or has
        moved them by less than ten times this: near the minimum each Gauss-Newton step
        shrinks the error to about its square, and a part in 100000 of f0 and Q is below
        anything a measurement resolves. */
    constexpr double convergedStep = 1.0e-5;

    /** The points in the form the fit works on. The model's level is linear in the gain and
        the slope, so these two are solved exactly for every (f0, Q) and only the resonance is
        searched: the level of every point is regressed on its centred log frequency. */
    struct Problem
    {
        std::vector<double> hzSquared;
        std::vector<double> centredLogDb; // 20 log10 f minus its mean
        std::vector<double> levelDb;
        double meanLogDb = 0.0;
        double meanLevelDb = 0.0;
        double sumSquaredLog = 0.0;
        double lowestHz = 0.0, highestHz = 0.0;

        size_t size() const noexcept { return levelDb.size(); }
    };

    Problem makeProblem (const CurvePoint* measured, size_t size, size_t step)
    {
        Problem problem;
        const auto count = (size + step - 1) / step;
        problem.hzSquared.reserve (count);
        problem.centredLogDb.reserve (count);
        problem.levelDb.reserve (count);

        for (size_t i = 0; i < size; i += step)
        {
            const auto& p = measured[i];
            problem.hzSquared.push_back (p.hz * p.hz);
            problem.centredLogDb.push_back (dbPerLogAmplitude * std::log (p.hz));
            problem.levelDb.push_back (p.db);
        }

        const auto n = (double) problem.size();
        double sum = 0.0;

        for (auto l : problem.centredLogDb)
            sum += l;

        problem.meanLogDb = sum / n;
        sum = 0.0;

        for (auto db : problem.levelDb)
            sum += db;

        problem.meanLevelDb = sum / n;

        for (auto& l : problem.centredLogDb)
        {
            l -= problem.meanLogDb;
            problem.sumSquaredLog += l * l;
        }

        problem.lowestHz = measured[0].hz;
        problem.highestHz = measured[size - 1].hz;
        return problem;
    }

    /** The resonance's parameters as searched: ln f0 and ln Q. */
    struct Parameters
    {
        double logF0 = 0.0;
        double logQ = 0.0;
    };

    /** Everything known at one (f0, Q): the cost (sum of squared residuals, in dB^2) with the
        best gain and slope, the gradient terms and the Gauss-Newton matrix. */
    struct Evaluation
    {
        Parameters at;
        double cost = std::numeric_limits<double>::infinity();
        double meanLevel = 0.0; // the best level at the mean log frequency, dB
        double slope = 0.0;
        double gradF0 = 0.0, gradQ = 0.0;
        double mFF = 0.0, mFQ = 0.0, mQQ = 0.0;
    };

    /** Scratch space for one evaluation, kept between evaluations to avoid allocating. */
    struct Scratch
    {
        std::vector<double> logDenominator;

        explicit Scratch (size_t n)
            : logDenominator (n)
        {
        }
    };

    /** Evaluates the fit at (f0, Q). `near` is a recent evaluation whose gain and slope are
        taken off the levels first: the sums below then stay small near the minimum, and the
        cost, found as a difference of sums, keeps its precision. */
    Evaluation evaluate (const Problem& problem, Parameters at, const Evaluation& near, Scratch& scratch)
    {
        const auto n = problem.size();
        const auto inverseF0Squared = std::exp (-2.0 * at.logF0);
        const auto inverseQSquared = std::exp (-2.0 * at.logQ);
        auto* logDenominator = scratch.logDenominator.data();

        // The resonance's level is -10 log10 D with D = (1 - u)^2 + u / Q^2, u = (f / f0)^2.
        // The logarithms are taken in a loop of their own, so that the arithmetic around them
        // is not interrupted by the calls.
        for (size_t i = 0; i < n; ++i)
        {
            const auto u = problem.hzSquared[i] * inverseF0Squared;
            logDenominator[i] = (1.0 - u) * (1.0 - u) + u * inverseQSquared;
        }

        for (size_t i = 0; i < n; ++i)
            logDenominator[i] = std::log (logDenominator[i]);

        // What is left of the measured level once the resonance is taken off (z) is a straight
        // line in log f (gain and slope) plus the residual r. Every sum is taken in one pass;
        // the line is then solved and its part taken out of the sums.
        double sZ = 0.0, sZZ = 0.0, sLZ = 0.0, sFZ = 0.0, sQZ = 0.0;
        double sF = 0.0, sQ = 0.0, sLF = 0.0, sLQ = 0.0, sFF = 0.0, sFQ = 0.0, sQQ = 0.0;

        for (size_t i = 0; i < n; ++i)
        {
            const auto u = problem.hzSquared[i] * inverseF0Squared;
            const auto oneMinusU = 1.0 - u;
            const auto damping = u * inverseQSquared;
            const auto scale = dbPerLogPower / (oneMinusU * oneMinusU + damping);
            const auto l = problem.centredLogDb[i];

            const auto z = problem.levelDb[i] + dbPerLogPower * logDenominator[i] - near.meanLevel - near.slope * l;
            const auto hF = -scale * (4.0 * u * oneMinusU - 2.0 * damping);
            const auto hQ = scale * 2.0 * damping;

            sZ += z;
            sZZ += z * z;
            sLZ += l * z;
            sFZ += hF * z;
            sQZ += hQ * z;
            sF += hF;
            sQ += hQ;
            sLF += l * hF;
            sLQ += l * hQ;
            sFF += hF * hF;
            sFQ += hF * hQ;
            sQQ += hQ * hQ;
        }

        const auto nn = (double) n;
        const auto sxx = problem.sumSquaredLog;
        const auto meanZ = sZ / nn;
        const auto slopeZ = sLZ / sxx;

        Evaluation e;
        e.at = at;
        e.meanLevel = near.meanLevel + meanZ;
        e.slope = near.slope + slopeZ;
        e.cost = std::max (0.0, sZZ - sZ * meanZ - sLZ * slopeZ);

        // The gradient is the derivatives against the residual; the matrix takes the
        // derivatives with their own straight-line part projected out, since the gain and the
        // slope follow every change of f0 and Q.
        e.gradF0 = sFZ - meanZ * sF - slopeZ * sLF;
        e.gradQ = sQZ - meanZ * sQ - slopeZ * sLQ;
        e.mFF = sFF - sF * sF / nn - sLF * sLF / sxx;
        e.mFQ = sFQ - sF * sQ / nn - sLF * sLQ / sxx;
        e.mQQ = sQQ - sQ * sQ / nn - sLQ * sLQ / sxx;
        return e;
    }

    /** A line at the points' mean level, for the first evaluation of a search. */
    Evaluation levelOnly (const Problem& problem)
    {
        Evaluation e;
        e.meanLevel = problem.meanLevelDb;
        return e;
    }

    struct Box
    {
        double lowLogF0, highLogF0, lowLogQ, highLogQ;

        Parameters clamp (Parameters p) const noexcept
        {
            return {std::clamp (p.logF0, lowLogF0, highLogF0), std::clamp (p.logQ, lowLogQ, highLogQ)};
        }
    };

    Box searchBox (const Problem& problem)
    {
        return {std::log (problem.lowestHz / searchMargin), std::log (problem.highestHz * searchMargin),
                std::log (minimumQ), std::log (maximumQ)};
    }

    /** Levenberg-Marquardt on (ln f0, ln Q), from the given start, with a bounded number of
        evaluations. */
    Evaluation refine (const Problem& problem, Parameters start, Scratch& scratch)
    {
        const auto box = searchBox (problem);
        auto current = evaluate (problem, box.clamp (start), levelOnly (problem), scratch);
        double lambda = 1.0e-3;

        for (int evaluations = 1; evaluations < maximumEvaluations && std::isfinite (current.cost);)
        {
            const auto aFF = current.mFF * (1.0 + lambda) + 1.0e-12;
            const auto aQQ = current.mQQ * (1.0 + lambda) + 1.0e-12;
            const auto det = aFF * aQQ - current.mFQ * current.mFQ;

            auto stepF = (aQQ * current.gradF0 - current.mFQ * current.gradQ) / det;
            auto stepQ = (aFF * current.gradQ - current.mFQ * current.gradF0) / det;

            if (! (det > 0.0) || ! std::isfinite (stepF) || ! std::isfinite (stepQ))
            {
                lambda *= 10.0;

                if (lambda > 1.0e12)
                    break;

                continue;
            }

            // No step of more than a factor e in f0 or Q at once: far from the minimum the
            // quadratic model says little.
            const auto largest = std::max (std::abs (stepF), std::abs (stepQ));

            if (largest > 1.0)
            {
                stepF /= largest;
                stepQ /= largest;
            }

            const auto next = box.clamp ({current.at.logF0 + stepF, current.at.logQ + stepQ});
            const auto moved = std::max (std::abs (next.logF0 - current.at.logF0), std::abs (next.logQ - current.at.logQ));

            if (moved < convergedStep)
                break;

            const auto trial = evaluate (problem, next, current, scratch);
            ++evaluations;

            if (trial.cost < current.cost)
            {
                const auto gain = current.cost - trial.cost;
                current = trial;
                lambda = std::max (lambda * 0.2, 1.0e-9);

                if (moved < 10.0 * convergedStep || gain <= 1.0e-12 * current.cost + 1.0e-24)
                    break;
            }
            else
            {
                lambda *= 10.0;

                if (lambda > 1.0e12)
                    break;
            }
        }

        return current;
    }

    /** The best point of a coarse grid over f0 and Q, judged on at most about 48 points. */
    Parameters gridStart (const CurvePoint* measured, size_t size)
    {
        const auto step = std::max<size_t> (1, size / 48);
        const auto coarse = makeProblem (measured, size, step);
        Scratch scratch (coarse.size());
        const auto flat = levelOnly (coarse);

        constexpr int f0Steps = 16;
        constexpr double qs[] {0.5, 0.8, 1.3, 2.5, 5.0, 10.0};
        const auto lowLog = std::log (coarse.lowestHz / acceptedMargin);
        const auto highLog = std::log (coarse.highestHz * acceptedMargin);

        Parameters best {0.5 * (lowLog + highLog), 0.0};
        double bestCost = std::numeric_limits<double>::infinity();

        for (int i = 0; i < f0Steps; ++i)
        {
            const auto logF0 = lowLog + (highLog - lowLog) * (double) i / (double) (f0Steps - 1);

            for (auto q : qs)
            {
                const auto e = evaluate (coarse, {logF0, std::log (q)}, flat, scratch);

                if (e.cost < bestCost)
                {
                    bestCost = e.cost;
                    best = e.at;
                }
            }
        }

        return best;
    }

    /** Q as the curve's -3 dB edges suggest it (the bandwidth, or twice the distance to the
        one edge found), or else its peak height, or else 1. */
    double startingQ (const FitStart& start)
    {
        const auto peak = *start.peakHz;
        double q = 0.0;

        if (start.lowEdgeHz && start.highEdgeHz)
            q = peak / (*start.highEdgeHz - *start.lowEdgeHz);
        else if (start.lowEdgeHz || start.highEdgeHz)
            q = 0.5 / std::abs (std::log (start.lowEdgeHz.value_or (start.highEdgeHz.value_or (0.0)) / peak));
        else if (start.peakHeightDb)
            // A flat-driven resonance stands about 20 log10 Q over its plateau.
            q = std::pow (10.0, std::clamp (*start.peakHeightDb, -6.0, 40.0) / 20.0);

        return std::isfinite (q) && q > 0.0 ? std::clamp (q, minimumQ, maximumQ) : 1.0;
    }

    bool isFinite (const Evaluation& e)
    {
        return std::isfinite (e.cost) && std::isfinite (e.meanLevel) && std::isfinite (e.slope) && std::isfinite (e.at.logF0) && std::isfinite (e.at.logQ);
    }
} // namespace

std::optional<SecondOrderFit> fitSecondOrder (const std::vector<CurvePoint>& points, const FitStart& start)
{
    const auto measured = measuredPoints (points);
    return fitMeasuredPoints (measured.data(), measured.size(), start);
}

std::optional<SecondOrderFit> fitMeasuredPoints (const CurvePoint* measured, size_t size, const FitStart& start)
{
    if (measured == nullptr || size < (size_t) minimumFitPoints)
        return std::nullopt;

    const auto problem = makeProblem (measured, size, 1);
    Scratch scratch (problem.size());
    Evaluation best;

    const bool peakUsable = start.peakHz && isUsableFrequency (*start.peakHz);

    if (peakUsable)
    {
        // Start at the peak with the Q that the curve's edges (or its height) suggest.
        best = refine (problem, {std::log (*start.peakHz), std::log (startingQ (start))}, scratch);
    }

    const auto residual = [&problem] (const Evaluation& e)
    { return std::sqrt (e.cost / (double) problem.size()); };

    if (! peakUsable || ! isFinite (best) || residual (best) > suspiciousResidualDb)
    {
        const auto fromGrid = refine (problem, gridStart (measured, size), scratch);

        if (fromGrid.cost < best.cost || ! isFinite (best))
            best = fromGrid;
    }

    if (! isFinite (best))
        return std::nullopt;

    const auto f0 = std::exp (best.at.logF0);
    const auto q = std::exp (best.at.logQ);

    if (f0 < problem.lowestHz / acceptedMargin || f0 > problem.highestHz * acceptedMargin || q <= minimumQ * 1.001 || q >= maximumQ / 1.001)
        return std::nullopt;

    SecondOrderFit fit;
    fit.naturalHz = f0;
    fit.q = q;
    fit.slope = best.slope;
    fit.gainDb = best.meanLevel + best.slope * (dbPerLogAmplitude * std::log (fitReferenceHz) - problem.meanLogDb);
    fit.residualDb = residual (best);
    fit.pointsUsed = (int) problem.size();

    if (! std::isfinite (fit.gainDb) || ! std::isfinite (fit.residualDb))
        return std::nullopt;

    return fit;
}

double fittedLevelDb (const SecondOrderFit& fit, double hz) noexcept
{
    if (! isUsableFrequency (hz))
        return std::numeric_limits<double>::quiet_NaN();

    const auto x = hz / fit.naturalHz;
    const auto real = 1.0 - x * x;
    const auto imaginary = x / fit.q;
    return fit.gainDb + 20.0 * fit.slope * std::log10 (hz / fitReferenceHz) - 10.0 * std::log10 (real * real + imaginary * imaginary);
}

} // namespace curvix::analysis
