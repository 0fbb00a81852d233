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
    bool isFinite (std::complex<double> z) { return std::isfinite (z.real()) && std::isfinite (z.imag()); }
} // namespace

void PluginProcessor::setImpedanceStandards (const std::vector<analysis::ImpedancePoint>& open, const std::vector<analysis::ImpedancePoint>& shorted)
{
    impedanceStandardsExchange.publish ([&] (ImpedanceStandards& standards)
                                        {
                                            const auto nan = std::numeric_limits<double>::quiet_NaN();
                                            standards.open.assign (sweepTable.size(), {nan, nan});
                                            standards.shorted.assign (sweepTable.size(), {nan, nan});

                                            for (size_t i = 0; i < sweepTable.size(); ++i)
                                            {
                                                standards.open[i] = analysis::openImpedanceAt (open, (double) sweepTable[i]).value_or (std::complex<double> {nan, nan});
                                                standards.shorted[i] = analysis::shortImpedanceAt (shorted, (double) sweepTable[i]).value_or (std::complex<double> {nan, nan});
                                            }
                                        });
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
    if (! device)
        return false;

    auto z = analysis::dividerImpedance (*device, driveParts, referenceOhms);

    if (impedanceStandards != nullptr && juce::isPositiveAndBelow (index, (int) impedanceStandards->open.size()))
    {
        const auto standard = [] (std::complex<double> s) { return isFinite (s) ? std::optional<std::complex<double>> (s) : std::nullopt; };
        z = analysis::correctOpenShort (z, standard (impedanceStandards->open[(size_t) index]), standard (impedanceStandards->shorted[(size_t) index]));
    }

    if (! isFinite (z) || ! (std::abs (z) > 0.0))
        return false;

    level = (float) std::abs (z);
    pointPhase = (float) juce::radiansToDegrees (std::arg (z));
    return true;
}

} // namespace curvix
