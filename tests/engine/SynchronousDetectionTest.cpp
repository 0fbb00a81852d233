#include "analysis/Curve.h"
#include "measurement/HumSurvey.h"
#include "engine/MeasurementWindow.h"
#include "measurement/SweepTiming.h"
#include "support/DbError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using curvix::HumSurvey;
using curvix::MeasurementWindow;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr int blockSize = 512;

/** What a pickup returns: the tone, mains hum (a line with its 3rd and 5th harmonics at -6 and
    -12 dB, as the simulator makes it), harmonics of the tone, and white noise. */
struct Signal
{
    double toneHz = 1000.0, toneAmplitude = 0.1, tonePhase = 0.3;
    double mainsHz = 50.0, humAmplitude = 0.0, humPhase = 1.1;
    double secondHarmonic = 0.0, thirdHarmonic = 0.0;
    double noiseRms = 0.0;
    unsigned seed = 7;

    double humRms() const { return humAmplitude / std::sqrt (2.0) * std::sqrt (1.0 + 0.25 + 0.0625); }
};

class SignalSource
{
public:
    explicit SignalSource (const Signal& s) : signal (s), random (s.seed) {}

    void fill (std::vector<float>& samples)
    {
        for (auto& x : samples)
        {
            const auto t = (double) n++ / sampleRate;
            const auto tone = twoPi * signal.toneHz * t + signal.tonePhase;
            const auto mains = twoPi * signal.mainsHz * t + signal.humPhase;
            auto v = signal.toneAmplitude * std::sin (tone) + signal.secondHarmonic * std::sin (2.0 * tone + 0.4)
                     + signal.thirdHarmonic * std::sin (3.0 * tone + 1.3);
            v += signal.humAmplitude * (std::sin (mains) + 0.5 * std::sin (3.0 * mains + 0.7) + 0.25 * std::sin (5.0 * mains + 2.1));

            if (signal.noiseRms > 0.0)
                v += noise (random) * signal.noiseRms;

            x = (float) v;
        }
    }

private:
    Signal signal;
    std::mt19937 random;
    std::normal_distribution<double> noise {0.0, 1.0};
    juce::int64 n = 0;
};

struct Detected
{
    double synchronousRms = 0.0, plainRms = 0.0;
    bool toneOnLine = false;
};

/** Integrates a signal over `seconds` as the processor does, with the synchronous detector set
    up for the given mains lines. */
Detected measure (const Signal& s, double seconds, HumSurvey::LineSet lines)
{
    MeasurementWindow window;
    window.prepare (blockSize);
    const auto detection = curvix::SynchronousDetector::plan (s.toneHz, seconds, sampleRate, lines);
    window.start (twoPi * s.toneHz / sampleRate, (juce::uint64) std::round (seconds * sampleRate), 1024, 0, detection);

    SignalSource source (s);
    std::vector<float> samples (blockSize);

    // A measurement ends at its bound at the latest: beyond it, something is wrong in the window.
    while (! window.isComplete() && ! window.isExpired())
    {
        source.fill (samples);
        window.addBlock (samples.data(), blockSize);
    }

    EXPECT_TRUE (window.isComplete()) << s.toneHz << " Hz did not complete within " << window.getDeadline() << " samples";

    return {window.getSynchronousRms(), std::sqrt (window.getMeanSquare()), detection.toneOnLine};
}

/** Surveys a second of a signal in four stretches, as the calibration's muted phases do. */
HumSurvey survey (const Signal& s)
{
    HumSurvey humSurvey;
    humSurvey.reset (sampleRate);
    SignalSource source (s);
    std::vector<float> samples (blockSize);

    for (int stretch = 0; stretch < 4; ++stretch)
    {
        humSurvey.beginStretch (19 * blockSize);

        for (int b = 0; b < 38; ++b)
        {
            source.fill (samples);

            if (b < 19)
                humSurvey.skip (blockSize);
            else
                humSurvey.addBlock (samples.data(), blockSize);
        }
    }

    return humSurvey;
}

HumSurvey::LineSet linesAt (std::initializer_list<double> hz)
{
    HumSurvey::LineSet set = 0;

    for (auto f : hz)
        for (size_t k = 0; k < HumSurvey::lineHz.size(); ++k)
            if (HumSurvey::lineHz[k] == f)
                set |= HumSurvey::LineSet (1) << k;

    return set;
}

double fastSeconds (double hz) { return curvix::SweepTiming::integrationSeconds (hz, true); }
double preciseSeconds (double hz) { return curvix::SweepTiming::integrationSeconds (hz, false); }
} // namespace

TEST (HumSurvey, FindsTheLinesTheInputCarries)
{
    struct Case
    {
        double mainsHz, humAmplitude;
        HumSurvey::LineSet expected;
        double scale;
    };

    const Case cases[] = {
        {50.0, 0.01, linesAt ({50.0, 150.0, 250.0}), 1.0},
        {60.0, 0.01, linesAt ({60.0, 180.0, 300.0}), 1.0},
        {49.93, 0.01, linesAt ({50.0, 150.0, 250.0}), 49.93 / 50.0},
        {60.25, 0.01, linesAt ({60.0, 180.0, 300.0}), 60.25 / 60.0},
        {50.0, 0.0, 0, 1.0},
    };

    for (const auto& c : cases)
    {
        Signal s;
        s.toneAmplitude = 0.0;
        s.mainsHz = c.mainsHz;
        s.humAmplitude = c.humAmplitude;
        s.noiseRms = 1.0e-4;

        // 1e-5 of full scale: far below the weakest harmonic, far above what the noise leaves.
        const auto surveyed = survey (s);
        const auto lines = surveyed.linesAbove (1.0e-5);
        EXPECT_EQ (lines, c.expected) << c.mainsHz << " Hz, hum " << c.humAmplitude;
        EXPECT_NEAR (surveyed.mainsScale (lines), c.scale, 1.0e-5) << c.mainsHz << " Hz, hum " << c.humAmplitude;
    }
}

TEST (SynchronousDetection, SetsHumAsideAtEveryTableFrequencyBelowTwoKilohertz)
{
    // Hum 20 dB below the tone, noise 60 dB below it; both window lengths, three hum phases.
    const auto table = curvix::analysis::sweepTableFrequencies (100);
    const auto lines = linesAt ({50.0, 150.0, 250.0});
    double worstFast = 0.0, worstPrecise = 0.0;
    std::vector<double> onLine;

    for (const auto hz : table)
    {
        if (hz > 2000.0f)
            break;

        for (const bool fast : {true, false})
        {
            for (const double phase : {0.0, 2.1, 4.2})
            {
                Signal s;
                s.toneHz = hz;
                s.humAmplitude = 0.1 * s.toneAmplitude / std::sqrt (1.0 + 0.25 + 0.0625);
                s.humPhase = phase;
                s.noiseRms = 0.001 * s.toneAmplitude / std::sqrt (2.0);
                s.seed = (unsigned) (hz * 10.0f) + (fast ? 1u : 0u);
                const auto result = measure (s, fast ? fastSeconds (hz) : preciseSeconds (hz), lines);
                const auto error = dbError (result.synchronousRms, s.toneAmplitude / std::sqrt (2.0));

                if (result.toneOnLine)
                {
                    // No single measurement parts a tone from a line at its own frequency (the
                    // processor measures such a point three times, the second inverted).
                    if (phase == 0.0 && fast)
                        onLine.push_back (hz);
                    continue;
                }

                (fast ? worstFast : worstPrecise) = std::max (fast ? worstFast : worstPrecise, error);
                EXPECT_LT (error, 0.05) << hz << " Hz, " << (fast ? "fast" : "precise") << ", hum phase " << phase;
            }
        }
    }

    EXPECT_EQ (onLine, std::vector<double> {50.0}) << "the only table frequency on a line of this hum";
    std::cout << "  worst error with hum -20 dB and noise -60 dB: fast " << worstFast << " dB, precise " << worstPrecise << " dB\n";
}

TEST (SynchronousDetection, KeepsTheDevicesHarmonicsOutAndAgreesWithThePlainDetectorWithoutThem)
{
    for (const double hz : {40.0, 333.0, 4658.0})
    {
        Signal s;
        s.toneHz = hz;
        const auto exact = s.toneAmplitude / std::sqrt (2.0);

        const auto clean = measure (s, fastSeconds (hz), 0);
        EXPECT_NEAR (clean.synchronousRms, exact, exact * 1.0e-6) << hz;
        EXPECT_NEAR (clean.plainRms, exact, exact * 3.0e-4) << hz << " (whole periods to the nearest sample)";

        // Harmonics at -20 dB: the RMS takes in their power, the synchronous detector nothing.
        s.secondHarmonic = s.thirdHarmonic = 0.1 * s.toneAmplitude;
        const auto distorted = measure (s, fastSeconds (hz), 0);
        EXPECT_NEAR (distorted.synchronousRms, exact, exact * 1.0e-5) << hz;
        EXPECT_NEAR (distorted.plainRms, exact * std::sqrt (1.02), exact * 3.0e-4) << hz;
    }
}
