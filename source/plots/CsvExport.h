#pragma once

#include "plots/PlotData.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace curvix
{

//==============================================================================
/** One column of the CSV export: the title that heads it and a copy of the curve whose
    levels fill it.

    The export works on copies, so that the live curve may go on growing while the table
    is built.
*/
struct CsvCurve
{
    /** The column title, as it appears in the header line. */
    juce::String title;

    /** The curve; only its points with a level in dB (db not NaN) are exported. */
    PlotData data;
};

/** What the export needs to know of one plot slot: whether it holds a curve, the plot's
    name and the curve, borrowed for the moment the columns are chosen.
*/
struct CsvSlotRecord
{
    /** True while the slot holds no curve. */
    bool empty = true;

    /** True while the curve is not shown in the plot view; a hidden curve is exported all
        the same. */
    bool hidden = false;

    /** The plot's name; may be empty. */
    juce::String name;

    /** The slot's curve; may be null only while the slot is empty. */
    const PlotData* data = nullptr;
};

/** The number of plot slots the export takes its columns from. */
constexpr int numCsvSlots = 4;

/** Two frequencies closer than this many hertz share one row of the table. */
constexpr double csvRowTolerance = 0.001;

//==============================================================================
/** The column title for a plot's name: the name with every TAB replaced by a space, so that
    it stays within its cell. Line ends (CR and LF) are replaced by a space too, so that the
    header stays one line.
*/
juce::String csvColumnTitle (const juce::String& name);

/** Chooses the exported curves, in column order: the live curve with the title "DUT" when it
    has measured points (PlotData::hasData()), then every filled slot from 0 to 3, shown or
    hidden alike, titled with its plot's name (see csvColumnTitle(); an unnamed plot gives an
    empty title). Each curve is copied.
*/
std::vector<CsvCurve> collectCsvCurves (const PlotData& liveCurve,
                                        const std::array<CsvSlotRecord, numCsvSlots>& slots);

/** The exact text of the export: TAB-separated cells, every line ended by CR LF.

    The header is "Frequency, (Hz)" followed by a TAB and the title of each curve. Then one
    row per frequency, ascending: the frequency with 2 decimals, then per curve a TAB and its
    level in dB with 4 decimals, or the TAB alone when the curve has no level there (numbers as
    juce::String (double, decimals) writes them, floats widened to double first).

    A row is made by the first measured point at its frequency, in column order and point
    order; a later point less than csvRowTolerance away from a row's frequency falls into that
    row (into the nearest one, should two be that close), and a later point of the same curve
    in the same row overwrites the earlier level. Points without a level in dB add no rows, nor
    do points whose frequency is NaN. Without curves, the text is the header and one line end.
*/
juce::String buildCsv (const std::vector<CsvCurve>& curves);

/** Writes the export of the given curves (see buildCsv()) to a file, replacing whatever it
    held.

    The text goes into a temporary file beside the target, every write checked, which replaces
    the target once it is complete (see replaceFileContent()); a failed export never leaves a
    half-written file where a good one was. Returns a failing result, with a
    message naming the file, when the file cannot be written.
*/
juce::Result writeCsv (const juce::File& file, const std::vector<CsvCurve>& curves);

} // namespace curvix
