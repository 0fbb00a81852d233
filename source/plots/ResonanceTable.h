#pragma once

#include "analysis/CurveAnalysis.h"
#include "analysis/CurveVerdict.h"
#include "analysis/ImpedanceFit.h"
#include "plots/PlotData.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace curvix
{

/**
    The table of resonances in the plot view's top-right corner: a row per analysed curve with its
    peak, the peak's height over the plateau, Q and bandwidth, the live curve first and the others
    in their slots' order. While the first pass of a sweep has not yet come past the resonance,
    the live curve's row shows the sweep's progress instead.

    Impedance curves have the values of the pickup's circuit fitted to them instead (see
    analysis::fitPickupImpedance()): R (DC), L, C, the loss, the resonance and the peak |Z|. The
    view shows curves of one kind at a time; a note under the rows says how many of the other
    kind are not shown.

    This class makes the rows' texts and lays the table out; the plot view draws it.
*/
class ResonanceTable
{
public:
    /** How far the live curve's sweep has come. */
    struct SweepProgress
    {
        bool running = false;
        int pointsMeasured = 0, pointsInRange = 0;

        /** An estimate of the time left in this pass; negative when there is none yet. */
        double secondsLeft = -1.0;
    };

    /** The progress as the live curve's row reads it: "measuring 12 of 240 points, about 80 s left". */
    static juce::String progressText (const SweepProgress& progress);

    /** A curve as the table takes it. */
    struct Curve
    {
        juce::String name;
        juce::Colour colour;

        /** The curve's analysis; a curve without one, or with no point used, gets no row. */
        const analysis::CurveAnalysis* analysis = nullptr;

        /** The live curve: its row comes first and may show the progress. */
        bool live = false;

        /** Where a stored curve's row goes, lower first (see PlotEntry::tableOrder). */
        int tableOrder = 0;

        /** The curve's verdict against a reference band, shown in a fifth cell after its
            values; null while no band is set. */
        const analysis::CurveVerdict* verdict = nullptr;

        /** For an impedance curve, the circuit fitted to it: its row shows the fitted values
            (see impedanceHeadings()) instead of the peak's. Null for a response. */
        const analysis::ImpedanceFit* impedanceFit = nullptr;
    };

    /** One row: the curve's name and colour, and its cells. */
    struct Row
    {
        juce::String name;
        juce::Colour colour;
        juce::StringArray cells; /**< peak, height, Q and bandwidth (and the verdict); or one cell with the progress */
    };

    /** The rows for curves given in drawing order: the live curve's first, then the others by
        their table order (curves of equal order as given). Cells: the peak's frequency (see
        FrequencyScale::formatFrequency()), its height to 0.1 dB, "Q" with two decimals below 10
        and one above, the bandwidth; a dash where the analysis found none. A curve with a
        verdict has its verdictText() after them. An impedance curve's cells are R (DC), L, C, the
        loss (impedanceLossText()), the resonance and the peak |Z|, each value with an SI
        multiplier and its unit ("8.2 kΩ", "4.4 H", "650 pF", "4.66 kHz"); its live row shows
        the progress until the fit finds a resonance. */
    static std::vector<Row> makeRows (const std::vector<Curve>& curves, const SweepProgress& progress);

    /** The loss cell of an impedance curve: "none", "Rp 1.2 MΩ" for a resistance in parallel with
        the inductance, "α 0.052" for an inductance that falls with frequency; a dash when the fit
        could not tell. */
    static juce::String impedanceLossText (const analysis::ImpedanceFit& fit);

    /** The note under the rows for curves of the other kind that the view does not show:
        "1 response curve not shown", "3 impedance curves not shown"; empty for none. */
    static juce::String notShownText (int count, CurveKind kindNotShown);

    /** A verdict against a reference band as its cell reads: "pass (worst 0.42 dB at 3.10 kHz)"
        or "fail (worst 1.80 dB at 5.20 kHz)", the deviation with two decimals below 10 dB and
        one above, the frequency as FrequencyScale::formatFrequency() writes it; a dash when
        nothing could be compared. */
    static juce::String verdictText (const analysis::CurveVerdict& verdict);

    //==============================================================================
    /** The headings over the four value columns. */
    static const juce::StringArray& headings();

    /** The headings over the six value columns of impedance curves. */
    static const juce::StringArray& impedanceHeadings();

    /** The heading over the verdict's column, which the table has only while a row has a verdict. */
    static constexpr const char* verdictHeading = "reference";

    /** The text height, the padding inside the box and the gap between columns. */
    static constexpr float fontHeight = 13.0f;
    static constexpr float rowHeight = fontHeight + 4.0f;
    static constexpr float padding = 6.0f;
    static constexpr float gap = 12.0f;

    /** The widest the name column gets. */
    static constexpr float maxNameWidth = 140.0f;

    /** The table placed in a plot area. */
    struct Layout
    {
        std::vector<Row> rows;

        /** The headings over the value columns: headings(), and verdictHeading when a row has
            a verdict. */
        juce::StringArray headings;

        /** The name column's width, then the value columns'. */
        std::vector<float> widths;

        /** A line under the rows (see notShownText()); empty for none. */
        juce::String note;

        /** Where the table is drawn; empty when there are no rows and no note, or the area is
            too small (below 200 x 60 pixels). */
        juce::Rectangle<float> box;
    };

    /** Lays the rows out in the top-right corner of the plot area, each column as wide as its
        widest text (the names at most maxNameWidth), a heading row above them (the given
        value headings, headings() for responses), the note under them, inside the area less
        the padding. A note without rows gets a table of its own, without headings. */
    static Layout layOut (std::vector<Row> rows, juce::Rectangle<int> plotArea, const juce::StringArray& valueHeadings = headings(),
                          const juce::String& note = {});
};

} // namespace curvix
