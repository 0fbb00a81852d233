// The impedance sweep on a simulated divider: the output drives the device through a known
// resistor, input 1 reads the device's node, input 2 the drive. The divider is a digital filter
// made from the circuit by the bilinear transform, so its exact response is the circuit's at the
// warped frequency: every measured |Z| and phase is checked against that closed form.

#include "engine/PluginProcessor.h"
#include "rig/PickupModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

using curvix::PluginProcessor;

namespace
{
using Complex = std::complex<double>;
constexpr double sampleRate = 48000.0, referenceOhms = 100.0e3;
constexpr int blockSize = 512;
constexpr double pi = 3.14159265358979323846;

/** A device (or fixture) as an impedance at s, given as a ratio of two quadratics in s. */
struct Rational
{
    std::array<double, 3> num {}, den {}; // coefficients of s^0, s^1, s^2

    Complex at (Complex s) const { return (num[0] + s * (num[1] + s * num[2])) / (den[0] + s * (den[1] + s * den[2])); }
};

Rational resistor (double r) { return {{r, 0.0, 0.0}, {1.0, 0.0, 0.0}}; }

/** A coil R + sL with the capacitance C across it. */
Rational pickup (double r, double l, double c) { return {{r, l, 0.0}, {1.0, r * c, l * c}}; }

/** An input R parallel to C. */
Rational input (double r, double c) { return {{r, 0.0, 0.0}, {1.0, r * c, 0.0}}; }

/** The digital frequency's place on the analogue axis under the bilinear transform. */
Complex warped (double hz) { return {0.0, 2.0 * sampleRate * std::tan (pi * hz / sampleRate)}; }

/** What the first input sees: the device in parallel with the inputs, behind the leads. */
struct Fixture
{
    Rational device;
    std::optional<Rational> inputs;
    double leadOhms = 0.0;

    Complex loadAt (Complex s) const
    {
        auto z = device.at (s);

        if (inputs)
            z = 1.0 / (1.0 / z + 1.0 / inputs->at (s));

        return z + leadOhms;
    }
};

/** The divider's transfer Z / (R + Z) as one biquad by the bilinear transform (no prewarping).
    Built for the pickup with inputs and leads from the polynomials of its parts. */
curvix::sim::Biquad dividerSection (const Fixture& f)
{
    // Z = N / D as polynomials in s up to the fourth order would need two sections; the tests use
    // parts whose load stays second order: a device with the inputs folded into it, or a device
    // alone plus leads.
    using Poly = std::array<double, 3>;
    auto mul = [] (Poly a, Poly b)
    {
        std::array<double, 5> r {};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r[(size_t) (i + j)] += a[(size_t) i] * b[(size_t) j];
        return r;
    };

    Poly n = f.device.num, d = f.device.den;

    if (f.inputs)
    {
        // N/D || Ni/Di = N Ni / (N Di + Ni D); the tests' inputs are first order and the
        // devices' numerators first order, so it stays second order.
        const auto numerator = mul (n, f.inputs->num);
        const auto left = mul (n, f.inputs->den), right = mul (f.inputs->num, d);
        for (size_t k = 3; k < 5; ++k)
            EXPECT_NEAR (numerator[k], 0.0, 1.0e-30);
        n = {numerator[0], numerator[1], numerator[2]};
        d = {left[0] + right[0], left[1] + right[1], left[2] + right[2]};
    }

    // Leads in series: (N + Rl D) / D.
    for (size_t k = 0; k < 3; ++k)
        n[k] += f.leadOhms * d[k];

    // H = N / (R D + N).
    Poly hn = n, hd {};
    for (size_t k = 0; k < 3; ++k)
        hd[k] = referenceOhms * d[k] + n[k];

    const auto K = 2.0 * sampleRate;
    const auto z = [K] (const Poly& p)
    {
        return std::array<double, 3> {p[0] + p[1] * K + p[2] * K * K, 2.0 * p[0] - 2.0 * p[2] * K * K, p[0] - p[1] * K + p[2] * K * K};
    };
    const auto b = z (hn), a = z (hd);
    curvix::sim::Biquad section;
    section.b0 = b[0] / a[0];
    section.b1 = b[1] / a[0];
    section.b2 = b[2] / a[0];
    section.a1 = a[1] / a[0];
    section.a2 = a[2] / a[0];
    return section;
}

/** Runs an impedance pass through the divider; the curve of the first whole pass. */
struct DividerRun
{
    Fixture fixture;
    int inputChannels = 2;
    bool driveWired = true;
    double humRms = 0.0;
    std::function<void (PluginProcessor&)> before;
};

PlotData runPass (const DividerRun& run, PluginProcessor& p, double maxSeconds = 120.0)
{
    p.parameters.getParameter ("impedanceMode")->setValueNotifyingHost (1.0f);
    p.parameters.getParameter ("fastSweep")->setValueNotifyingHost (1.0f);
    auto* reference = p.parameters.getParameter ("impedanceReference");
    reference->setValueNotifyingHost (reference->convertTo0to1 ((float) referenceOhms));

    if (run.before)
        run.before (p);

    p.setPlayConfigDetails (run.inputChannels, 1, sampleRate, blockSize);
    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
    p.generatorOn = true;
    p.swipingOn = true;

    auto section = dividerSection (run.fixture);
    juce::AudioBuffer<float> buffer (std::max (run.inputChannels, 1), blockSize);
    juce::MidiBuffer midi;
    std::vector<float> lastOutput ((size_t) blockSize, 0.0f);
    std::int64_t sample = 0;

    for (int block = 0; block < (int) (maxSeconds * sampleRate / blockSize) && p.getPassesCompleted() == 0; ++block)
    {
        buffer.clear();

        for (int i = 0; i < blockSize; ++i, ++sample)
        {
            const auto x = (double) lastOutput[(size_t) i];
            const auto hum = run.humRms * std::sqrt (2.0) * std::sin (2.0 * pi * 50.0 * (double) sample / sampleRate);
            buffer.setSample (0, i, (float) (section.process (x) + hum));

            if (run.inputChannels > 1 && run.driveWired)
                buffer.setSample (1, i, (float) x);
        }

        p.processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), blockSize, lastOutput.begin());
    }

    return p.readLastPass();
}

/** The worst relative |Z| error and phase error, degrees, over the measured points. */
std::pair<double, double> worstErrors (const PlotData& curve, const std::function<Complex (Complex)>& exact)
{
    double worstMagnitude = 0.0, worstPhase = 0.0;

    for (const auto& point : curve.points)
    {
        if (! std::isfinite (point.rms))
            continue;

        const auto z = exact (warped (point.frequency));
        worstMagnitude = std::max (worstMagnitude, std::abs (point.rms / std::abs (z) - 1.0));
        worstPhase = std::max (worstPhase, std::abs (std::remainder (point.phase - std::arg (z) * 180.0 / pi, 360.0)));
    }

    return {worstMagnitude, worstPhase};
}

int measuredPoints (const PlotData& curve)
{
    int count = 0;

    for (const auto& point : curve.points)
        count += std::isfinite (point.rms) ? 1 : 0;

    return count;
}
} // namespace

TEST (Impedance, DevicesInTheDividerAreMeasuredToTheirExactImpedance)
{
    struct Case
    {
        const char* name;
        Rational device;
        double humRms;
    };

    const Case cases[] {
        {"100 ohm", resistor (100.0), 0.0},
        {"8.2 kohm", resistor (8200.0), 0.0},
        {"1 Mohm", resistor (1.0e6), 0.0},
        {"pickup", pickup (8200.0, 4.4, 650.0e-12), 0.0},
        {"pickup with hum", pickup (8200.0, 4.4, 650.0e-12), 0.001},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginProcessor p;
        const auto curve = runPass ({{c.device, std::nullopt, 0.0}, 2, true, c.humRms, {}}, p);
        ASSERT_GT (measuredPoints (curve), 200);
        const auto [magnitude, phase] = worstErrors (curve, [&] (Complex s) { return c.device.at (s); });
        std::cout << c.name << ": worst |Z| error " << magnitude * 100.0 << " %, phase " << phase << " degrees\n";
        EXPECT_LT (magnitude, 0.001);
        EXPECT_LT (phase, 0.05);
        EXPECT_EQ (p.getImpedanceInputProblem(), PluginProcessor::ImpedanceInput::fine);
    }
}

TEST (Impedance, TheFixturesOpenAndShortStandardsAreTakenOut)
{
    // The device behind 0.5 ohm of leads, the inputs (1 Mohm parallel to 100 pF) across it: the
    // standards measured as the user would (the device removed, the device a wire), then each
    // device with both taken out.
    const auto inputs = input (1.0e6, 100.0e-12);
    const double leads = 0.5;

    const auto standard = [&] (const Fixture& f)
    {
        PluginProcessor p;
        const auto curve = runPass ({f, 2, true, 0.0, {}}, p);
        std::vector<curvix::analysis::ImpedancePoint> points;

        for (const auto& point : curve.points)
            if (std::isfinite (point.rms))
                points.push_back ({(double) point.frequency, (double) point.rms, (double) point.phase});

        return points;
    };

    // Open: only the inputs behind the leads. Short: the leads alone (the inputs across a wire
    // draw nothing worth a thousandth of an ohm).
    const auto open = standard ({inputs, std::nullopt, leads});
    const auto shorted = standard ({resistor (1.0e-9), std::nullopt, leads});
    ASSERT_GT (open.size(), 200u);
    ASSERT_GT (shorted.size(), 200u);

    struct Case
    {
        const char* name;
        Rational device;
        double uncorrectedAtLeast;
    };

    const Case cases[] {
        {"100 ohm", resistor (100.0), 0.004},
        {"1 Mohm", resistor (1.0e6), 0.4},
        {"pickup", pickup (8200.0, 4.4, 650.0e-12), 0.1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginProcessor uncorrected;
        const auto raw = runPass ({{c.device, inputs, leads}, 2, true, 0.0, {}}, uncorrected);
        const auto [rawMagnitude, rawPhase] = worstErrors (raw, [&] (Complex s) { return c.device.at (s); });

        PluginProcessor p;
        const auto corrected = runPass ({{c.device, inputs, leads}, 2, true, 0.0, [&] (PluginProcessor& q) { q.setImpedanceStandards (open, shorted); }}, p);
        const auto [magnitude, phase] = worstErrors (corrected, [&] (Complex s) { return c.device.at (s); });
        std::cout << c.name << " without the standards: worst |Z| error " << rawMagnitude * 100.0 << " %, phase " << rawPhase
                  << " degrees; with them " << magnitude * 100.0 << " %, " << phase << " degrees\n";
        EXPECT_GT (rawMagnitude, c.uncorrectedAtLeast) << "the fixture shows in the uncorrected curve";
        EXPECT_GT (measuredPoints (corrected), 200);
        EXPECT_LT (magnitude, 0.002);
        EXPECT_LT (phase, 0.1);
    }
}

TEST (Impedance, ASingleInputOrASilentSecondOneSaysSoInsteadOfMeasuring)
{
    struct Case
    {
        const char* name;
        int inputChannels;
        bool driveWired;
        PluginProcessor::ImpedanceInput problem;
    };

    const Case cases[] {
        {"one input", 1, true, PluginProcessor::ImpedanceInput::singleInput},
        {"second input silent", 2, false, PluginProcessor::ImpedanceInput::secondInputSilent},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginProcessor p;
        const auto curve = runPass ({{resistor (8200.0), std::nullopt, 0.0}, c.inputChannels, c.driveWired, 0.0, {}}, p, 10.0);
        EXPECT_EQ (p.getImpedanceInputProblem(), c.problem);
        EXPECT_FALSE (p.readActivePlot().hasData());
        EXPECT_EQ (measuredPoints (curve), 0);
    }
}
