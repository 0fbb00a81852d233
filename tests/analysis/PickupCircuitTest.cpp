// Inductance, capacitance and parallel loss from two curves of one pickup, generated from the
// circuit itself; nonsense inputs; the response under another load.

#include "analysis/PickupCircuit.h"
#include "ModelCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

namespace curvix::analysis
{
namespace
{
    using testing::Circuit;
    using testing::sampleCurve;

    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();

    // The capacitor added for the second curve: measure adds it to the circuit and hands the same
    // value to the derivation.
    constexpr double addedCapacitance = 1.0e-9;

    /** The two fits of a pickup's curves, without and with the added capacitor. */
    PickupMeasurement measure (Circuit pickup, double errorDb, std::mt19937& random)
    {
        // Samples the circuit at the sweep table's frequencies, relative to the first point,
        // optionally adds noise, and keeps only the analysis's fit.
        const auto curve = [&] (const Circuit& c)
        {
            auto points = sampleCurve (c, sweepTableFrequencies());
            // With errorDb 0 the exact samples are analysed and nothing is drawn from the
            // generator.
            return analyseCurve (errorDb > 0.0 ? testing::withUniformError (points, errorDb, random) : points).fit;
        };

        PickupMeasurement m;
        m.unloaded = curve (pickup);
        // pickup is a by-value parameter, so only this function's circuit gains the capacitor;
        // both curves come from one circuit.
        pickup.capacitanceF += addedCapacitance;
        m.withCapacitor = curve (pickup);
        m.addedCapacitanceF = addedCapacitance;
        // Resistance and load are recorded as the circuit has them; tests reset or change these
        // fields afterwards to reach other paths.
        m.dcResistanceOhm = pickup.resistanceOhm;
        m.loadResistanceOhm = pickup.loadOhm;
        return m;
    }

    // Relative deviation from the truth, e.g. 2.525 against 2.5 gives 0.01; truth must not be
    // zero.
    double relativeError (double value, double truth) { return std::abs (value / truth - 1.0); }

    TEST (PickupCircuit, RecoversInductanceCapacitanceAndLossFromTwoCurves)
    {
        // A fixed seed makes the noisy cases draw the same errors on every run; all cases share
        // this generator, so their order matters.
        std::mt19937 random (77);
        double worstExact = 0.0, worstNoisy = 0.0, worstLoss = 0.0;

        // Eight combinations: with and without a 200 kΩ parallel loss, slope 0 and 1, exact curves
        // and curves with ±0.03 dB noise.
        for (auto lossOhm : {0.0, 200.0e3})
        {
            for (auto slope : {0.0, 1.0})
            {
                for (auto errorDb : {0.0, 0.03})
                {
                    std::ostringstream name;
                    name << "loss " << lossOhm << " slope " << slope << " error " << errorDb;
                    SCOPED_TRACE (name.str());

                    const Circuit pickup {2.5, 6000.0, 120.0e-12, 1.0e6, lossOhm, slope};
                    const auto result = derivePickupCircuit (measure (pickup, errorDb, random));
                    ASSERT_TRUE (result.circuit.has_value()) << result.error;
                    EXPECT_EQ (result.error, "");

                    const auto& c = *result.circuit;
                    const auto worst = std::max (relativeError (c.inductanceH, 2.5), relativeError (c.capacitanceF, 120.0e-12));
                    // Exact curves must give L and C within 1 %, noisy curves within 3 %.
                    EXPECT_LT (worst, errorDb > 0.0 ? 0.03 : 0.01);
                    (errorDb > 0.0 ? worstNoisy : worstExact) = std::max (worst, errorDb > 0.0 ? worstNoisy : worstExact);
                    EXPECT_FALSE (c.resistanceAssumedZero);
                    // The added capacitor must have lowered the resonance found in the fits.
                    EXPECT_LT (c.withCapacitorHz, c.naturalHz);

                    if (lossOhm > 0.0)
                    {
                        ASSERT_TRUE (c.lossResistanceOhm.has_value());
                        EXPECT_LT (relativeError (*c.lossResistanceOhm, lossOhm), 0.1);
                        // A parallel loss damps the resonance, so the measured Q must lie below
                        // the Q the circuit would have without it.
                        EXPECT_LT (c.measuredQ, c.lossFreeQ);
                        worstLoss = std::max (worstLoss, relativeError (*c.lossResistanceOhm, lossOhm));
                    }
                    else
                    {
                        // The streamed value is evaluated only on failure, which is exactly when a
                        // value is present.
                        EXPECT_FALSE (c.lossResistanceOhm.has_value()) << *c.lossResistanceOhm;
                    }
                }
            }
        }

        // The worst relative errors are recorded as test properties and printed as percentages,
        // e.g. 0.004 shows as 0.4 %.
        for (const auto& [key, value] : {std::pair {"worst_lc_error_exact", worstExact}, {"worst_lc_error_noisy", worstNoisy}, {"worst_loss_error", worstLoss}})
        {
            ::testing::Test::RecordProperty (key, std::to_string (value * 100.0) + " %");
            std::cout << key << ": " << value * 100.0 << " %\n";
        }
    }

    TEST (PickupCircuit, WithoutTheResistanceItIsTakenAsZeroAndSaidSo)
    {
        std::mt19937 random (1);
        auto m = measure (Circuit {}, 0.0, random);
        // With no DC resistance given, the derivation must assume zero and flag that.
        m.dcResistanceOhm.reset();
        const auto result = derivePickupCircuit (m);

        ASSERT_TRUE (result.circuit.has_value()) << result.error;
        EXPECT_TRUE (result.circuit->resistanceAssumedZero);
        EXPECT_EQ (result.circuit->dcResistanceOhm, 0.0);

        // R / R_L is small for a pickup on 1 Mohm, so L and C barely change; the damping the
        // coil's resistance gave now shows as a parallel loss.
        EXPECT_LT (relativeError (result.circuit->inductanceH, 2.5), 0.01);
        EXPECT_LT (relativeError (result.circuit->capacitanceF, 120.0e-12), 0.01);
        EXPECT_TRUE (result.circuit->lossResistanceOhm.has_value());
    }

    TEST (PickupCircuit, TheCableCapacitanceIsTakenOff)
    {
        std::mt19937 random (1);
        Circuit withCable;
        // The circuit carries 200 pF of cable; once the derivation is told of that load
        // capacitance, it must subtract it and recover 120 pF.
        withCable.capacitanceF = 120.0e-12 + 200.0e-12;
        auto m = measure (withCable, 0.0, random);
        m.loadCapacitanceF = 200.0e-12;
        const auto result = derivePickupCircuit (m);

        ASSERT_TRUE (result.circuit.has_value()) << result.error;
        EXPECT_LT (relativeError (result.circuit->capacitanceF, 120.0e-12), 0.01);
        EXPECT_LT (relativeError (result.circuit->inductanceH, 2.5), 0.01);
    }

    TEST (PickupCircuit, NonsenseInputsGiveAMessageAndNoValues)
    {
        std::mt19937 random (1);
        const auto good = measure (Circuit {}, 0.0, random);
        // The unspoiled measurement must succeed, so each failure below comes only from its one
        // spoiled field.
        ASSERT_TRUE (derivePickupCircuit (good).circuit.has_value());

        struct Case
        {
            const char* name;
            std::function<void (PickupMeasurement&)> spoil;
            const char* expectedInMessage;
        };

        // Each case spoils one field of a copy of good and names a fragment that the error message
        // must contain.
        const Case cases[] {
            {"no fit without capacitor", [] (PickupMeasurement& m)
             { m.unloaded.reset(); },
             "without the capacitor"},
            {"no fit with capacitor", [] (PickupMeasurement& m)
             { m.withCapacitor.reset(); },
             "with the capacitor"},
            {"curves swapped", [] (PickupMeasurement& m)
             { std::swap (m.unloaded, m.withCapacitor); },
             "must be below"},
            {"same curve twice", [] (PickupMeasurement& m)
             { m.withCapacitor = m.unloaded; },
             "must be below"},
            {"no capacitance", [] (PickupMeasurement& m)
             { m.addedCapacitanceF = 0.0; },
             "added capacitance"},
            {"negative capacitance", [] (PickupMeasurement& m)
             { m.addedCapacitanceF = -1.0e-9; },
             "added capacitance"},
            {"NaN capacitance", [] (PickupMeasurement& m)
             { m.addedCapacitanceF = nan; },
             "added capacitance"},
            {"infinite capacitance", [] (PickupMeasurement& m)
             { m.addedCapacitanceF = inf; },
             "added capacitance"},
            {"negative resistance", [] (PickupMeasurement& m)
             { m.dcResistanceOhm = -6000.0; },
             "DC resistance"},
            {"no load", [] (PickupMeasurement& m)
             { m.loadResistanceOhm = 0.0; },
             "load resistance"},
            {"negative cable", [] (PickupMeasurement& m)
             { m.loadCapacitanceF = -1.0e-12; },
             "load capacitance"},
            {"cable larger than everything", [] (PickupMeasurement& m)
             { m.loadCapacitanceF = 1.0e-9; },
             "leaves none for the pickup"},
            {"fit with NaN frequency", [] (PickupMeasurement& m)
             { m.unloaded->naturalHz = nan; },
             "natural frequency"},
            {"Q below anything a loss explains", [] (PickupMeasurement& m)
             { m.unloaded->q = 1.0e-9; },
             "too low"},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // Each case starts from a fresh copy, so spoils do not accumulate.
            auto m = good;
            c.spoil (m);
            const auto result = derivePickupCircuit (m);

            EXPECT_FALSE (result.circuit.has_value());
            EXPECT_NE (result.error.find (c.expectedInMessage), std::string::npos) << result.error;
            // No message may show a NaN as text, even when the input was NaN.
            EXPECT_EQ (result.error.find ("nan"), std::string::npos) << result.error;
        }
    }

    //==============================================================================
    TEST (LoadedResponse, IsTheCircuitUnderTheNewLoadNormalisedAndAnalysed)
    {
        PickupCircuit pickup;
        pickup.inductanceH = 2.5;
        pickup.capacitanceF = 120.0e-12;
        pickup.dcResistanceOhm = 6000.0;
        pickup.lossResistanceOhm = 500.0e3;

        const PickupLoad load;
        // The default load's resistance must equal two 250 kΩ and one 1 MΩ in parallel: 1 / (8e-6
        // + 1e-6) ≈ 111.1 kΩ.
        EXPECT_NEAR (load.loadResistanceOhm, 1.0 / (2.0 / 250.0e3 + 1.0 / 1.0e6), 1.0e-6);

        const auto response = predictLoadedResponse (pickup, load);
        ASSERT_EQ (response.error, "");

        // The reference is the same pickup with 470 pF added to its capacitance and the load's
        // resistance, sampled the same way; the prediction must match it within 1e-9 dB.
        const Circuit expected {2.5, 6000.0, 120.0e-12 + 470.0e-12, load.loadResistanceOhm, 500.0e3, 0.0};
        const auto expectedCurve = sampleCurve (expected, sweepTableFrequencies());
        ASSERT_EQ (response.curve.size(), expectedCurve.size());

        for (size_t i = 0; i < expectedCurve.size(); ++i)
        {
            EXPECT_EQ (response.curve[i].hz, expectedCurve[i].hz);
            EXPECT_NEAR (response.curve[i].db, expectedCurve[i].db, 1.0e-9) << response.curve[i].hz;
        }

        // The loaded resonance lies where the circuit's maximum is.
        double bestHz = 0.0, bestDb = -inf;

        // Brute-force maximum of the reference on a 0.5 Hz grid from 1 to 10 kHz; the reported
        // peak must lie within 0.5 % of it.
        for (double hz = 1000.0; hz < 10000.0; hz += 0.5)
            if (expected.levelDb (hz) > bestDb)
                std::tie (bestHz, bestDb) = std::pair {hz, expected.levelDb (hz)};

        ASSERT_TRUE (response.analysis.peakHz && response.analysis.fit);
        EXPECT_LT (relativeError (*response.analysis.peakHz, bestHz), 0.005);
        EXPECT_LT (response.analysis.fit->residualDb, 0.01);
    }

    TEST (LoadedResponse, RefusesLoadsThatMakeNoSense)
    {
        PickupCircuit pickup;
        pickup.inductanceH = 2.5;
        pickup.capacitanceF = 120.0e-12;

        // Each nonsensical load must give an error naming the faulty quantity and an empty curve.
        for (const auto& [load, expected] : {std::pair {PickupLoad {-1.0e-12, 1.0e6}, "cable capacitance"},
                                             {PickupLoad {nan, 1.0e6}, "cable capacitance"},
                                             {PickupLoad {470.0e-12, 0.0}, "load resistance"},
                                             {PickupLoad {470.0e-12, -5.0}, "load resistance"},
                                             {PickupLoad {470.0e-12, inf}, "load resistance"}})
        {
            const auto response = predictLoadedResponse (pickup, load);
            EXPECT_NE (response.error.find (expected), std::string::npos) << response.error;
            EXPECT_TRUE (response.curve.empty());
        }
    }
} // namespace
} // namespace curvix::analysis
