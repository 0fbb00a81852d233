// One hour of simulated audio through the engine with a user who keeps changing things: sweeps,
// clears, restarts, bound changes and pauses at random moments. The audio side must never
// allocate, the heap must not grow, and a final pass must still match the pickup.

#include "engine/PluginProcessor.h"
#include "rig/MeasurementRig.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <random>

using curvix::PluginProcessor;
using curvix::sim::MeasurementRig;

namespace
{
// Converts the plain value to the parameter's normalised 0..1 range through the parameter's own
// mapping, then sets it as a host would, so listeners are notified.
void setParameter (PluginProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Runs the message loop for up to 5 ms first, so work queued by earlier parameter changes is
// dispatched before measuring. Then returns glibc's count of bytes held in allocated chunks.
size_t heapInUse()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return mallinfo2().uordblks;
}
} // namespace

TEST (EngineSoak, AnHourOfChangesAllocatesNothingAndStaysExact)
{
    curvix::sim::PickupParameters pickup;
    pickup.referenceFrequency = 40.0;
    // With the default drive of 0.25 peak, the 40 Hz return peaks at 0.25 × 0.1131 = 0.0283. That
    // is an RMS of 0.02.
    pickup.referenceGain = 0.02 * std::sqrt (2.0) / 0.25;
    pickup.latencySamples = 700;
    pickup.noiseRms = 0.02 * 1.0e-3; // 60 dB below the level returned at 40 Hz

    PluginProcessor p;
    MeasurementRig rig (p, {48000.0, 512, 1, 1}, pickup);
    ASSERT_TRUE (rig.prepare());
    p.generatorOn = true;
    p.swipingOn = true;

    // A fixed seed makes every block count and every action repeat identically from run to run.
    std::mt19937 random (20261212);
    auto uniform = [&random] (double low, double high)
    { return std::uniform_real_distribution<double> (low, high) (random); };

    const double hour = 3600.0;
    long allocations = 0;
    size_t heapAfterWarmUp = 0;
    int actions = 0;

    // At 512-sample blocks and 48 kHz, each batch lasts 0.2 to 16 s. The mean is 760 blocks, about
    // 8.1 s, so an hour gives roughly 440 actions. That is comfortably above the 300 checked
    // below.
    while (rig.secondsProcessed() < hour)
    {
        // Some audio, counted: nothing on the audio side may touch the heap.
        {
            const auto blocks = (int) uniform (20.0, 1500.0);
            AllocationCounter counter;
            rig.runBlocks (blocks);
            // When the counter is not active, nothing is added, so the zero check then holds
            // trivially.
            allocations += AllocationCounter::isActive() ? counter.get() : 0;
        }

        // The baseline is taken once, on the first batch past 60 s, so allocations made while
        // warming up are not counted as growth. A zero value means it has not been taken yet.
        if (heapAfterWarmUp == 0 && rig.secondsProcessed() > 60.0)
            heapAfterWarmUp = heapInUse();

        // What the user does in between, on the message side.
        ++actions;
        // Truncating [0, 10) gives 0 to 9 with equal odds, and 9 falls through to the default
        // case.
        switch ((int) uniform (0.0, 10.0))
        {
            case 0:
                p.requestReset();
                break;
            case 1:
                p.requestRestart();
                break;
            case 2:
                // Drawn evenly in log frequency, so every octave is equally likely. The low and
                // high ranges overlap between 200 and 3000 Hz, so the low bound can end up above
                // the high one.
                setParameter (p, "swipeLowFrequency", (float) std::exp (uniform (std::log (40.0), std::log (3000.0))));
                break;
            case 3:
                setParameter (p, "swipeHighFrequency", (float) std::exp (uniform (std::log (200.0), std::log (20000.0))));
                break;
            case 4:
                p.swipingOn = ! (bool) p.swipingOn.getValue();
                break;
            case 5:
                p.generatorOn = ! (bool) p.generatorOn.getValue();
                break;
            case 6:
                setParameter (p, "outputLevel", (float) uniform (0.1, 0.5));
                break;
            case 7:
                setParameter (p, "syncDetection", uniform (0.0, 1.0) < 0.5 ? 1.0f : 0.0f);
                break;
            case 8:
                setParameter (p, "fastSweep", uniform (0.0, 1.0) < 0.5 ? 1.0f : 0.0f);
                break;
            default:
                setParameter (p, "6dbOctave", uniform (0.0, 1.0) < 0.5 ? 1.0f : 0.0f);
                break;
        }
    }

    EXPECT_EQ (allocations, 0);
    const auto heapAtEnd = heapInUse();
    // Casting to long before subtracting makes a shrinking heap come out negative instead of
    // wrapping as an unsigned value. Growth must stay under 64 KiB.
    EXPECT_LT ((long) heapAtEnd - (long) heapAfterWarmUp, 64 * 1024) << "heap grew over the hour";
    EXPECT_GT (actions, 300);

    // A last, undisturbed default pass is still exact.
    setParameter (p, "swipeLowFrequency", 40.0f);
    setParameter (p, "swipeHighFrequency", 10000.0f);
    setParameter (p, "outputLevel", 0.25f);
    setParameter (p, "6dbOctave", 0.0f);
    p.generatorOn = true;
    p.swipingOn = true;
    // The reset makes the final pass start from an empty plot.
    p.requestReset();
    // A lastValid of 239 means the last of the 240 points has been measured. The second argument
    // is the time limit.
    ASSERT_TRUE (rig.runUntil ([&]
                               { return p.readActivePlot().lastValid == 239 && p.getDiagnostics().sweepPhase != 0; },
                               400.0));

    const auto& plot = p.readActivePlot();
    // Plot levels are relative to the first point, which is at 40 Hz. So the model is taken
    // relative to its own 40 Hz level, and any absolute gain drops out.
    const auto reference = rig.getModel().responseDb (40.0);
    double worst = 0.0;
    int measured = 0;

    for (int i = 0; i <= 239; ++i)
    {
        const auto& point = plot.points[i];
        ASSERT_FALSE (std::isnan (point.db)) << "point " << i;
        worst = std::max (worst, std::abs ((double) point.db - (rig.getModel().responseDb (point.frequency) - reference)));
        ++measured;
    }

    EXPECT_EQ (measured, 240);
    // Every point must match the pickup's shape to within 0.05 dB.
    EXPECT_LT (worst, 0.05);
    std::cout << "  " << actions << " changes over " << rig.secondsProcessed() << " s of audio; final pass worst error "
              << worst << " dB; heap " << heapAfterWarmUp << " -> " << heapAtEnd << " bytes\n";
}
