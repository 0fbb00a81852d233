#pragma once

#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace curvix::sim
{

/** The electrical values of a simulated measurement set-up: the exciter coil that the
    interface's output drives, the magnetic pickup it induces into, and what the interface's
    input then sees (loop latency, noise, overall level).

    The defaults describe a typical single-coil guitar pickup on a 1 Mohm input with a short
    cable, excited by a small low-resistance coil; its resonance lies near 4.7 kHz.

    Level normalisation: the whole chain (exciter current, induction, pickup resonance) is
    scaled so that its digital response at `referenceFrequency` has the linear magnitude
    `referenceGain`, at every sample rate. With the defaults (0.05 at 1 kHz) a sine of 0.25
    full-scale peak comes back with a peak of about 0.37 (-8.6 dBFS) at the resonance,
    0.0125 (-38 dBFS) at 1 kHz, 0.027 (-31 dBFS) at 10 kHz and 0.00048 (-66 dBFS) at 40 Hz:
    the induction makes the level rise 6 dB per octave up to the resonance, so a set-up that
    must return a given level at the lowest frequency is best described by moving the
    reference there (for example referenceFrequency 40 and referenceGain 0.1).
*/
struct PickupParameters
{
    /** DC resistance of the exciter coil, in ohms: limits the exciter current at low frequencies. */
    double exciterResistance = 120.0;

    /** Inductance of the exciter coil, in henries: makes the exciter current fall at high frequencies. */
    double exciterInductance = 0.4e-3;

    /** Inductance of the pickup's coil, in henries: with the capacitance it sets the resonance. */
    double pickupInductance = 2.5;

    /** DC resistance of the pickup's coil, in ohms: one of the two losses that damp the resonance. */
    double pickupResistance = 6000.0;

    /** Capacitance across the pickup's output (coil winding plus cable), in farads. */
    double pickupCapacitance = 470.0e-12;

    /** Load resistance across the pickup's output (the input impedance), in ohms: damps the resonance. */
    double loadResistance = 1.0e6;

    /** Frequency, in Hz, at which the chain's level is pinned to `referenceGain`. Must lie below
        the Nyquist frequency of the sample rate the model is prepared for. */
    double referenceFrequency = 1000.0;

    /** Linear magnitude of the whole chain at `referenceFrequency` (output amplitude over input
        amplitude, both in full-scale units). */
    double referenceGain = 0.05;

    /** Loop latency added after the filter, in whole samples (0 or more). */
    int latencySamples = 0;

    /** RMS of the white Gaussian noise added at the output, in full-scale units (0 for none). */
    double noiseRms = 0.0;

    /** Seed of the noise generator; the same seed always gives the same noise after reset(). */
    std::uint64_t noiseSeed = 1;

    /** RMS of the mains hum's fundamental added at the output, in full-scale units (0 for none).
        Its 3rd and 5th harmonics come with it (by default at half and a quarter of its
        amplitude, -6 and -12 dB), as a pickup picks them up from transformers and lights. */
    double humRms = 0.0;

    /** The mains frequency of the hum, in Hz (50 or 60). */
    double humFrequency = 50.0;

    /** Amplitudes of the hum's 3rd and 5th harmonics over its fundamental's (0 for none). */
    double humThird = 0.5, humFifth = 0.25;

    /** How far the mains frequency wanders from humFrequency, at most, in Hz (0 for a steady
        grid), and the time of one slow swing of it, in seconds: grids run within a few
        hundredths of a hertz of their frequency and wander over tens of seconds. */
    double humWanderHz = 0.0;
    double humWanderSeconds = 30.0;

    /** If true, the pickup's resonant section is discretised with its frequency prewarped to the
        resonance, so the digital resonance lies exactly where the analogue one does. */
    bool prewarpResonance = true;

    /** If true, the audio interface's own response shapes the drive before it reaches the
        exciter coil (the interface's output side): a second-order Butterworth high-pass at
        interfaceHighPassHz (its coupling capacitors), a fourth-order Butterworth low-pass at
        interfaceLowPassHz (its anti-alias filter) and the gain interfaceGainDb. Both filters
        are discretised with the bilinear transform prewarped to their corners, so each is
        3.01 dB down exactly at its corner. The hum and noise, added at the output, keep their
        levels; referenceGain pins the pickup chain alone, and the interface comes on top of it.
        If false the model runs exactly as it does without an interface, whatever the three
        values below hold; they are checked only when this is true. */
    bool interfaceOn = false;

    /** Corner (-3 dB) of the interface's high-pass, in Hz: above 0 and below interfaceLowPassHz. */
    double interfaceHighPassHz = 20.0;

    /** Corner (-3 dB) of the interface's low-pass, in Hz: below the Nyquist frequency of the
        sample rate the model is prepared for. */
    double interfaceLowPassHz = 20000.0;

    /** The interface's gain in its pass band, in dB (any finite value). */
    double interfaceGainDb = 0.0;

    /** If true, the exciter and pickup are taken out of the loop, as when the interface's output
        is cabled straight to its input to measure the interface itself: the output is the drive,
        through the interface if interfaceOn, with the loop latency, hum and noise as set.
        The pickup's values and referenceGain then play no part: the loop's gain is unity
        (0 dB at every frequency without the interface). */
    bool loopback = false;

    /** Checks every value. Returns an empty string if all are usable, otherwise a message that
        names the first offending value and says what is wrong with it.
        If sampleRate is not 0, the sample rate itself and the reference frequency against its
        Nyquist frequency are checked too. */
    std::string validate (double sampleRate = 0.0) const;

    /** The undamped natural frequency of the pickup's resonance (coil inductance against the
        capacitance, with the load and coil resistances as a divider), in Hz. */
    double naturalFrequency() const;

    /** The quality factor of the pickup's resonance, with both losses (the coil's resistance
        and the load) in it. */
    double qualityFactor() const;

    /** Where the exciter current starts to fall (its coil's resistance against its inductance), in Hz. */
    double exciterCornerFrequency() const;
};

/** One second-order section in transposed direct form II, in double precision. */
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    /** Filters one sample. */
    double process (double x) noexcept
    {
        const auto y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    /** Clears the section's memory. */
    void reset() noexcept { s1 = s2 = 0.0; }

    /** The section's exact transfer function at the point z of the complex plane. */
    std::complex<double> evaluate (std::complex<double> z) const noexcept;
};

/** A digital model of a magnetic pickup excited by a coil, as an audio interface sees it in a
    loop from its output back to its input.

    The input is the voltage driving the exciter coil: the exciter current is
    I = V / (Rc + s Lc); the voltage induced into the pickup is proportional to the rate of
    change of that current, s I; the pickup's coil (Lp, Rp) then forms a second-order resonant
    low-pass with the capacitance Cp and the load Rload across its output. Both sections are
    discretised with the bilinear transform and run as a cascade of biquads in double precision.
    After them come the loop latency in whole samples and the optional noise.

    Optionally the interface's own high-pass, low-pass and gain shape the drive before the
    exciter, and in loopback the exciter and pickup are left out, so the model also stands for
    an interface whose output is cabled to its input.

    response() gives the exact response of the digital filter as it runs, computed from its own
    coefficients, so a measurement through process() can be compared with it to any precision.

    Needs no framework; prepare() allocates, processing does not.
*/
class PickupModel
{
public:
    /** Creates a model with the default single-coil values; call prepare() before processing. */
    PickupModel();

    /** Creates a model with the given values; call prepare() before processing. */
    explicit PickupModel (const PickupParameters& parameters);

    /** Replaces the values. If the model was prepared, it is prepared again for the same sample
        rate (which resets it and may allocate). Throws std::invalid_argument with the message of
        PickupParameters::validate() if a value is unusable. */
    void setParameters (const PickupParameters& newParameters);

    /** The values in use. */
    const PickupParameters& getParameters() const noexcept { return parameters; }

    /** Computes the coefficients for the given sample rate, sizes the latency line and resets.
        Throws std::invalid_argument with the message of PickupParameters::validate() if a value
        or the sample rate is unusable. */
    void prepare (double sampleRate);

    /** True once prepare() has succeeded. */
    bool isPrepared() const noexcept { return sampleRate > 0.0; }

    /** The sample rate the model is prepared for, or 0. */
    double getSampleRate() const noexcept { return sampleRate; }

    /** Clears the filters and the latency line and restarts the noise from its seed. */
    void reset() noexcept;

    /** Passes one sample of exciter voltage through the chain and returns what the interface's
        input receives at the same instant. */
    double processSample (double exciterVoltage) noexcept;

    /** Processes a block; `input` and `output` may be the same array. */
    void process (const float* input, float* output, int numSamples) noexcept;

    /** The exact complex response of the digital filter cascade at the given frequency, gain
        included, latency and noise excluded: the interface's filters when it is on, then the
        exciter and pickup, or nothing else in loopback. Only meaningful once prepared. */
    std::complex<double> response (double hz) const noexcept;

    /** The magnitude of response() in dB (20 log10). */
    double responseDb (double hz) const noexcept;

    /** The phase of response() in degrees, from -180 to 180: how far the returned fundamental
        leads the drive, latency excluded. */
    double responsePhaseDegrees (double hz) const noexcept;

    /** The exact complex response of the interface's filters alone, its gain included;
        exactly 1 when the interface is off. Only meaningful once prepared. */
    std::complex<double> interfaceResponse (double hz) const noexcept;

    /** The magnitude of interfaceResponse() in dB (20 log10); 0 when the interface is off. */
    double interfaceResponseDb (double hz) const noexcept;

    /** Finds the frequency of the highest level of the digital response between lowHz and
        highHz (a coarse logarithmic scan followed by a golden-section refinement). */
    double findPeakFrequency (double lowHz, double highHz) const noexcept;

    /** The two biquads: [0] exciter current and induction, [1] the pickup's resonance (which also
        carries the overall gain). */
    const Biquad& getSection (int index) const noexcept { return sections[(size_t) index]; }

    /** The interface's three biquads, run in this order when it is on: [0] the high-pass (which
        also carries the interface's gain), [1] and [2] the low-pass's low-Q and high-Q halves. */
    const Biquad& getInterfaceSection (int index) const noexcept { return interfaceSections[(size_t) index]; }

    /** The resonance as the digital filter rings: the natural frequency and quality factor of
        the analogue resonator whose poles the pickup section's poles sample exactly
        (s = ln z * sample rate). The bilinear transform keeps the natural frequency when it is
        prewarped to it, but narrows the resonance by the frequency warping's slope there, so
        the digital Q lies above the circuit's (by 6 % for a 4.7 kHz resonance at 48 kHz).
        A fit to a curve measured through the model finds these. Only meaningful once prepared;
        zeros when the section has no complex poles. */
    struct Resonance
    {
        double naturalHz = 0.0, q = 0.0;
    };

    Resonance digitalResonance() const noexcept;

private:
    PickupParameters parameters;
    double sampleRate = 0.0;
    Biquad sections[2];
    Biquad interfaceSections[3];

    /** The exciter and pickup sections' response at the point z, without the interface. */
    std::complex<double> pickupResponse (std::complex<double> z) const noexcept;

    /** The interface sections' response at the point z, ignoring whether the interface is on. */
    std::complex<double> interfaceSectionsResponse (std::complex<double> z) const noexcept;

    std::vector<double> latencyLine;
    size_t latencyPosition = 0;

    std::mt19937_64 noiseGenerator;
    std::normal_distribution<double> noiseDistribution;

    double humPhase = 0.0, wanderPhase = 0.0;
};

} // namespace curvix::sim
