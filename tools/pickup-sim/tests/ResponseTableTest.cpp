/*
 * Checks the pickup simulator's response-table export. One test fixes the sweep frequencies to a
 * rounded log grid. The others build a PickupModel, prepare it with a sample rate, format its
 * table and pass the text to expectResponseTable, which compares it against that model. The last
 * test requires latency, noise and reference gain to leave the table unchanged.
 */
#include "ResponseTable.h"
#include "ResponseTableCheck.h"
#include "SimulatorOptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace curvix::sim
{
namespace
{
    TEST (ResponseTable, SweepFrequenciesRunFrom40HzTo19591HzAtAHundredPerDecade)
    {
        const auto table = sweepTableFrequencies();

        // Indices 0 through 269 span 40 Hz times 10^0 up to 10^2.69, which gives 270 entries.
        ASSERT_EQ (table.size(), 270u);
        EXPECT_EQ (table.front(), 40.0);
        EXPECT_EQ (table[1], 41.0); // 40.9242...
        EXPECT_EQ (table[100], 400.0);
        EXPECT_EQ (table[200], 4000.0);
        EXPECT_EQ (table.back(), 19591.0);

        for (size_t i = 0; i < table.size(); ++i)
        {
            // Each entry is 40·10^(i/100), rounded; for i=269 that is 40·489.78 ≈ 19591, matching
            // back().
            EXPECT_EQ (table[i], std::round (40.0 * std::pow (10.0, (double) i / 100.0))) << i;

            if (i > 0)
            {
                EXPECT_GT (table[i], table[i - 1]) << i;
            }
        }

        // The next point would lie above 20 kHz.
        EXPECT_GT (std::round (40.0 * std::pow (10.0, 2.70)), 20000.0);
    }

    TEST (ResponseTable, DefaultPickupTableHasTheExportLayoutAndTheModelsLevels)
    {
        PickupModel model (defaultSimulatorPickup());
        // Each model is prepared with a sample rate before its table is formatted.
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

        // A fresh model is built and checked at each of the two rates.
        for (auto rate : {44100.0, 96000.0})
        {
            PickupModel model (p);
            model.prepare (rate);
            expectResponseTable (formatResponseTable (model), model);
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

        // Exact string equality means the formatted table must not depend on those three fields.
        EXPECT_EQ (formatResponseTable (plain), formatResponseTable (other));
    }
} // namespace
} // namespace curvix::sim
