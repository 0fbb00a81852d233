#include "ResponseTable.h"
#include "ResponseTableCheck.h"
#include "SimulatorOptions.h"
#include "analysis/CurveAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

namespace curvix::sim
{
namespace
{
    TEST (ResponseTable, SweepFrequenciesRunFrom40HzTo19591HzAtAHundredPerDecade)
    {
        const auto table = sweepTableFrequencies();

        ASSERT_EQ (table.size(), 270u);
        EXPECT_EQ (table.front(), 40.0);
        EXPECT_EQ (table[1], 41.0); // 40.9242...
        EXPECT_EQ (table[100], 400.0);
        EXPECT_EQ (table[200], 4000.0);
        EXPECT_EQ (table.back(), 19591.0);

        // Whole hertz, rising, and a decade up ten times as high within the rounding of both.
        for (size_t i = 0; i < table.size(); ++i)
        {
            EXPECT_EQ (table[i], std::floor (table[i])) << i;

            if (i > 0)
            {
                EXPECT_GT (table[i], table[i - 1]) << i;
            }

            if (i + 100 < table.size())
            {
                EXPECT_NEAR (table[i + 100], 10.0 * table[i], 5.5) << i;
            }
        }

        // The next point would lie above 20 kHz.
        EXPECT_GT (std::round (40.0 * std::pow (10.0, 2.70)), 20000.0);
    }

    TEST (ModelResonance, TheCircuitsValuesFollowFromItsElements)
    {
        // 2.5 H against 470 pF, the divider 1 + 6 k / 1 M, the losses 2.5 H / 1 M + 6 k * 470 pF.
        const auto p = defaultSimulatorPickup();
        const auto omega = std::sqrt (1.006 / (2.5 * 470.0e-12));
        EXPECT_NEAR (p.naturalFrequency(), omega / (2.0 * M_PI), 1.0e-9 * omega);
        EXPECT_NEAR (p.qualityFactor(), 1.006 / (omega * (2.5e-6 + 6000.0 * 470.0e-12)), 1.0e-9);
        EXPECT_NEAR (p.exciterCornerFrequency(), 120.0 / (2.0 * M_PI * 0.4e-3), 1.0e-6);
    }

    TEST (ModelResonance, TheDigitalResonanceIsTheCircuitsNarrowedByTheWarpingSlope)
    {
        for (const auto rate : {44100.0, 48000.0, 96000.0, 2.0e6})
        {
            PickupModel model (defaultSimulatorPickup());
            model.prepare (rate);
            const auto& p = model.getParameters();
            const auto digital = model.digitalResonance();

            // Prewarping keeps the frequency; the slope of tan at the resonance narrows it.
            const auto x = M_PI * p.naturalFrequency() / rate;
            EXPECT_NEAR (digital.naturalHz, p.naturalFrequency(), 0.001 * p.naturalFrequency()) << rate;
            EXPECT_NEAR (digital.q, p.qualityFactor() * 2.0 * x / std::sin (2.0 * x), 0.002 * digital.q) << rate;
        }
    }

    /** What the analysis finds in the model's response over a sweep from 40 Hz that reaches
        twice the resonance, as the application measures it, with or without the drive's
        6 dB/oct reduction. */
    TEST (ModelResonance, AFitToTheMeasuredRangeFindsTheDigitalResonance)
    {
        // Up to twice the resonance the model is a second-order curve as long as that lies well
        // below the Nyquist frequency: at 44.1 or 48 kHz an 8 kHz resonance's upper half is
        // bent towards Nyquist by the bilinear transform, so it is checked at 96 kHz only.
        struct Case
        {
            double rate, capacitance, topHz;
        };

        std::vector<Case> cases {{96000.0, 150.0e-12, 19591.0}};

        for (const auto rate : {44100.0, 48000.0, 96000.0})
            for (const auto capacitance : {470.0e-12, 1000.0e-12})
                cases.push_back ({rate, capacitance, 9819.0});

        for (const auto& [rate, capacitance, topHz] : cases)
        {
            for (const bool reduced : {false, true})
            {
                auto p = defaultSimulatorPickup();
                p.pickupCapacitance = capacitance;
                PickupModel model (p);
                model.prepare (rate);

                std::vector<analysis::CurvePoint> curve;

                for (const auto hz : sweepTableFrequencies())
                    if (hz <= topHz)
                        curve.push_back ({hz, model.responseDb (hz) - (reduced ? 20.0 * std::log10 (hz / 40.0) : 0.0)});

                const auto found = analysis::analyseCurve (curve);
                const auto digital = model.digitalResonance();
                const auto where = "at " + std::to_string (rate) + " Hz, " + std::to_string (capacitance * 1e12) + " pF"
                                   + (reduced ? ", reduced" : "");

                ASSERT_TRUE (found.fit.has_value()) << where;
                EXPECT_NEAR (found.fit->naturalHz, digital.naturalHz, 0.01 * digital.naturalHz) << where;
                EXPECT_NEAR (found.fit->q, digital.q, 0.03 * digital.q) << where;
            }
        }
    }

    TEST (ResponseTable, ImpedanceTablesHaveTheImpedanceTextLayout)
    {
        // A coil of 8.2 kohm and 1 H: the phase rises from 1.76 degrees at 40 Hz to 86 at 19.6 kHz.
        const auto coil = [] (double hz)
        { return std::complex<double> (8200.0, 2.0 * 3.14159265358979323846 * hz); };

        const auto text = formatImpedanceTable (coil);
        expectImpedanceTable (text, coil);
        EXPECT_EQ (text.substr (0, text.find ("\r\n41.00")),
                   "* Frequency (Hz)\tImpedance (ohm)\tPhase (degrees)\r\n40.00\t8203.8506\t1.7555");

        // Hand-worked rows: 1000 (1 + j) is 1414.2136 ohms at 45 degrees; a phase that rounds to
        // nothing has no sign; 0 ohms has a phase of 0.
        const std::pair<std::complex<double>, const char*> rows[] {
            {{1000.0, 1000.0}, "40.00\t1414.2136\t45.0000\r\n"},
            {{600.0, -800.0}, "40.00\t1000.0000\t-53.1301\r\n"},
            {{0.5, -1.0e-9}, "40.00\t0.5000\t0.0000\r\n"},
            {{0.0, 0.0}, "40.00\t0.0000\t0.0000\r\n"},
        };

        for (const auto& [z, row] : rows)
        {
            const auto table = formatImpedanceTable ([z = z] (double) { return z; });
            const auto first = table.find ("\r\n") + 2;
            EXPECT_EQ (table.substr (first, table.find ("\r\n", first) + 2 - first), row);
        }
    }

    TEST (ResponseTable, DefaultPickupTableHasTheExportLayoutAndTheModelsLevels)
    {
        PickupModel model (defaultSimulatorPickup());
        model.prepare (48000.0);

        expectResponseTable (formatResponseTable (model), model);
    }

    TEST (ResponseTable, OtherValuesAndRatesFollowTheModel)
    {
        auto p = defaultSimulatorPickup();
        p.pickupInductance = 4.2;
        p.pickupCapacitance = 150.0e-12;
        p.loadResistance = 250.0e3;
        p.referenceFrequency = 1000.0;
        p.referenceGain = 0.5;
        p.latencySamples = 77;
        p.noiseRms = 0.01;

        for (auto rate : {44100.0, 96000.0})
        {
            PickupModel model (p);
            model.prepare (rate);
            expectResponseTable (formatResponseTable (model), model);
        }
    }

    /** The level of the interface's Butterworth filters relative to 40 Hz, from their magnitude
        formulas on the axis the prewarped bilinear transform maps each to. */
    double butterworthInterfaceDb (double hz, double highPassHz, double lowPassHz, double rate)
    {
        const auto levelDb = [=] (double f)
        {
            const auto highNu = std::tan (M_PI * f / rate) / std::tan (M_PI * highPassHz / rate);
            const auto lowNu = std::tan (M_PI * f / rate) / std::tan (M_PI * lowPassHz / rate);
            return 10.0 * std::log10 (std::pow (highNu, 4.0) / (1.0 + std::pow (highNu, 4.0))) - 10.0 * std::log10 (1.0 + std::pow (lowNu, 8.0));
        };

        return levelDb (hz) - levelDb (40.0);
    }

    TEST (ResponseTable, LoopbackIsFlatAndTheInterfaceShapesIt)
    {
        for (const auto rate : {44100.0, 96000.0})
        {
            SCOPED_TRACE (rate);
            auto p = defaultSimulatorPickup();
            p.loopback = true;
            p.pickupCapacitance = 1.0e-9; // the pickup plays no part
            PickupModel flat (p);
            flat.prepare (rate);

            const auto flatTable = formatResponseTable (flat);
            expectResponseTable (flatTable, flat);

            for (const auto hz : sweepTableFrequencies())
            {
                char row[32];
                std::snprintf (row, sizeof (row), "\n%.2f\t0.0000\r\n", hz);
                EXPECT_NE (flatTable.find (row), std::string::npos) << row;
            }

            p.interfaceOn = true;
            p.interfaceHighPassHz = 30.0;
            p.interfaceLowPassHz = 12000.0;
            p.interfaceGainDb = -3.0;
            PickupModel shaped (p);
            shaped.prepare (rate);
            const auto table = formatResponseTable (shaped);
            expectResponseTable (table, shaped);

            // Every row against the filters' closed form, within the printed decimals.
            size_t rows = 0;

            for (auto line = table.find ("\r\n") + 2; line < table.size(); line = table.find ("\r\n", line) + 2, ++rows)
            {
                double hz = 0.0, db = 0.0;
                ASSERT_EQ (std::sscanf (table.c_str() + line, "%lf\t%lf", &hz, &db), 2);
                EXPECT_NEAR (db, butterworthInterfaceDb (hz, 30.0, 12000.0, rate), 0.00006) << "at " << hz << " Hz";
            }

            EXPECT_EQ (rows, 270u);

            // With the pickup back in, the table follows the model with both.
            p.loopback = false;
            PickupModel both (p);
            both.prepare (rate);
            expectResponseTable (formatResponseTable (both), both);
        }
    }

    TEST (ResponseTable, LatencyNoiseAndOverallGainDoNotChangeTheTable)
    {
        PickupModel plain (defaultSimulatorPickup());
        plain.prepare (48000.0);

        auto p = defaultSimulatorPickup();
        p.latencySamples = 500;
        p.noiseRms = 0.1;
        p.referenceGain = 3.0;
        PickupModel other (p);
        other.prepare (48000.0);

        EXPECT_EQ (formatResponseTable (plain), formatResponseTable (other));
    }
} // namespace
} // namespace curvix::sim
