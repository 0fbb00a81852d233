#pragma once

#include "analysis/RigCalibration.h"
#include "engine/PluginProcessor.h"

namespace curvix
{

/** The calibration a completed rig pass gives: its measured points (level in dB against the
    pass's first point, phase where measured), the round trip its phases were measured against,
    the sample rate and the device, named after the connection and the time ("loopback
    2026-12-13 20:15") and dated to the second. The window's Calibrate and the command line
    make their calibrations here, so that both give the same file. */
analysis::RigCalibration makeRigPassCalibration (const PlotData& rigPass,
                                                 PluginProcessor::RigConnection connection,
                                                 double sampleRate,
                                                 double latencySamples,
                                                 const juce::String& device,
                                                 juce::Time when);

} // namespace curvix
