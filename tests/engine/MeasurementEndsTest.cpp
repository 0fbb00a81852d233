// Every measurement ends: returns that are steady but no clean sine (a constant, a quantised
// input near silence, hum near the tone's level) are measured as they are, without being taken
// for dropouts, and nothing makes a measurement run past its bound.

#include "measurement/HumSurvey.h"
#include "engine/MeasurementWindow.h"
#include "engine/ScriptedInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using curvix::HumSurvey;
using curvix::MeasurementWindow;

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

/** A returned signal: a tone, mains hum (a line with optional 3rd and 5th harmonics), a
    constant, white noise; optionally quantised to a number of bits, as an interface delivers it. */
struct Return
{
    double toneHz = 40.0, toneAmplitude = 0.1, tonePhase = 0.3;
    double mainsHz = 50.0, humAmplitude = 0.0, humPhase = 1.1, third = 0.0, fifth = 0.0;
    double constant = 0.0, noiseRms = 0.0;
    int bits = 0;
    unsigned seed = 3;
};

class ReturnSource
{
public:
    ReturnSource (const Return& r, double rate)
        : signal (r)
        , sampleRate (rate)
        , random (r.seed)
    {
    }

    void fill (std::vector<float>& samples)
    {
        const auto step = signal.bits > 0 ? std::ldexp (1.0, 1 - signal.bits) : 0.0;

        for (auto& x : samples)
        {
            const auto t = (double) n++ / sampleRate;
            const auto mains = twoPi * signal.mainsHz * t + signal.humPhase;
            auto v = signal.constant + signal.toneAmplitude * std::sin (twoPi * signal.toneHz * t + signal.tonePhase) + signal.humAmplitude * (std::sin (mains) + signal.third * std::sin (3.0 * mains + 0.7) + signal.fifth * std::sin (5.0 * mains + 2.1));

            if (signal.noiseRms > 0.0)
                v += noise (random) * signal.noiseRms;

            x = (float) (step > 0.0 ? std::round (v / step) * step : v);
        }
    }

private:
    Return signal;
    double sampleRate;
    std::mt19937 random;
    std::normal_distribution<double> noise {0.0, 1.0};
    juce::int64 n = 0;
};

struct WindowSetup
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    bool fast = false, synchronous = false;
};

/** The processor's integration time: 60 periods (up to 800 Hz), or in a fast sweep at least 10
    periods and 20 ms. */
double windowSeconds (double hz, bool fast)
{
    return fast ? std::max (10.0, std::ceil (0.02 * hz - 1.0e-9)) / hz : 60.0 / hz;
}

struct Outcome
{
    bool complete = false, expired = false;
    juce::uint64 offered = 0, deadline = 0;
    int disturbances = 0;
    double rms = 0.0, synchronousRms = 0.0;
};

/** Feeds a return block by block, as the processor does, until the measurement completes or
    expires (or far beyond its bound, which would be a fault of its own). */
Outcome measure (const Return& r, const WindowSetup& setup, HumSurvey::LineSet lines = 0)
{
    MeasurementWindow window;
    window.prepare (setup.blockSize);
    const auto seconds = windowSeconds (r.toneHz, setup.fast);
    const auto detection = setup.synchronous ? curvix::SynchronousDetector::plan (r.toneHz, seconds, setup.sampleRate, lines)
                                             : curvix::SynchronousDetector::Setup {};
    const auto required = (juce::uint64) std::round (seconds * setup.sampleRate);
    window.start (twoPi * r.toneHz / setup.sampleRate, required, 3 * (juce::uint64) setup.blockSize, 0, detection);

    ReturnSource source (r, setup.sampleRate);
    std::vector<float> samples ((size_t) setup.blockSize);
    const auto giveUp = 20 * window.getDeadline();

    while (! window.isComplete() && ! window.isExpired() && window.getSamplesOffered() < giveUp)
    {
        source.fill (samples);
        window.addBlock (samples.data(), setup.blockSize);
    }

    Outcome outcome;
    outcome.complete = window.isComplete();
    outcome.expired = window.isExpired();
    outcome.offered = window.getSamplesOffered();
    outcome.deadline = window.getDeadline();
    outcome.disturbances = window.getDisturbancesLeftOut();
    outcome.rms = std::sqrt (window.getMeanSquare());
    outcome.synchronousRms = window.getSynchronousRms();
    return outcome;
}

double db (double ratio) { return 20.0 * std::log10 (ratio); }

std::string describe (const Return& r, const WindowSetup& s)
{
    return std::to_string ((int) s.sampleRate) + "/" + std::to_string (s.blockSize) + (s.fast ? " fast" : " precise") + (s.synchronous ? " synchronous" : " RMS") + ", tone " + std::to_string (r.toneHz) + " Hz at " + std::to_string (r.toneAmplitude) + ", hum " + std::to_string (r.humAmplitude) + " (3rd " + std::to_string (r.third) + ", 5th " + std::to_string (r.fifth) + ", phase " + std::to_string (r.humPhase) + "), constant " + std::to_string (r.constant) + ", noise " + std::to_string (r.noiseRms) + ", " + std::to_string (r.bits) + " bits";
}

HumSurvey::LineSet linesOf (const Return& r)
{
    HumSurvey::LineSet set = 0;

    for (size_t k = 0; k < HumSurvey::lineHz.size(); ++k)
    {
        const auto hz = HumSurvey::lineHz[k];
        const bool present = (hz == r.mainsHz && r.humAmplitude > 0.0) || (hz == 3.0 * r.mainsHz && r.third > 0.0) || (hz == 5.0 * r.mainsHz && r.fifth > 0.0);
        set |= present ? HumSurvey::LineSet (1) << k : 0;
    }

    return set;
}

const WindowSetup everyMode[] = {{48000.0, 512, false, false}, {48000.0, 512, true, false}, {48000.0, 512, false, true}, {48000.0, 512, true, true}};
} // namespace

//==============================================================================
TEST (MeasurementEnds, SteadyReturnsThatAreNoCleanSineCompleteAndAreNoDropouts)
{
    constexpr double lsb = 1.0 / 32768.0;

    struct Case
    {
        const char* what;
        Return signal;
    };

    const Case cases[] = {
        {"a constant, no tone", {40.0, 0.0, 0.0, 50.0, 0.0, 0.0, 0.0, 0.0, 0.1}},
        {"a constant of one step of 16 bits", {40.0, 0.0, 0.0, 50.0, 0.0, 0.0, 0.0, 0.0, lsb}},
        {"a tone on a constant", {40.0, 0.05, 0.3, 50.0, 0.0, 0.0, 0.0, 0.0, 0.2}},
        {"16 bits with 0.3 steps of noise, no tone", {40.0, 0.0, 0.0, 50.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.3 * lsb, 16}},
        {"a tone of 2 steps of 16 bits", {40.0, 2.0 * lsb, 0.3, 50.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 16}},
        {"a tone of 3 steps of 16 bits", {40.0, 3.0 * lsb, 0.3, 50.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 16}},
        {"a tone of 4 steps of 16 bits", {40.0, 4.0 * lsb, 0.3, 50.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 16}},
        {"a tone of 3 steps of 16 bits in noise", {40.0, 3.0 * lsb, 0.3, 50.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.3 * lsb, 16}},
    };

    for (const auto& c : cases)
    {
        for (const auto& setup : everyMode)
        {
            const auto outcome = measure (c.signal, setup);
            EXPECT_TRUE (outcome.complete) << c.what << ", " << describe (c.signal, setup) << ": offered " << outcome.offered
                                           << " samples, bound " << outcome.deadline;
            EXPECT_EQ (outcome.disturbances, 0) << c.what << ", " << describe (c.signal, setup) << ": a steady return is no dropout";
        }
    }
}

TEST (MeasurementEnds, HumNearTheTonesLevelIsMeasuredWithinTheBound)
{
    // A pickup next to a transformer at the low end of a sweep: the tone is small there, the hum
    // is not. The plain RMS reads tone and hum together; the synchronous detector, fitting the
    // lines the calibration found, reads the tone alone.
    struct Case
    {
        double sampleRate;
        int blockSize;
        double toneHz, humBelowToneDb, third, fifth;
    };

    std::vector<Case> cases;

    for (const auto below : {6.0, 7.0, 8.0})
        cases.push_back ({48000.0, 512, 40.0, below, 0.0, 0.0});

    for (const auto below : {6.0, 10.0})
    {
        cases.push_back ({48000.0, 256, 41.0, below, 0.0, 0.0});
        cases.push_back ({48000.0, 1024, 42.0, below, 0.0, 0.0});
        cases.push_back ({44100.0, 128, 40.0, below, 0.0, 0.0});
        cases.push_back ({96000.0, 1024, 40.0, below, 0.0, 0.0});
    }

    // Weak 3rd and 5th harmonics of the line, 20 and 26 dB below the tone.
    cases.push_back ({48000.0, 512, 40.0, 7.0, std::pow (10.0, -13.0 / 20.0), std::pow (10.0, -19.0 / 20.0)});

    int worstCase = -1;
    double worstSynchronousDb = 0.0;

    for (size_t k = 0; k < cases.size(); ++k)
    {
        const auto& c = cases[k];

        for (const auto humPhase : {0.0, 1.1, 2.2, 3.3, 4.4, 5.5})
        {
            for (const auto noiseBelowToneDb : {200.0, 60.0, 40.0})
            {
                Return r;
                r.toneHz = c.toneHz;
                r.toneAmplitude = 0.1;
                r.humAmplitude = r.toneAmplitude * std::pow (10.0, -c.humBelowToneDb / 20.0);
                r.humPhase = humPhase;
                r.third = c.third;
                r.fifth = c.fifth;
                r.noiseRms = r.toneAmplitude / std::sqrt (2.0) * std::pow (10.0, -noiseBelowToneDb / 20.0);
                r.seed = (unsigned) (k * 100 + (size_t) (humPhase * 10.0));

                for (const bool fast : {false, true})
                {
                    for (const bool synchronous : {false, true})
                    {
                        const WindowSetup setup {c.sampleRate, c.blockSize, fast, synchronous};
                        const auto outcome = measure (r, setup, linesOf (r));
                        ASSERT_TRUE (outcome.complete) << describe (r, setup) << ": offered " << outcome.offered << " samples, bound " << outcome.deadline;
                        EXPECT_EQ (outcome.disturbances, 0) << describe (r, setup) << ": hum is no dropout";

                        const auto tone = r.toneAmplitude / std::sqrt (2.0);

                        if (synchronous)
                        {
                            const auto error = std::abs (db (outcome.synchronousRms / tone));
                            EXPECT_LT (error, 0.05) << describe (r, setup);

                            if (error > worstSynchronousDb)
                            {
                                worstSynchronousDb = error;
                                worstCase = (int) k;
                            }
                        }
                        else
                        {
                            // Tone and hum add up as powers, give or take their beat over a
                            // window that holds no whole number of beats.
                            const auto humPower = 0.5 * r.humAmplitude * r.humAmplitude * (1.0 + c.third * c.third + c.fifth * c.fifth);
                            const auto powerSum = std::sqrt (tone * tone + humPower + r.noiseRms * r.noiseRms);
                            EXPECT_LT (std::abs (db (outcome.rms / powerSum)), 0.5) << describe (r, setup);
                        }
                    }
                }
            }
        }
    }

    std::cout << "hum near the tone: worst synchronous error " << worstSynchronousDb << " dB (case " << worstCase << ")\n";
}

TEST (MeasurementEnds, AStormOfDropoutsExpiresAtItsBound)
{
    // Every fourth block repeats the one before, as in a storm of dropouts that the device never
    // reports: each is left out and the loop needs time to settle after it, so the measurement
    // never holds its window. It expires at its bound, with what it kept between them.
    constexpr double rate = 48000.0, hz = 200.0;
    constexpr int block = 512;
    const auto omega = twoPi * hz / rate;
    const auto required = (juce::uint64) std::llround (60.0 * rate / hz);

    MeasurementWindow window;
    window.prepare (block);
    window.start (omega, required, 3 * block);

    std::vector<float> samples (block), previous (block);
    juce::uint64 n = 0;
    int blocks = 0;

    while (! window.isComplete() && ! window.isExpired() && blocks < 100000)
    {
        if (blocks % 4 == 3)
        {
            samples = previous;
        }
        else
        {
            for (int i = 0; i < block; ++i, ++n)
                samples[(size_t) i] = (float) (0.05 * std::sin (omega * (double) n));
        }

        window.addBlock (samples.data(), block);
        previous = samples;
        ++blocks;
    }

    EXPECT_FALSE (window.isComplete());
    EXPECT_TRUE (window.isExpired());
    EXPECT_LE (window.getSamplesOffered(), window.getDeadline() + block) << "ends at its bound, not later";
    EXPECT_EQ (window.getDeadline(), 4 * required + 8 * 3 * block) << "four windows and eight resettlings";
    EXPECT_GE (window.getDisturbancesLeftOut(), 1);
}

TEST (MeasurementEnds, ThePointOfAMeasurementThatExpiresIsLeftAndTheStatusSaysWhy)
{
    curvix::PluginProcessor p;
    ScriptedInput input (p);
    ASSERT_TRUE (input.startAndStoreFirstPoint());
    ASSERT_EQ (p.getUnsettledPoints(), 0u);

    // From now on every fourth block repeats the one before.
    std::vector<float> previous ((size_t) input.blockSize);
    long altered = 0;
    input.alterInput = [&] (float* samples, int numSamples)
    {
        if (altered++ % 4 == 3)
            std::copy (previous.begin(), previous.begin() + numSamples, samples);

        std::copy (samples, samples + numSamples, previous.begin());
    };

    const auto from = p.currentPointIndex.load();

    // Each measurement ends within four windows and eight resettlings (under 8 s at these low
    // points); with nothing honest to store, the sweep goes on without the point.
    ASSERT_TRUE (input.runUntil ([&]
                                 { return p.currentPointIndex.load() >= from + 3; },
                                 3 * 8.0));
    EXPECT_GE (p.getUnsettledPoints(), 3u);
    EXPECT_EQ (p.getUnsettledCause(), curvix::PluginProcessor::UnsettledCause::dropouts);

    const auto& plot = p.readActivePlot();

    for (int i = from; i < from + 3; ++i)
        EXPECT_TRUE (std::isnan (plot.points[i].db)) << "nothing stored at point " << i;

    // A clean return measures again, and a new pass starts without the notice.
    input.alterInput = nullptr;
    // The curve's trend steps over the points left unmeasured: the next is stored at once.
    ASSERT_TRUE (input.runUntil ([&]
                                 { return p.readActivePlot().lastValid >= from + 3; },
                                 5.0));
    p.requestRestart();
    input.runBlocks (2);
    EXPECT_EQ (p.getUnsettledPoints(), 0u);
    EXPECT_EQ (p.getUnsettledCause(), curvix::PluginProcessor::UnsettledCause::none);
}
