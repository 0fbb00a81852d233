#pragma once

#include "analysis/Curve.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace curvix::analysis
{

/** The largest curve file read, in bytes (64 MiB): a sweep's export is a few kilobytes, a
    linear export of a million points with a phase column some 30 MB; a larger file is something
    else and is refused before it is read. */
constexpr size_t maxCurveFileBytes = 64 * 1024 * 1024;

/** The most points a curve file may hold, all its curves together (2^20, about a million): a
    linear export at a fine step stays within it, and what a file can make the reader build stays
    at 16 MiB of points beside its text. A table counts every cell, gaps included (rows times
    curve columns), so a header of many columns is bounded like a long curve. */
constexpr size_t maxCurveFilePoints = size_t (1) << 20;

/** The most curve columns a table may have: Curvix's export has at most five. */
constexpr size_t maxCurveFileColumns = 256;

/** The highest frequency a curve file may hold, in Hz: far above audio, so anything higher is
    a misread column. */
constexpr double maxCurveFileHz = 1.0e6;

/** What a curve file holds, told by its content. */
enum class CurveFileKind
{
    /** A plot file: XML (it starts with "<", after an optional byte-order mark and white
        space, or is UTF-16 with a byte-order mark). */
    plotXml,

    /** Curvix's CSV export: its first line starts with "Frequency, (Hz)". */
    curvixCsv,

    /** Anything else, read as two-column text. */
    twoColumnText
};

/** Tells the kind of a curve file from its content. */
CurveFileKind detectCurveFileKind (std::string_view content);

/** The curves read from a file, or why none could be. */
struct CurveReadResult
{
    /** The curves, in the file's order; empty when `error` says why. */
    std::vector<NamedCurve> curves;

    /** Empty when the file was read, otherwise one sentence that says what is wrong (with the
        line number where there is one). */
    std::string error;
};

/** Reads a two-column text file as measuring programs and network analysers export it: on
    every line that starts with a number, the frequency (Hz) and the level (dB) are its first
    two fields, separated by TABs, spaces, commas or semicolons (any run of them); a third
    that is a number is the phase in degrees (NaN otherwise), further fields are ignored. Other
    lines (headers, comments such as those starting with
    "*") are skipped, and so is a line at 0 Hz (the DC line a linear export starts with).
    CR LF, LF or CR line ends; a UTF-8 byte-order mark is skipped. The curve gets the given name.

    Numbers have a decimal point, or a decimal comma as text written under a German, French or
    Italian locale has them ("200,5<TAB>-3,25" is 200.5 Hz at -3.25 dB): the file decides.
    Commas are decimal marks when a data line's first two fields, split by TABs, semicolons or
    spaces, hold a comma between two digits (one, and no point); they are separators when
    a line has a comma elsewhere (after a number, before a sign, beside a point, twice in a
    field) or a decimal point. A line whose only separator is one comma between digits ("100,5")
    follows the rest of the file, and reads as frequency and level when nothing says otherwise.

    Refused with a message: no data line; a data line without a numeric level; a value that
    is not a finite number; a frequency not above the previous one, negative or above
    maxCurveFileHz; a level beyond +-1000 dB; more than maxCurveFilePoints points; more than
    maxCurveFileBytes of text; decimal commas on one line and comma separators or decimal points
    on another, or both on one line (the message names the line).
*/
CurveReadResult readTwoColumnText (std::string_view text, const std::string& name);

/** One data line of a text of numbers, as readTwoColumnText() and the other readers of such
    text see it: a line whose first field is a number. The fields are split, and read as
    numbers, as the whole text's commas decide (see readTwoColumnText()). */
class NumberTextLine
{
public:
    /** The line's number in the text, from 1. */
    size_t number() const noexcept { return lineNumber; }

    /** How many fields the line has (at least one). */
    size_t fieldCount() const noexcept { return fields.size(); }

    /** A field read as a number, or nothing when it is not one or the line has no such field. */
    std::optional<double> value (size_t field) const;

    /** The line as a message quotes it: in single quotes, without the white space around it,
        cut after 40 characters, control characters shown as spaces. */
    std::string quoted() const;

private:
    friend std::string forEachNumberLine (std::string_view, const std::function<std::string (const NumberTextLine&)>&);

    NumberTextLine (std::string_view lineText, size_t number, const std::vector<std::string_view>& lineFields, bool commasAreDecimalMarks)
        : text (lineText), lineNumber (number), fields (lineFields), decimalCommas (commasAreDecimalMarks)
    {
    }

    std::string_view text;
    size_t lineNumber;
    const std::vector<std::string_view>& fields;
    bool decimalCommas;
};

/** Walks through a text of numbers as readTwoColumnText() reads one (a UTF-8 byte-order mark
    skipped, any line end, decimal points or decimal commas as the file decides, fields between
    TABs, spaces, semicolons or comma separators) and calls `visit` for every line whose first
    field is a number; every other line (a header, a comment starting with "*", "#" or ";", a
    blank line) is passed over. Stops at the first message `visit` returns and returns it;
    returns the message that refuses the text's commas (naming the line) without visiting a
    line; empty when every data line was visited. The text's size is the caller's to check. */
std::string forEachNumberLine (std::string_view text, const std::function<std::string (const NumberTextLine&)>& visit);

/** Why a frequency read from a curve file is refused, or an empty text: it must lie above 0 Hz
    and at most at maxCurveFileHz, and above the previous line's frequency (0 for none). */
std::string curveFileFrequencyProblem (double hz, double previousHz);

/** Reads Curvix's CSV export: a header "Frequency, (Hz)" with a TAB and a column title per
    curve, then one TAB-separated row per frequency, ascending, with a level per curve or an
    empty cell where that curve has none (a gap, NaN in the curve). Each curve is named by its
    column title, which may be empty. Line ends CR LF or LF; blank lines are skipped.

    A row at 0 Hz is skipped, as readTwoColumnText() skips it.

    Refused with a message, as readTwoColumnText() refuses, and also: a header without curve
    columns or with more than maxCurveFileColumns, more cells than maxCurveFilePoints (rows
    times curve columns), a row with more cells than the header has columns, a row whose first
    cell is not a frequency, a table without a single level.
*/
CurveReadResult readCurvixCsv (std::string_view text);

/** Reads curve text of either kind: Curvix's CSV export by its header, otherwise two-column
    text named `name`. Plot files (XML) are refused here: they need the plot-file reader. */
CurveReadResult readCurveText (std::string_view text, const std::string& name);

/** Empty when the curve has a point with a usable frequency and level (see measuredPoints());
    otherwise the sentence that refuses it, naming it: a curve without a single level must
    never stand in for one that has them. */
std::string missingLevelsError (const NamedCurve& curve);

/** The sentence that refuses a curve without a single level, naming it (when it has a name). */
std::string curveWithoutLevelsMessage (const std::string& curveName);

/** A file's bytes, or why they could not be read. */
struct FileBytes
{
    /** The file's content. */
    std::string bytes;

    /** Empty when the file was read, otherwise what went wrong. */
    std::string error;
};

/** Reads a whole plain file of at most maxBytes bytes; refuses folders, devices and other
    things that are not plain files, and larger files, with a message. */
FileBytes readFileBytes (const std::string& path, size_t maxBytes = maxCurveFileBytes);

} // namespace curvix::analysis
