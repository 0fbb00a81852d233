#pragma once

#include "analysis/Impedance.h"
#include "plots/PlotData.h"

#include <juce_core/juce_core.h>

#include <string_view>
#include <vector>

namespace curvix
{

/**
    An impedance curve in a slot and as a file: the series the slot holds (PlotPoint::rms the
    magnitude |Z| in ohms, PlotPoint::db relative to the first point, PlotPoint::phase arg Z in
    degrees, as the processor measures it), its points as the analysis takes them, and the
    ".zma" text a slot's save writes and its load reads (see analysis::buildImpedanceText()).
*/
namespace ImpedanceFile
{
    /** The measured points of an impedance series, in its order: the frequency, |Z| from rms and
        the phase (NaN where it has none). Points without a level are left out. */
    std::vector<analysis::ImpedancePoint> pointsOf (const PlotData& data);

    /** The series of an impedance curve: each point's |Z| as its rms (its dB relative to the
        first measured point, as PlotData::addPoint() derives it) and its phase. A point whose
        magnitude is not positive and finite is not measured. The points must be in ascending
        frequency, as the readers give them. */
    PlotData seriesOf (const std::vector<analysis::ImpedancePoint>& points);

    /** The whole text of an impedance curve's file: analysis::buildImpedanceText() with the
        curve's name, the time given ("2026-12-13 20:15:07") and Curvix's version. */
    juce::String buildText (const juce::String& name, const PlotData& data, juce::Time when);

    /** Writes buildText() of the present time to a file, replacing whatever it held, as the plot
        file is written: a failed write leaves the old file as it was and says why. */
    juce::Result write (const juce::File& file, const juce::String& name, const PlotData& data);

    /** True for two-column text (see analysis::detectCurveFileKind()) whose header heads its
        columns with an impedance: a line before the first line of numbers that starts (after
        its comment mark) with "Freq" and names "ohm" or "impedance", in any letter case
        ("* Frequency (Hz)<TAB>Impedance (ohm)<TAB>Phase (degrees)"). The line that names the
        curve (see analysis::curveTextHeaderName()) never counts, nor does anything after the
        numbers began. */
    bool isImpedanceText (std::string_view text);

    /** True for a file a slot loads as an impedance: its name ends in ".zma" (see
        analysis::isImpedanceFileName()), or the first 64 KiB of it are isImpedanceText(). */
    bool isImpedanceFile (const juce::File& file);
} // namespace ImpedanceFile

} // namespace curvix
