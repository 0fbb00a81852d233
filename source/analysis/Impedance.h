#pragma once

#include <complex>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace curvix::analysis
{

/** One point of a measured impedance curve: magnitude and phase at a test frequency.

    A NaN magnitude is a gap: nothing was measured at that frequency. A NaN phase is a
    magnitude measured (or read from a file) without its phase.
*/
struct ImpedancePoint
{
    /** The test frequency, in Hz. */
    double hz = 0.0;

    /** The magnitude |Z|, in ohms; NaN when not measured. */
    double ohms = std::numeric_limits<double>::quiet_NaN();

    /** The phase of Z in degrees, positive for an inductive impedance; NaN when not known. */
    double degrees = std::numeric_limits<double>::quiet_NaN();
};

/** An impedance curve with the name it was stored under (possibly empty). */
struct NamedImpedance
{
    /** The curve's name: what was measured, or a file name. */
    std::string name;

    /** The points, in ascending frequency; NaN magnitudes are gaps. */
    std::vector<ImpedancePoint> points;
};

/** True for a point with a usable frequency (see isUsableFrequency()), a finite magnitude of 0
    or more and a finite phase: one that a complex impedance can be made of. */
bool hasComplexValue (const ImpedancePoint& point) noexcept;

/** The point's impedance as a complex number (R + jX, in ohms); NaN parts when the point has
    no complex value (see hasComplexValue()). */
std::complex<double> toComplex (const ImpedancePoint& point) noexcept;

/** The point for an impedance at a frequency: |z| and arg z in degrees (from -180 to 180).
    A z with a NaN or infinite part gives a point without a measurement (NaN magnitude and
    phase). */
ImpedancePoint fromComplex (double hz, std::complex<double> z) noexcept;

/** The impedance a voltage divider shows. The output drives the device through a known series
    resistor rRefOhm; v1 is the complex amplitude across the device, v2 the one at the driven
    end of the resistor, both measured at the same frequency against the same reference:

        Z = rRefOhm V1 / (V2 - V1).

    NaN parts when V2 - V1 is zero (no current flows: nothing to divide by), when the resistor
    is not positive and finite, or when an amplitude is not finite. */
std::complex<double> dividerImpedance (std::complex<double> v1, std::complex<double> v2, double rRefOhm) noexcept;

/** A measured impedance corrected for the fixture, as impedance analysers correct it.

    A short measurement (the leads' ends joined) is the leads' own series impedance Zs; an open
    measurement (the leads' ends apart) is, after the leads, the input's own impedance Zo - Zs,
    which lies in parallel with the device:

        Z_device = 1 / (1 / (Z - Zs) - 1 / (Zo - Zs)),

    with Zs = 0 when there is no short measurement and no parallel term when there is no open
    one. Z - Zs = 0 is a short (0 ohms). NaN parts when Z equals the open measurement (the
    device is indistinguishable from no device, an infinite impedance) or when the open equals
    the short; NaN in, NaN out. */
std::complex<double> correctOpenShort (std::complex<double> z,
                                       std::optional<std::complex<double>> zOpen,
                                       std::optional<std::complex<double>> zShort) noexcept;

/** An open measurement's impedance at a frequency, interpolated between the two points that
    bracket it (the point's own value at one of its frequencies).

    An open fixture is a conductance and a capacitance in parallel (the input's resistance and
    the leads' and input's capacitance): its admittance 1/Z = G + j 2 pi f C is a straight line
    in frequency, so the admittance is interpolated linearly in frequency, which is exact for
    a resistor, a capacitor and any R in parallel with C. (Neither Z nor |Z| and its phase is
    a straight line in log frequency for R parallel C, so interpolating those would not be.)

    Points without a complex value (see hasComplexValue()) or out of frequency order are
    passed over. Nothing outside the curve's range, for a frequency that is not usable, or when
    a bracketing point is 0 ohms (no open measurement is a short). */
std::optional<std::complex<double>> openImpedanceAt (const std::vector<ImpedancePoint>& open, double hz);

/** A short measurement's impedance at a frequency, interpolated like openImpedanceAt(): a
    short is the leads' resistance and inductance in series, Z = R + j 2 pi f L, a straight
    line in frequency, so Z itself is interpolated linearly in frequency, which is exact for
    a resistor, an inductor and any R in series with L. Nothing outside the curve's range or
    for a frequency that is not usable. */
std::optional<std::complex<double>> shortImpedanceAt (const std::vector<ImpedancePoint>& shortCircuit, double hz);

/** A whole measured curve corrected with correctOpenShort(), the open and short measurements
    interpolated at each point's frequency (an empty curve is no such measurement). The open
    is the leads and the input in series, so with a short the leads are taken off at the
    open's own frequencies first, and the input alone is interpolated as openImpedanceAt()
    does: exact for leads of R + L and an input of R parallel C. A point that is not measured,
    or where a correction curve that is given has no value, comes back as a gap (NaN magnitude
    and phase) at its frequency. */
std::vector<ImpedancePoint> correctCurve (const std::vector<ImpedancePoint>& measured,
                                          const std::vector<ImpedancePoint>& open,
                                          const std::vector<ImpedancePoint>& shortCircuit);

} // namespace curvix::analysis
