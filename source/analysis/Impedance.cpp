/*
 * Converts impedance points to and from complex values, works out an impedance from a voltage
 * divider, and removes the fixture's effect using open and short measurements. correctCurve ties
 * these together. It first takes the short's leads off the open curve at the open's own
 * frequencies. Then, for each measured point, it interpolates the short as an impedance and that
 * input as an admittance, and passes both to correctOpenShort. The shared NaN value notMeasured
 * marks every result that cannot be computed, and fromComplex turns it back into a gap point.
 */
#include "analysis/Impedance.h"

#include "analysis/Curve.h"

#include <cmath>

namespace curvix::analysis
{

namespace
{
    constexpr double pi = 3.14159265358979323846264338327950288;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();

    // Both parts are NaN, so isFinite rejects it and fromComplex makes it a point with NaN
    // magnitude and phase.
    const std::complex<double> notMeasured (nan, nan);

    bool isFinite (std::complex<double> z) noexcept
    {
        return std::isfinite (z.real()) && std::isfinite (z.imag());
    }

    /** How a correction curve is interpolated: as it is (a series circuit) or as its
        admittance (a parallel one). */
    enum class Form
    {
        impedance,
        admittance
    };

    /** The curve's value at a frequency, interpolated linearly in frequency in the given form. */
    std::optional<std::complex<double>> interpolate (const std::vector<ImpedancePoint>& curve, double hz, Form form)
    {
        if (! isUsableFrequency (hz))
            return std::nullopt;

        const ImpedancePoint* below = nullptr;

        for (const auto& point : curve)
        {
            // Skips points without a complex value and points not above the last kept one, so
            // below always rises strictly in frequency.
            if (! hasComplexValue (point) || (below != nullptr && point.hz <= below->hz))
                continue;

            if (point.hz == hz)
            {
                // A 0 ohm point has no finite admittance, so the admittance form gives nothing
                // even for an exact frequency match.
                if (form == Form::admittance && point.ohms == 0.0)
                    return std::nullopt;

                return toComplex (point);
            }

            if (point.hz > hz)
            {
                // The frequency lies below the first usable point, which is outside the curve's
                // range.
                if (below == nullptr)
                    return std::nullopt;

                // For example, with below at 100 Hz, this point at 200 Hz and hz at 150, t is 0.5.
                const auto t = (hz - below->hz) / (point.hz - below->hz);
                const auto low = toComplex (*below);
                const auto high = toComplex (point);

                if (form == Form::impedance)
                    return low + t * (high - low);

                if (below->ohms == 0.0 || point.ohms == 0.0)
                    return std::nullopt;

                // The admittance is interpolated linearly and then inverted back. A zero
                // admittance would divide by zero, hence the check that follows.
                const auto admittance = 1.0 / low + t * (1.0 / high - 1.0 / low);

                if (admittance == 0.0)
                    return std::nullopt;

                return 1.0 / admittance;
            }

            below = &point;
        }

        // Reached when hz lies above the last usable point, or when the curve has none.
        return std::nullopt;
    }
} // namespace

bool hasComplexValue (const ImpedancePoint& point) noexcept
{
    // NaN fails every comparison, so a NaN magnitude (a gap) is rejected here, as is a negative
    // magnitude.
    return isUsableFrequency (point.hz) && std::isfinite (point.ohms) && point.ohms >= 0.0 && std::isfinite (point.degrees);
}

std::complex<double> toComplex (const ImpedancePoint& point) noexcept
{
    if (! hasComplexValue (point))
        return notMeasured;

    return std::polar (point.ohms, point.degrees * pi / 180.0);
}

ImpedancePoint fromComplex (double hz, std::complex<double> z) noexcept
{
    if (! isFinite (z))
        return {hz, nan, nan};

    return {hz, std::abs (z), std::arg (z) * 180.0 / pi};
}

std::complex<double> dividerImpedance (std::complex<double> v1, std::complex<double> v2, double rRefOhm) noexcept
{
    const auto difference = v2 - v1;

    // Written as !(rRefOhm > 0.0) so that a NaN resistor is refused too. For example, v1 = 1, v2 =
    // 2 and rRefOhm = 100 give 100 ohms.
    if (! isFinite (v1) || ! isFinite (v2) || ! std::isfinite (rRefOhm) || ! (rRefOhm > 0.0) || difference == 0.0)
        return notMeasured;

    const auto z = rRefOhm * v1 / difference;
    // The division can still overflow for a tiny difference, so the result is checked again.
    return isFinite (z) ? z : notMeasured;
}

std::complex<double> correctOpenShort (std::complex<double> z,
                                       std::optional<std::complex<double>> zOpen,
                                       std::optional<std::complex<double>> zShort) noexcept
{
    // Without a short measurement the series term is 0, and device is z itself.
    const auto series = zShort.value_or (0.0);
    const auto device = z - series;

    if (! zOpen || ! isFinite (device))
        return isFinite (device) ? device : notMeasured;

    const auto input = *zOpen - series;

    if (! isFinite (input) || input == 0.0)
        return notMeasured;

    // A device of 0 ohms is returned as a short before 1 / device would divide by zero.
    if (device == 0.0)
        return 0.0;

    const auto admittance = 1.0 / device - 1.0 / input;

    if (admittance == 0.0)
        return notMeasured;

    const auto corrected = 1.0 / admittance;
    return isFinite (corrected) ? corrected : notMeasured;
}

std::optional<std::complex<double>> openImpedanceAt (const std::vector<ImpedancePoint>& open, double hz)
{
    return interpolate (open, hz, Form::admittance);
}

std::optional<std::complex<double>> shortImpedanceAt (const std::vector<ImpedancePoint>& shortCircuit, double hz)
{
    return interpolate (shortCircuit, hz, Form::impedance);
}

std::vector<ImpedancePoint> correctCurve (const std::vector<ImpedancePoint>& measured,
                                          const std::vector<ImpedancePoint>& open,
                                          const std::vector<ImpedancePoint>& shortCircuit)
{
    // The open curve is the leads and the input in series; only the input is R parallel C,
    // so the leads are taken off at the open's own frequencies before it is interpolated.
    auto input = open;

    if (! shortCircuit.empty())
    {
        for (auto& point : input)
        {
            const auto leads = shortImpedanceAt (shortCircuit, point.hz);
            // Where the short has no value at an open frequency, that open point becomes a gap,
            // and interpolate passes over it.
            point = fromComplex (point.hz, leads ? toComplex (point) - *leads : notMeasured);
        }
    }

    std::vector<ImpedancePoint> corrected;
    corrected.reserve (measured.size());

    for (const auto& point : measured)
    {
        std::optional<std::complex<double>> zOpen, zShort;

        if (! shortCircuit.empty())
            zShort = shortImpedanceAt (shortCircuit, point.hz);

        if (! open.empty())
            if (const auto inputHere = openImpedanceAt (input, point.hz))
                zOpen = *inputHere + zShort.value_or (0.0);

        // A correction curve that is given but has no value here turns the point into a gap,
        // rather than leaving it half corrected.
        const bool correctionMissing = (! open.empty() && ! zOpen) || (! shortCircuit.empty() && ! zShort);
        corrected.push_back (fromComplex (point.hz, correctionMissing ? notMeasured : correctOpenShort (toComplex (point), zOpen, zShort)));
    }

    return corrected;
}

} // namespace curvix::analysis
