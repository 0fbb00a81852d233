#pragma once

#include "analysis/Impedance.h"
#include "plots/PlotData.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace curvix
{

/**
    One of the impedance fixture's standards: what the fixture itself reads, measured once and
    taken out of every impedance measured afterwards (see PluginProcessor::setImpedanceStandards()).

    The "open" is measured with the device removed and the leads apart (the inputs' own
    impedance, in parallel with any device), the "short" with the device replaced by a wire (the
    leads' impedance, in series with any device). Each is kept with the date it was measured, as
    the text of an impedance file (".zma", see analysis::buildImpedanceText()) in the settings.
*/
struct ImpedanceStandard
{
    /** Which standard. */
    enum class Kind
    {
        open,
        shorted
    };

    /** The measured points, ascending in frequency, each with a magnitude and a phase. */
    std::vector<analysis::ImpedancePoint> points;

    /** When it was measured, as the settings keep it ("2026-12-13 20:15:07"); may be empty. */
    juce::String date;

    /** The fewest points with a magnitude and a phase a standard must have. */
    static constexpr int minimumPoints = 2;

    /** The name of a kind as the window and the status say it: "open" or "short". */
    static juce::String nameOf (Kind kind);

    /** The settings key a kind is kept under. */
    static const char* settingsKey (Kind kind);

    /** The standard a completed impedance pass gives: its points that carry a magnitude and a
        phase, dated `when`. Nothing, with the reason in `problem`, when fewer than
        minimumPoints came back. */
    static std::optional<ImpedanceStandard> fromPass (const PlotData& pass, juce::Time when, juce::String& problem);

    /** The standard kept in the settings; nothing, with the reason in `problem`, for text that
        is no impedance file or has fewer than minimumPoints usable points. */
    static std::optional<ImpedanceStandard> fromSettingsText (const juce::String& text, juce::String& problem);

    /** The text the settings keep: an impedance file named after the kind, with the date. */
    juce::String settingsText (Kind kind) const;

    /** |Z| at a frequency (interpolated as the processor takes the standard, see
        analysis::openImpedanceAt() and shortImpedanceAt()); nothing outside the points. */
    std::optional<double> ohmsAt (Kind kind, double hz) const;

    /** What the window says of a measured standard: "240 points, 1.02 MΩ at 1 kHz" (at the
        middle point's frequency when 1 kHz was not measured). */
    juce::String summary (Kind kind) const;
};

} // namespace curvix
