/*
 * Turns analysed curves into the text rows of the resonance table and sizes the box that holds
 * them. makeRows builds one Row per curve that has an analysis with used points. Each row gets one
 * of three contents: a single progress cell, the six impedance-fit cells, or the peak cells plus
 * an optional verdict. The text comes from progressText, impedanceLossText, verdictText and
 * notShownText. layOut then measures every text with one font and returns the column widths and a
 * box in the plot area's top-right corner; it reads only the rows' cell counts and texts.
 */
#include "plots/ResonanceTable.h"

#include "analysis/PickupValueText.h"
#include "plots/FrequencyScale.h"

#include <algorithm>
#include <functional>

namespace curvix
{

// The count part is always written; e.g. 12 measured of 240 with 79.6 s left gives "measuring 12
// of 240 points, about 80 s left".
juce::String ResonanceTable::progressText (const SweepProgress& progress)
{
    juce::String text = "measuring " + juce::String (progress.pointsMeasured) + " of " + juce::String (progress.pointsInRange) + " points";

    // A negative estimate means none yet, so the time clause is dropped; an estimate of zero still
    // prints "about 0 s left".
    if (progress.secondsLeft >= 0.0)
        text << ", about " << juce::roundToInt (progress.secondsLeft) << " s left";

    return text;
}

namespace
{
    // One formatter, constructed with Reader::window, shared by every value cell below; the
    // capture-less lambdas reach it because it lives at namespace scope.
    const analysis::PickupValueText valueText (analysis::PickupValueText::Reader::window);

    // The formatters return UTF-8 std::string, so it is converted as UTF-8 to keep any non-ASCII
    // characters intact.
    juce::String text (const std::string& utf8) { return juce::String::fromUTF8 (utf8.c_str()); }

    juce::String dashText() { return juce::String::fromUTF8 ("\xe2\x80\x94"); }

    // An absent value gives the dash without calling the formatter, so format only ever sees real
    // numbers.
    juce::String valueOrDash (const std::optional<double>& value, const std::function<std::string (double)>& format)
    {
        return value.has_value() ? text (format (*value)) : dashText();
    }

    // Six cells in the order of impedanceHeadings(); each absent value becomes the dash, so the
    // count stays six and the columns line up.
    juce::StringArray impedanceCells (const analysis::ImpedanceFit& fit)
    {
        const auto ohms = [] (double v) { return valueText.resistance (v); };
        juce::StringArray cells;
        cells.add (valueOrDash (fit.dcResistanceOhm, ohms));
        cells.add (valueOrDash (fit.inductanceH, [] (double v) { return valueText.inductance (v); }));
        cells.add (valueOrDash (fit.capacitanceF, [] (double v) { return valueText.capacitance (v); }));
        cells.add (ResonanceTable::impedanceLossText (fit));
        // The resonance goes through the frequency formatter rather than valueText, as the
        // response rows' peak column does.
        cells.add (fit.resonanceHz.has_value() ? FrequencyScale::formatFrequency (*fit.resonanceHz) : dashText());
        cells.add (valueOrDash (fit.peakOhm, ohms));
        return cells;
    }
} // namespace

// A missing loss model means the fit could not tell, so the cell is the dash.
juce::String ResonanceTable::impedanceLossText (const analysis::ImpedanceFit& fit)
{
    if (! fit.lossModel.has_value())
        return dashText();

    switch (*fit.lossModel)
    {
        case analysis::ImpedanceLossModel::none:
            return "none";
        case analysis::ImpedanceLossModel::parallelResistance:
            // A parallel-resistance model without its resistance value shows the dash rather than
            // a bare "Rp".
            return fit.lossResistanceOhm ? "Rp " + text (valueText.resistance (*fit.lossResistanceOhm)) : dashText();
        case analysis::ImpedanceLossModel::fallingInductance:
            // The exponent has three decimals after its prefix, e.g. 0.0523 reads "0.052"; without
            // an exponent the cell is the dash.
            return fit.lossExponent ? juce::String::fromUTF8 ("\xce\xb1 ") + juce::String (*fit.lossExponent, 3) : dashText();
    }

    // Reached only for a lossModel value outside the three cases, so every path still returns a
    // text.
    return dashText();
}

juce::String ResonanceTable::notShownText (int count, CurveKind kindNotShown)
{
    // Zero or negative counts give an empty string, which layOut takes as no note.
    if (count <= 0)
        return {};

    // E.g. 1 with impedance gives "1 impedance curve not shown"; 3 with response gives "3 response
    // curves not shown".
    return juce::String (count) + (kindNotShown == CurveKind::impedance ? " impedance" : " response") + (count == 1 ? " curve" : " curves")
           + " not shown";
}

std::vector<ResonanceTable::Row> ResonanceTable::makeRows (const std::vector<Curve>& curves, const SweepProgress& progress)
{
    const auto dash = juce::String::fromUTF8 ("\xe2\x80\x94");
    const auto value = [&dash] (const std::optional<double>& v, std::function<juce::String (double)> format)
    { return v.has_value() ? format (*v) : dash; };

    std::vector<Row> rows;

    // rowFor appends at most one row, so the order in which curves are passed to it is the table's
    // order.
    const auto rowFor = [&] (const Curve& curve)
    {
        // A curve with no analysis or with zero points used gets no row, even when it is live.
        if (curve.analysis == nullptr || curve.analysis->pointsUsed == 0)
            return;

        const auto& a = *curve.analysis;
        Row row {curve.name, curve.colour, {}};

        // While the first pass of a sweep has not yet come past the resonance, its progress
        // says more than a fit to half a curve.
        const bool pastPeak = a.peakStatus == analysis::PeakStatus::found && a.peakHeightDb.value_or (0.0) >= 1.0;

        // An impedance fit takes precedence over the response analysis; its progress test checks
        // the fit's resonance, not pastPeak.
        if (curve.impedanceFit != nullptr)
        {
            // An impedance's resonance is the fitted circuit's: until it is found, the progress.
            if (curve.live && progress.running && ! curve.impedanceFit->resonanceHz.has_value() && progress.pointsInRange > 0)
                row.cells.add (progressText (progress));
            else
                row.cells = impedanceCells (*curve.impedanceFit);
        }
        else if (curve.live && progress.running && ! pastPeak && progress.pointsInRange > 0)
        {
            // A live response shows progress until a peak at least 1 dB high is found; a missing
            // height counts as 0 and keeps the progress. With pointsInRange at 0 the values are
            // shown instead.
            row.cells.add (progressText (progress));
        }
        else
        {
            // Four cells in headings() order, each missing value as the dash.
            row.cells.add (value (a.peakHz, FrequencyScale::formatFrequency));
            row.cells.add (value (a.peakHeightDb, [] (double db)
                                  { return juce::String (db, 1) + " dB"; }));
            // Q has two decimals below 10 and one from 10 up, e.g. 4.567 reads "Q 4.57" and 12.34
            // reads "Q 12.3".
            row.cells.add (a.fit.has_value() ? "Q " + juce::String (a.fit->q, a.fit->q < 10.0 ? 2 : 1) : dash);
            row.cells.add (value (a.bandwidthHz, FrequencyScale::formatFrequency));

            // The verdict becomes a fifth cell; layOut adds the verdict heading when it sees a row
            // longer than the value headings.
            if (curve.verdict != nullptr)
                row.cells.add (verdictText (*curve.verdict));
        }

        rows.push_back (std::move (row));
    };

    // Every live curve is taken, in the given order, before any stored one.
    for (const auto& curve : curves)
        if (curve.live)
            rowFor (curve);

    std::vector<const Curve*> others;

    for (const auto& curve : curves)
        if (! curve.live)
            others.push_back (&curve);

    // stable_sort keeps curves of equal tableOrder in their given order; sorting pointers leaves
    // the input vector as it is.
    std::stable_sort (others.begin(), others.end(), [] (const Curve* a, const Curve* b)
                      { return a->tableOrder < b->tableOrder; });

    for (const auto* curve : others)
        rowFor (*curve);

    return rows;
}

juce::String ResonanceTable::verdictText (const analysis::CurveVerdict& verdict)
{
    // A non-empty problem means nothing could be compared, so the dash replaces pass or fail.
    if (! verdict.problem.empty())
        return juce::String::fromUTF8 ("\xe2\x80\x94");

    // E.g. a pass with worstDb 0.423 reads "pass (worst 0.42 dB at …)"; 12.34 gets one decimal,
    // "12.3".
    return juce::String (verdict.passed ? "pass" : "fail") + " (worst " + juce::String (verdict.worstDb, verdict.worstDb < 10.0 ? 2 : 1)
           + " dB at " + FrequencyScale::formatFrequency (verdict.worstHz) + ")";
}

const juce::StringArray& ResonanceTable::headings()
{
    // A static local builds the array once, so the returned reference stays valid, which layOut's
    // default argument relies on.
    static const juce::StringArray names {"peak", "height", "Q", "bandwidth"};
    return names;
}

const juce::StringArray& ResonanceTable::impedanceHeadings()
{
    static const juce::StringArray names {"R (DC)", "L", "C", "loss", "resonance", "peak |Z|"};
    return names;
}

// The rows are taken by value and moved into the layout.
ResonanceTable::Layout ResonanceTable::layOut (std::vector<Row> rows, juce::Rectangle<int> plotArea, const juce::StringArray& valueHeadings,
                                               const juce::String& note)
{
    Layout table;
    table.rows = std::move (rows);
    table.note = note;

    // Without rows and note, or in an area under 200 by 60, the layout keeps rows and note but
    // leaves box empty.
    if ((table.rows.empty() && note.isEmpty()) || plotArea.getWidth() < 200 || plotArea.getHeight() < 60)
        return table;

    const juce::Font font (fontHeight);

    if (table.rows.empty())
    {
        // Only the note: a small table of its own, without headings.
        const auto width = juce::jmin (font.getStringWidthFloat (note) + 2.0f * padding, (float) plotArea.getWidth() - 2.0f * padding);
        // The width is capped at the area less twice the padding; the box is one row high and sits
        // one padding in from the top and right edges.
        table.box = {(float) plotArea.getRight() - width - padding, (float) plotArea.getY() + padding, width, rowHeight + 2.0f * padding};
        return table;
    }

    // A verdict against a reference band gets a column of its own.
    table.headings = valueHeadings;

    // The verdict heading is added at most once, as soon as any row has more cells than there are
    // value headings, e.g. five response cells against four headings.
    for (const auto& row : table.rows)
        if (row.cells.size() > valueHeadings.size() && ! table.headings.contains (verdictHeading))
            table.headings.add (verdictHeading);

    // Each column as wide as its widest text: the names, then the values under their headings.
    auto& widths = table.widths;
    // widths[0] is the name column and widths[c + 1] belongs to headings[c], so the verdict column
    // is counted only after its heading was added.
    widths.assign ((size_t) table.headings.size() + 1, 0.0f);
    widths[0] = font.getStringWidthFloat ({});

    for (int c = 0; c < table.headings.size(); ++c)
        widths[(size_t) c + 1] = font.getStringWidthFloat (table.headings[c]);

    float progressWidth = 0.0f;

    for (const auto& row : table.rows)
    {
        widths[0] = juce::jmax (widths[0], font.getStringWidthFloat (row.name));

        // A single-cell row is a progress line spanning the value columns, so it is measured apart
        // and widens no single column.
        if (row.cells.size() == 1)
            progressWidth = juce::jmax (progressWidth, font.getStringWidthFloat (row.cells[0]));
        else
            for (int c = 0; c < row.cells.size() && c + 1 < (int) widths.size(); ++c)
                widths[(size_t) c + 1] = juce::jmax (widths[(size_t) c + 1], font.getStringWidthFloat (row.cells[c]));
    }

    // The name column is capped after measuring, so it never exceeds maxNameWidth, however long a
    // name is.
    widths[0] = juce::jmin (widths[0], maxNameWidth);
    float columnsWidth = 0.0f;

    // Each value column adds its gap, e.g. columns of 50, 40, 30 and 60 give 180 + 4 × 12 = 228.
    for (size_t c = 1; c < widths.size(); ++c)
        columnsWidth += widths[c] + gap;

    // The content is the names plus the wider of the columns and the progress line, and at least
    // as wide as the note.
    const auto contentWidth = juce::jmax (widths[0] + juce::jmax (columnsWidth, progressWidth + gap), font.getStringWidthFloat (note));
    const auto width = juce::jmin (contentWidth + 2.0f * padding, (float) plotArea.getWidth() - 2.0f * padding);
    // One line per row, one for the headings and one for a note; e.g. three rows and a note give 5
    // lines, 5 × 17 + 12 = 97 before the cap.
    const auto lines = table.rows.size() + 1 + (note.isNotEmpty() ? 1 : 0);
    const auto height = juce::jmin (rowHeight * (float) lines + 2.0f * padding, (float) plotArea.getHeight() - 2.0f * padding);
    table.box = {(float) plotArea.getRight() - width - padding, (float) plotArea.getY() + padding, width, height};
    return table;
}

} // namespace curvix
