#include "analysis/ImpedanceFit.h"

#include "analysis/Curve.h"
#include "analysis/SiValue.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace curvix::analysis
{

namespace
{
    constexpr double pi = 3.14159265358979323846264338327950288;
    constexpr double twoPi = 2.0 * pi;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();

    using Complex = std::complex<double>;
    const Complex j (0.0, 1.0);

    /** The most values a circuit has: ln R, ln L, ln C and the loss (ln Rp or alpha). */
    constexpr int maxParameters = 4;
    using Values = std::array<double, maxParameters>;

    /** Where each value may go: wide enough for any coil, narrow enough that the arithmetic
        stays finite. The loss is ln Rp or alpha, by the model. */
    constexpr Values lowest {-6.907755278982137 /* 1 mohm */, -20.72326583694641 /* 1 nH */, -41.44653167389282 /* 1e-18 F */, 0.0};
    constexpr Values highest {20.72326583694641 /* 1 Gohm */, 13.815510557964274 /* 1 MH */, -4.605170185988091 /* 10 mF */, 0.0};
    constexpr double lowestLogLossOhm = -4.605170185988091; // 10 mohm
    constexpr double highestLogLossOhm = 29.933606208922594; // 1e13 ohm
    constexpr double highestLossExponent = 0.9;

    /** A loss model is taken when its F ratio against the fit without loss exceeds this: noise
        alone gives a ratio of about 1 (and above 25 about once in two million fits). */
    constexpr double lossModelFRatio = 25.0;

    /** The sum of squares below which a fit counts as exact, per residual: a part in a million
        of |Z|, or 0.00006 degrees, is below anything a measurement resolves. */
    constexpr double exactResidualSquared = 1.0e-12;

    constexpr int maximumIterations = 400;

    /** One point as the fit uses it. */
    struct Sample
    {
        double hz, omega, logRatio; // ln (f / fallingInductanceReferenceHz)
        Complex z, logZ;
    };

    /** A circuit being fitted: its model and its values (see lowest and highest). */
    struct Circuit
    {
        ImpedanceLossModel model = ImpedanceLossModel::none;
        Values x {};

        int parameterCount() const noexcept { return model == ImpedanceLossModel::none ? 3 : 4; }
    };

    bool isFinite (Complex z) noexcept { return std::isfinite (z.real()) && std::isfinite (z.imag()); }

    /** The coil's branch (L with its loss) at a frequency, and its derivatives by ln L and by
        the loss value. */
    Complex coilBranch (const Circuit& circuit, double omega, double logRatio, Complex* byLogL = nullptr, Complex* byLoss = nullptr) noexcept
    {
        const auto inductance = std::exp (circuit.x[1]);

        switch (circuit.model)
        {
            case ImpedanceLossModel::parallelResistance:
            {
                const auto lossOhm = std::exp (circuit.x[3]);
                const auto reactance = j * omega * inductance;
                const auto branch = reactance * lossOhm / (reactance + lossOhm);

                if (byLogL != nullptr)
                {
                    *byLogL = branch * branch / reactance;
                    *byLoss = branch * branch / lossOhm;
                }

                return branch;
            }

            case ImpedanceLossModel::fallingInductance:
            {
                const auto alpha = circuit.x[3];
                const auto reactance = omega * inductance * std::exp (-alpha * logRatio);
                const auto lossFactor = std::tan (alpha * pi / 2.0);
                const auto branch = reactance * Complex (lossFactor, 1.0);

                if (byLogL != nullptr)
                {
                    *byLogL = branch;
                    *byLoss = -logRatio * branch + reactance * (pi / 2.0) * (1.0 + lossFactor * lossFactor);
                }

                return branch;
            }

            case ImpedanceLossModel::none:
                break;
        }

        const auto branch = j * omega * inductance;

        if (byLogL != nullptr)
            *byLogL = branch;

        return branch;
    }

    /** The circuit's impedance at a frequency (C left out when capacitance is 0). */
    Complex impedance (const Circuit& circuit, double hz, bool withCapacitance = true) noexcept
    {
        const auto omega = twoPi * hz;
        const auto series = std::exp (circuit.x[0]) + coilBranch (circuit, omega, std::log (hz / fallingInductanceReferenceHz));

        if (! withCapacitance)
            return series;

        return 1.0 / (j * omega * std::exp (circuit.x[2]) + 1.0 / series);
    }

    /** What one evaluation of the fit gives: the cost (sum of |ln (Z_measured / Z_model)|^2),
        the Gauss-Newton matrix D^T D and the vector D^T r, D being the derivatives of ln Z by
        the values and r the residuals. */
    struct Evaluation
    {
        double cost = std::numeric_limits<double>::infinity();
        std::array<std::array<double, maxParameters>, maxParameters> matrix {};
        Values gradient {};
    };

    Evaluation evaluate (const Circuit& circuit, const std::vector<Sample>& samples)
    {
        const auto count = circuit.parameterCount();
        const auto resistance = std::exp (circuit.x[0]);
        const auto capacitance = std::exp (circuit.x[2]);
        Evaluation e;
        double cost = 0.0;

        for (const auto& s : samples)
        {
            Complex byLogL, byLoss;
            const auto series = resistance + coilBranch (circuit, s.omega, s.logRatio, &byLogL, &byLoss);
            const auto capacitive = j * s.omega * capacitance;
            const auto admittance = capacitive + 1.0 / series;

            // ln Z = -ln Y; the residual's phase is wrapped to +-pi.
            auto residual = s.logZ + std::log (admittance);
            residual.imag (std::remainder (residual.imag(), twoPi));

            // d ln Z / dq = (dZs / dq) / (Zs^2 Y) for the series values, -j w C / Y for ln C.
            const auto seriesScale = 1.0 / (series * series * admittance);
            const Complex derivatives[maxParameters] {resistance * seriesScale, byLogL * seriesScale, -capacitive / admittance, byLoss * seriesScale};

            cost += std::norm (residual);

            for (int p = 0; p < count; ++p)
            {
                e.gradient[(size_t) p] += derivatives[p].real() * residual.real() + derivatives[p].imag() * residual.imag();

                for (int q = 0; q <= p; ++q)
                    e.matrix[(size_t) p][(size_t) q] += derivatives[p].real() * derivatives[q].real() + derivatives[p].imag() * derivatives[q].imag();
            }
        }

        for (int p = 0; p < count; ++p)
            for (int q = p + 1; q < count; ++q)
                e.matrix[(size_t) p][(size_t) q] = e.matrix[(size_t) q][(size_t) p];

        e.cost = std::isfinite (cost) ? cost : std::numeric_limits<double>::infinity();
        return e;
    }

    /** Solves a small system by Gaussian elimination with partial pivoting; false when it is
        singular. */
    bool solve (std::array<std::array<double, maxParameters>, maxParameters> a, Values b, int n, Values& x)
    {
        for (int column = 0; column < n; ++column)
        {
            int pivot = column;

            for (int row = column + 1; row < n; ++row)
                if (std::abs (a[(size_t) row][(size_t) column]) > std::abs (a[(size_t) pivot][(size_t) column]))
                    pivot = row;

            if (! (std::abs (a[(size_t) pivot][(size_t) column]) > 0.0))
                return false;

            std::swap (a[(size_t) pivot], a[(size_t) column]);
            std::swap (b[(size_t) pivot], b[(size_t) column]);

            for (int row = column + 1; row < n; ++row)
            {
                const auto factor = a[(size_t) row][(size_t) column] / a[(size_t) column][(size_t) column];

                for (int k = column; k < n; ++k)
                    a[(size_t) row][(size_t) k] -= factor * a[(size_t) column][(size_t) k];

                b[(size_t) row] -= factor * b[(size_t) column];
            }
        }

        for (int row = n - 1; row >= 0; --row)
        {
            auto sum = b[(size_t) row];

            for (int k = row + 1; k < n; ++k)
                sum -= a[(size_t) row][(size_t) k] * x[(size_t) k];

            x[(size_t) row] = sum / a[(size_t) row][(size_t) row];
        }

        return std::all_of (x.begin(), x.begin() + n, [] (double v) { return std::isfinite (v); });
    }

    Values lowerBounds (ImpedanceLossModel model)
    {
        auto bounds = lowest;
        bounds[3] = model == ImpedanceLossModel::parallelResistance ? lowestLogLossOhm : 0.0;
        return bounds;
    }

    Values upperBounds (ImpedanceLossModel model)
    {
        auto bounds = highest;
        bounds[3] = model == ImpedanceLossModel::parallelResistance ? highestLogLossOhm : highestLossExponent;
        return bounds;
    }

    /** A fitted circuit and its cost. */
    struct Fitted
    {
        Circuit circuit;
        double cost = std::numeric_limits<double>::infinity();
    };

    /** Levenberg-Marquardt from a start, within the bounds, with a bounded number of steps. */
    Fitted refine (Circuit circuit, const std::vector<Sample>& samples)
    {
        const auto n = circuit.parameterCount();
        const auto low = lowerBounds (circuit.model), high = upperBounds (circuit.model);

        for (int p = 0; p < n; ++p)
            circuit.x[(size_t) p] = std::clamp (circuit.x[(size_t) p], low[(size_t) p], high[(size_t) p]);

        auto current = evaluate (circuit, samples);
        double lambda = 1.0e-3;

        for (int iteration = 0; iteration < maximumIterations && std::isfinite (current.cost); ++iteration)
        {
            double largestDiagonal = 0.0;

            for (int p = 0; p < n; ++p)
                largestDiagonal = std::max (largestDiagonal, current.matrix[(size_t) p][(size_t) p]);

            auto damped = current.matrix;

            for (int p = 0; p < n; ++p)
                damped[(size_t) p][(size_t) p] += lambda * std::max (current.matrix[(size_t) p][(size_t) p], 1.0e-9 * largestDiagonal + 1.0e-300);

            Values step {};

            if (! solve (damped, current.gradient, n, step))
            {
                lambda *= 10.0;

                if (lambda > 1.0e12)
                    break;

                continue;
            }

            // No step of more than a factor e in any value at once: far from the minimum the
            // linear model says little.
            double largest = 0.0;

            for (int p = 0; p < n; ++p)
                largest = std::max (largest, std::abs (step[(size_t) p]));

            const auto scale = largest > 1.0 ? 1.0 / largest : 1.0;
            auto trial = circuit;
            double moved = 0.0;

            for (int p = 0; p < n; ++p)
            {
                trial.x[(size_t) p] = std::clamp (circuit.x[(size_t) p] + scale * step[(size_t) p], low[(size_t) p], high[(size_t) p]);
                moved = std::max (moved, std::abs (trial.x[(size_t) p] - circuit.x[(size_t) p]));
            }

            if (moved < 1.0e-13)
                break;

            const auto next = evaluate (trial, samples);

            if (next.cost < current.cost)
            {
                const auto gain = current.cost - next.cost;
                circuit = trial;
                current = next;
                lambda = std::max (lambda * 0.2, 1.0e-12);

                if (gain <= 1.0e-14 * current.cost || moved < 1.0e-11)
                    break;
            }
            else
            {
                lambda *= 8.0;

                if (lambda > 1.0e12)
                    break;
            }
        }

        return {circuit, current.cost};
    }

    /** Where the fit starts: R and L from the lowest point, C from the resonance the curve
        shows (or from the rise towards it at the highest point), and the peak for Rp. */
    struct Start
    {
        double resistance, inductance, capacitance, peakOhm, peakOmega;
    };

    Start startValues (const std::vector<Sample>& samples)
    {
        const auto& first = samples.front();
        Start start {};
        start.resistance = first.z.real() > 0.0 ? first.z.real() : std::abs (first.z);
        start.inductance = std::max (first.z.imag() / first.omega, 1.0e-9);

        size_t peak = 0;

        for (size_t i = 1; i < samples.size(); ++i)
            if (std::abs (samples[i].z) > std::abs (samples[peak].z))
                peak = i;

        // The phase crossing 0 nearest the peak, interpolated in log frequency.
        std::optional<double> crossingOmega;
        size_t crossingDistance = samples.size();

        for (size_t i = 1; i < samples.size(); ++i)
        {
            const auto before = samples[i - 1].logZ.imag(), after = samples[i].logZ.imag();

            if (before > 0.0 && after <= 0.0)
            {
                const auto distance = i > peak ? i - peak : peak - i;

                if (distance < crossingDistance)
                {
                    const auto t = before / (before - after);
                    crossingOmega = samples[i - 1].omega * std::pow (samples[i].omega / samples[i - 1].omega, t);
                    crossingDistance = distance;
                }
            }
        }

        start.peakOhm = std::abs (samples[peak].z);
        start.peakOmega = crossingOmega.value_or (samples[peak].omega);

        if (crossingOmega)
        {
            start.capacitance = 1.0 / (*crossingOmega * *crossingOmega * start.inductance);
        }
        else
        {
            // Below the resonance Im Y = w C - w L / (R^2 + w^2 L^2): what is left of the
            // highest point's admittance once the coil's part is taken off is C's.
            const auto& last = samples.back();
            const auto omegaL = last.omega * start.inductance;
            const auto coil = omegaL / (start.resistance * start.resistance + omegaL * omegaL);
            const auto capacitance = ((1.0 / last.z).imag() + coil) / last.omega;
            const auto aboveRange = 10.0 * last.omega;
            start.capacitance = capacitance > 0.0 ? capacitance : 1.0 / (aboveRange * aboveRange * start.inductance);
        }

        return start;
    }

    Fitted fitWithoutLoss (const Start& start, const std::vector<Sample>& samples)
    {
        Circuit circuit;
        circuit.x = {std::log (start.resistance), std::log (start.inductance), std::log (start.capacitance), 0.0};
        return refine (circuit, samples);
    }

    /** The better of fits from a few starts of the loss value. */
    Fitted fitWithLoss (ImpedanceLossModel model, const Fitted& withoutLoss, const Start& start, const std::vector<Sample>& samples)
    {
        std::vector<double> lossStarts;

        if (model == ImpedanceLossModel::parallelResistance)
        {
            // At the peak the circuit is about a conductance: the coil's share of it,
            // R / (R^2 + (w L)^2), and the loss's.
            const auto r = std::exp (withoutLoss.circuit.x[0]), omegaL = start.peakOmega * std::exp (withoutLoss.circuit.x[1]);
            const auto lossConductance = 1.0 / start.peakOhm - r / (r * r + omegaL * omegaL);
            const auto estimate = lossConductance > 0.01 / start.peakOhm ? 1.0 / lossConductance : 100.0 * start.peakOhm;
            lossStarts = {std::log (estimate), std::log (10.0 * estimate)};
        }
        else
        {
            lossStarts = {0.02, 0.08, 0.25};
        }

        Fitted best;

        for (auto loss : lossStarts)
        {
            auto circuit = withoutLoss.circuit;
            circuit.model = model;
            circuit.x[3] = loss;
            const auto fitted = refine (circuit, samples);

            if (fitted.cost < best.cost)
                best = fitted;
        }

        return best;
    }

    /** The frequency where the circuit's phase crosses 0 from inductive to capacitive between
        the samples, found by bisection in log frequency; nothing when it does not. */
    std::optional<double> phaseCrossing (const Circuit& circuit, const std::vector<Sample>& samples)
    {
        for (size_t i = 1; i < samples.size(); ++i)
        {
            if (! (impedance (circuit, samples[i - 1].hz).imag() > 0.0 && impedance (circuit, samples[i].hz).imag() <= 0.0))
                continue;

            auto low = std::log (samples[i - 1].hz), high = std::log (samples[i].hz);

            for (int step = 0; step < 200 && high - low > 1.0e-15 * std::abs (high); ++step)
            {
                const auto middle = 0.5 * (low + high);
                (impedance (circuit, std::exp (middle)).imag() > 0.0 ? low : high) = middle;
            }

            return std::exp (0.5 * (low + high));
        }

        return std::nullopt;
    }

    /** The largest |Z| of the circuit within an octave of its resonance: a scan, then
        golden-section search around the best point of it. */
    double peakMagnitude (const Circuit& circuit, double resonanceHz)
    {
        constexpr int scanSteps = 200;
        const auto lowLog = std::log (resonanceHz / 2.0), highLog = std::log (resonanceHz * 2.0);
        const auto stepLog = (highLog - lowLog) / scanSteps;
        const auto magnitude = [&circuit] (double logHz) { return std::abs (impedance (circuit, std::exp (logHz))); };

        int best = 0;

        for (int i = 1; i <= scanSteps; ++i)
            if (magnitude (lowLog + i * stepLog) > magnitude (lowLog + best * stepLog))
                best = i;

        const auto ratio = 0.6180339887498949;
        auto a = lowLog + std::max (best - 1, 0) * stepLog, b = lowLog + std::min (best + 1, scanSteps) * stepLog;
        auto c = b - ratio * (b - a), d = a + ratio * (b - a);

        for (int step = 0; step < 200 && b - a > 1.0e-13; ++step)
        {
            if (magnitude (c) > magnitude (d))
                b = d;
            else
                a = c;

            c = b - ratio * (b - a);
            d = a + ratio * (b - a);
        }

        return std::max (magnitude (0.5 * (a + b)), magnitude (lowLog + best * stepLog));
    }

    double residualPercent (const Circuit& circuit, const std::vector<Sample>& samples, bool withCapacitance)
    {
        double sum = 0.0;

        for (const auto& s : samples)
            sum += std::norm ((s.z - impedance (circuit, s.hz, withCapacitance)) / s.z);

        return 100.0 * std::sqrt (sum / (double) samples.size());
    }

    std::string degreesText (double radians)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%.1f degrees", radians * 180.0 / pi);
        return text;
    }
} // namespace

const char* lossModelText (ImpedanceLossModel model) noexcept
{
    switch (model)
    {
        case ImpedanceLossModel::parallelResistance:
            return "parallel resistance";
        case ImpedanceLossModel::fallingInductance:
            return "falling inductance";
        case ImpedanceLossModel::none:
            break;
    }

    return "none";
}

ImpedanceFit fitPickupImpedance (const std::vector<ImpedancePoint>& points)
{
    ImpedanceFit fit;
    std::vector<Sample> samples;

    for (const auto& point : points)
    {
        if (! hasComplexValue (point) || ! (point.ohms > 0.0) || (! samples.empty() && point.hz <= samples.back().hz))
            continue;

        const auto z = toComplex (point);
        samples.push_back ({point.hz, twoPi * point.hz, std::log (point.hz / fallingInductanceReferenceHz), z, std::log (z)});
    }

    fit.pointsUsed = (int) samples.size();

    if (fit.pointsUsed < minimumImpedanceFitPoints)
    {
        fit.note = "too few points with a magnitude and a phase (" + std::to_string (fit.pointsUsed) + "): a fit needs at least "
                   + std::to_string (minimumImpedanceFitPoints);
        return fit;
    }

    if (! (samples.front().logZ.imag() > 0.0))
    {
        fit.note = "the lowest point (" + formatSiValue (samples.front().hz, "Hz") + ") is not inductive (its phase is "
                   + degreesText (samples.front().logZ.imag()) + "): the curve does not start below the resonance, where R and L show";
        return fit;
    }

    const auto start = startValues (samples);
    const auto withoutLoss = fitWithoutLoss (start, samples);

    if (! std::isfinite (withoutLoss.cost))
    {
        fit.note = "the circuit cannot be fitted to the curve";
        return fit;
    }

    // A loss model is taken when it improves the fit by far more than a free value fits noise.
    // Below the resonance too: a loss left out there bends R and L.
    auto chosen = withoutLoss;
    const auto residualCount = 2.0 * (double) samples.size();
    const auto floorCost = residualCount * exactResidualSquared;

    for (auto model : {ImpedanceLossModel::parallelResistance, ImpedanceLossModel::fallingInductance})
    {
        const auto withLoss = fitWithLoss (model, withoutLoss, start, samples);
        const auto fRatio = (withoutLoss.cost - withLoss.cost) / std::max (withLoss.cost, floorCost) * (residualCount - maxParameters);

        if (fRatio > lossModelFRatio && withLoss.cost < chosen.cost)
            chosen = withLoss;
    }

    const auto& circuit = chosen.circuit;
    fit.dcResistanceOhm = std::exp (circuit.x[0]);
    fit.inductanceH = std::exp (circuit.x[1]);
    fit.fitResidualPercent = residualPercent (circuit, samples, true);
    fit.resonanceHz = phaseCrossing (circuit, samples);

    if (! fit.resonanceHz)
    {
        // C is fitted so that the rise towards the resonance does not bend L, and the loss so
        // that it does not bend R and L, but without the resonance neither can be told.
        const auto lastPhase = samples.back().logZ.imag();
        fit.note = (lastPhase > 0.0 ? "the curve ends below the resonance (its phase is still " + degreesText (lastPhase) + " at " + formatSiValue (samples.back().hz, "Hz") + ")"
                                    : std::string ("the fitted circuit has no resonance within the curve"))
                   + ": no capacitance, resonance or loss";
        return fit;
    }

    fit.capacitanceF = std::exp (circuit.x[2]);
    fit.lossModel = circuit.model;

    if (circuit.model == ImpedanceLossModel::parallelResistance)
        fit.lossResistanceOhm = std::exp (circuit.x[3]);
    else if (circuit.model == ImpedanceLossModel::fallingInductance)
        fit.lossExponent = circuit.x[3];

    fit.peakOhm = peakMagnitude (circuit, *fit.resonanceHz);
    return fit;
}

std::complex<double> fittedImpedance (const ImpedanceFit& fit, double hz) noexcept
{
    if (! fit.hasCircuit() || ! isUsableFrequency (hz))
        return {nan, nan};

    Circuit circuit;
    circuit.model = fit.lossModel.value_or (ImpedanceLossModel::none);
    circuit.x = {std::log (*fit.dcResistanceOhm), std::log (*fit.inductanceH), std::log (fit.capacitanceF.value_or (1.0)), 0.0};

    if (circuit.model == ImpedanceLossModel::parallelResistance)
        circuit.x[3] = std::log (fit.lossResistanceOhm.value_or (std::numeric_limits<double>::infinity()));
    else if (circuit.model == ImpedanceLossModel::fallingInductance)
        circuit.x[3] = fit.lossExponent.value_or (0.0);

    const auto z = impedance (circuit, hz, fit.capacitanceF.has_value());
    return isFinite (z) ? z : Complex (nan, nan);
}

} // namespace curvix::analysis
