// Curve analysis figures: one realistic pickup curve of 240 points (the sweep up to about
// 10 kHz, as the application re-analyses a curve while it grows) and five of them, against a
// plain copy of the same five curves' points, measured in the same run; and the circuit fitted
// to a whole impedance sweep (270 points).

#include "analysis/CurveAnalysis.h"
#include "analysis/ImpedanceFit.h"
#include "analysis/PickupCircuit.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
using namespace curvix::analysis;

constexpr size_t pointsPerCurve = 240;

/** Five single-coil pickups (2.5 H, 6 k, 350 to 650 pF on 1 M) as measured without the
    drive reduction (rising 6 dB per octave to the resonance), with +-0.02 dB of measurement
    error, relative to their first point. */
std::vector<std::vector<CurvePoint>> makeCurves()
{
    auto frequencies = sweepTableFrequencies();
    frequencies.resize (pointsPerCurve);
    std::mt19937 random (42);
    std::uniform_real_distribution<double> error (-0.02, 0.02);
    std::vector<std::vector<CurvePoint>> curves;

    for (int i = 0; i < 5; ++i)
    {
        PickupCircuit pickup;
        pickup.inductanceH = 2.5;
        pickup.dcResistanceOhm = 6000.0;
        pickup.capacitanceF = (350.0 + 75.0 * i) * 1.0e-12;
        const PickupLoad load {0.0, 1.0e6};

        std::vector<CurvePoint> curve;

        for (auto hz : frequencies)
            curve.push_back ({hz, loadedLevelDb (pickup, load, hz) + 20.0 * std::log10 (hz / frequencies.front()) + error (random)});

        for (auto& p : curve)
            p.db -= curve.front().db;

        curves.push_back (std::move (curve));
    }

    return curves;
}

const std::vector<std::vector<CurvePoint>>& curves()
{
    static const auto made = makeCurves();
    return made;
}

void analyseOneCurve (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (analyseCurve (curves().front()));
}

void analyseFiveCurves (benchmark::State& state)
{
    for (auto _ : state)
        for (const auto& c : curves())
            benchmark::DoNotOptimize (analyseCurve (c));
}

void copyFiveCurves (benchmark::State& state)
{
    std::vector<CurvePoint> copy;
    copy.reserve (pointsPerCurve);

    for (auto _ : state)
    {
        for (const auto& c : curves())
        {
            copy.assign (c.begin(), c.end());
            benchmark::DoNotOptimize (copy.data());
        }

        benchmark::ClobberMemory();
    }
}

/** The analysis of five curves and the copy of their points in turn, so that the ratio comes
    from the same run and the same machine load. The copy is repeated a hundred times per
    round, so that the clock's own cost does not swamp it. */
void analyseFiveCurvesAgainstCopy (benchmark::State& state)
{
    constexpr int copiesPerRound = 100;
    std::vector<CurvePoint> copy;
    copy.reserve (pointsPerCurve);
    std::chrono::duration<double, std::micro> analyseTime {}, copyTime {};

    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();

        for (const auto& c : curves())
            benchmark::DoNotOptimize (analyseCurve (c));

        const auto t1 = std::chrono::steady_clock::now();

        for (int i = 0; i < copiesPerRound; ++i)
        {
            for (const auto& c : curves())
            {
                copy.assign (c.begin(), c.end());
                benchmark::DoNotOptimize (copy.data());
            }

            benchmark::ClobberMemory();
        }

        const auto t2 = std::chrono::steady_clock::now();
        analyseTime += t1 - t0;
        copyTime += (t2 - t1) / copiesPerRound;
    }

    const auto iterations = (double) state.iterations();
    state.counters["analyse_five_us"] = analyseTime.count() / iterations;
    state.counters["copy_five_us"] = copyTime.count() / iterations;
    state.counters["ratio"] = analyseTime.count() / copyTime.count();
}
/** A humbucker's impedance (8.2 k, 4.4 H with an inductance falling as f^-0.05, 650 pF) at
    the sweep frequencies, with 0.1 % and 0.1 degree of measurement error. */
std::vector<ImpedancePoint> makeImpedanceCurve()
{
    constexpr double pi = 3.14159265358979323846;
    std::mt19937 random (42);
    std::normal_distribution<double> error;
    std::vector<ImpedancePoint> curve;

    for (auto hz : sweepTableFrequencies())
    {
        const auto coil = 2.0 * pi * 1000.0 * 4.4 / std::cos (0.025 * pi) * std::pow (std::complex<double> (0.0, hz / 1000.0), 0.95);
        const auto z = 1.0 / (std::complex<double> (0.0, 2.0 * pi * hz * 650.0e-12) + 1.0 / (8200.0 + coil));
        curve.push_back ({hz, std::abs (z) * (1.0 + 0.001 * error (random)), std::arg (z) * 180.0 / pi + 0.1 * error (random)});
    }

    return curve;
}

/** The whole fit: start values, the fit without loss and with both loss models, the choice. */
void fitImpedanceCurve (benchmark::State& state)
{
    const auto curve = makeImpedanceCurve();

    for (auto _ : state)
        benchmark::DoNotOptimize (fitPickupImpedance (curve));
}
} // namespace

BENCHMARK (analyseOneCurve)->Unit (benchmark::kMicrosecond);
BENCHMARK (analyseFiveCurves)->Unit (benchmark::kMicrosecond);
BENCHMARK (copyFiveCurves)->Unit (benchmark::kMicrosecond);
BENCHMARK (analyseFiveCurvesAgainstCopy)->Unit (benchmark::kMicrosecond);
BENCHMARK (fitImpedanceCurve)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
