/*
 * Checks PickupModel against its own exact response, against an independently computed analogue
 * circuit, and against the behaviour its parameters promise: resonance placement and level,
 * low-frequency slope, in-place processing, latency, noise statistics and seeding, hum content and
 * wander, and parameter validation. The two helpers are the independent references.
 * analogueResponse evaluates the circuit directly, and measureSine drives process() with a tone
 * after reset() and recovers the fundamental by correlation. Most suites are parameterised over
 * the same three sample rates, and every test calls prepare() before it processes audio or asks
 * for a response.
 */
#include "pickup-model/PickupModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace curvix::sim
{
namespace
{
    constexpr double pi = 3.141592653589793238462643383279502884;

    // Converts an amplitude ratio to decibels, so a ratio of 2 gives 6.02 dB, the octave step the
    // slope test expects; a ratio of zero gives minus infinity.
    double toDb (double linear)
    {
        return 20.0 * std::log10 (linear);
    }

    /** The set-up as an analogue circuit, computed independently of the model's coefficients:
        exciter current into the coil's impedance, induction proportional to j omega times the
        current, then the pickup's coil into the capacitance and load in parallel. */
    std::complex<double> analogueResponse (const PickupParameters& p, double hz)
    {
        // Evaluates the circuit at s = j omega for the given frequency in hertz.
        const std::complex<double> jw (0.0, 2.0 * pi * hz);
        // Exciter current for a unit drive through the series resistance and inductance: flat near
        // 1/R at low frequencies, falling above the corner where omega L equals R.
        const auto exciterCurrent = 1.0 / (p.exciterResistance + jw * p.exciterInductance);
        // Coupling is taken as unity, because the only caller that compares levels rescales the
        // result at the reference frequency.
        const auto emf = jw * exciterCurrent;
        const auto capacitor = 1.0 / (jw * p.pickupCapacitance);
        // Capacitance and load resistance in parallel: Zc R / (Zc + R).
        const auto shunt = capacitor * p.loadResistance / (capacitor + p.loadResistance);
        // Divider of the induced voltage across the coil's series R and L into the parallel shunt;
        // the peak lies where the coil's inductance resonates with the capacitance.
        return emf * shunt / (p.pickupResistance + jw * p.pickupInductance + shunt);
    }

    /** What a sine measurement through the model finds after the tone has settled. */
    struct SineMeasurement
    {
        double rmsDb;                // level of the returned RMS relative to the sent RMS
        std::complex<double> phasor; // returned fundamental relative to the sent one
    };

    // Returns the level and the complex gain of the model at one frequency, measured only on the
    // settled part of the output so that the start-up transient is excluded.
    SineMeasurement measureSine (PickupModel& model, double hz, double amplitude)
    {
        const auto fs = model.getSampleRate();
        const auto omega = 2.0 * pi * hz / fs;

        // Settle for 0.2 s (the resonance decays within a few milliseconds), then integrate over
        // a whole number of periods lasting at least half a second.
        const auto settleSamples = (int) (0.2 * fs);
        // Rounds the period count up so the window is never shorter than 0.5 s: 440 Hz gives 220
        // periods, 40 Hz gives 20. At 44.1 kHz, 440 Hz then needs 220 * 44100 / 440 = 22050
        // samples exactly.
        const auto periods = std::ceil (0.5 * hz);
        const auto windowSamples = (int) std::lround (periods * fs / hz);
        const auto total = settleSamples + windowSamples;

        // The tone is stored as float, and the sums below read back these rounded values, so the
        // reference is exactly what the model received.
        std::vector<float> signal ((size_t) total);

        for (int n = 0; n < total; ++n)
            signal[(size_t) n] = (float) (amplitude * std::sin (omega * n));

        std::vector<float> returned ((size_t) total);
        // Clears the model's state so the measurement does not depend on anything the model
        // processed earlier.
        model.reset();
        model.process (signal.data(), returned.data(), total);

        double sumSent = 0.0, sumReturned = 0.0;
        std::complex<double> sent, back;

        for (int n = settleSamples; n < total; ++n)
        {
            const auto x = (double) signal[(size_t) n];
            const auto y = (double) returned[(size_t) n];
            // Correlating with e^(-j omega n) is a single-bin DFT over whole periods. Because sent
            // and returned share the same rotation and time origin, the start phase cancels and
            // back / sent is the complex gain at this frequency.
            const auto rotation = std::polar (1.0, -omega * n);
            sumSent += x * x;
            sumReturned += y * y;
            sent += x * rotation;
            back += y * rotation;
        }

        // The sums hold squares, so 10 log10 of their ratio equals 20 log10 of the RMS ratio; the
        // equal window lengths cancel.
        return {10.0 * std::log10 (sumReturned / sumSent), back / sent};
    }

    // The rates shared by every rate-parameterised suite below.
    const double sampleRates[] {44100.0, 48000.0, 96000.0};
} // namespace

//==============================================================================
/** A frequency of 0 stands for the resonance that the model itself reports. */
class PickupModelSineTest : public ::testing::TestWithParam<std::tuple<double, double>>
{
};

TEST_P (PickupModelSineTest, SteadyStateSineLevelMatchesExactResponse)
{
    const auto [sampleRate, requestedHz] = GetParam();

    PickupModel model;
    model.prepare (sampleRate);
    // A requested 0 is replaced by the peak the model finds between 1 kHz and 0.45 of the rate,
    // which stays under Nyquist: up to 19845 Hz at 44.1 kHz.
    const auto hz = requestedHz > 0.0 ? requestedHz : model.findPeakFrequency (1000.0, 0.45 * sampleRate);

    // A quarter of full scale, the same drive the level test assumes.
    const auto measured = measureSine (model, hz, 0.25);
    const auto expected = model.response (hz);

    // Output RMS equals |H| times input RMS only for a pure sinusoidal output, so extra components
    // would also show up in this 0.01 dB check.
    EXPECT_NEAR (measured.rmsDb, toDb (std::abs (expected)), 0.01) << "at " << hz << " Hz";

    // The returned fundamental also has the phase of the exact response.
    EXPECT_NEAR (std::arg (measured.phasor / expected), 0.0, 1.0e-3) << "at " << hz << " Hz";
}

// Combine produces every rate with every frequency, 30 cases; even 19 kHz stays below the 0.45 *
// 44.1 kHz search limit.
INSTANTIATE_TEST_SUITE_P (Frequencies, PickupModelSineTest,
                          ::testing::Combine (::testing::ValuesIn (sampleRates),
                                              ::testing::Values (40.0, 100.0, 440.0, 1000.0, 3000.0, 0.0,
                                                                 6000.0, 10000.0, 15000.0, 19000.0)));

//==============================================================================
class PickupModelRateTest : public ::testing::TestWithParam<double>
{
};

TEST_P (PickupModelRateTest, DefaultResonanceLiesBetweenTwoAndEightKilohertz)
{
    PickupModel model;
    model.prepare (GetParam());

    // Searches from 40 Hz so that a resonance anywhere in the audio band would be found, not only
    // one above 2 kHz.
    const auto peakHz = model.findPeakFrequency (40.0, 0.45 * GetParam());
    EXPECT_GT (peakHz, 2000.0);
    EXPECT_LT (peakHz, 8000.0);

    // A true resonance: well above the level an octave below and an octave above.
    EXPECT_GT (model.responseDb (peakHz), model.responseDb (peakHz * 0.5) + 10.0);
    EXPECT_GT (model.responseDb (peakHz), model.responseDb (peakHz * 2.0) + 10.0);

    // Prewarping keeps the digital resonance where the circuit has it.
    EXPECT_NEAR (peakHz / model.getParameters().naturalFrequency(), 1.0, 1.0e-3);
}

// 0.25 * |H| is the output peak for a quarter-scale sine. Staying under 0.5 leaves at least 6 dB
// below full scale 1.0. The 40 Hz floor of 1e-4 is about 10 dB above one 16-bit step of 1/32768,
// which is 3.05e-5.
TEST_P (PickupModelRateTest, DefaultLevelsSuitAQuarterFullScaleDrive)
{
    PickupModel model;
    model.prepare (GetParam());

    const auto peakHz = model.findPeakFrequency (40.0, 0.45 * GetParam());
    const auto peakAmplitude = [&] (double hz)
    { return 0.25 * std::abs (model.response (hz)); };

    EXPECT_LT (peakAmplitude (peakHz), 0.5);  // at least 6 dB of headroom at the resonance
    EXPECT_GT (peakAmplitude (40.0), 1.0e-4); // still far above 16-bit quantisation at 40 Hz
}

// Well below the exciter corner and the resonance, the j omega of the induction makes the gain
// proportional to frequency, so doubling the frequency adds 6.02 dB. The higher octave gets a
// looser tolerance because the circuit's other corners bend the slope more as frequency rises.
TEST_P (PickupModelRateTest, InductionMakesTheLevelRiseSixDecibelsPerOctaveAtLowFrequencies)
{
    PickupModel model;
    model.prepare (GetParam());

    EXPECT_NEAR (model.responseDb (80.0) - model.responseDb (40.0), toDb (2.0), 0.01);
    EXPECT_NEAR (model.responseDb (400.0) - model.responseDb (200.0), toDb (2.0), 0.05);
}

// EXPECT_EQ compares the floats exactly, so processing in place must give bit-identical results.
// Because the first run follows prepare() and the second follows reset(), reset() must also return
// the model to the state prepare() leaves.
TEST_P (PickupModelRateTest, InPlaceProcessingEqualsSeparateBuffers)
{
    PickupModel model;
    model.prepare (GetParam());

    std::vector<float> input (1000);

    for (size_t n = 0; n < input.size(); ++n)
        input[n] = (float) std::sin (0.37 * (double) n) * (n % 3 == 0 ? 0.5f : -0.2f);

    std::vector<float> separate (input.size());
    model.process (input.data(), separate.data(), (int) input.size());

    auto inPlace = input;
    model.reset();
    model.process (inPlace.data(), inPlace.data(), (int) inPlace.size());

    EXPECT_EQ (inPlace, separate);
}

INSTANTIATE_TEST_SUITE_P (SampleRates, PickupModelRateTest, ::testing::ValuesIn (sampleRates));

//==============================================================================
struct ReferenceCase
{
    double sampleRate, referenceHz, referenceGain;
};

// Lets gtest print a readable description of the case in failure messages instead of raw bytes.
void PrintTo (const ReferenceCase& c, std::ostream* os)
{
    *os << c.sampleRate << " Hz, " << c.referenceGain << " at " << c.referenceHz << " Hz";
}

class PickupModelReferenceTest : public ::testing::TestWithParam<ReferenceCase>
{
};

// The model scales its response so its magnitude equals referenceGain at referenceFrequency, to
// within 1e-12 relative.
TEST_P (PickupModelReferenceTest, GainIsPinnedAtTheReferenceFrequency)
{
    const auto c = GetParam();
    PickupParameters p;
    p.referenceFrequency = c.referenceHz;
    p.referenceGain = c.referenceGain;

    PickupModel model (p);
    model.prepare (c.sampleRate);

    EXPECT_NEAR (std::abs (model.response (c.referenceHz)) / c.referenceGain, 1.0, 1.0e-12);
}

// The cases span 40 Hz to 20 kHz and gains from 1e-3 to 2; 20 kHz at 48 kHz stays under the 24 kHz
// Nyquist limit that validation rejects.
INSTANTIATE_TEST_SUITE_P (Cases, PickupModelReferenceTest,
                          ::testing::Values (ReferenceCase {44100.0, 1000.0, 0.05},
                                             ReferenceCase {48000.0, 40.0, 0.1},
                                             ReferenceCase {96000.0, 4000.0, 2.0},
                                             ReferenceCase {48000.0, 20000.0, 1.0e-3}));

//==============================================================================
struct AnalogueCase
{
    double sampleRate, highestHz, toleranceDb;
};

void PrintTo (const AnalogueCase& c, std::ostream* os)
{
    *os << c.sampleRate << " Hz, up to " << c.highestHz << " Hz within " << c.toleranceDb << " dB";
}

class PickupModelAnalogueTest : public ::testing::TestWithParam<AnalogueCase>
{
};

// The bilinear transform compresses frequencies toward Nyquist, and prewarping corrects only the
// resonance, so the model and the circuit agree only at low frequencies. Each case therefore sets
// its own upper frequency and tolerance: at 96 kHz the tolerance is 0.15 dB up to 7 kHz.
TEST_P (PickupModelAnalogueTest, DigitalResponseFollowsTheCircuitBelowTheBilinearWarping)
{
    const auto c = GetParam();
    PickupModel model;
    model.prepare (c.sampleRate);

    const auto& p = model.getParameters();
    // Scales the circuit so it equals referenceGain at referenceFrequency, the same pinning the
    // model applies.
    const auto normalisation = p.referenceGain / std::abs (analogueResponse (p, p.referenceFrequency));

    // Steps by a factor of 1.25 (40, 50, 62.5 Hz and so on), about a third of an octave per step.
    for (auto hz = 40.0; hz <= c.highestHz; hz *= 1.25)
        EXPECT_NEAR (model.responseDb (hz), toDb (normalisation * std::abs (analogueResponse (p, hz))), c.toleranceDb)
            << "at " << hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P (Rates, PickupModelAnalogueTest,
                          ::testing::Values (AnalogueCase {44100.0, 1500.0, 0.03},
                                             AnalogueCase {48000.0, 1500.0, 0.03},
                                             AnalogueCase {96000.0, 7000.0, 0.15}));

//==============================================================================
class PickupModelLatencyTest : public ::testing::TestWithParam<int>
{
};

// The undelayed model must have no latency of its own and produce exactly the same samples as the
// delayed one, only shifted. ASSERT_EQ is exact, so any difference in content between the two
// models fails the test.
TEST_P (PickupModelLatencyTest, LatencyDelaysTheOutputByExactlyThatManySamples)
{
    const auto latency = GetParam();
    const int length = 3000;

    std::vector<float> input ((size_t) length);
    // The impulse at sample 5 tests the exact sample alignment; the tone from sample 100 tests
    // continuing audio. Even at a latency of 2047, 953 delayed samples remain to compare within
    // the 3000.
    input[5] = 1.0f; // an impulse, then a tone

    // 0.05 rad per sample is about 382 Hz at 48 kHz.
    for (int n = 100; n < length; ++n)
        input[(size_t) n] = 0.25f * (float) std::sin (0.05 * n);

    PickupParameters delayedParameters;
    delayedParameters.latencySamples = latency;
    PickupModel undelayed, delayed (delayedParameters);
    undelayed.prepare (48000.0);
    delayed.prepare (48000.0);

    std::vector<float> direct ((size_t) length), late ((size_t) length);
    undelayed.process (input.data(), direct.data(), length);
    delayed.process (input.data(), late.data(), length);

    for (int n = 0; n < length; ++n)
    {
        const auto expected = n < latency ? 0.0f : direct[(size_t) (n - latency)];
        // ASSERT stops at the first mismatch rather than reporting up to 3000 of them.
        ASSERT_EQ (late[(size_t) n], expected) << "sample " << n;
    }

    // Shows that the model's output responds to the impulse on the impulse's own sample, so any
    // zero offset above comes only from the latency setting.
    EXPECT_NE (direct[5], 0.0f); // the impulse comes through at once without latency
}

INSTANTIATE_TEST_SUITE_P (Latencies, PickupModelLatencyTest, ::testing::Values (0, 1, 7, 480, 2047));

//==============================================================================
class PickupModelNoiseTest : public ::testing::TestWithParam<double>
{
};

// With zero input and otherwise default parameters, the output checked here is treated as the
// noise alone. The test checks its RMS, its mean and its lag-one correlation, which is zero for
// white noise.
TEST_P (PickupModelNoiseTest, NoiseIsWhiteWithTheSetRms)
{
    const auto rms = GetParam();
    PickupParameters p;
    p.noiseRms = rms;
    PickupModel model (p);
    model.prepare (48000.0);

    // 200000 samples give an RMS sampling error of 1 / sqrt(400000), about 0.16 %, so the 1 %
    // tolerance spans about six standard errors.
    const int length = 200000;
    double sum = 0.0, sumSquares = 0.0, sumLagged = 0.0, previous = 0.0;

    for (int n = 0; n < length; ++n)
    {
        const auto y = model.processSample (0.0);
        sum += y;
        sumSquares += y * y;
        // Lag-one products; the first sample is paired with the initial zero, which adds nothing.
        sumLagged += y * previous;
        previous = y;
    }

    // Sampling error of the RMS is about 1 / sqrt (2 N), 0.16 %; of the mean rms / sqrt (N).
    EXPECT_NEAR (std::sqrt (sumSquares / length) / rms, 1.0, 0.01);
    // 5 / sqrt(200000) is about 0.0112, five standard errors of the normalised mean.
    EXPECT_NEAR (sum / length / rms, 0.0, 5.0 / std::sqrt ((double) length));
    // sumLagged / sumSquares estimates the lag-one autocorrelation coefficient, whose standard
    // error for white noise is also about 1 / sqrt(N).
    EXPECT_NEAR (sumLagged / sumSquares, 0.0, 5.0 / std::sqrt ((double) length));
}

INSTANTIATE_TEST_SUITE_P (Levels, PickupModelNoiseTest, ::testing::Values (1.0e-4, 1.0e-2, 0.1));

TEST (PickupModelHum, AWanderingGridSwingsAroundItsFrequency)
{
    // A grid that swings 0.05 Hz around 50 Hz in 4 s: the line's phase, followed period by
    // period, gives its frequency, which follows the swing.
    PickupParameters p;
    // Only the fundamental is kept, so each upward zero crossing marks one period of the line.
    p.humRms = 0.01;
    p.humThird = p.humFifth = 0.0;
    p.humWanderHz = 0.05;
    p.humWanderSeconds = 4.0;
    PickupModel model (p);
    constexpr double rate = 8000.0;
    model.prepare (rate);

    // The first sample seeds previous. lowest starts at 1000 and highest at 0 so that the first
    // measured frequency replaces both.
    double previous = model.processSample (0.0), lastCrossing = -1.0, highest = 0.0, lowest = 1000.0;

    // Runs for 4 s at 8 kHz, 32000 samples, matching the 4 s set for the wander.
    for (int n = 1; n < (int) (4.0 * rate); ++n)
    {
        const auto y = model.processSample (0.0);

        // Upward zero crossings, placed between samples.
        if (previous < 0.0 && y >= 0.0)
        {
            // Linear interpolation between the two samples: previous = -0.002 and y = 0.006 put
            // the crossing 0.75 of a sample before n.
            const auto crossing = (double) n - y / (y - previous);

            // The first crossing only sets the start, since there is no interval to measure yet.
            if (lastCrossing >= 0.0)
            {
                // A period of 160 samples at 8 kHz gives 50 Hz.
                const auto hz = rate / (crossing - lastCrossing);
                highest = std::max (highest, hz);
                lowest = std::min (lowest, hz);
            }

            lastCrossing = crossing;
        }

        previous = y;
    }

    EXPECT_NEAR (highest, 50.05, 0.005);
    EXPECT_NEAR (lowest, 49.95, 0.005);
}

// With the default harmonic settings the third lies at half and the fifth at a quarter of the
// line's RMS, and there is no second harmonic.
TEST (PickupModelHum, HumIsTheMainsLineWithItsThirdAndFifthHarmonics)
{
    for (const auto mains : {50.0, 60.0})
    {
        SCOPED_TRACE (mains);
        PickupParameters p;
        p.humRms = 0.01;
        p.humFrequency = mains;
        PickupModel model (p);
        model.prepare (48000.0);

        // One second: a whole number of periods of every line, so each correlation is exact.
        std::vector<double> y (48000);

        for (auto& v : y)
            v = model.processSample (0.0);

        // Single-frequency DFT: 2 |sum| / N gives the sine's amplitude, and dividing by sqrt 2
        // converts it to RMS.
        const auto lineRms = [&y] (double hz)
        {
            double s = 0.0, c = 0.0;

            for (size_t n = 0; n < y.size(); ++n)
            {
                // 48000 must match the rate given to prepare(), or the bins would fall between the
                // lines.
                const auto phase = 2.0 * 3.14159265358979323846 * hz * (double) n / 48000.0;
                s += y[n] * std::sin (phase);
                c += y[n] * std::cos (phase);
            }

            return std::sqrt (s * s + c * c) * 2.0 / (double) y.size() / std::sqrt (2.0);
        };

        // The tight 1e-6 tolerance relies on the whole-second window: at 50 and 60 Hz each line
        // and harmonic completes whole periods, so the bins do not leak into one another.
        EXPECT_NEAR (lineRms (mains), 0.01, 1.0e-6);
        EXPECT_NEAR (lineRms (3.0 * mains), 0.005, 1.0e-6);
        EXPECT_NEAR (lineRms (5.0 * mains), 0.0025, 1.0e-6);
        EXPECT_NEAR (lineRms (2.0 * mains), 0.0, 1.0e-6);
    }
}

// All three models share the same signal path and input, so outputs that differ show that the
// noise depends on the seed.
TEST (PickupModelNoise, NoiseRepeatsFromItsSeed)
{
    PickupParameters p;
    p.noiseRms = 0.01;
    p.noiseSeed = 42;
    PickupModel first (p), second (p);
    first.prepare (48000.0);
    second.prepare (48000.0);

    auto differentSeed = p;
    differentSeed.noiseSeed = 43;
    PickupModel third (differentSeed);
    third.prepare (48000.0);

    std::vector<double> a, b, c, again;

    for (int n = 0; n < 1000; ++n)
    {
        a.push_back (first.processSample (0.1));
        b.push_back (second.processSample (0.1));
        c.push_back (third.processSample (0.1));
    }

    // reset() must restart the noise from its seed, since again has to equal a.
    first.reset();

    for (int n = 0; n < 1000; ++n)
        again.push_back (first.processSample (0.1));

    EXPECT_EQ (a, b);
    EXPECT_EQ (a, again);
    EXPECT_NE (a, c);
}

//==============================================================================
struct InvalidCase
{
    // Text that the validation message must contain; it also names the case in gtest's output.
    const char* name;
    // Turns default parameters into invalid ones by changing a single field.
    std::function<void (PickupParameters&)> spoil;
};

void PrintTo (const InvalidCase& c, std::ostream* os)
{
    *os << c.name;
}

class PickupModelValidationTest : public ::testing::TestWithParam<InvalidCase>
{
};

// One bad field must be named in validate()'s message and make prepare() throw
// std::invalid_argument, leaving the model unprepared. A prepared model must refuse the same
// parameters in setParameters() and keep its previous, valid ones.
TEST_P (PickupModelValidationTest, UnusableValueIsRejectedByName)
{
    PickupParameters p;
    GetParam().spoil (p);

    const auto message = p.validate (48000.0);
    EXPECT_NE (message.find (GetParam().name), std::string::npos) << message;

    PickupModel model (p);
    EXPECT_THROW (model.prepare (48000.0), std::invalid_argument);
    EXPECT_FALSE (model.isPrepared());

    PickupModel prepared;
    prepared.prepare (48000.0);
    EXPECT_THROW (prepared.setParameters (p), std::invalid_argument);
    // An empty message means valid, so the earlier parameters were kept.
    EXPECT_EQ (prepared.getParameters().validate (48000.0), "");
}

// Covers zero, negative, NaN and infinite values. Range cases include a reference frequency at the
// 24 kHz Nyquist limit of 48 kHz and a high-pass above the low-pass, which is reported under
// interfaceHighPassHz. The interface cases also switch the interface on.
const InvalidCase invalidCases[] {
    {"exciterResistance", [] (PickupParameters& p)
     { p.exciterResistance = 0.0; }},
    {"exciterInductance", [] (PickupParameters& p)
     { p.exciterInductance = -0.4e-3; }},
    {"pickupInductance", [] (PickupParameters& p)
     { p.pickupInductance = std::nan (""); }},
    {"pickupResistance", [] (PickupParameters& p)
     { p.pickupResistance = HUGE_VAL; }},
    {"pickupCapacitance", [] (PickupParameters& p)
     { p.pickupCapacitance = 0.0; }},
    {"loadResistance", [] (PickupParameters& p)
     { p.loadResistance = -1.0e6; }},
    {"referenceFrequency", [] (PickupParameters& p)
     { p.referenceFrequency = 0.0; }},
    {"referenceFrequency", [] (PickupParameters& p)
     { p.referenceFrequency = 24000.0; }},
    {"referenceGain", [] (PickupParameters& p)
     { p.referenceGain = 0.0; }},
    {"latencySamples", [] (PickupParameters& p)
     { p.latencySamples = -1; }},
    {"noiseRms", [] (PickupParameters& p)
     { p.noiseRms = -0.01; }},
    {"noiseRms", [] (PickupParameters& p)
     { p.noiseRms = std::nan (""); }},
    {"humRms", [] (PickupParameters& p)
     { p.humRms = -0.01; }},
    {"humFrequency", [] (PickupParameters& p)
     { p.humFrequency = 0.0; }},
    {"humThird", [] (PickupParameters& p)
     { p.humThird = -0.5; }},
    {"humFifth", [] (PickupParameters& p)
     { p.humFifth = std::nan (""); }},
    {"humWanderHz", [] (PickupParameters& p)
     { p.humWanderHz = -0.01; }},
    {"humWanderSeconds", [] (PickupParameters& p)
     { p.humWanderSeconds = 0.0; }},
    {"interfaceHighPassHz", [] (PickupParameters& p)
     { p.interfaceOn = true; p.interfaceHighPassHz = 0.0; }},
    {"interfaceHighPassHz", [] (PickupParameters& p)
     { p.interfaceOn = true; p.interfaceHighPassHz = 5000.0; p.interfaceLowPassHz = 4000.0; }},
    {"interfaceLowPassHz", [] (PickupParameters& p)
     { p.interfaceOn = true; p.interfaceLowPassHz = std::nan (""); }},
    {"interfaceLowPassHz", [] (PickupParameters& p)
     { p.interfaceOn = true; p.interfaceLowPassHz = 24000.0; }},
    {"interfaceGainDb", [] (PickupParameters& p)
     { p.interfaceOn = true; p.interfaceGainDb = HUGE_VAL; }},
};

INSTANTIATE_TEST_SUITE_P (Values, PickupModelValidationTest, ::testing::ValuesIn (invalidCases));

// Besides negative, NaN and infinite rates, a finite positive 1500 is rejected as well, and
// prepare() also refuses zero.
TEST (PickupModelValidation, DefaultsAreUsableAndSampleRateIsChecked)
{
    const PickupParameters defaults;
    EXPECT_EQ (defaults.validate(), "");
    EXPECT_EQ (defaults.validate (44100.0), "");

    for (const auto badRate : {-48000.0, std::nan (""), HUGE_VAL, 1500.0})
    {
        EXPECT_NE (defaults.validate (badRate), "") << badRate;

        PickupModel model;
        EXPECT_THROW (model.prepare (badRate), std::invalid_argument) << badRate;
    }

    PickupModel model;
    EXPECT_THROW (model.prepare (0.0), std::invalid_argument);
}

} // namespace curvix::sim
