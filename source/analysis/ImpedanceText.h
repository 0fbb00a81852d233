#pragma once

#include "analysis/Impedance.h"

#include <string>
#include <string_view>
#include <vector>

namespace curvix::analysis
{

/** The largest magnitude an impedance file may hold, in ohms (1 Tohm): far above any pickup
    or input, so anything higher is a misread column. */
constexpr double maxImpedanceFileOhm = 1.0e12;

/** The largest phase an impedance file may hold, in degrees (either sign). */
constexpr double maxImpedanceFileDegrees = 360.0;

/** True for file names ending in ".zma" (in any case) with a name before it: the extension
    loudspeaker tools give impedance curves. A folder in the path is allowed. */
bool isImpedanceFileName (std::string_view path);

/**
    An impedance curve as text in the layout loudspeaker tools read (".zma"): the header
    comment lines of every Curvix text file (see curveTextHeaderLines(): the name, the date,
    "Curvix <version>"), one "* " line for each note given (what was measured with, say),
    "* <n> points measured from <low> Hz to <high> Hz", "* Frequency (Hz)<TAB>Impedance
    (ohm)<TAB>Phase (degrees)", then one line per measured point in the order given:

        frequency<TAB>ohms<TAB>degrees

    frequency to 0.01 Hz, the magnitude to 7 significant digits (without an exponent, at most
    9 decimals), the phase to 0.001 degree, dot decimals, CR LF line ends. A point without a
    magnitude (or with an unusable frequency) is left out; a point without a phase has no third
    field, since 0 would claim a resistance.
*/
std::string buildImpedanceText (const NamedImpedance& curve, std::string_view date, std::string_view version,
                                const std::vector<std::string>& notes = {});

/** An impedance curve read from text, or why none could be. */
struct ImpedanceReadResult
{
    /** The curve; empty when `error` says why. */
    NamedImpedance curve;

    /** Empty when the text was read, otherwise one sentence that says what is wrong (with the
        line number where there is one). */
    std::string error;
};

/** Reads impedance text as buildImpedanceText() and loudspeaker tools write it, with the same
    tolerance as the curve-text reader (see forEachNumberLine()): comment lines ("*", "#", ";")
    and any other line that does not start with a number are skipped, and so is a line at 0 Hz;
    fields are separated by TABs, spaces, semicolons or commas; decimal commas are read when the
    file has them. On every data line the first three fields are the frequency (Hz), the
    magnitude (ohms) and the phase (degrees); a line without a third field that is a number has
    no phase (NaN), further fields are ignored.

    The curve is named as its header names it (see curveTextHeaderName()), else `fallbackName`.

    Refused with a message that names the line: a data line without a magnitude; a frequency
    not above the previous one, negative or above maxCurveFileHz; a magnitude below 0 or above
    maxImpedanceFileOhm; a phase beyond +-maxImpedanceFileDegrees; more than maxCurveFilePoints
    points; decimal commas mixed with comma separators. Refused as well: no data line, more than
    maxCurveFileBytes of text. */
ImpedanceReadResult readImpedanceText (std::string_view text, const std::string& fallbackName);

/** Reads an impedance file (see readImpedanceText()); a curve its header does not name is named
    after the file, without folder and extension. A file that cannot be read gives its reason
    (see readFileBytes()). */
ImpedanceReadResult readImpedanceFile (const std::string& path);

} // namespace curvix::analysis
