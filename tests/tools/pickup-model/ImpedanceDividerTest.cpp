/*
 * Checks ImpedanceDivider, a sampled model of a drive passed through a reference resistance into a
 * load (the pickup behind its leads, open leads or a short) with the input's resistance and
 * capacitance across it. Input 2 sees the drive, through the interface when that is on, and input
 * 1 the voltage across the load, so the load is the reference resistance times v1 / (v2 - v1).
 * Helpers compute the circuit directly at the bilinear transform's warped frequency. Parameterised
 * set-ups compare sines through process() with responses(), and the impedance from both responses
 * with that circuit. Further tests cover open and short corrections, hand-worked values, hum and
 * noise, latency and validation.
 */
#include "pickup-model/ImpedanceDivider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace curvix::sim
{
namespace
{
    constexpr double pi = 3.141592653589793238462643383279502884;
    using Complex = std::complex<double>;

    // Divides by the magnitude of expected, so it is used only where expected is nonzero; the zero
    // impedance of a short without leads is checked with EXPECT_EQ instead.
    double relativeError (Complex measured, Complex expected)
    {
        return std::abs (measured - expected) / std::abs (expected);
    }

    /** A named set-up and the sample rate it runs at. */
    struct SetUp
    {
        const char* name;
        double sampleRate;
        // Applied to default parameters; an empty function leaves the defaults as they are.
        std::function<void (ImpedanceParameters&)> change;

        ImpedanceParameters parameters() const
        {
            ImpedanceParameters p;

            if (change)
                change (p);

            return p;
        }
    };

    // Lets googletest name each set-up and its rate in test names and failure messages.
    void PrintTo (const SetUp& s, std::ostream* os)
    {
        *os << s.name << " at " << s.sampleRate << " Hz";
    }

    // Covers each device, eddy loss, an interface with latency, an unwarped transform and three
    // sample rates.
    const SetUp setUps[] {
        {"the pickup", 48000.0, {}},
        {"the pickup with eddy loss", 44100.0, [] (ImpedanceParameters& p)
         { p.eddyResistance = 150.0e3; }},
        {"open leads", 48000.0, [] (ImpedanceParameters& p)
         { p.device = DeviceUnderTest::open; }},
        {"a short", 48000.0, [] (ImpedanceParameters& p)
         { p.device = DeviceUnderTest::shortCircuit; }},
        {"behind an interface, with latency", 96000.0, [] (ImpedanceParameters& p)
         {
             p.interfaceOn = true;
             p.interfaceHighPassHz = 15.0;
             // 30 kHz stays below half of the 96 kHz rate this set-up runs at.
             p.interfaceLowPassHz = 30000.0;
             p.interfaceGainDb = -3.0;
             // 37 samples of delay show up in the sine test as the phase factor e^(-j omega 37 /
             // fs).
             p.latencySamples = 37;
             p.eddyResistance = 400.0e3;
         }},
        {"1 Mohm reference, no input capacitance, no leads, unwarped", 48000.0, [] (ImpedanceParameters& p)
         {
             p.referenceResistance = 1.0e6;
             p.inputCapacitance = 0.0;
             p.leadResistance = 0.0;
             // Without prewarping, k is the plain 2 fs of the bilinear transform.
             p.prewarpResonance = false;
         }},
        {"a short on an input without capacitance", 44100.0, [] (ImpedanceParameters& p)
         {
             p.device = DeviceUnderTest::shortCircuit;
             p.inputCapacitance = 0.0;
             // Two ohms of leads give the short a nonzero impedance, so the relative error stays
             // defined.
             p.leadResistance = 2.0;
         }},
    };

    //==============================================================================
    /** The circuit computed directly, independently of the model: the pickup's coil (with the
        eddy loss across its inductance) in parallel with its capacitance, the leads in series,
        the input in parallel, all at the complex frequency s. */
    Complex pickupImpedanceAt (const ImpedanceParameters& p, Complex s)
    {
        // The inductor's impedance s L; an eddyResistance of zero or less means no eddy loss, and
        // a positive one sits in parallel with it.
        auto inductor = s * p.pickupInductance;

        if (p.eddyResistance > 0.0)
            inductor = 1.0 / (1.0 / inductor + 1.0 / p.eddyResistance);

        // Coil resistance in series with the inductor, that branch in parallel with the
        // capacitance, combined as a sum of admittances.
        return 1.0 / (s * p.pickupCapacitance + 1.0 / (p.pickupResistance + inductor));
    }

    Complex loadImpedanceAt (const ImpedanceParameters& p, Complex s)
    {
        // Input resistance in parallel with input capacitance; a capacitance of zero leaves it
        // purely resistive.
        const auto input = 1.0 / (1.0 / p.inputResistance + s * p.inputCapacitance);

        switch (p.device)
        {
            case DeviceUnderTest::pickup:
            {
                const auto branch = p.leadResistance + pickupImpedanceAt (p, s);
                // Leads in series with the pickup, the whole branch in parallel with the input.
                return input * branch / (input + branch);
            }

            case DeviceUnderTest::open:
                return input;

            case DeviceUnderTest::shortCircuit:
                break;
        }

        // A short leaves only the leads across the input; with leadResistance zero the product,
        // and so the load, is exactly zero.
        return input * p.leadResistance / (input + p.leadResistance);
    }

    /** The point on the imaginary axis of s that the bilinear transform maps the frequency to:
        j k tan (omega / (2 fs)), with k = 2 fs, or prewarped to the pickup's own resonance
        omega0 = 1 / sqrt (L C): omega0 / tan (omega0 / (2 fs)). */
    Complex warpedFrequency (const ImpedanceParameters& p, double sampleRate, double hz)
    {
        const auto omega0 = 1.0 / std::sqrt (p.pickupInductance * p.pickupCapacitance);
        // With prewarping, k times tan (omega0 / (2 fs)) gives omega0 back, so the map is exact at
        // the resonance and only there.
        const auto k = p.prewarpResonance ? omega0 / std::tan (omega0 / (2.0 * sampleRate)) : 2.0 * sampleRate;
        return {0.0, k * std::tan (pi * hz / sampleRate)};
    }

    //==============================================================================
    /** The fundamentals of both channels over the drive's, measured by correlation over one
        second (a whole number of periods of a whole-hertz tone) after a quarter second of settling. */
    ImpedanceDivider::Responses measureSine (ImpedanceDivider& model, double hz)
    {
        const auto fs = model.getSampleRate();
        // A quarter second of settling, then exactly fs samples, one second.
        const auto settle = (int) (0.25 * fs);
        const auto total = settle + (int) fs;
        // With whole-hertz tones and whole-hertz rates, one second holds whole periods, so the sum
        // of e^(-2 j omega n) over it vanishes and the correlation rejects the sine's
        // negative-frequency half.
        const auto omega = 2.0 * pi * hz / fs;

        std::vector<float> drive ((size_t) total), v1 ((size_t) total), v2 ((size_t) total);

        for (int n = 0; n < total; ++n)
            drive[(size_t) n] = (float) (0.25 * std::sin (omega * n));

        // Reset before each tone, since the same model is driven at several frequencies.
        model.reset();
        model.process (drive.data(), v1.data(), v2.data(), total);

        Complex sent, first, second;

        for (int n = settle; n < total; ++n)
        {
            // Correlating each channel with e^(-j omega n) gives its fundamental's complex
            // amplitude; dividing by the drive's own sum cancels the drive's amplitude and its
            // float rounding.
            const auto rotation = std::polar (1.0, -omega * n);
            sent += (double) drive[(size_t) n] * rotation;
            first += (double) v1[(size_t) n] * rotation;
            second += (double) v2[(size_t) n] * rotation;
        }

        return {first / sent, second / sent};
    }

    class ImpedanceDividerSetUpTest : public ::testing::TestWithParam<SetUp>
    {
    };

    TEST_P (ImpedanceDividerSetUpTest, BothChannelsOfASineMatchTheExactResponses)
    {
        const auto& setUp = GetParam();
        ImpedanceDivider model (setUp.parameters());
        model.prepare (setUp.sampleRate);
        const auto latency = model.getParameters().latencySamples;

        for (const auto hz : {40.0, 1000.0, 2977.0, 10000.0, 19000.0})
        {
            SCOPED_TRACE (hz);
            const auto measured = measureSine (model, hz);
            const auto exact = model.responses (hz);
            // The latency as a phase factor: 37 samples at 96 kHz and 1 kHz turn the phase by 360
            // * 1000 * 37 / 96000 = 138.75 degrees.
            const auto delay = std::polar (1.0, -2.0 * pi * hz * latency / setUp.sampleRate);

            // One part in a million: the simulated sine must match the exact responses to within
            // float rounding.
            EXPECT_LT (relativeError (measured.v1, exact.v1 * delay), 1.0e-6);
            EXPECT_LT (relativeError (measured.v2, exact.v2 * delay), 1.0e-6);
        }
    }

    TEST_P (ImpedanceDividerSetUpTest, TheImpedanceFromBothResponsesIsTheLoadAtTheWarpedFrequency)
    {
        const auto& setUp = GetParam();
        const auto p = setUp.parameters();
        ImpedanceDivider model (p);
        model.prepare (setUp.sampleRate);

        // From 20 Hz to just under half the sample rate in 10 % steps.
        for (auto hz = 20.0; hz < 0.49 * setUp.sampleRate; hz *= 1.1)
        {
            SCOPED_TRACE (hz);
            const auto r = model.responses (hz);
            // The current through the reference resistance is (v2 - v1) / R, and v1 is the voltage
            // across the load, so Z = R v1 / (v2 - v1).
            const auto z = p.referenceResistance * r.v1 / (r.v2 - r.v1);
            const auto expected = loadImpedanceAt (p, warpedFrequency (p, setUp.sampleRate, hz));

            // No simulation here, only exact responses, so the three routes to the impedance must
            // agree to 1e-9.
            EXPECT_LT (relativeError (z, expected), 1.0e-9);
            EXPECT_LT (relativeError (model.dividerImpedance (hz), expected), 1.0e-9);
            EXPECT_LT (relativeError (p.loadImpedance (model.analogueFrequencyAt (hz)), expected), 1.0e-9);

            if (! p.interfaceOn)
            {
                // Without an interface, input 2 is the drive itself, exactly one.
                EXPECT_EQ (r.v2, Complex (1.0));
            }
        }
    }

    INSTANTIATE_TEST_SUITE_P (SetUps, ImpedanceDividerSetUpTest, ::testing::ValuesIn (setUps));

    //==============================================================================
    TEST (ImpedanceDivider, OpenAndShortCorrectionsFindTheRealisedPickupExactlyAndTheCircuitAtItsResonance)
    {
        // Once without eddy loss and once with 250 kohm of it.
        for (const auto eddy : {0.0, 250.0e3})
        {
            SCOPED_TRACE (eddy);
            const auto measureAt = [eddy] (DeviceUnderTest device)
            {
                ImpedanceParameters p;
                p.device = device;
                p.eddyResistance = eddy;
                auto model = std::make_unique<ImpedanceDivider> (p);
                model->prepare (48000.0);
                return model;
            };

            const auto pickup = measureAt (DeviceUnderTest::pickup);
            const auto open = measureAt (DeviceUnderTest::open);
            const auto wire = measureAt (DeviceUnderTest::shortCircuit);

            for (auto hz = 40.0; hz < 20000.0; hz *= 1.07)
            {
                SCOPED_TRACE (hz);
                const auto openAdmittance = 1.0 / open->dividerImpedance (hz);
                const auto leads = 1.0 / (1.0 / wire->dividerImpedance (hz) - openAdmittance);
                const auto corrected = 1.0 / (1.0 / pickup->dividerImpedance (hz) - openAdmittance) - leads;

                // The default set-up is expected to show 0.5 ohm of leads at every frequency.
                EXPECT_LT (relativeError (leads, Complex (0.5)), 1.0e-9);
                EXPECT_LT (relativeError (corrected, pickup->realisedPickupImpedance (hz)), 1.0e-8);
            }

            // Prewarped to the resonance, the realised pickup is the circuit's there.
            const auto f0 = 1.0 / (2.0 * pi * std::sqrt (4.4 * 650.0e-12));
            EXPECT_NEAR (pickup->analogueFrequencyAt (f0), f0, 1.0e-9 * f0);
            EXPECT_LT (relativeError (pickup->realisedPickupImpedance (f0), pickup->getParameters().pickupImpedance (f0)), 1.0e-12);
        }
    }

    TEST (ImpedanceDivider, TheCircuitsImpedancesMatchHandWorkedValues)
    {
        // At 1 kHz: omega L = R = 1 kohm and 1 / (omega C) = 1 kohm. The coil 1000 + j1000
        // against -j1000 gives 1000 - j1000; with 1 kohm of eddy loss across the inductance the
        // coil is 1500 + j500, and against -j1000 that gives 600 - j800.
        ImpedanceParameters p;
        p.pickupResistance = 1000.0;
        p.pickupInductance = 1000.0 / (2.0 * pi * 1000.0);
        p.pickupCapacitance = 1.0 / (2.0 * pi * 1000.0 * 1000.0);
        p.inputResistance = 1000.0;
        p.inputCapacitance = p.pickupCapacitance; // the input: 1000 || -j1000 = 500 - j500
        // No leads, so the load is the pickup directly in parallel with the input.
        p.leadResistance = 0.0;

        EXPECT_LT (relativeError (p.pickupImpedance (1000.0), {1000.0, -1000.0}), 1.0e-12);
        // At 0 Hz the capacitance carries nothing and the inductor is a short, leaving the coil's
        // 1000 ohm.
        EXPECT_LT (relativeError (p.pickupImpedance (0.0), {1000.0, 0.0}), 1.0e-12);

        // The pickup on the input: admittances 1e-3 + j1e-3 and 0.5e-3 + j0.5e-3 add up.
        EXPECT_LT (relativeError (p.loadImpedance (1000.0), {1000.0 / 3.0, -1000.0 / 3.0}), 1.0e-12);

        auto open = p;
        open.device = DeviceUnderTest::open;
        EXPECT_LT (relativeError (open.loadImpedance (1000.0), {500.0, -500.0}), 1.0e-12);

        auto wire = p;
        wire.device = DeviceUnderTest::shortCircuit;
        wire.leadResistance = 1000.0; // admittance 2e-3 + j1e-3
        EXPECT_LT (relativeError (wire.loadImpedance (1000.0), {400.0, -200.0}), 1.0e-12);

        p.eddyResistance = 1000.0;
        EXPECT_LT (relativeError (p.pickupImpedance (1000.0), {600.0, -800.0}), 1.0e-12);
    }

    // With neither leads nor impedance, the load is zero ohm: input 1 must be exactly zero and
    // input 2 exactly the drive, sample by sample.
    TEST (ImpedanceDivider, AShortWithoutLeadsReturnsNothingAtInput1)
    {
        ImpedanceParameters p;
        p.device = DeviceUnderTest::shortCircuit;
        p.leadResistance = 0.0;
        ImpedanceDivider model (p);
        model.prepare (48000.0);

        for (int n = 0; n < 1000; ++n)
        {
            const auto drive = 0.25 * std::sin (0.1 * n);
            const auto out = model.processSample (drive);
            ASSERT_EQ (out.v1, 0.0);
            ASSERT_EQ (out.v2, drive);
        }

        EXPECT_EQ (model.dividerImpedance (1000.0), Complex (0.0));
    }

    //==============================================================================
    TEST (ImpedanceDivider, HumAndNoiseReachInput1AloneAtTheirLevels)
    {
        ImpedanceParameters p;
        p.humRms = 0.01;
        p.humFrequency = 60.0;
        p.noiseRms = 1.0e-3;
        ImpedanceDivider model (p);
        model.prepare (48000.0);

        ImpedanceParameters quiet;
        // A default model fed the same drive; subtracting its output leaves only the hum and noise
        // on input 1.
        ImpedanceDivider clean (quiet);
        clean.prepare (48000.0);

        // One second: a whole number of periods of every line.
        std::vector<double> hum (48000);

        for (size_t n = 0; n < hum.size(); ++n)
        {
            const auto drive = 0.25 * std::sin (2.0 * pi * 1000.0 * (double) n / 48000.0);
            const auto noisy = model.processSample (drive);
            const auto reference = clean.processSample (drive);
            // Input 2 must match bit for bit, since hum and noise reach input 1 alone.
            ASSERT_EQ (noisy.v2, reference.v2) << "input 2 carries the drive alone, sample " << n;
            hum[n] = noisy.v1 - reference.v1;
        }

        const auto lineRms = [&hum] (double hz)
        {
            Complex sum;

            for (size_t n = 0; n < hum.size(); ++n)
                sum += hum[n] * std::polar (1.0, -2.0 * pi * hz * (double) n / 48000.0);

            // The correlation sum of a sine of peak A over N samples has magnitude A N / 2, so 2 /
            // N gives the peak and 1 / sqrt 2 the RMS.
            return std::abs (sum) * 2.0 / (double) hum.size() / std::sqrt (2.0);
        };

        // Each line within a few times the noise's share of a one-hertz bin.
        EXPECT_NEAR (lineRms (60.0), 0.01, 2.0e-5);
        // The expected 180 and 300 Hz lines are half and a quarter of the 60 Hz level; the 1000 Hz
        // drive cancels against the clean model.
        EXPECT_NEAR (lineRms (180.0), 0.005, 2.0e-5);
        EXPECT_NEAR (lineRms (300.0), 0.0025, 2.0e-5);
        // Noise of 1e-3 RMS lands about 1e-3 * sqrt (2 / 48000), roughly 6.5e-6, on each line, so
        // 2e-5 is about three times that.
        EXPECT_NEAR (lineRms (1000.0), 0.0, 2.0e-5);

        // The noise alone, with no drive: white at its RMS on input 1, nothing on input 2.
        ImpedanceParameters noiseOnly;
        noiseOnly.noiseRms = 1.0e-3;
        ImpedanceDivider noisy (noiseOnly);
        noisy.prepare (48000.0);
        double power = 0.0;
        const int length = 100000;

        for (int n = 0; n < length; ++n)
        {
            const auto out = noisy.processSample (0.0);
            // With no drive, input 2 stays exactly zero while the noise appears on input 1.
            ASSERT_EQ (out.v2, 0.0);
            power += out.v1 * out.v1;
        }

        // The RMS's sampling error is about 1 / sqrt (2 N), 0.22 %.
        EXPECT_NEAR (std::sqrt (power / length) / 1.0e-3, 1.0, 0.01);
    }

    TEST (ImpedanceDivider, LatencyDelaysBothChannelsByExactlyThatManySamples)
    {
        std::vector<float> drive (3000);
        // An impulse at sample 5 and a sine from sample 100 show a delay both on an isolated
        // sample and on a continuing signal.
        drive[5] = 1.0f;

        for (size_t n = 100; n < drive.size(); ++n)
            drive[n] = 0.25f * (float) std::sin (0.05 * (double) n);

        // A default model without latency gives the undelayed reference for both channels.
        ImpedanceDivider direct;
        direct.prepare (48000.0);
        const auto length = (int) drive.size();
        std::vector<float> v1 (drive.size()), v2 (drive.size());
        direct.process (drive.data(), v1.data(), v2.data(), length);

        for (const int latency : {1, 7, 480})
        {
            SCOPED_TRACE (latency);
            ImpedanceParameters p;
            p.latencySamples = latency;
            ImpedanceDivider late (p);
            late.prepare (48000.0);

            // In place: input 1 overwrites the drive.
            auto late1 = drive;
            std::vector<float> late2 (drive.size());
            // The drive buffer doubles as input 1's output, so each drive sample must be read
            // before input 1 is written at that sample.
            late.process (late1.data(), late1.data(), late2.data(), length);

            for (int n = 0; n < length; ++n)
            {
                // The first latency samples are exact zeros, then each output equals the undelayed
                // one from latency samples earlier; 480 samples is 10 ms at 48 kHz.
                ASSERT_EQ (late1[(size_t) n], n < latency ? 0.0f : v1[(size_t) (n - latency)]) << n;
                ASSERT_EQ (late2[(size_t) n], n < latency ? 0.0f : v2[(size_t) (n - latency)]) << n;
            }
        }

        // Without an interface, input 2 is the drive itself, and input 1 answers the impulse at
        // the same sample, with no delay of its own.
        EXPECT_EQ (v2[5], 1.0f);
        EXPECT_NE (v1[5], 0.0f);
    }

    //==============================================================================
    struct InvalidCase
    {
        const char* name;
        std::function<void (ImpedanceParameters&)> spoil;
    };

    void PrintTo (const InvalidCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class ImpedanceDividerValidationTest : public ::testing::TestWithParam<InvalidCase>
    {
    };

    // validate must name the spoiled parameter; prepare must throw and leave the model unprepared;
    // setParameters on a prepared model must throw and keep its earlier, valid parameters.
    TEST_P (ImpedanceDividerValidationTest, AnUnusableValueIsRejectedByName)
    {
        ImpedanceParameters p;
        GetParam().spoil (p);
        const auto message = p.validate (48000.0);
        EXPECT_NE (message.find (GetParam().name), std::string::npos) << message;

        ImpedanceDivider model (p);
        EXPECT_THROW (model.prepare (48000.0), std::invalid_argument);
        EXPECT_FALSE (model.isPrepared());

        ImpedanceDivider prepared;
        prepared.prepare (48000.0);
        EXPECT_THROW (prepared.setParameters (p), std::invalid_argument);
        EXPECT_EQ (prepared.getParameters().validate (48000.0), "");
    }

    // Each case spoils one parameter with a zero, negative, NaN or infinite value, or one out of
    // its range.
    const InvalidCase invalidCases[] {
        {"referenceResistance", [] (ImpedanceParameters& p)
         { p.referenceResistance = 0.0; }},
        {"pickupInductance", [] (ImpedanceParameters& p)
         { p.pickupInductance = std::nan (""); }},
        {"pickupResistance", [] (ImpedanceParameters& p)
         { p.pickupResistance = -8200.0; }},
        {"pickupCapacitance", [] (ImpedanceParameters& p)
         { p.pickupCapacitance = HUGE_VAL; }},
        {"eddyResistance", [] (ImpedanceParameters& p)
         { p.eddyResistance = -1.0; }},
        {"leadResistance", [] (ImpedanceParameters& p)
         { p.leadResistance = -0.5; }},
        {"inputResistance", [] (ImpedanceParameters& p)
         { p.inputResistance = 0.0; }},
        {"inputCapacitance", [] (ImpedanceParameters& p)
         { p.inputCapacitance = -1.0e-12; }},
        {"latencySamples", [] (ImpedanceParameters& p)
         { p.latencySamples = -1; }},
        {"noiseRms", [] (ImpedanceParameters& p)
         { p.noiseRms = -0.1; }},
        {"humRms", [] (ImpedanceParameters& p)
         { p.humRms = std::nan (""); }},
        {"humWanderHz", [] (ImpedanceParameters& p)
         { p.humWanderHz = 50.0; }},
        {"interfaceLowPassHz", [] (ImpedanceParameters& p)
         { p.interfaceOn = true; p.interfaceLowPassHz = 24000.0; }},
    };

    INSTANTIATE_TEST_SUITE_P (Values, ImpedanceDividerValidationTest, ::testing::ValuesIn (invalidCases));

    TEST (ImpedanceDividerValidation, TheDefaultsAreUsableAndTheSampleRateIsChecked)
    {
        // Validated here without a sample rate; prepare then rejects a zero, negative, NaN or
        // infinite rate with invalid_argument.
        EXPECT_EQ (ImpedanceParameters {}.validate(), "");

        for (const auto badRate : {0.0, -48000.0, std::nan (""), HUGE_VAL})
        {
            ImpedanceDivider model;
            EXPECT_THROW (model.prepare (badRate), std::invalid_argument) << badRate;
        }
    }
} // namespace
} // namespace curvix::sim
