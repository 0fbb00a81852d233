#include "pickup-model/ImpedanceDivider.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace curvix::sim
{

namespace
{
    constexpr double pi = 3.141592653589793238462643383279502884;

    bool isPositiveFinite (double value)
    {
        return std::isfinite (value) && value > 0.0;
    }

    bool isNonNegativeFinite (double value)
    {
        return std::isfinite (value) && value >= 0.0;
    }

    std::string describe (const char* name, double value, const char* requirement)
    {
        std::ostringstream text;
        text << name << " must be " << requirement << " (got " << value << ")";
        return text.str();
    }

    /** A polynomial of at most third degree, coefficients in ascending powers. */
    using Polynomial = std::array<double, 4>;

    Polynomial operator+ (const Polynomial& a, const Polynomial& b)
    {
        return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]};
    }

    Polynomial operator* (double factor, const Polynomial& a)
    {
        return {factor * a[0], factor * a[1], factor * a[2], factor * a[3]};
    }

    /** The product, for factors whose degrees add up to three or less. */
    Polynomial operator* (const Polynomial& a, const Polynomial& b)
    {
        Polynomial product {};

        for (size_t i = 0; i < 4; ++i)
            for (size_t j = 0; i + j < 4; ++j)
                product[i + j] += a[i] * b[j];

        return product;
    }

    int degreeOf (const Polynomial& p)
    {
        for (int i = 3; i > 0; --i)
            if (p[(size_t) i] != 0.0)
                return i;

        return 0;
    }

    /** The bilinear transform of a polynomial in s of degree `order` or less, written over the
        common denominator (1 + w)^order: the sum of c_i k^i (1 - w)^i (1 + w)^(order - i), a
        polynomial in w = z^-1. */
    Polynomial bilinearPolynomial (const Polynomial& c, int order, double k)
    {
        Polynomial result {};
        auto scale = 1.0;

        for (int i = 0; i <= order; ++i, scale *= k)
        {
            Polynomial term {scale * c[(size_t) i], 0.0, 0.0, 0.0};

            for (int j = 0; j < i; ++j)
                term = term * Polynomial {1.0, -1.0, 0.0, 0.0};

            for (int j = i; j < order; ++j)
                term = term * Polynomial {1.0, 1.0, 0.0, 0.0};

            result = result + term;
        }

        return result;
    }

    /** V1 / V2 = Z_load / (R_ref + Z_load) as a ratio of polynomials in s. With the admittance
        of the leads and the device written as P / Q and A = 1 + R_ref / R_in + s R_ref C_in,
        1 + R_ref Y_load = (A Q + R_ref P) / Q, so the divider is Q / (A Q + R_ref P). */
    std::pair<Polynomial, Polynomial> dividerPolynomials (const ImpedanceParameters& p)
    {
        Polynomial admittanceNumerator {}, admittanceDenominator {};

        switch (p.device)
        {
            case DeviceUnderTest::pickup:
            {
                // Z_dut = N / M: the coil (R + s L, or R + s L || Rp) over 1 + s C times itself.
                const auto r = p.pickupResistance, l = p.pickupInductance, c = p.pickupCapacitance;
                Polynomial n {}, m {};

                if (p.eddyResistance > 0.0)
                {
                    const auto rp = p.eddyResistance;
                    n = {r * rp, l * (r + rp), 0.0, 0.0};
                    m = {rp, l + c * r * rp, l * c * (r + rp), 0.0};
                }
                else
                {
                    n = {r, l, 0.0, 0.0};
                    m = {1.0, c * r, l * c, 0.0};
                }

                // The leads in series: 1 / (R_lead + N / M) = M / (R_lead M + N).
                admittanceNumerator = m;
                admittanceDenominator = p.leadResistance * m + n;
                break;
            }

            case DeviceUnderTest::open:
                admittanceDenominator = {1.0, 0.0, 0.0, 0.0};
                break;

            case DeviceUnderTest::shortCircuit:
                admittanceNumerator = {1.0, 0.0, 0.0, 0.0};
                admittanceDenominator = {p.leadResistance, 0.0, 0.0, 0.0};
                break;
        }

        const auto rRef = p.referenceResistance;
        const Polynomial a {1.0 + rRef / p.inputResistance, rRef * p.inputCapacitance, 0.0, 0.0};
        return {admittanceDenominator, a * admittanceDenominator + rRef * admittanceNumerator};
    }

    /** A real root in (-1, 1) of z^3 + a1 z^2 + a2 z + a3, whose roots all lie inside the unit
        circle (so the polynomial is negative at -1 and positive at 1), by bisection. */
    double realRootInsideUnitCircle (double a1, double a2, double a3)
    {
        const auto value = [=] (double z)
        { return ((z + a1) * z + a2) * z + a3; };

        auto low = -1.0, high = 1.0;

        for (int i = 0; i < 200; ++i)
        {
            const auto middle = 0.5 * (low + high);

            if (middle <= low || middle >= high)
                break;

            (value (middle) < 0.0 ? low : high) = middle;
        }

        return 0.5 * (low + high);
    }

    /** The parameters of a PickupModel in loopback that carries this set-up's interface, or,
        with the interface off and no signal, its hum and noise alone. */
    PickupParameters loopbackParameters (const ImpedanceParameters& p, bool withInterface, bool withDisturbances)
    {
        PickupParameters q;
        q.loopback = true;
        q.referenceFrequency = 1.0; // plays no part in loopback, and must stay below any Nyquist frequency
        q.interfaceOn = withInterface && p.interfaceOn;
        q.interfaceHighPassHz = p.interfaceHighPassHz;
        q.interfaceLowPassHz = p.interfaceLowPassHz;
        q.interfaceGainDb = p.interfaceGainDb;

        if (withDisturbances)
        {
            q.noiseRms = p.noiseRms;
            q.noiseSeed = p.noiseSeed;
            q.humRms = p.humRms;
            q.humFrequency = p.humFrequency;
            q.humThird = p.humThird;
            q.humFifth = p.humFifth;
            q.humWanderHz = p.humWanderHz;
            q.humWanderSeconds = p.humWanderSeconds;
        }

        return q;
    }
} // namespace

//==============================================================================
std::string ImpedanceParameters::validate (double sampleRate) const
{
    struct Value
    {
        const char* name;
        double value;
        bool zeroAllowed;
        const char* requirement;
    };

    const Value values[] {
        {"referenceResistance", referenceResistance, false, "a positive finite resistance in ohms"},
        {"pickupInductance", pickupInductance, false, "a positive finite inductance in henries"},
        {"pickupResistance", pickupResistance, false, "a positive finite resistance in ohms"},
        {"pickupCapacitance", pickupCapacitance, false, "a positive finite capacitance in farads"},
        {"eddyResistance", eddyResistance, true, "0 (none) or a positive finite resistance in ohms"},
        {"leadResistance", leadResistance, true, "0 or a positive finite resistance in ohms"},
        {"inputResistance", inputResistance, false, "a positive finite resistance in ohms"},
        {"inputCapacitance", inputCapacitance, true, "0 or a positive finite capacitance in farads"},
    };

    for (const auto& v : values)
        if (! (v.zeroAllowed ? isNonNegativeFinite (v.value) : isPositiveFinite (v.value)))
            return describe (v.name, v.value, v.requirement);

    if (sampleRate != 0.0 && ! isPositiveFinite (sampleRate))
        return describe ("sampleRate", sampleRate, "a positive finite rate in Hz");

    // The latency, noise, hum and interface under the names and rules PickupModel has for them.
    auto shared = loopbackParameters (*this, true, true);
    shared.latencySamples = latencySamples;
    return shared.validate (sampleRate);
}

std::complex<double> ImpedanceParameters::pickupImpedance (double hz) const noexcept
{
    const std::complex<double> jw (0.0, 2.0 * pi * hz);
    const auto inductance = jw * pickupInductance;
    const auto coil = pickupResistance + (eddyResistance > 0.0 ? inductance * eddyResistance / (inductance + eddyResistance) : inductance);
    return coil / (1.0 + jw * pickupCapacitance * coil);
}

std::complex<double> ImpedanceParameters::loadImpedance (double hz) const noexcept
{
    const std::complex<double> jw (0.0, 2.0 * pi * hz);
    const auto inputAdmittance = 1.0 / inputResistance + jw * inputCapacitance;

    switch (device)
    {
        case DeviceUnderTest::pickup:
            return 1.0 / (inputAdmittance + 1.0 / (leadResistance + pickupImpedance (hz)));

        case DeviceUnderTest::open:
            return 1.0 / inputAdmittance;

        case DeviceUnderTest::shortCircuit:
            break;
    }

    return leadResistance / (1.0 + leadResistance * inputAdmittance);
}

double ImpedanceParameters::pickupResonance() const noexcept
{
    return 1.0 / (2.0 * pi * std::sqrt (pickupInductance * pickupCapacitance));
}

//==============================================================================
ImpedanceDivider::ImpedanceDivider()
    : ImpedanceDivider (ImpedanceParameters {})
{
}

ImpedanceDivider::ImpedanceDivider (const ImpedanceParameters& p)
    : parameters (p)
{
}

void ImpedanceDivider::setParameters (const ImpedanceParameters& newParameters)
{
    const auto message = newParameters.validate (sampleRate);

    if (! message.empty())
        throw std::invalid_argument (message);

    parameters = newParameters;

    if (isPrepared())
        prepare (sampleRate);
}

void ImpedanceDivider::prepare (double newSampleRate)
{
    auto message = isPositiveFinite (newSampleRate) ? parameters.validate (newSampleRate)
                                                    : describe ("sampleRate", newSampleRate, "a positive finite rate in Hz");
    if (! message.empty())
        throw std::invalid_argument (message);

    const auto& p = parameters;
    const auto fs = newSampleRate;

    // One constant for every device: the pickup's resonance, where its impedance changes fastest.
    auto k = 2.0 * fs;
    const auto halfAngle = pi * p.pickupResonance() / fs;

    if (p.prewarpResonance && halfAngle < 0.5 * pi * 0.999)
        k = 2.0 * pi * p.pickupResonance() / std::tan (halfAngle);

    const auto [numerator, denominator] = dividerPolynomials (p);
    const auto order = degreeOf (denominator);
    auto b = bilinearPolynomial (numerator, order, k);
    auto a = bilinearPolynomial (denominator, order, k);

    for (auto& s : sections)
        s = Biquad {};

    auto& second = sections[0];

    if (order < 3)
    {
        second.b0 = b[0] / a[0];
        second.b1 = b[1] / a[0];
        second.b2 = b[2] / a[0];
        second.a1 = a[1] / a[0];
        second.a2 = a[2] / a[0];
    }
    else
    {
        // Split off a real pole: a(w) = a0 (1 - r w)(1 + c1 w + c2 w^2). The numerator is of
        // lower degree than the denominator, so (1 + w) divides its transform; the first-order
        // section takes that zero with the real pole.
        const auto a1 = a[1] / a[0], a2 = a[2] / a[0], a3 = a[3] / a[0];
        const auto r = realRootInsideUnitCircle (a1, a2, a3);
        const auto c1 = a1 + r;
        const auto c2 = a2 + r * c1;
        b = bilinearPolynomial (numerator, 2, k);

        second.b0 = b[0] / a[0];
        second.b1 = b[1] / a[0];
        second.b2 = b[2] / a[0];
        second.a1 = c1;
        second.a2 = c2;

        auto& first = sections[1];
        first.b0 = 1.0;
        first.b1 = 1.0;
        first.a1 = -r;
    }

    interfaceFilters = PickupModel (loopbackParameters (p, true, false));
    interfaceFilters.prepare (fs);
    disturbances = PickupModel (loopbackParameters (p, false, true));
    disturbances.prepare (fs);

    bilinearConstant = k;
    sampleRate = fs;
    latencyLine1.assign ((size_t) p.latencySamples, 0.0);
    latencyLine2.assign ((size_t) p.latencySamples, 0.0);
    reset();
}

void ImpedanceDivider::reset() noexcept
{
    for (auto& s : sections)
        s.reset();

    interfaceFilters.reset();
    disturbances.reset();
    std::fill (latencyLine1.begin(), latencyLine1.end(), 0.0);
    std::fill (latencyLine2.begin(), latencyLine2.end(), 0.0);
    latencyPosition = 0;
}

ImpedanceDivider::Voltages ImpedanceDivider::processSample (double drive) noexcept
{
    Voltages out;
    out.v2 = parameters.interfaceOn ? interfaceFilters.processSample (drive) : drive;
    out.v1 = sections[1].process (sections[0].process (out.v2));

    if (! latencyLine1.empty())
    {
        std::swap (out.v1, latencyLine1[latencyPosition]);
        std::swap (out.v2, latencyLine2[latencyPosition]);

        if (++latencyPosition == latencyLine1.size())
            latencyPosition = 0;
    }

    out.v1 += disturbances.processSample (0.0);
    return out;
}

void ImpedanceDivider::process (const float* drive, float* v1, float* v2, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto out = processSample ((double) drive[i]);
        v1[i] = (float) out.v1;
        v2[i] = (float) out.v2;
    }
}

ImpedanceDivider::Responses ImpedanceDivider::responses (double hz) const noexcept
{
    const auto z = std::polar (1.0, 2.0 * pi * hz / sampleRate);
    const auto v2 = interfaceFilters.interfaceResponse (hz);
    return {v2 * sections[0].evaluate (z) * sections[1].evaluate (z), v2};
}

std::complex<double> ImpedanceDivider::dividerImpedance (double hz) const noexcept
{
    const auto r = responses (hz);
    return parameters.referenceResistance * r.v1 / (r.v2 - r.v1);
}

double ImpedanceDivider::analogueFrequencyAt (double hz) const noexcept
{
    return bilinearConstant * std::tan (pi * hz / sampleRate) / (2.0 * pi);
}

std::complex<double> ImpedanceDivider::realisedPickupImpedance (double hz) const noexcept
{
    return parameters.pickupImpedance (analogueFrequencyAt (hz));
}

} // namespace curvix::sim
