// A pickup's circuit fitted to its impedance curve: curves computed here from the circuit,
// exact and with measuring errors, with each eddy-current loss and without, a curve that ends
// below the resonance, and curves nothing can be fitted to.

#include "analysis/ImpedanceFit.h"

#include "analysis/Curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <sstream>

namespace curvix::analysis
{
namespace
{
    using Complex = std::complex<double>;

    constexpr double pi = 3.14159265358979323846264338327950288;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();

    /** A pickup as the tests build it: R in series with L (with its loss), all parallel to C. */
    struct Pickup
    {
        double resistanceOhm = 8200.0;
        double inductanceH = 4.4;
        double capacitanceF = 650.0e-12;
        ImpedanceLossModel loss = ImpedanceLossModel::none;
        double lossResistanceOhm = 0.0; // for parallelResistance
        double lossExponent = 0.0;      // for fallingInductance

        /** The impedance at a frequency, from the circuit. The falling inductance is written as
            the constant-phase element K (j f / 1 kHz)^(1 - alpha), whose reactance is
            2 pi f L (f / 1 kHz)^-alpha. */
        Complex impedance (double hz) const
        {
            const auto omega = 2.0 * pi * hz;
            Complex coil (0.0, omega * inductanceH);

            if (loss == ImpedanceLossModel::parallelResistance)
                coil = 1.0 / (1.0 / coil + 1.0 / lossResistanceOhm);
            else if (loss == ImpedanceLossModel::fallingInductance)
                coil = 2.0 * pi * 1000.0 * inductanceH / std::cos (lossExponent * pi / 2.0) * std::pow (Complex (0.0, hz / 1000.0), 1.0 - lossExponent);

            return 1.0 / (Complex (0.0, omega * capacitanceF) + 1.0 / (resistanceOhm + coil));
        }

        /** Where the phase crosses 0: for the loss-free circuit sqrt (1 / (L C) - R^2 / L^2) / (2 pi);
            otherwise by bisection on the imaginary part between 100 Hz and 50 kHz. */
        double resonanceHz() const
        {
            if (loss == ImpedanceLossModel::none)
                return std::sqrt (1.0 / (inductanceH * capacitanceF) - std::pow (resistanceOhm / inductanceH, 2.0)) / (2.0 * pi);

            double low = 100.0, high = 50000.0;

            for (int i = 0; i < 200; ++i)
                (impedance (0.5 * (low + high)).imag() > 0.0 ? low : high) = 0.5 * (low + high);

            return low;
        }

        /** The largest |Z|: for the loss-free circuit, d|Z|^2/d(w^2) = 0 is the quadratic
            L^4 C^2 u^2 + 2 L^2 C^2 R^2 u - (L^2 + 2 L C R^2 - R^4 C^2) = 0 in u = w^2;
            otherwise a scan in steps of 0.001 % around the resonance. */
        double peakOhm() const
        {
            const auto r = resistanceOhm, l = inductanceH, c = capacitanceF;

            if (loss == ImpedanceLossModel::none)
            {
                const auto a = l * l * l * l * c * c, b = 2.0 * l * l * c * c * r * r, cc = -(l * l + 2.0 * l * c * r * r - r * r * r * r * c * c);
                const auto u = (-b + std::sqrt (b * b - 4.0 * a * cc)) / (2.0 * a);
                return std::abs (impedance (std::sqrt (u) / (2.0 * pi)));
            }

            double peak = 0.0;
            const auto resonance = resonanceHz();

            for (double hz = 0.7 * resonance; hz < 1.3 * resonance; hz *= 1.00001)
                peak = std::max (peak, std::abs (impedance (hz)));

            return peak;
        }

        std::string describe() const
        {
            std::ostringstream text;
            text << resistanceOhm << " ohm, " << inductanceH << " H, " << capacitanceF * 1e12 << " pF, loss " << lossModelText (loss);

            if (loss == ImpedanceLossModel::parallelResistance)
                text << " " << lossResistanceOhm << " ohm";
            else if (loss == ImpedanceLossModel::fallingInductance)
                text << " alpha " << lossExponent;

            return text.str();
        }
    };

    /** The pickup's curve at the frequencies, with Gaussian errors of the given RMS in |Z| (as a
        fraction) and in the phase (degrees) from a fixed seed. */
    std::vector<ImpedancePoint> measure (const Pickup& pickup, const std::vector<double>& frequencies, double magnitudeError = 0.0,
                                         double phaseErrorDegrees = 0.0, unsigned seed = 1)
    {
        std::mt19937 random (seed);
        std::normal_distribution<double> normal;
        std::vector<ImpedancePoint> points;

        for (auto hz : frequencies)
        {
            const auto z = pickup.impedance (hz);
            points.push_back ({hz, std::abs (z) * (1.0 + magnitudeError * normal (random)), std::arg (z) * 180.0 / pi + phaseErrorDegrees * normal (random)});
        }

        return points;
    }

    double relativeError (std::optional<double> value, double truth)
    {
        return value ? std::abs (*value / truth - 1.0) : std::numeric_limits<double>::infinity();
    }

    Pickup humbucker (ImpedanceLossModel loss = ImpedanceLossModel::none)
    {
        Pickup p;
        p.loss = loss;
        p.lossResistanceOhm = 300.0e3;
        p.lossExponent = 0.05;
        return p;
    }

    Pickup singleCoil (ImpedanceLossModel loss = ImpedanceLossModel::none)
    {
        Pickup p;
        p.resistanceOhm = 6000.0;
        p.inductanceH = 2.5;
        p.capacitanceF = 120.0e-12;
        p.loss = loss;
        p.lossResistanceOhm = 150.0e3;
        p.lossExponent = 0.1;
        return p;
    }

    TEST (ImpedanceFit, RecoversThePickupAndItsLossFromItsCurve)
    {
        const std::vector<Pickup> pickups {
            humbucker(), humbucker (ImpedanceLossModel::parallelResistance), humbucker (ImpedanceLossModel::fallingInductance),
            singleCoil(), singleCoil (ImpedanceLossModel::parallelResistance), singleCoil (ImpedanceLossModel::fallingInductance)};

        struct Errors
        {
            double magnitude, phaseDegrees;
            unsigned seeds;

            // The product's targets, and what an exact curve must meet.
            double resistance, inductance, capacitance, resonance, loss;
        };

        const Errors errors[] {
            {0.0, 0.0, 1, 1.0e-7, 1.0e-7, 1.0e-7, 1.0e-7, 1.0e-6},
            {0.001, 0.1, 5, 0.005, 0.01, 0.02, 0.005, 0.05},
        };

        double worst[2][5] {};

        for (size_t e = 0; e < 2; ++e)
        {
            for (const auto& pickup : pickups)
            {
                for (unsigned seed = 1; seed <= errors[e].seeds; ++seed)
                {
                    SCOPED_TRACE (pickup.describe() + ", errors " + std::to_string (errors[e].magnitude) + ", seed " + std::to_string (seed));
                    const auto fit = fitPickupImpedance (measure (pickup, sweepTableFrequencies (100), errors[e].magnitude, errors[e].phaseDegrees, seed));

                    EXPECT_EQ (fit.note, "");
                    EXPECT_EQ (fit.pointsUsed, 270);
                    ASSERT_TRUE (fit.lossModel.has_value());
                    EXPECT_EQ (lossModelText (*fit.lossModel), std::string (lossModelText (pickup.loss)));

                    const double found[] {relativeError (fit.dcResistanceOhm, pickup.resistanceOhm), relativeError (fit.inductanceH, pickup.inductanceH),
                                          relativeError (fit.capacitanceF, pickup.capacitanceF), relativeError (fit.resonanceHz, pickup.resonanceHz()),
                                          pickup.loss == ImpedanceLossModel::parallelResistance ? relativeError (fit.lossResistanceOhm, pickup.lossResistanceOhm)
                                          : pickup.loss == ImpedanceLossModel::fallingInductance ? relativeError (fit.lossExponent, pickup.lossExponent)
                                                                                                 : 0.0};
                    const double allowed[] {errors[e].resistance, errors[e].inductance, errors[e].capacitance, errors[e].resonance, errors[e].loss};

                    for (int v = 0; v < 5; ++v)
                    {
                        EXPECT_LE (found[v], allowed[v]) << "value " << v;
                        worst[e][v] = std::max (worst[e][v], found[v]);
                    }

                    EXPECT_NEAR (*fit.peakOhm, pickup.peakOhm(), pickup.peakOhm() * (e == 0 ? 1.0e-6 : 0.01));
                    EXPECT_EQ (fit.lossResistanceOhm.has_value(), pickup.loss == ImpedanceLossModel::parallelResistance);
                    EXPECT_EQ (fit.lossExponent.has_value(), pickup.loss == ImpedanceLossModel::fallingInductance);

                    // The residual is what the errors put there: none on an exact curve, about
                    // their RMS (0.1 % and 0.1 degree, 0.2 % together) on the other.
                    ASSERT_TRUE (fit.fitResidualPercent.has_value());
                    EXPECT_LT (*fit.fitResidualPercent, e == 0 ? 1.0e-5 : 0.25);
                }
            }
        }

        const char* names[] {"resistance", "inductance", "capacitance", "resonance", "loss"};

        for (int v = 0; v < 5; ++v)
        {
            ::testing::Test::RecordProperty (std::string ("worst_exact_") + names[v] + "_error_percent", std::to_string (100.0 * worst[0][v]));
            ::testing::Test::RecordProperty (std::string ("worst_noisy_") + names[v] + "_error_percent", std::to_string (100.0 * worst[1][v]));
            std::cout << names[v] << ": worst error exact " << 100.0 * worst[0][v] << " %, with errors " << 100.0 * worst[1][v] << " %\n";
        }
    }

    TEST (ImpedanceFit, TheFittedCircuitIsTheCurve)
    {
        const auto pickup = humbucker (ImpedanceLossModel::fallingInductance);
        const auto fit = fitPickupImpedance (measure (pickup, sweepTableFrequencies (100)));

        for (double hz : {20.0, 40.0, 1000.0, 2900.0, 19591.0, 40000.0})
            EXPECT_NEAR (std::abs (fittedImpedance (fit, hz) / pickup.impedance (hz) - 1.0), 0.0, 1.0e-7) << hz;

        EXPECT_TRUE (std::isnan (fittedImpedance (fit, 0.0).real()));
        EXPECT_TRUE (std::isnan (fittedImpedance (ImpedanceFit {}, 1000.0).real()));
    }

    TEST (ImpedanceFit, ACurveEndingBelowTheResonanceGivesResistanceAndInductanceOnly)
    {
        std::vector<double> belowResonance;

        for (auto hz : sweepTableFrequencies (100))
            if (hz <= 1500.0)
                belowResonance.push_back (hz);

        // The loss is fitted there too, or it would bend R by some 2 to 5 % and L by 2 to 4 %.
        for (auto loss : {ImpedanceLossModel::none, ImpedanceLossModel::parallelResistance, ImpedanceLossModel::fallingInductance})
        {
            for (auto magnitudeError : {0.0, 0.001})
            {
                const auto pickup = humbucker (loss);
                const auto fit = fitPickupImpedance (measure (pickup, belowResonance, magnitudeError, magnitudeError * 100.0, 3));

                SCOPED_TRACE (pickup.describe() + ", errors " + std::to_string (magnitudeError));
                EXPECT_TRUE (fit.hasCircuit());
                EXPECT_LE (relativeError (fit.dcResistanceOhm, pickup.resistanceOhm), magnitudeError > 0.0 ? 0.005 : 1.0e-7);
                EXPECT_LE (relativeError (fit.inductanceH, pickup.inductanceH), magnitudeError > 0.0 ? 0.01 : 1.0e-7);
                EXPECT_FALSE (fit.capacitanceF || fit.resonanceHz || fit.peakOhm || fit.lossModel || fit.lossResistanceOhm || fit.lossExponent);
                EXPECT_NE (fit.note.find ("ends below the resonance"), std::string::npos) << fit.note;
                EXPECT_EQ (fit.pointsUsed, (int) belowResonance.size());

                // Without C the fitted circuit is R + j w L.
                EXPECT_NEAR (std::abs (fittedImpedance (fit, 100.0) - Complex (*fit.dcResistanceOhm, 2.0 * pi * 100.0 * *fit.inductanceH)), 0.0, 1.0e-9);
            }
        }
    }

    TEST (ImpedanceFit, PointsWithoutMagnitudeOrPhaseArePassedOver)
    {
        const auto pickup = singleCoil (ImpedanceLossModel::parallelResistance);
        auto points = measure (pickup, sweepTableFrequencies (100));
        points[5].ohms = nan;
        points[50].degrees = nan;
        points[120].ohms = -1.0;
        points[122].hz = points[121].hz; // a frequency repeated

        const auto fit = fitPickupImpedance (points);
        EXPECT_EQ (fit.pointsUsed, 266);
        EXPECT_LE (relativeError (fit.capacitanceF, pickup.capacitanceF), 1.0e-7);
    }

    TEST (ImpedanceFit, NothingIsFittedToTooFewPointsOrACurveAboveTheResonance)
    {
        const auto pickup = humbucker();
        const auto all = sweepTableFrequencies (100);

        const std::pair<std::vector<double>, const char*> cases[] {
            {{}, "too few points"},
            {std::vector<double> (all.begin(), all.begin() + 9), "(9)"},
            {std::vector<double> (all.begin() + 200, all.end()), "is not inductive"},
        };

        for (const auto& [frequencies, message] : cases)
        {
            const auto fit = fitPickupImpedance (measure (pickup, frequencies));
            EXPECT_FALSE (fit.dcResistanceOhm || fit.inductanceH || fit.capacitanceF || fit.resonanceHz || fit.fitResidualPercent) << message;
            EXPECT_NE (fit.note.find (message), std::string::npos) << fit.note;
        }
    }

    TEST (ImpedanceFit, LossModelsAreNamed)
    {
        EXPECT_STREQ (lossModelText (ImpedanceLossModel::none), "none");
        EXPECT_STREQ (lossModelText (ImpedanceLossModel::parallelResistance), "parallel resistance");
        EXPECT_STREQ (lossModelText (ImpedanceLossModel::fallingInductance), "falling inductance");
    }
} // namespace
} // namespace curvix::analysis
