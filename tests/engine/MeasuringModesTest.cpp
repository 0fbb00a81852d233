// The two measuring switches and the level guard on the simulated rig: synchronous detection
// against hum and noise, the fast sweep's time and settling, and clipped points.

#include "engine/PluginProcessor.h"
#include "rig/MeasurementRig.h"
#include "support/DbError.h"

#include <gtest/gtest.h>

#include <cmath>

using curvix::PluginProcessor;
using curvix::sim::MeasurementRig;

namespace
{
constexpr double driveLevel = 0.25; // the output level's default

/** The simulator's pickup returning `rmsAt40Hz` for the default drive, with noise and 50 Hz hum
    (the line with its 3rd and 5th harmonics) at levels relative to that return. */
curvix::sim::PickupParameters pickupWith (double rmsAt40Hz, double noiseBelowDb, double humBelowDb, int latencySamples = 512)
{
    curvix::sim::PickupParameters pickup;
    pickup.referenceFrequency = 40.0;
    pickup.referenceGain = rmsAt40Hz * std::sqrt (2.0) / driveLevel;
    pickup.latencySamples = latencySamples;
    pickup.noiseRms = noiseBelowDb > 0.0 ? rmsAt40Hz * std::pow (10.0, -noiseBelowDb / 20.0) : 0.0;
    pickup.humRms = humBelowDb > 0.0 ? rmsAt40Hz * std::pow (10.0, -humBelowDb / 20.0) : 0.0;
    return pickup;
}

void setSwitch (PluginProcessor& p, const char* id, bool on)
{
    p.parameters.getParameter (id)->setValueNotifyingHost (on ? 1.0f : 0.0f);
}

struct Pass
{
    double seconds = 0.0;
    bool finished = false;
};

/** Prepares the rig and starts sweeping the default range with the 6 dB/oct reduction on, as
    pickups are measured. */
void startSweep (PluginProcessor& p, MeasurementRig& rig, bool synchronous, bool fast)
{
    EXPECT_TRUE (rig.prepare());
    setSwitch (p, "6dbOctave", true);
    setSwitch (p, "syncDetection", synchronous);
    setSwitch (p, "fastSweep", fast);
    p.generatorOn = true;
    p.swipingOn = true;
}

/** Runs one pass of the default range. */
Pass runPass (PluginProcessor& p, MeasurementRig& rig, bool synchronous, bool fast)
{
    startSweep (p, rig, synchronous, fast);

    Pass pass;
    pass.finished = rig.runUntil ([&p] { return p.getPassesCompleted() > 0; }, 600.0);
    pass.seconds = rig.secondsProcessed();
    return pass;
}

/** The RMS the point at table frequency f returns without hum and noise: the drive (shaped by
    6 dB/oct above the 40 Hz reference) through the model. */
double exactRms (const MeasurementRig& rig, double f)
{
    return driveLevel * std::min (1.0, 40.0 / f) * std::abs (rig.getModel().response (f)) / std::sqrt (2.0);
}
} // namespace

TEST (MeasuringModes, HumAndNoiseInBothDetectorsAndBothSpeeds)
{
    // Hum 20 dB and noise 60 dB below the return at 40 Hz, 48 kHz, 512-sample blocks, a loop
    // latency of one block.
    const auto pickup = pickupWith (0.02, 60.0, 20.0);
    const auto humPower = pickup.humRms * pickup.humRms * (1.0 + 0.25 + 0.0625);
    const auto noisePower = pickup.noiseRms * pickup.noiseRms;
    const double mains[] = {50.0, 150.0, 250.0}, mainsShare[] = {1.0, 0.5, 0.25};

    for (const bool synchronous : {true, false})
    {
        for (const bool fast : {true, false})
        {
            PluginProcessor p;
            MeasurementRig rig (p, {48000.0, 512, 1, 1}, pickup);
            const auto pass = runPass (p, rig, synchronous, fast);
            ASSERT_TRUE (pass.finished);

            // The calibration found the hum's three lines (the 50 Hz family's 1st, 3rd and 5th).
            EXPECT_EQ (p.getDiagnostics().humLines, (1u << 0) | (1u << 4) | (1u << 8));

            const auto& plot = p.readActivePlot();
            double worst = 0.0;
            int judged = 0;

            for (int i = 0; i <= p.getDiagnostics().endPointIndex; ++i)
            {
                const auto f = (double) plot.points[i].frequency;
                const auto measured = (double) plot.points[i].rms;
                ASSERT_FALSE (std::isnan (measured)) << f;
                const auto exact = exactRms (rig, f);

                if (synchronous)
                {
                    const auto error = dbError (measured, exact);
                    worst = std::max (worst, error);

                    // The one table frequency on a line of this hum: measured three times, the
                    // second inverted.
                    if (f == 50.0)
                        std::cout << "  50 Hz, on the hum's line: " << error << " dB" << std::endl;

                    continue;
                }

                // The RMS takes in the hum's and the noise's power. Where the tone's beat with a
                // mains line does not average out over the window, the excess swings about the
                // power sum: only points where it is bounded by a thousandth are judged.
                const auto seconds = curvix::SweepTiming::integrationSeconds (f, fast);
                double beat = 0.0;

                for (size_t k = 0; k < std::size (mains); ++k)
                    beat += 2.0 * pickup.humRms * mainsShare[k] / exact / (juce::MathConstants<double>::pi * std::abs (f - mains[k]) * seconds);

                if (beat > 0.001)
                    continue;

                ++judged;
                const auto powerSum = std::sqrt (exact * exact + humPower + noisePower);
                worst = std::max (worst, dbError (measured, powerSum));
                if (powerSum > exact * 1.002)
                {
                    EXPECT_GT (measured, exact * 1.001) << f << " Hz: the excess shows";
                }
            }

            const auto mode = juce::String (synchronous ? "synchronous" : "RMS") + (fast ? ", fast" : ", precise");

            if (synchronous)
            {
                EXPECT_LT (worst, 0.05) << mode;
            }
            else
            {
                EXPECT_LT (worst, 0.01) << mode << " against the power sum, " << judged << " points";
                EXPECT_GT (judged, fast ? 25 : 75) << mode;
            }

            std::cout << "  " << mode << ": worst " << worst << " dB" << (synchronous ? "" : " from the power sum at " + std::to_string (judged) + " points")
                      << ", pass " << pass.seconds << " s of audio" << std::endl;
        }
    }
}

TEST (MeasuringModes, MainsOffTheirNominalFrequencyAreFoundAndSetAside)
{
    // 60 Hz mains, and mains that run a little fast or slow (as grids do by up to a few tenths
    // of a hertz): the calibration finds the frequency, the lines are fitted where they are, and
    // the point on the line is paired with the line's drift between its two measurements.
    struct Case
    {
        double hz, nominal;
    };

    for (const auto& c : {Case {60.0, 60.0}, Case {49.93, 50.0}, Case {50.2, 50.0}, Case {60.1, 60.0}})
    {
        auto pickup = pickupWith (0.02, 60.0, 20.0);
        pickup.humFrequency = c.hz;
        PluginProcessor p;
        MeasurementRig rig (p, {48000.0, 512, 1, 1}, pickup);
        ASSERT_TRUE (runPass (p, rig, true, true).finished);
        // (The fast synchronous windows, a few periods long, each see a line's phase less sharply
        // than ten periods did: the grid's frequency is found within 0.005 Hz.)
        EXPECT_NEAR (p.getDiagnostics().mainsScale, c.hz / c.nominal, 1.0e-4) << c.hz;

        const auto& plot = p.readActivePlot();
        double worst = 0.0;

        for (int i = 0; i <= p.getDiagnostics().endPointIndex; ++i)
            worst = std::max (worst, dbError ((double) plot.points[i].rms, exactRms (rig, plot.points[i].frequency)));

        EXPECT_LT (worst, 0.05) << c.hz;
        std::cout << "  mains at " << c.hz << " Hz, synchronous and fast: found " << p.getDiagnostics().mainsScale * c.nominal
                  << " Hz, worst " << worst << " dB" << std::endl;
    }
}

TEST (MeasuringModes, APairOnAMainsLineDoesNotSpanAStop)
{
    // Held at 50 Hz, on the hum's line: every level there comes from a pair of measurements, the
    // second inverted. Stopped between the two, the generator must not start again inverted and
    // pair its next measurement with one from before the stop.
    PluginProcessor p;
    MeasurementRig rig (p, {48000.0, 512, 1, 1}, pickupWith (0.02, 60.0, 20.0));
    auto* low = p.parameters.getParameter ("swipeLowFrequency");
    low->setValueNotifyingHost (low->convertTo0to1 (50.0f));
    startSweep (p, rig, true, true);
    p.swipingOn = false;

    const auto index = p.getDiagnostics().startPointIndex;
    ASSERT_EQ (p.getSweepTable()[(size_t) index], 50.0f);
    const auto exact = exactRms (rig, 50.0) / std::min (1.0, 40.0 / 50.0);

    for (int stop = 0; stop < 3; ++stop)
    {
        ASSERT_TRUE (rig.runUntil ([&p] { return p.getDiagnostics().toneInverted; }, 20.0));
        p.generatorOn = false;
        rig.runSeconds (0.5);
        EXPECT_FALSE (p.getDiagnostics().toneInverted) << "stop " << stop;
        p.generatorOn = true;
    }

    // What is stored at 50 Hz after the stops is the tone alone.
    rig.runSeconds (3.0);
    const auto stored = (double) p.readActivePlot().points[index].rms;
    ASSERT_FALSE (std::isnan (stored));
    EXPECT_LT (dbError (stored, exact), 0.05);
}

TEST (MeasuringModes, FastSweepSettlesToTheSampleAfterTheMeasuredRoundTrip)
{
    struct Case
    {
        double rate;
        int block, latency;
    };

    for (const auto& c : {Case {48000.0, 512, 300}, Case {44100.0, 128, 37}, Case {96000.0, 1024, 2000}})
    {
        PluginProcessor p;
        MeasurementRig rig (p, {c.rate, c.block, 1, 1}, pickupWith (0.02, 60.0, 0.0, c.latency));
        const auto pass = runPass (p, rig, true, true);
        ASSERT_TRUE (pass.finished);

        // The rig returns a sample one block plus the latency later; the onset is found where
        // the returning 40 Hz tone first exceeds its RMS, up to a quarter period late.
        const auto roundTrip = (double) (c.block + c.latency);
        EXPECT_GE (p.getDiagnostics().roundTripSamples, roundTrip - 1.0) << c.rate << " / " << c.block;
        EXPECT_LE (p.getDiagnostics().roundTripSamples, roundTrip + c.rate / 160.0) << c.rate << " / " << c.block;
        EXPECT_NEAR (p.getDiagnostics().fastSettleSamples, std::ceil (p.getDiagnostics().roundTripSamples + 0.005 * c.rate), 1.0);

        const auto& plot = p.readActivePlot();
        double worst = 0.0;

        for (int i = 0; i <= p.getDiagnostics().endPointIndex; ++i)
            worst = std::max (worst, dbError ((double) plot.points[i].rms, exactRms (rig, plot.points[i].frequency)));

        EXPECT_LT (worst, 0.05) << c.rate << " / " << c.block;
        EXPECT_NEAR (p.getLastPassSeconds(), pass.seconds, 1.5 * c.block / c.rate) << "the pass's audio time, as the log gives it";
        std::cout << "  " << c.rate << " Hz / " << c.block << " / latency " << c.latency << ": round trip "
                  << p.getDiagnostics().roundTripSamples << " samples, worst " << worst << " dB, pass " << pass.seconds << " s" << std::endl;
    }
}

TEST (MeasuringModes, TheNextToneLeavesOneRoundTripAheadAndNoWindowTakesIt)
{
    // With hum and noise: the precise pass with the next tone sent ahead saves about one round
    // trip at every one of its 239 steps (where the round trip is longer than a block: a tone
    // sent once its point is stored already leaves a block before the window's last sample), and
    // measures every point as exactly as the pass that waits for each tone; so does the fast
    // pass, whose windows are mostly shorter than the round trip (a tone cannot leave before the
    // window it follows has started).
    struct Case
    {
        int block, latency;
        bool fast;
    };

    for (const auto& c : {Case {512, 300, false}, Case {256, 2000, false}, Case {512, 300, true}})
    {
        double seconds[2] {}, worst[2] {}, roundTrip = 0.0;

        for (const bool ahead : {false, true})
        {
            PluginProcessor p;
            PluginProcessor::SweepRefinements refinements;
            refinements.toneAhead = ahead;
            p.setSweepRefinements (refinements);
            MeasurementRig rig (p, {48000.0, c.block, 1, 1}, pickupWith (0.02, 60.0, 20.0, c.latency));
            const auto pass = runPass (p, rig, true, c.fast);
            ASSERT_TRUE (pass.finished);
            seconds[ahead ? 1 : 0] = pass.seconds;
            roundTrip = p.getDiagnostics().roundTripSamples / 48000.0;

            const auto& plot = p.readActivePlot();

            for (int i = 0; i <= p.getDiagnostics().endPointIndex; ++i)
                worst[ahead ? 1 : 0] = std::max (worst[ahead ? 1 : 0], dbError ((double) plot.points[i].rms, exactRms (rig, plot.points[i].frequency)));
        }

        const auto description = ::testing::Message() << c.block << " / " << c.latency << (c.fast ? ", fast" : ", precise");

        if (! c.fast)
        {
            EXPECT_LT (seconds[1], seconds[0] - 200.0 * roundTrip) << description << ": " << seconds[1] << " s against " << seconds[0] << " s";
        }

        EXPECT_LT (worst[1], c.fast ? 0.05 : 0.005) << description;
        EXPECT_LT (worst[1], 2.0 * worst[0] + 0.001) << description;
        std::cout << "  " << description << ": " << seconds[1] << " s ahead, " << seconds[0] << " s waiting; worst " << worst[1] << " and " << worst[0] << " dB" << std::endl;
    }
}

TEST (MeasuringModes, ClippedPointsAreMarkedMeasuredAgainAndClearedOnceTheLevelIsRight)
{
    // A return so strong that the resonance peak runs past full scale.
    PluginProcessor p;
    MeasurementRig rig (p, {48000.0, 512, 1, 1}, pickupWith (0.2, 0.0, 0.0));
    startSweep (p, rig, true, true);

    bool sawWarning = false, wentBack = false, reachedTop = false;
    const auto top = p.getDiagnostics().endPointIndex;
    ASSERT_TRUE (rig.runUntil ([&]
                               {
                                   sawWarning = sawWarning || p.inputClipped.load();
                                   const auto i = p.currentPointIndex.load();
                                   wentBack = wentBack || (reachedTop && i < top - 1 && p.getPassesCompleted() == 0);
                                   reachedTop = reachedTop || i == top;
                                   return p.getPassesCompleted() > 0;
                               },
                               120.0));
    EXPECT_TRUE (sawWarning);
    EXPECT_FALSE (wentBack) << "a band of points that clipped at levels nobody changed would clip again: not measured again";

    const auto& plot = p.readActivePlot();
    int marked = 0;

    for (int i = 0; i <= p.getDiagnostics().endPointIndex; ++i)
    {
        const auto f = (double) plot.points[i].frequency;
        const auto peak = exactRms (rig, f) * std::sqrt (2.0);
        EXPECT_FALSE (std::isnan (plot.points[i].rms)) << f << " Hz: a clipped point keeps its level";

        if (peak > 1.02)
        {
            EXPECT_TRUE (p.isPointClipped (i)) << f << " Hz, peak " << peak;
        }
        else if (peak < 0.98)
        {
            EXPECT_FALSE (p.isPointClipped (i)) << f << " Hz, peak " << peak;
        }

        marked += p.isPointClipped (i) ? 1 : 0;
    }

    EXPECT_GT (marked, 5);

    // Lower the volume: the next pass measures every point clean, and the marks go.
    auto* volume = p.parameters.getParameter ("outputLevel");
    volume->setValueNotifyingHost (volume->convertTo0to1 (0.1f));
    ASSERT_TRUE (rig.runUntil ([&p] { return p.getPassesCompleted() > 1; }, 120.0));

    for (int i = 0; i <= p.getDiagnostics().endPointIndex; ++i)
        EXPECT_FALSE (p.isPointClipped (i)) << plot.points[i].frequency;

    EXPECT_FALSE (p.inputClipped.load());

    // Loud again, and turned down once the band has clipped: after the top of the range the
    // band is measured again, at the level now set, and its marks go.
    volume->setValueNotifyingHost (volume->convertTo0to1 (0.25f));
    int lastClipped = -1;
    bool turnedDown = false;
    wentBack = false;
    reachedTop = false;
    ASSERT_TRUE (rig.runUntil ([&]
                               {
                                   const auto i = p.currentPointIndex.load();
                                   lastClipped = p.isPointClipped (i > 0 ? i - 1 : 0) ? i - 1 : lastClipped;

                                   if (! turnedDown && lastClipped > 0 && i > lastClipped + 5 && i < top - 5)
                                   {
                                       volume->setValueNotifyingHost (volume->convertTo0to1 (0.1f));
                                       turnedDown = true;
                                   }

                                   wentBack = wentBack || (reachedTop && i < top - 1 && p.getPassesCompleted() == 2);
                                   reachedTop = reachedTop || i == top;
                                   return p.getPassesCompleted() > 2;
                               },
                               120.0));
    EXPECT_TRUE (turnedDown);
    EXPECT_TRUE (wentBack) << "points that clipped before the level changed are measured again";

    for (int i = 0; i <= p.getDiagnostics().endPointIndex; ++i)
        EXPECT_FALSE (p.isPointClipped (i)) << plot.points[i].frequency;
}

TEST (MeasuringModes, ADriveHeldAtFullScaleMarksItsPoints)
{
    // Full volume and the induxor load on a coil of 6 ohm and 2 mH: above 40 Hz the load asks for
    // more than full scale. Up to 250 Hz the pickup's return stays far below it.
    PluginProcessor p;
    MeasurementRig rig (p, {48000.0, 512, 1, 1}, pickupWith (0.012, 0.0, 0.0));
    ASSERT_TRUE (rig.prepare());
    auto set = [&p] (const char* id, float value)
    {
        auto* parameter = p.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    set ("induxorR", 6.0f);
    set ("induxorL", 2.0f);
    set ("outputLevel", 1.0f);
    set ("swipeHighFrequency", 250.0f);
    setSwitch (p, "6dbOctave", false);
    setSwitch (p, "induxorLoad", true);
    setSwitch (p, "fastSweep", true);
    p.generatorOn = true;
    p.swipingOn = true;
    ASSERT_TRUE (rig.runUntil ([&p] { return p.getPassesCompleted() > 0; }, 60.0));

    const auto& plot = p.readActivePlot();
    int marked = 0;

    for (int i = 0; i <= p.getDiagnostics().endPointIndex; ++i)
    {
        const auto f = (double) plot.points[i].frequency;
        const auto x = [] (double hz) { return juce::MathConstants<double>::twoPi * hz * 0.002; };
        const auto asked = std::hypot (x (f), 6.0) / std::hypot (x (40.0), 6.0);
        const auto returned = (double) plot.points[i].rms * std::sqrt (2.0);

        if (asked > 1.01)
        {
            EXPECT_TRUE (p.isPointClipped (i)) << f << " Hz asks for " << asked;
        }
        else if (asked < 0.999)
        {
            EXPECT_FALSE (p.isPointClipped (i)) << f << " Hz asks for " << asked;
        }

        EXPECT_LT (returned, 0.9) << f << " Hz: the input itself does not clip";
        marked += p.isPointClipped (i) ? 1 : 0;
    }

    EXPECT_GT (marked, 20);
}
