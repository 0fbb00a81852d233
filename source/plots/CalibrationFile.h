#pragma once

#include "analysis/RigCalibration.h"

#include <juce_core/juce_core.h>

namespace curvix
{

/**
    A rig calibration as a file: what Save Calibration writes, Load Calibration reads, and what
    the settings file keeps of the active calibration between runs.

    The layout is a curve's text file (see buildCurveText()), so that other tools read the rig's
    levels as an ordinary curve: the header lines "* <name>", "* <date>", "* Curvix <version>",
    then analysis::calibrationTextBody() (the rate and device, the range, the column titles and
    one "frequency<TAB>dB<TAB>0" line per measured point), CR LF line ends.
*/
namespace CalibrationFile
{
    /** The whole text of a calibration's file. The date line is the calibration's own date
        (when it was measured), or "(no date)" when it has none. */
    juce::String buildText (const analysis::RigCalibration& calibration);

    /** Reads a calibration from such text, or from another tool's two- or three-column text:
        as analysis::readCalibrationText(), and besides the date from the second header line
        when that is one ("2026-12-13 20:15:07"). fallbackName names a calibration whose header
        gives no name. */
    analysis::CalibrationReadResult readText (const juce::String& text, const juce::String& fallbackName);

    /** Writes buildText() to a file, replacing whatever it held, as the plot file and the curve
        text are written: a failed write leaves the old file as it was and says why. */
    juce::Result write (const juce::File& file, const analysis::RigCalibration& calibration);

    /** Reads a calibration file (any plain file a curve file may be, named after the file
        without its extension when its header gives no name); the error says why not. */
    analysis::CalibrationReadResult read (const juce::File& file);
} // namespace CalibrationFile

} // namespace curvix
