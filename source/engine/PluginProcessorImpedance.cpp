// PluginProcessor, its impedance sweep: the device in a divider after a known resistor, the
// first input across the device, the second at the output side of the resistor. Both inputs
// are measured over the same samples against the same generator; their ratio is the impedance,
// with the fixture's own (the inputs in parallel, the leads in series) taken out.

#include "engine/PluginProcessor.h"

#include <cmath>

namespace curvix
{

namespace
{
    /** A standard's value at a frequency: its own point there, or log|Z| and phase interpolated
        in log frequency between the points around it (exact for a resistor, and to a few parts
        in a million for an input's R and C at the table's spacing). */
    std::complex<double> standardAt (const std::vector<PluginProcessor::ImpedanceStandardPoint>& points, double hz)
    {
        const auto nan = std::numeric_limits<double>::quiet_NaN();

        for (size_t i = 0; i < points.size(); ++i)
        {
            const auto& p = points[i];

            if (std::abs (p.hz - hz) <= 1.0e-6 * hz)
                return p.ohms;

            if (i + 1 < points.size() && p.hz < hz && hz < points[i + 1].hz)
            {
                const auto& q = points[i + 1];

                if (! (std::abs (p.ohms) > 0.0) || ! (std::abs (q.ohms) > 0.0))
                    return {nan, nan};

                const auto t = std::log (hz / p.hz) / std::log (q.hz / p.hz);
                const auto magnitude = std::exp (std::log (std::abs (p.ohms)) * (1.0 - t) + std::log (std::abs (q.ohms)) * t);
                const auto turn = std::remainder (std::arg (q.ohms) - std::arg (p.ohms), 2.0 * juce::MathConstants<double>::pi);
                return std::polar (magnitude, std::arg (p.ohms) + turn * t);
            }
        }

        return {nan, nan};
    }

    bool isFinite (std::complex<double> z) { return std::isfinite (z.real()) && std::isfinite (z.imag()); }
} // namespace

void PluginProcessor::setImpedanceStandards (const std::vector<ImpedanceStandardPoint>& open, const std::vector<ImpedanceStandardPoint>& shorted)
{
    impedanceStandardsExchange.publish ([&] (ImpedanceStandards& standards)
                                        {
                                            const auto nan = std::numeric_limits<double>::quiet_NaN();
                                            standards.open.assign (sweepTable.size(), {nan, nan});
                                            standards.shorted.assign (sweepTable.size(), {nan, nan});

                                            for (size_t i = 0; i < sweepTable.size(); ++i)
                                            {
                                                standards.open[i] = standardAt (open, (double) sweepTable[i]);
                                                standards.shorted[i] = standardAt (shorted, (double) sweepTable[i]);
                                            }
                                        });
}

std::optional<std::complex<double>> PluginProcessor::dividerImpedance (std::complex<double> v1, std::complex<double> v2, double referenceOhms) noexcept
{
    const auto acrossResistor = v2 - v1;

    if (! (std::abs (acrossResistor) > 0.0) || ! isFinite (v1) || ! isFinite (v2))
        return std::nullopt;

    return referenceOhms * v1 / acrossResistor;
}

std::complex<double> PluginProcessor::withoutFixture (std::complex<double> z, std::optional<std::complex<double>> open, std::optional<std::complex<double>> shorted) noexcept
{
    const auto leads = shorted && isFinite (*shorted) ? *shorted : std::complex<double>();
    const auto device = z - leads;

    if (! open || ! isFinite (*open))
        return device;

    // The inputs lie across the device and the leads' far end alike: their admittance comes off.
    const auto inputs = *open - leads;
    const auto admittance = 1.0 / device - 1.0 / inputs;
    return std::abs (admittance) > 0.0 ? 1.0 / admittance : std::complex<double> (std::numeric_limits<double>::infinity(), 0.0);
}

bool PluginProcessor::impedanceReading (int index, float& level, bool toneOnLine) noexcept
{
    if (getTotalNumInputChannels() < 2)
    {
        impedanceInputProblem.store ((int) ImpedanceInput::singleInput, std::memory_order_relaxed);
        return false;
    }

    // The device's side: a tone on a mains line comes from its three measurements (level and
    // phase against the first one's generator), any other from this window.
    const auto device = toneOnLine ? std::optional<SineParts> (std::polar (std::sqrt (2.0) * (double) level, juce::degreesToRadians ((double) pointPhase)))
                                   : window.getSynchronousTone();
    const auto drive = toneOnLine ? lineDrive : driveWindow.getSynchronousTone();

    if (! drive || ! (rmsOf (*drive) >= 1.0e-4))
    {
        impedanceInputProblem.store ((int) ImpedanceInput::secondInputSilent, std::memory_order_relaxed);
        return false;
    }

    impedanceInputProblem.store ((int) ImpedanceInput::fine, std::memory_order_relaxed);

    // The phases of a tone on a line are against the generator; the drive's against the window:
    // both on the same clock once the drive is turned the same way.
    auto driveParts = *drive;

    if (toneOnLine)
        driveParts = std::polar (std::abs (driveParts), juce::degreesToRadians ((double) phaseAgainstGenerator (driveParts, lineGeneratorPhase)));

    const auto referenceOhms = impedanceReferenceValue != nullptr && std::isfinite (impedanceReferenceValue->load()) ? (double) impedanceReferenceValue->load() : 100.0e3;
    const auto measured = device ? dividerImpedance (*device, driveParts, referenceOhms) : std::nullopt;

    if (! measured)
        return false;

    auto z = *measured;

    if (impedanceStandards != nullptr && juce::isPositiveAndBelow (index, (int) impedanceStandards->open.size()))
        z = withoutFixture (z, impedanceStandards->open[(size_t) index], impedanceStandards->shorted[(size_t) index]);

    if (! isFinite (z) || ! (std::abs (z) > 0.0))
        return false;

    level = (float) std::abs (z);
    pointPhase = (float) juce::radiansToDegrees (std::arg (z));
    return true;
}

} // namespace curvix
