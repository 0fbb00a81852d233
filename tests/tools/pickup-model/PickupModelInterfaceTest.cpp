// The audio interface the pickup model can put on its drive, and its loopback mode: the filters
// against the analogue Butterworth prototypes, sines through process() against the exact
// responses, and a model with both off against the plain one.

#include "pickup-model/PickupModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <ostream>
#include <tuple>
#include <vector>

namespace curvix::sim
{
namespace
{
    constexpr double pi = 3.141592653589793238462643383279502884;

    /** The analogue Butterworth low-pass of the given order at the normalised frequency nu
        (1 at the corner), from its poles on the left half of the unit circle. */
    std::complex<double> butterworthLowPass (int order, double nu)
    {
        const std::complex<double> s (0.0, nu);
        std::complex<double> h = 1.0;

        for (int k = 1; k <= order; ++k)
            h /= s - std::polar (1.0, pi * (2.0 * k + order - 1.0) / (2.0 * order));

        return h;
    }

    /** The second-order Butterworth high-pass, the low-pass with s replaced by 1 / s. */
    std::complex<double> butterworthHighPass (double nu)
    {
        return butterworthLowPass (2, -1.0 / nu);
    }

    /** Where the bilinear transform prewarped to cornerHz maps the digital frequency hz on the
        analogue prototype's axis, normalised to the corner. */
    double prewarpedNu (double hz, double cornerHz, double sampleRate)
    {
        return std::tan (pi * hz / sampleRate) / std::tan (pi * cornerHz / sampleRate);
    }

    /** The digital frequency that the prototype's normalised frequency nu comes from. */
    double digitalHz (double nu, double cornerHz, double sampleRate)
    {
        return sampleRate / pi * std::atan (nu * std::tan (pi * cornerHz / sampleRate));
    }

    double degreesBetween (std::complex<double> a, std::complex<double> b)
    {
        return std::arg (a / b) * 180.0 / pi;
    }

    struct InterfaceCase
    {
        double sampleRate, highPassHz, lowPassHz, gainDb;
    };

    void PrintTo (const InterfaceCase& c, std::ostream* os)
    {
        *os << c.highPassHz << " to " << c.lowPassHz << " Hz, " << c.gainDb << " dB at " << c.sampleRate << " Hz";
    }

    PickupParameters withInterface (const InterfaceCase& c, bool loopback)
    {
        PickupParameters p;
        p.interfaceOn = true;
        p.interfaceHighPassHz = c.highPassHz;
        p.interfaceLowPassHz = c.lowPassHz;
        p.interfaceGainDb = c.gainDb;
        p.loopback = loopback;
        return p;
    }

    class InterfaceFilterTest : public ::testing::TestWithParam<InterfaceCase>
    {
    };

    TEST_P (InterfaceFilterTest, DigitalResponseIsTheButterworthPrototypeOnThePrewarpedAxis)
    {
        const auto c = GetParam();
        PickupModel model (withInterface (c, false));
        model.prepare (c.sampleRate);
        const auto gain = std::pow (10.0, c.gainDb / 20.0);

        for (auto hz = 1.0; hz < 0.499 * c.sampleRate; hz *= 1.07)
        {
            const auto expected = gain * butterworthHighPass (prewarpedNu (hz, c.highPassHz, c.sampleRate))
                                * butterworthLowPass (4, prewarpedNu (hz, c.lowPassHz, c.sampleRate));
            const auto actual = model.interfaceResponse (hz);

            EXPECT_NEAR (model.interfaceResponseDb (hz), 20.0 * std::log10 (std::abs (expected)), 1.0e-6) << "at " << hz << " Hz";
            EXPECT_NEAR (degreesBetween (actual, expected), 0.0, 1.0e-6) << "at " << hz << " Hz";
        }

        // Each filter is 3.01 dB down at its own corner (the other lies decades away).
        EXPECT_NEAR (model.interfaceResponseDb (c.highPassHz) - c.gainDb, -3.0103, 1.0e-4);
        EXPECT_NEAR (model.interfaceResponseDb (c.lowPassHz) - c.gainDb, -3.0103, 1.0e-4);

        // Far below the high-pass corner the level falls 12 dB per octave, far above the
        // low-pass corner 24 dB per octave of the prewarped axis.
        const auto highPassOctave = model.interfaceResponseDb (c.highPassHz / 8.0) - model.interfaceResponseDb (c.highPassHz / 16.0);
        EXPECT_NEAR (highPassOctave, 12.04, 0.01);

        const auto lowPassOctave = model.interfaceResponseDb (digitalHz (4.0, c.lowPassHz, c.sampleRate))
                                 - model.interfaceResponseDb (digitalHz (8.0, c.lowPassHz, c.sampleRate));
        EXPECT_NEAR (lowPassOctave, 24.08, 0.01);
    }

    TEST_P (InterfaceFilterTest, TheInterfaceComesOnTopOfThePickupAndAloneInLoopback)
    {
        const auto c = GetParam();
        PickupModel plain, pickup (withInterface (c, false)), loopback (withInterface (c, true));
        plain.prepare (c.sampleRate);
        pickup.prepare (c.sampleRate);
        loopback.prepare (c.sampleRate);

        for (const auto hz : {40.0, 1000.0, 4700.0, 0.45 * c.sampleRate})
        {
            const auto expected = plain.response (hz) * loopback.interfaceResponse (hz);
            EXPECT_NEAR (std::abs (pickup.response (hz) / expected), 1.0, 1.0e-12) << "at " << hz << " Hz";
            EXPECT_NEAR (pickup.responsePhaseDegrees (hz), std::arg (expected) * 180.0 / pi, 1.0e-9) << "at " << hz << " Hz";
            EXPECT_NEAR (loopback.responseDb (hz), loopback.interfaceResponseDb (hz), 1.0e-12) << "at " << hz << " Hz";
        }
    }

    INSTANTIATE_TEST_SUITE_P (Corners, InterfaceFilterTest,
                              ::testing::Values (InterfaceCase {44100.0, 30.0, 12000.0, 0.0},
                                                 InterfaceCase {48000.0, 5.0, 2000.0, -1.5},
                                                 InterfaceCase {96000.0, 10.0, 40000.0, 6.0}));

    //==============================================================================
    /** The amplitude and phase of the sine at the given frequency that fits the signal best in
        the least-squares sense, with an offset fitted beside it. */
    std::complex<double> fitSine (const std::vector<double>& y, size_t first, double omega)
    {
        // Normal equations of y = a sin + b cos + c.
        double m[3][4] {};

        for (auto n = first; n < y.size(); ++n)
        {
            const double basis[3] {std::sin (omega * (double) n), std::cos (omega * (double) n), 1.0};

            for (int i = 0; i < 3; ++i)
            {
                for (int j = 0; j < 3; ++j)
                    m[i][j] += basis[i] * basis[j];

                m[i][3] += basis[i] * y[n];
            }
        }

        // Gaussian elimination; the matrix is symmetric positive definite.
        for (int i = 0; i < 3; ++i)
            for (int r = i + 1; r < 3; ++r)
            {
                const auto f = m[r][i] / m[i][i];

                for (int j = i; j < 4; ++j)
                    m[r][j] -= f * m[i][j];
            }

        double x[3];

        for (int i = 2; i >= 0; --i)
        {
            x[i] = m[i][3];

            for (int j = i + 1; j < 3; ++j)
                x[i] -= m[i][j] * x[j];

            x[i] /= m[i][i];
        }

        // a sin + b cos = |A| sin (omega n + phase) with A = a + j b.
        return {x[0], x[1]};
    }

    class InterfaceSineTest : public ::testing::TestWithParam<std::tuple<double, double, bool>>
    {
    };

    TEST_P (InterfaceSineTest, ASineThroughTheModelMatchesTheExactResponse)
    {
        const auto [sampleRate, hz, loopback] = GetParam();
        PickupModel model (withInterface ({sampleRate, 30.0, 12000.0, -1.5}, loopback));
        model.prepare (sampleRate);

        // Half a second lets the high-pass's start settle (its poles decay by e^-66 in that
        // time), then a quarter of a second is fitted.
        const auto settle = (size_t) (0.5 * sampleRate);
        const auto total = settle + (size_t) (0.25 * sampleRate);
        const auto omega = 2.0 * pi * hz / sampleRate;
        constexpr double amplitude = 0.25;

        std::vector<float> drive (total), returned (total);

        for (size_t n = 0; n < total; ++n)
            drive[n] = (float) (amplitude * std::sin (omega * (double) n));

        model.process (drive.data(), returned.data(), (int) total);

        const auto fitted = fitSine (std::vector<double> (returned.begin(), returned.end()), settle, omega) / amplitude;

        EXPECT_NEAR (20.0 * std::log10 (std::abs (fitted)), model.responseDb (hz), 0.001) << "at " << hz << " Hz";
        EXPECT_NEAR (std::remainder (std::arg (fitted) * 180.0 / pi - model.responsePhaseDegrees (hz), 360.0), 0.0, 0.01)
            << "at " << hz << " Hz";
    }

    INSTANTIATE_TEST_SUITE_P (Frequencies, InterfaceSineTest,
                              ::testing::Combine (::testing::Values (44100.0, 96000.0),
                                                  ::testing::Values (40.0, 100.0, 440.0, 1000.0, 3000.0, 6000.0,
                                                                     10000.0, 12000.0, 15000.0, 19000.0),
                                                  ::testing::Bool()));

    //==============================================================================
    TEST (PickupModelLoopback, TheDriveReturnsWithTheLatencyHumAndNoiseAsSet)
    {
        PickupParameters p;
        p.loopback = true;
        p.latencySamples = 7;
        p.noiseRms = 0.001;
        p.humRms = 0.003;

        // The same hum and noise on their own: the pickup's filters return exact zeros for
        // a silent drive.
        auto quiet = p;
        quiet.loopback = false;

        PickupModel loop (p), alone (quiet);
        loop.prepare (48000.0);
        alone.prepare (48000.0);

        std::vector<double> drive (5000);

        for (size_t n = 0; n < drive.size(); ++n)
            drive[n] = 0.3 * std::sin (0.01 * (double) n) + (n == 93 ? 0.5 : 0.0);

        for (size_t n = 0; n < drive.size(); ++n)
        {
            const auto expected = (n < 7 ? 0.0 : drive[n - 7]) + alone.processSample (0.0);
            ASSERT_NEAR (loop.processSample (drive[n]), expected, 1.0e-15) << "sample " << n;
        }

        EXPECT_EQ (loop.response (1000.0), std::complex<double> (1.0));
        EXPECT_EQ (loop.responseDb (19000.0), 0.0);
        EXPECT_EQ (loop.responsePhaseDegrees (19000.0), 0.0);
    }

    TEST (PickupModelLoopback, HumAndNoiseKeepTheirLevelsWhateverTheInterfaceAndLoop)
    {
        PickupParameters p;
        p.noiseRms = 0.001;
        p.humRms = 0.003;
        p.interfaceHighPassHz = 100.0;
        p.interfaceLowPassHz = 3000.0;
        p.interfaceGainDb = 20.0;

        std::vector<std::vector<float>> outputs;

        for (const bool interfaceOn : {false, true})
            for (const bool loopback : {false, true})
            {
                auto q = p;
                q.interfaceOn = interfaceOn;
                q.loopback = loopback;
                PickupModel model (q);
                model.prepare (48000.0);

                std::vector<float> silence (48000, 0.0f), out (silence.size());
                model.process (silence.data(), out.data(), (int) out.size());
                outputs.push_back (out);
            }

        double sumOfSquares = 0.0;

        for (auto y : outputs[0])
            sumOfSquares += (double) y * y;

        // Hum with its harmonics (1 + 1/4 + 1/16 of its power) and the noise.
        EXPECT_NEAR (std::sqrt (sumOfSquares / 48000.0), std::sqrt (0.003 * 0.003 * 1.3125 + 0.001 * 0.001), 2.0e-5);

        for (size_t i = 1; i < outputs.size(); ++i)
            EXPECT_EQ (outputs[i], outputs[0]) << "set-up " << i;
    }

    TEST (PickupModelInterface, OffLeavesTheModelAsItIsWithoutOne)
    {
        // Values that would not even be usable at 48 kHz: off, they play no part.
        PickupParameters off;
        off.interfaceHighPassHz = 100.0;
        off.interfaceLowPassHz = 30000.0;
        off.interfaceGainDb = 6.0;
        EXPECT_EQ (off.validate (48000.0), "");

        // A model that ran with the interface on and had it switched off again.
        auto on = off;
        on.interfaceOn = true;
        on.interfaceLowPassHz = 5000.0;
        PickupModel defaults, switchedOff (on), neverOn (off);
        defaults.prepare (48000.0);
        switchedOff.prepare (48000.0);
        neverOn.prepare (48000.0);

        std::vector<float> drive (20000), scratch (drive.size());

        for (size_t n = 0; n < drive.size(); ++n)
            drive[n] = (float) (0.25 * std::sin (1.0e-5 * (double) (n * n)) + (n == 50 ? 0.7 : 0.0));

        switchedOff.process (drive.data(), scratch.data(), (int) drive.size());
        switchedOff.setParameters (off);

        std::vector<float> expected (drive.size()), afterOn (drive.size()), withValues (drive.size());
        defaults.process (drive.data(), expected.data(), (int) drive.size());
        switchedOff.process (drive.data(), afterOn.data(), (int) drive.size());
        neverOn.process (drive.data(), withValues.data(), (int) drive.size());

        EXPECT_NE (scratch, expected); // the interface, while on, changed the output
        EXPECT_EQ (afterOn, expected);
        EXPECT_EQ (withValues, expected);

        for (const auto hz : {40.0, 4700.0, 20000.0})
        {
            EXPECT_EQ (neverOn.response (hz), defaults.response (hz)) << hz;
            EXPECT_EQ (neverOn.interfaceResponseDb (hz), 0.0) << hz;
        }
    }
} // namespace
} // namespace curvix::sim
