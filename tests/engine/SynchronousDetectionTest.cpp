#include "engine/MeasurementWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using curvix::MeasurementWindow;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double twoPi = 6.283185307179586;

struct Signal
{
    double toneHz = 1000.0, toneAmplitude = 0.1, tonePhase = 0.3;
    double humHz = 50.0, humAmplitude = 0.0, humPhase = 1.1; // with its 3rd and 5th at -6 and -12 dB
    double noiseRms = 0.0;
};

/** Measures a signal as the processor would: 10 periods and 20 ms, or 60 periods. */
double measureSynchronously (const Signal& s, double seconds, bool synchronous = true)
{
    MeasurementWindow window;
    constexpr int block = 512;
    window.prepare (block);
    const auto required = (juce::uint64) std::round (seconds * sampleRate);
    const auto detection = synchronous ? MeasurementWindow::synchronousDetectionFor (s.toneHz, seconds, sampleRate, (1u << 0) | (1u << 4) | (1u << 8))
                                       : MeasurementWindow::SynchronousDetection {};
    window.start (twoPi * s.toneHz / sampleRate, required, 1024, 0, detection);

    std::mt19937 random (7);
    std::normal_distribution<double> noise (0.0, s.noiseRms > 0.0 ? s.noiseRms : 1.0);
    std::vector<float> samples (block);
    juce::int64 n = 0;

    while (! window.isComplete())
    {
        for (auto& x : samples)
        {
            const auto t = (double) n++ / sampleRate;
            auto v = s.toneAmplitude * std::sin (twoPi * s.toneHz * t + s.tonePhase);
            v += s.humAmplitude * (std::sin (twoPi * s.humHz * t + s.humPhase) + 0.5 * std::sin (3.0 * twoPi * s.humHz * t + 2.0 * s.humPhase)
                                   + 0.25 * std::sin (5.0 * twoPi * s.humHz * t + 0.3));
            if (s.noiseRms > 0.0)
                v += noise (random);
            x = (float) v;
        }

        window.addBlock (samples.data(), block);
    }

    return window.getSynchronousRms();
}
} // namespace

TEST (SynchronousDetection, Explore)
{
    for (int k = 0; k < 120; ++k)
    {
        Signal s;
        s.toneHz = std::round (40.0 * std::pow (10.0, k / 100.0));
        s.toneAmplitude = 0.1;
        s.humAmplitude = 0.01;
        const auto seconds = std::max (10.0, std::ceil (0.02 * s.toneHz)) / s.toneHz;
        double worst = 0.0;
        for (double phase = 0.0; phase < 6.28; phase += 0.7)
        {
            s.humPhase = phase;
            const auto rms = measureSynchronously (s, seconds);
            worst = std::max (worst, std::abs (20.0 * std::log10 (rms / (0.1 / std::sqrt (2.0)))));
        }
        const auto d = MeasurementWindow::synchronousDetectionFor (s.toneHz, seconds, sampleRate, (1u << 0) | (1u << 4) | (1u << 8));
        std::cout << s.toneHz << " Hz: lines " << d.numHumLines << " worst " << worst << " dB\n";
    }
}
