#pragma once

#include "plots/PlotData.h"

#include <juce_core/juce_core.h>

namespace curvix
{

/** True for the names that a slot saves as two-column text rather than as a plot file: those
    ending in ".txt" or ".frd" (in any case). */
bool isCurveTextFileName (const juce::File& file);

/** A curve as two-column text, the layout that room-acoustics and loudspeaker tools import: a
    header of "*" comment lines (the curve's name, the date, Curvix and its version, the measured
    range), then one line per measured point, "frequency<TAB>dB<TAB>phase" (the phase in degrees
    to 0.001, or 0 for a point measured without one), ascending, dot decimals, frequency to
    0.01 Hz and level to 0.0001 dB as in the CSV export, CR LF line ends. Unmeasured points are
    left out. */
juce::String buildCurveText (const juce::String& name, const PlotData& data, juce::Time when);

/** Writes buildCurveText() to a file, replacing whatever it held, as the plot file and the CSV
    export are written: a failed write leaves the old file as it was and says why. */
juce::Result writeCurveText (const juce::File& file, const juce::String& name, const PlotData& data);

} // namespace curvix
