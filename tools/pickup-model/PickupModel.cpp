/*
 * Models a coil-excited magnetic pickup, and optionally an audio interface, as a chain of biquads.
 * It also checks parameters, derives analogue resonance figures and evaluates the filters' exact
 * response. prepare() validates, writes the coefficients into sections and interfaceSections,
 * sizes the latency line and calls reset(); it must run before processSample() or any response
 * query. processSample() runs the interface sections, then the exciter and pickup sections (or
 * neither in loopback), the latency line, then adds noise and hum. response() and
 * digitalResonance() read the same coefficients, so predictions match what processing does.
 */
#include "pickup-model/PickupModel.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace curvix::sim
{

namespace
{
    constexpr double pi = 3.141592653589793238462643383279502884;

    // NaN fails std::isfinite, so NaN, both infinities, zero and negatives are all rejected.
    bool isPositiveFinite (double value)
    {
        return std::isfinite (value) && value > 0.0;
    }

    std::string describe (const char* name, double value, const char* requirement)
    {
        std::ostringstream text;
        text << name << " must be " << requirement << " (got " << value << ")";
        return text.str();
    }

    /** Discretises the analogue section (n2 s^2 + n1 s + n0) / (d2 s^2 + d1 s + d0) with the
        bilinear transform s = k (1 - z^-1) / (1 + z^-1). */
    Biquad bilinearSection (double n2, double n1, double n0, double d2, double d1, double d0, double k)
    {
        const auto k2 = k * k;
        // Normalising by the z^0 coefficient of the denominator makes a0 equal 1, the form Biquad
        // expects.
        const auto norm = 1.0 / (d2 * k2 + d1 * k + d0);

        Biquad section;
        // At z = 1 (s = 0) the b's sum to 4 n0 norm and 1 + a1 + a2 to 4 d0 norm, so the DC gain
        // n0 / d0 survives the transform.
        section.b0 = (n2 * k2 + n1 * k + n0) * norm;
        section.b1 = 2.0 * (n0 - n2 * k2) * norm;
        section.b2 = (n2 * k2 - n1 * k + n0) * norm;
        section.a1 = 2.0 * (d0 - d2 * k2) * norm;
        section.a2 = (d2 * k2 - d1 * k + d0) * norm;
        return section;
    }

    /** The bilinear transform's constant that puts the digital response at the corner exactly
        where the analogue one has it: omega / tan (omega / (2 fs)). */
    double prewarpedConstant (double cornerHz, double sampleRate)
    {
        const auto omega = 2.0 * pi * cornerHz;
        // Example: a corner at fs / 4 gives tan (pi/4) = 1, so k = omega = 1.571 fs instead of the
        // plain 2 fs. The corner must stay below Nyquist, where tan diverges.
        return omega / std::tan (omega / (2.0 * sampleRate));
    }
} // namespace

//==============================================================================
std::string PickupParameters::validate (double sampleRate) const
{
    struct PositiveValue
    {
        const char* name;
        double value;
        const char* requirement;
    };

    // A table lets one loop check every strictly positive value in this order, so the first
    // failing one is the one reported.
    const PositiveValue positiveValues[] {
        {"exciterResistance", exciterResistance, "a positive finite resistance in ohms"},
        {"exciterInductance", exciterInductance, "a positive finite inductance in henries"},
        {"pickupInductance", pickupInductance, "a positive finite inductance in henries"},
        {"pickupResistance", pickupResistance, "a positive finite resistance in ohms"},
        {"pickupCapacitance", pickupCapacitance, "a positive finite capacitance in farads"},
        {"loadResistance", loadResistance, "a positive finite resistance in ohms"},
        {"referenceFrequency", referenceFrequency, "a positive finite frequency in Hz"},
        {"referenceGain", referenceGain, "a positive finite linear gain"},
    };

    for (const auto& v : positiveValues)
        if (! isPositiveFinite (v.value))
            return describe (v.name, v.value, v.requirement);

    if (latencySamples < 0)
        return describe ("latencySamples", latencySamples, "0 or a positive number of samples");

    if (! std::isfinite (noiseRms) || noiseRms < 0.0)
        return describe ("noiseRms", noiseRms, "0 or a positive finite RMS level in full-scale units");

    if (! std::isfinite (humRms) || humRms < 0.0)
        return describe ("humRms", humRms, "0 or a positive finite RMS level in full-scale units");

    if (! isPositiveFinite (humFrequency))
        return describe ("humFrequency", humFrequency, "a positive finite frequency in Hz");

    for (const auto& [name, value] : {std::pair {"humThird", humThird}, std::pair {"humFifth", humFifth}})
        if (! std::isfinite (value) || value < 0.0)
            return describe (name, value, "0 or a positive finite amplitude ratio");

    // Keeping the deviation below humFrequency keeps mainsHz in processSample above zero through
    // the whole swing.
    if (! std::isfinite (humWanderHz) || humWanderHz < 0.0 || humWanderHz >= humFrequency)
        return describe ("humWanderHz", humWanderHz, "0 or a positive finite deviation below the mains frequency, in Hz");

    if (! isPositiveFinite (humWanderSeconds))
        return describe ("humWanderSeconds", humWanderSeconds, "a positive finite time in seconds");

    // Interface values are checked only when it is on, matching processSample, which ignores them
    // otherwise.
    if (interfaceOn)
    {
        if (! isPositiveFinite (interfaceHighPassHz))
            return describe ("interfaceHighPassHz", interfaceHighPassHz, "a positive finite frequency in Hz");

        if (! isPositiveFinite (interfaceLowPassHz))
            return describe ("interfaceLowPassHz", interfaceLowPassHz, "a positive finite frequency in Hz");

        if (interfaceHighPassHz >= interfaceLowPassHz)
            return describe ("interfaceHighPassHz", interfaceHighPassHz, "below interfaceLowPassHz");

        if (! std::isfinite (interfaceGainDb))
            return describe ("interfaceGainDb", interfaceGainDb, "a finite gain in dB");
    }

    // A rate of 0 skips the rate-dependent checks; setParameters passes 0 before the model is
    // prepared, and prepare() repeats them with the real rate.
    if (sampleRate != 0.0)
    {
        if (! isPositiveFinite (sampleRate))
            return describe ("sampleRate", sampleRate, "a positive finite rate in Hz");

        // prepare() evaluates the response at the angle 2 pi fref / fs, which must stay below pi
        // to name a distinct frequency.
        if (referenceFrequency >= 0.5 * sampleRate)
            return describe ("referenceFrequency", referenceFrequency,
                             "below the Nyquist frequency (half the sample rate)");

        // prewarpedConstant takes tan (pi f / fs), which diverges as the corner reaches Nyquist.
        if (interfaceOn && interfaceLowPassHz >= 0.5 * sampleRate)
            return describe ("interfaceLowPassHz", interfaceLowPassHz,
                             "below the Nyquist frequency (half the sample rate)");
    }

    return {};
}

// With the defaults (2.5 H, 470 pF, 6 kohm, 1 Mohm): sqrt (1.006 / 1.175e-9) is about 29,260
// rad/s, or about 4,657 Hz.
double PickupParameters::naturalFrequency() const
{
    // Normalised denominator of the pickup's resonance: Lp Cp s^2 + (Lp / Rload + Rp Cp) s + (1 + Rp / Rload).
    const auto omega = std::sqrt ((1.0 + pickupResistance / loadResistance) / (pickupInductance * pickupCapacitance));
    return omega / (2.0 * pi);
}

double PickupParameters::qualityFactor() const
{
    // Q = (1 + Rp / Rload) / (omega0 (Lp / Rload + Rp Cp)), from the same normalised denominator.
    const auto omega = 2.0 * pi * naturalFrequency();
    // Defaults: B = 2.5e-6 + 2.82e-6 = 5.32e-6, so Q = 1.006 / (29,260 x 5.32e-6), about 6.5.
    return (1.0 + pickupResistance / loadResistance) / (omega * (pickupInductance / loadResistance + pickupResistance * pickupCapacitance));
}

double PickupParameters::exciterCornerFrequency() const
{
    // Defaults: 120 / (2 pi x 0.4e-3) is about 47.7 kHz, above the 24 kHz Nyquist of a 48 kHz
    // rate.
    return exciterResistance / (2.0 * pi * exciterInductance);
}

PickupModel::Resonance PickupModel::digitalResonance() const noexcept
{
    // Poles of 1 + a1 z^-1 + a2 z^-2: z = (-a1 +- sqrt (a1^2 - 4 a2)) / 2.
    const auto& section = sections[1];
    const auto discriminant = section.a1 * section.a1 - 4.0 * section.a2;

    // Before prepare() there is no rate; real poles (discriminant 0 or more) have no resonance to
    // report.
    if (sampleRate <= 0.0 || discriminant >= 0.0)
        return {};

    // The upper pole of the conjugate pair; ln z = ln |z| + i arg z, so |s| is omega0 and Re s is
    // -omega0 / (2 Q).
    const std::complex<double> pole (-0.5 * section.a1, 0.5 * std::sqrt (-discriminant));
    const auto s = std::log (pole) * sampleRate;
    const auto omega = std::abs (s);

    // A pole on or outside the unit circle gives a real part of 0 or more; the negated test also
    // turns a NaN into zeros.
    if (! (s.real() < 0.0))
        return {};

    return {omega / (2.0 * pi), omega / (-2.0 * s.real())};
}

//==============================================================================
std::complex<double> Biquad::evaluate (std::complex<double> z) const noexcept
{
    // Horner's scheme in z^-1; the denominator's leading 1 relies on a0 having been normalised to
    // 1.
    const auto zInv = 1.0 / z;
    const auto numerator = b0 + zInv * (b1 + zInv * b2);
    const auto denominator = 1.0 + zInv * (a1 + zInv * a2);
    return numerator / denominator;
}

//==============================================================================
PickupModel::PickupModel()
    : PickupModel (PickupParameters {})
{
}

// sampleRate stays 0, so the model reports itself unprepared until prepare() runs.
PickupModel::PickupModel (const PickupParameters& p)
    : parameters (p)
    , noiseGenerator (p.noiseSeed)
    , noiseDistribution (0.0, 1.0)
{
}

void PickupModel::setParameters (const PickupParameters& newParameters)
{
    // Validation comes before assignment, so a throw leaves the previous parameters in place.
    const auto message = newParameters.validate (sampleRate);

    if (! message.empty())
        throw std::invalid_argument (message);

    parameters = newParameters;

    if (isPrepared())
        prepare (sampleRate);
}

void PickupModel::prepare (double newSampleRate)
{
    // The rate is checked here because validate (0) would skip every rate-dependent check.
    auto message = isPositiveFinite (newSampleRate) ? parameters.validate (newSampleRate)
                                                    : describe ("sampleRate", newSampleRate, "a positive finite rate in Hz");
    if (! message.empty())
        throw std::invalid_argument (message);

    const auto& p = parameters;
    const auto fs = newSampleRate;

    // Exciter current and induction: s / (Rc + s Lc), plain bilinear transform. Its corner
    // Rc / (2 pi Lc) is usually above the Nyquist frequency, so it cannot be prewarped to.
    {
        // Substituting s = k (1 - z^-1) / (1 + z^-1) into s / (Rc + s Lc) gives k (1 - z^-1) over
        // (Lc k + Rc) + (Rc - Lc k) z^-1: first order, with a zero at DC.
        const auto k = 2.0 * fs;
        const auto d = p.exciterInductance * k + p.exciterResistance;
        auto& s = sections[0];
        s.b0 = k / d;
        s.b1 = -k / d;
        s.b2 = 0.0;
        s.a1 = (p.exciterResistance - p.exciterInductance * k) / d;
        s.a2 = 0.0;
    }

    // The pickup's resonance: Vout / EMF = Rload / ((Rp + s Lp)(1 + s Rload Cp) + Rload), written as
    // 1 / (A s^2 + B s + C) with A = Lp Cp, B = Lp / Rload + Rp Cp, C = 1 + Rp / Rload.
    {
        const auto a = p.pickupInductance * p.pickupCapacitance;
        const auto b = p.pickupInductance / p.loadResistance + p.pickupResistance * p.pickupCapacitance;
        const auto c = 1.0 + p.pickupResistance / p.loadResistance;

        auto k = 2.0 * fs;
        const auto halfAngle = 2.0 * pi * p.naturalFrequency() / (2.0 * fs);

        // Prewarping is skipped when the resonance sits within 0.1 % of Nyquist, where tan
        // diverges. Defaults at 48 kHz: halfAngle is 0.3048 rad, giving k of about 93,000 instead
        // of 96,000.
        if (p.prewarpResonance && halfAngle < 0.5 * pi * 0.999)
            k = 2.0 * pi * p.naturalFrequency() / std::tan (halfAngle);

        const auto ak2 = a * k * k;
        const auto d0 = ak2 + b * k + c;
        auto& s = sections[1];
        // A constant numerator becomes (1 + z^-1)^2, a double zero at Nyquist, so the b's are 1,
        // 2, 1 over d0.
        s.b0 = 1.0 / d0;
        s.b1 = 2.0 / d0;
        s.b2 = 1.0 / d0;
        s.a1 = 2.0 * (c - ak2) / d0;
        s.a2 = (ak2 - b * k + c) / d0;
    }

    sampleRate = fs;

    // Level normalisation: pin the pickup chain's digital response at the reference frequency.
    const auto scale = p.referenceGain / std::abs (pickupResponse (std::polar (1.0, 2.0 * pi * p.referenceFrequency / fs)));
    // Only the numerator is scaled, so the poles, and with them digitalResonance(), are
    // unaffected.
    sections[1].b0 *= scale;
    sections[1].b1 *= scale;
    sections[1].b2 *= scale;

    // The interface: a second-order Butterworth high-pass carrying the gain, then a fourth-order
    // Butterworth low-pass as two second-order sections with Q = 1 / (2 cos (pi/8)) and
    // 1 / (2 cos (3 pi/8)). Each is prewarped to its corner, where it is 3.01 dB down.
    if (p.interfaceOn)
    {
        const auto highPassOmega = 2.0 * pi * p.interfaceHighPassHz;
        const auto highPassK = prewarpedConstant (p.interfaceHighPassHz, fs);
        // Converts dB to linear amplitude: +6 dB gives about 1.995.
        const auto gain = std::pow (10.0, p.interfaceGainDb / 20.0);
        const auto w2 = 1.0 / (highPassOmega * highPassOmega);

        auto& highPass = interfaceSections[0];
        // The analogue prototype is (s^2/w^2) / (s^2/w^2 + sqrt2 s/w + 1), a Butterworth high-pass
        // with Q = 1/sqrt2; the interface gain rides on its numerator.
        highPass = bilinearSection (w2, 0.0, 0.0, w2, std::sqrt (2.0) / highPassOmega, 1.0, highPassK);
        highPass.b0 *= gain;
        highPass.b1 *= gain;
        highPass.b2 *= gain;

        const auto lowPassOmega = 2.0 * pi * p.interfaceLowPassHz;
        const auto lowPassK = prewarpedConstant (p.interfaceLowPassHz, fs);
        // About 0.541 and 1.307: the two pole pairs of a fourth-order Butterworth.
        const double lowPassQ[] {0.5 / std::cos (pi / 8.0), 0.5 / std::cos (3.0 * pi / 8.0)};

        for (size_t i = 0; i < 2; ++i)
            interfaceSections[i + 1] = bilinearSection (0.0, 0.0, 1.0, 1.0 / (lowPassOmega * lowPassOmega),
                                                        1.0 / (lowPassQ[i] * lowPassOmega), 1.0, lowPassK);
    }
    else
    {
        // Default sections have b0 = 1, so interfaceSectionsResponse gives exactly 1 while the
        // interface is off.
        for (auto& s : interfaceSections)
            s = Biquad {};
    }

    // The only allocation; a length of 0 disables the delay in processSample.
    latencyLine.assign ((size_t) p.latencySamples, 0.0);
    reset();
}

void PickupModel::reset() noexcept
{
    for (auto& s : sections)
        s.reset();

    for (auto& s : interfaceSections)
        s.reset();

    std::fill (latencyLine.begin(), latencyLine.end(), 0.0);
    latencyPosition = 0;

    // Reseeding and clearing the distribution's cached state make the noise after each reset
    // depend only on noiseSeed.
    noiseGenerator.seed (parameters.noiseSeed);
    noiseDistribution.reset();
    humPhase = 0.0;
    wanderPhase = 0.0;
}

double PickupModel::processSample (double exciterVoltage) noexcept
{
    // The interface shapes the drive before it reaches the exciter.
    if (parameters.interfaceOn)
        for (auto& s : interfaceSections)
            exciterVoltage = s.process (exciterVoltage);

    // In loopback the exciter and pickup sections are bypassed and their state is not advanced.
    auto y = parameters.loopback ? exciterVoltage
                                 : sections[1].process (sections[0].process (exciterVoltage));

    if (! latencyLine.empty())
    {
        // Each call stores the new sample and takes out the one stored latencySamples calls
        // earlier. With 3 slots, the sample from call 0 comes back on call 3.
        std::swap (y, latencyLine[latencyPosition]);

        if (++latencyPosition == latencyLine.size())
            latencyPosition = 0;
    }

    // Noise and hum are added after the delay, so they are not latency-shifted.
    if (parameters.noiseRms > 0.0)
        y += parameters.noiseRms * noiseDistribution (noiseGenerator);

    if (parameters.humRms > 0.0)
    {
        constexpr double twoPi = 2.0 * pi;
        // humRms x sqrt2 is the fundamental's peak; the harmonics are ratios of that peak. For
        // example, humRms 0.01 gives a peak of about 0.0141 and a third harmonic of 0.0071.
        y += parameters.humRms * std::sqrt (2.0) * (std::sin (humPhase) + parameters.humThird * std::sin (3.0 * humPhase) + parameters.humFifth * std::sin (5.0 * humPhase));

        // The grid's frequency swings slowly around its nominal value.
        const auto mainsHz = parameters.humFrequency + parameters.humWanderHz * std::sin (wanderPhase);
        humPhase += twoPi * mainsHz / sampleRate;
        // One wander cycle spans humWanderSeconds x sampleRate samples, for example 1.44 million
        // at 30 s and 48 kHz.
        wanderPhase += twoPi / (parameters.humWanderSeconds * sampleRate);

        // Wrapping keeps the phases small, so sin keeps its precision over long runs.
        if (humPhase >= twoPi)
            humPhase -= twoPi;

        if (wanderPhase >= twoPi)
            wanderPhase -= twoPi;
    }

    return y;
}

void PickupModel::process (const float* input, float* output, int numSamples) noexcept
{
    // Each input is read before the same index is written, which is why input and output may
    // alias.
    for (int i = 0; i < numSamples; ++i)
        output[i] = (float) processSample ((double) input[i]);
}

std::complex<double> PickupModel::pickupResponse (std::complex<double> z) const noexcept
{
    return sections[0].evaluate (z) * sections[1].evaluate (z);
}

std::complex<double> PickupModel::interfaceSectionsResponse (std::complex<double> z) const noexcept
{
    return interfaceSections[0].evaluate (z) * interfaceSections[1].evaluate (z) * interfaceSections[2].evaluate (z);
}

std::complex<double> PickupModel::response (double hz) const noexcept
{
    // A point on the unit circle at the frequency's angle; hz = fs / 2 gives z = -1.
    const auto z = std::polar (1.0, 2.0 * pi * hz / sampleRate);
    const auto chain = parameters.loopback ? std::complex<double> (1.0) : pickupResponse (z);
    return parameters.interfaceOn ? interfaceSectionsResponse (z) * chain : chain;
}

double PickupModel::responseDb (double hz) const noexcept
{
    // Where the magnitude is 0 this yields minus infinity, as at Nyquist with the pickup section's
    // double zero.
    return 20.0 * std::log10 (std::abs (response (hz)));
}

double PickupModel::responsePhaseDegrees (double hz) const noexcept
{
    return std::arg (response (hz)) * 180.0 / pi;
}

std::complex<double> PickupModel::interfaceResponse (double hz) const noexcept
{
    if (! parameters.interfaceOn)
        return 1.0;

    return interfaceSectionsResponse (std::polar (1.0, 2.0 * pi * hz / sampleRate));
}

double PickupModel::interfaceResponseDb (double hz) const noexcept
{
    return 20.0 * std::log10 (std::abs (interfaceResponse (hz)));
}

double PickupModel::findPeakFrequency (double lowHz, double highHz) const noexcept
{
    constexpr int numSteps = 400;
    // Gives 401 log-spaced points; for example, 100 Hz to 20 kHz gives a ratio of 200^(1/400),
    // about 1.0133 per step.
    const auto ratio = std::pow (highHz / lowHz, 1.0 / numSteps);

    // Ties keep the earlier point, so a flat or falling response leaves best at lowHz.
    int best = 0;
    auto bestLevel = responseDb (lowHz);

    for (int i = 1; i <= numSteps; ++i)
    {
        const auto level = responseDb (lowHz * std::pow (ratio, i));

        if (level > bestLevel)
        {
            bestLevel = level;
            best = i;
        }
    }

    // Golden-section search on log frequency around the best grid point.
    auto lo = std::log (lowHz) + std::log (ratio) * std::max (best - 1, 0);
    auto hi = std::log (lowHz) + std::log (ratio) * std::min (best + 1, numSteps);
    // The inverse golden ratio, about 0.618: each pass shrinks the bracket by g and reuses one of
    // the two interior evaluations.
    const auto g = 0.5 * (std::sqrt (5.0) - 1.0);

    auto x1 = hi - g * (hi - lo);
    auto x2 = lo + g * (hi - lo);
    auto f1 = responseDb (std::exp (x1));
    auto f2 = responseDb (std::exp (x2));

    // In the 100 Hz to 20 kHz example the bracket starts about 0.0265 wide in log frequency, and
    // takes about 50 passes to fall below 1e-12.
    for (int i = 0; i < 100 && hi - lo > 1.0e-12; ++i)
    {
        // When f1 < f2 the maximum lies to the right of x1, so the left end moves up; the else
        // branch mirrors this.
        if (f1 < f2)
        {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + g * (hi - lo);
            f2 = responseDb (std::exp (x2));
        }
        else
        {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - g * (hi - lo);
            f1 = responseDb (std::exp (x1));
        }
    }

    // Returns the midpoint of the final bracket, converted back from log frequency.
    return std::exp (0.5 * (lo + hi));
}

} // namespace curvix::sim
