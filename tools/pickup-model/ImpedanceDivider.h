#pragma once

#include "pickup-model/PickupModel.h"

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace curvix::sim
{

/** What is clipped to the measuring leads of an impedance measurement. */
enum class DeviceUnderTest
{
    /** The pickup: its coil (resistance and inductance, optionally with eddy loss) in parallel
        with its capacitance, at the end of the leads. */
    pickup,

    /** Nothing: the leads are open, and the divider sees the interface's input alone. */
    open,

    /** A wire in place of the pickup: the divider sees the leads' resistance in parallel with
        the interface's input. */
    shortCircuit
};

/** The electrical values of a simulated impedance measurement.

    The interface's output drives a reference resistor R_ref; the node behind it is wired through
    the leads to the device under test and to input 1, so input 1 reads
    V1 = V2 Z_load / (R_ref + Z_load), while input 2 reads the drive V2 itself at the other side
    of R_ref. What loads the node is Z_load = Z_in || (R_lead + Z_dut): the interface's input
    (R_in in parallel with C_in) always, and the leads with the device at their end (open leads
    carry no current, a wire leaves R_lead alone). The pickup's own impedance Z_dut is its coil,
    R in series with L (with an eddy-loss resistance Rp in parallel with L when it is set), all
    in parallel with its capacitance C.

    Level conventions: V2 is the drive in full-scale units (the interface's output and input
    have the same scale), shaped by the interface's filters and gain when interfaceOn; V1 is
    V2 through the divider, never larger than V2. Both channels share the latency. Hum and noise
    are added to V1 only, after the latency, at their own levels in full-scale units whatever
    the device: the leads and the pickup pick up the mains at the high-impedance node, while V2
    comes from the interface's low-impedance output.

    The defaults describe a humbucker-like pickup (4.4 H, 8.2 kohm, 650 pF, resonance near
    2.98 kHz) on a 1 Mohm || 100 pF input behind 10 kohm, with half an ohm of leads.
*/
struct ImpedanceParameters
{
    /** The reference resistor between the drive and the measuring node, in ohms. */
    double referenceResistance = 10.0e3;

    /** What the leads are connected to. */
    DeviceUnderTest device = DeviceUnderTest::pickup;

    /** Inductance of the pickup's coil, in henries. */
    double pickupInductance = 4.4;

    /** DC resistance of the pickup's coil, in ohms. */
    double pickupResistance = 8200.0;

    /** Capacitance across the pickup (its winding's own), in farads. */
    double pickupCapacitance = 650.0e-12;

    /** Eddy-current loss as a resistance in parallel with the coil's inductance, in ohms
        (0 for none): it flattens and lowers the impedance peak, as the pickup's metal parts do. */
    double eddyResistance = 0.0;

    /** Resistance of the measuring leads, in ohms (0 or more): in series with the pickup, and
        all that remains when a wire replaces it. */
    double leadResistance = 0.5;

    /** The interface's input resistance at input 1, in ohms. */
    double inputResistance = 1.0e6;

    /** The interface's input capacitance at input 1, in farads (0 or more). */
    double inputCapacitance = 100.0e-12;

    /** Latency of both channels, in whole samples (0 or more). */
    int latencySamples = 0;

    /** RMS of the white Gaussian noise added to V1, in full-scale units (0 for none). */
    double noiseRms = 0.0;

    /** Seed of the noise generator; the same seed always gives the same noise after reset(). */
    std::uint64_t noiseSeed = 1;

    /** The mains hum added to V1, as PickupParameters describes it: the RMS of its fundamental
        in full-scale units (0 for none), the mains frequency, its 3rd and 5th harmonics over its
        fundamental, and how far and how slowly the grid wanders. */
    double humRms = 0.0;
    double humFrequency = 50.0;
    double humThird = 0.5, humFifth = 0.25;
    double humWanderHz = 0.0;
    double humWanderSeconds = 30.0;

    /** If true, the bilinear transform is prewarped to the pickup's own resonance
        1 / (2 pi sqrt (L C)), so the realised impedance has its peak where the circuit has it. */
    bool prewarpResonance = true;

    /** The interface's filters on the drive, as in PickupParameters: they shape V2, and V1
        with it, so they cancel from the ratio of the two channels. */
    bool interfaceOn = false;
    double interfaceHighPassHz = 20.0;
    double interfaceLowPassHz = 20000.0;
    double interfaceGainDb = 0.0;

    /** Checks every value. Returns an empty string if all are usable, otherwise a message that
        names the first offending value and says what is wrong with it. If sampleRate is not 0,
        the sample rate and the interface's low-pass against its Nyquist frequency are checked. */
    std::string validate (double sampleRate = 0.0) const;

    /** The pickup's own impedance Z_dut at the frequency, from the circuit (no leads, no input,
        no discretisation), in ohms. */
    std::complex<double> pickupImpedance (double hz) const noexcept;

    /** The circuit's Z_load = Z_in || (R_lead + Z_dut) for the chosen device at the frequency:
        what the divider shows without corrections, in ohms. */
    std::complex<double> loadImpedance (double hz) const noexcept;

    /** The pickup's own resonance 1 / (2 pi sqrt (L C)), in Hz: the prewarping frequency. */
    double pickupResonance() const noexcept;
};

/** A digital model of an impedance measurement by a voltage divider: for each sample of the
    drive it gives the two voltages the interface's inputs read, V1 across the device under
    test and V2 at the drive's side of the reference resistor (see ImpedanceParameters).

    The divider V1 / V2 = Z_load / (R_ref + Z_load) is a rational function of s of at most third
    order; it is discretised with the bilinear transform, prewarped to the pickup's resonance,
    and runs as a second-order and a first-order section in double precision. The constant of
    the transform depends only on the pickup's L and C and the sample rate, never on the device,
    so the open, short and pickup measurements of one set-up sample the circuit at the same
    warped frequencies: a measurement corrected with them finds realisedPickupImpedance()
    exactly. The interface's filters, and the hum and noise generators, are those of
    PickupModel itself.

    responses() gives the exact response of both channels of the digital filter as it runs,
    computed from its own coefficients.

    Needs no framework; prepare() allocates, processing does not.
*/
class ImpedanceDivider
{
public:
    /** Creates a model with the default values; call prepare() before processing. */
    ImpedanceDivider();

    /** Creates a model with the given values; call prepare() before processing. */
    explicit ImpedanceDivider (const ImpedanceParameters& parameters);

    /** Replaces the values. If the model was prepared, it is prepared again for the same sample
        rate (which resets it and may allocate). Throws std::invalid_argument with the message of
        ImpedanceParameters::validate() if a value is unusable. */
    void setParameters (const ImpedanceParameters& newParameters);

    /** The values in use. */
    const ImpedanceParameters& getParameters() const noexcept { return parameters; }

    /** Computes the coefficients for the given sample rate, sizes the latency lines and resets.
        Throws std::invalid_argument with the message of ImpedanceParameters::validate() if a
        value or the sample rate is unusable. */
    void prepare (double sampleRate);

    /** True once prepare() has succeeded. */
    bool isPrepared() const noexcept { return sampleRate > 0.0; }

    /** The sample rate the model is prepared for, or 0. */
    double getSampleRate() const noexcept { return sampleRate; }

    /** Clears the filters and the latency lines and restarts the noise and hum. */
    void reset() noexcept;

    /** The two voltages the interface reads at one instant, in full-scale units. */
    struct Voltages
    {
        /** Input 1: across the device under test, with the hum and noise. */
        double v1 = 0.0;

        /** Input 2: the drive at the reference resistor's other end. */
        double v2 = 0.0;
    };

    /** Passes one sample of the drive through the set-up. */
    Voltages processSample (double drive) noexcept;

    /** Processes a block. Each drive sample is read before the outputs of the same index are
        written, so either output may be the drive's own array. */
    void process (const float* drive, float* v1, float* v2, int numSamples) noexcept;

    /** The complex amplitudes of both channels over the drive's. */
    struct Responses
    {
        std::complex<double> v1, v2;
    };

    /** The exact responses of the digital filters at the frequency, latency, hum and noise
        excluded: V2 is the interface's response (1 without it), V1 that times the divider's.
        Only meaningful once prepared. */
    Responses responses (double hz) const noexcept;

    /** The impedance the divider shows without corrections, R_ref V1 / (V2 - V1), from
        responses(): the circuit's loadImpedance() at analogueFrequencyAt (hz). Only meaningful
        once prepared. */
    std::complex<double> dividerImpedance (double hz) const noexcept;

    /** The analogue frequency that the digital filters stand for at the frequency hz, in Hz:
        the bilinear transform's warping, k tan (pi hz / fs) / (2 pi); equal to hz at the
        pickup's resonance when prewarped, below it underneath and above it further up. With
        the default pickup at 48 kHz: 39.5 Hz for 40 Hz, 988.7 Hz for 1 kHz, 11.6 kHz for
        10 kHz (at 96 kHz: 39.9 Hz, 997.2 Hz, 10.3 kHz). Only meaningful once prepared. */
    double analogueFrequencyAt (double hz) const noexcept;

    /** The pickup's impedance as the digital model realises it: the circuit's Z_dut at
        analogueFrequencyAt (hz). An open/short-corrected measurement through the model finds
        this exactly, the circuit's pickupImpedance (hz) within the warping. Only meaningful
        once prepared. */
    std::complex<double> realisedPickupImpedance (double hz) const noexcept;

    /** The bilinear transform's constant k in s = k (1 - z^-1) / (1 + z^-1), in 1/s: 2 fs, or
        prewarped to the pickup's resonance. 0 before prepare(). */
    double getBilinearConstant() const noexcept { return bilinearConstant; }

    /** The divider's two sections, run in this order: [0] second order, [1] first order (a
        plain gain of 1 when the divider is of second order or less). */
    const Biquad& getSection (int index) const noexcept { return sections[(size_t) index]; }

private:
    ImpedanceParameters parameters;
    double sampleRate = 0.0;
    double bilinearConstant = 0.0;
    Biquad sections[2];

    /** The interface as PickupModel has it, in loopback: the drive through its filters. */
    PickupModel interfaceFilters;

    /** PickupModel in loopback without an interface, fed with silence: the hum and noise alone. */
    PickupModel disturbances;

    std::vector<double> latencyLine1, latencyLine2;
    size_t latencyPosition = 0;
};

} // namespace curvix::sim
