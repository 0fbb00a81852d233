#pragma once

// Curves with a known answer: the second-order model and the pickup circuit, evaluated
// independently of the library's own model code, plus the numerically exact peak and
// -3 dB edges of such a curve.

#include "analysis/Curve.h"

#include <optional>
#include <random>
#include <vector>

namespace curvix::analysis::testing
{

/** A second-order resonance with a slope: G (f / 1 kHz)^k / |1 - x^2 + j x / Q|, x = f / f0. */
struct Resonance
{
    double naturalHz = 1000.0;
    double q = 1.0;
    double slope = 0.0;
    double gainDb = 0.0;

    /** The level at a frequency, in dB. */
    double levelDb (double hz) const;
};

/** The pickup circuit: the induced voltage through L and R into C (plus cable) parallel to the
    load and an optional loss resistance; the level is the transfer's, times (f / 1 kHz)^slope. */
struct Circuit
{
    double inductanceH = 2.5;
    double resistanceOhm = 6000.0;
    double capacitanceF = 120.0e-12;
    double loadOhm = 1.0e6;
    double lossOhm = 0.0; // 0 for none
    double slope = 0.0;

    /** The level at a frequency, in dB. */
    double levelDb (double hz) const;
};

/** Any level function sampled at frequencies, in dB relative to the first point. */
template <typename Model>
std::vector<CurvePoint> sampleCurve (const Model& model, const std::vector<double>& frequencies)
{
    std::vector<CurvePoint> points;

    for (auto hz : frequencies)
        points.push_back ({hz, model.levelDb (hz) - model.levelDb (frequencies.front())});

    return points;
}

/** Adds uniform random errors of at most +-amplitudeDb to every level, from a fixed seed. */
std::vector<CurvePoint> withUniformError (std::vector<CurvePoint> points, double amplitudeDb, std::mt19937& random);

/** The true maximum of a resonance between two frequencies, found numerically (a fine scan,
    then golden-section search); nothing when the maximum lies at either end. */
struct TruePeak
{
    double hz, db;
};

std::optional<TruePeak> findTruePeak (const Resonance& model, double lowHz, double highHz);

/** Where the resonance falls 3 dB below its peak, searching outwards from the peak, found by
    bisection; nothing when it does not fall that far before the limit. */
std::optional<double> findTrueEdge (const Resonance& model, const TruePeak& peak, double limitHz);

} // namespace curvix::analysis::testing
