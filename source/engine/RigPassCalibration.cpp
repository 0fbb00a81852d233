#include "engine/RigPassCalibration.h"

#include <cmath>

namespace curvix
{

analysis::RigCalibration makeRigPassCalibration (const PlotData& rigPass,
                                                 PluginProcessor::RigConnection connection,
                                                 double sampleRate,
                                                 double latencySamples,
                                                 const juce::String& device,
                                                 juce::Time when)
{
    analysis::RigCalibration calibration;
    calibration.name = ((connection == PluginProcessor::RigConnection::loopback ? "loopback " : "reference coil ")
                        + when.formatted ("%Y-%m-%d %H:%M"))
                           .toStdString();
    calibration.date = when.formatted ("%Y-%m-%d %H:%M:%S").toStdString();
    calibration.device = device.toStdString();
    calibration.sampleRate = sampleRate;
    calibration.latencySamples = latencySamples;

    // The curve's dB, not its rms: a lone spike the sweep smoothed away (a tone on a mains
    // line, say) is smoothed in the dB alone.
    for (const auto& point : rigPass.points)
        calibration.points.push_back ({(double) point.frequency,
                                       std::isfinite (point.db) ? (double) point.db : std::nan (""),
                                       (double) point.phase});

    return calibration;
}

} // namespace curvix
