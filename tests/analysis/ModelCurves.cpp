/*
 * Evaluates the two reference models straight from their formulas, and finds a resonance's peak
 * and -3 dB edges by plain numerics, so tests can compare the library's analysis against them.
 * Resonance::levelDb and Circuit::levelDb are independent level functions. findTruePeak scans a
 * Resonance on a log grid and then refines the result with golden-section search. findTrueEdge
 * walks outwards from that peak until the level has fallen 3 dB. withUniformError perturbs sampled
 * points with the caller's generator, so results repeat only when the caller seeds it the same
 * way.
 */
#include "ModelCurves.h"

#include <cmath>
#include <complex>

namespace curvix::analysis::testing
{

namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;
}

double Resonance::levelDb (double hz) const
{
    // x is the frequency relative to naturalHz. At x = 1 the real part vanishes and |denominator|
    // = 1/q, so with naturalHz 1000, q 2 and slope 0 the level is gainDb + 20·log10(2) ≈ gainDb +
    // 6.02 dB.
    const auto x = hz / naturalHz;
    const std::complex<double> denominator (1.0 - x * x, x / q);
    return gainDb + 20.0 * std::log10 (std::pow (hz / 1000.0, slope) / std::abs (denominator));
}

double Circuit::levelDb (double hz) const
{
    const auto omega = twoPi * hz;
    // Load and loss are in parallel, so their conductances add; a lossOhm of 0 means there is no
    // loss branch, not a short.
    const auto conductance = 1.0 / loadOhm + (lossOhm > 0.0 ? 1.0 / lossOhm : 0.0);
    // Divider of the series impedance R + jωL into the parallel admittance G + jωC, giving H = 1 /
    // (1 + Z·Y); near 0 Hz this tends to 1 / (1 + R·G).
    const auto transfer = 1.0 / (1.0 + std::complex<double> (resistanceOhm, omega * inductanceH) * std::complex<double> (conductance, omega * capacitanceF));
    return 20.0 * std::log10 (std::abs (transfer) * std::pow (hz / 1000.0, slope));
}

std::vector<CurvePoint> withUniformError (std::vector<CurvePoint> points, double amplitudeDb, std::mt19937& random)
{
    // Each point gets an independent error drawn from [-amplitudeDb, amplitudeDb], and the
    // generator advances, so successive calls give different errors.
    std::uniform_real_distribution<double> error (-amplitudeDb, amplitudeDb);

    for (auto& p : points)
        p.db += error (random);

    return points;
}

std::optional<TruePeak> findTruePeak (const Resonance& model, double lowHz, double highHz)
{
    // A coarse scan over 20000 log-spaced steps; best holds the index of the highest level so far,
    // and ties keep the earlier index.
    constexpr int steps = 20000;
    const auto lowLog = std::log (lowHz);
    const auto span = std::log (highHz) - lowLog;
    int best = 0;

    for (int i = 1; i <= steps; ++i)
        if (model.levelDb (std::exp (lowLog + span * i / steps)) > model.levelDb (std::exp (lowLog + span * best / steps)))
            best = i;

    // A maximum on either end of the grid means the level still rises towards that limit, so there
    // is no interior peak.
    if (best == 0 || best == steps)
        return std::nullopt;

    // The peak is bracketed by the grid points on each side of best, and the search stays in log
    // frequency.
    auto a = lowLog + span * (best - 1) / steps;
    auto b = lowLog + span * (best + 1) / steps;
    const auto ratio = (std::sqrt (5.0) - 1.0) / 2.0;

    // Each iteration keeps the part holding the larger interior level and shrinks the bracket by
    // about 0.618; 200 iterations go far below double resolution.
    for (int i = 0; i < 200; ++i)
    {
        const auto c = b - ratio * (b - a);
        const auto d = a + ratio * (b - a);

        if (model.levelDb (std::exp (c)) > model.levelDb (std::exp (d)))
            b = d;
        else
            a = c;
    }

    const auto hz = std::exp (0.5 * (a + b));
    return TruePeak {hz, model.levelDb (hz)};
}

std::optional<double> findTrueEdge (const Resonance& model, const TruePeak& peak, double limitHz)
{
    // The edge is the first point outwards whose level is peak.db - 3 or lower; below takes a log
    // frequency.
    const auto threshold = peak.db - 3.0;
    const auto below = [&] (double logHz)
    { return model.levelDb (std::exp (logHz)) <= threshold; };

    // Step outwards in small log steps until the level is 3 dB down, then bisect.
    const auto direction = limitHz > peak.hz ? 1.0 : -1.0;
    const auto limit = std::log (limitHz);
    auto inside = std::log (peak.hz);
    constexpr double step = 1.0e-3;

    for (;;)
    {
        // The step is clamped to the limit when it would reach or cross it in the search
        // direction, so the limit itself is the last point tested.
        const auto pastLimit = (inside + direction * step - limit) * direction >= 0.0;
        const auto next = pastLimit ? limit : inside + direction * step;

        if (below (next))
        {
            auto outside = next;

            // Bisection keeps inside above the threshold and outside at or below it; 100 halvings
            // of a 1e-3 log step leave no width a double can resolve.
            for (int i = 0; i < 100; ++i)
            {
                const auto middle = 0.5 * (inside + outside);
                (below (middle) ? outside : inside) = middle;
            }

            return std::exp (0.5 * (inside + outside));
        }

        // The limit itself is still above the threshold, so there is no edge in range.
        if (pastLimit)
            return std::nullopt;

        inside = next;
    }
}

} // namespace curvix::analysis::testing
