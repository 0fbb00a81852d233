#pragma once

#include <string>
#include <string_view>

namespace curvix::analysis
{

/** The longest name taken from a header, in bytes; a longer one is cut (at a character). */
constexpr size_t maxHeaderNameBytes = 1024;

/** The name a curve text file gives its curve in its comment header, or an empty text when it
    gives none.

    The header is the comment lines (starting with "*", "#" or ";") before the first line that
    starts with a number. The name is, in this order of preference:
    - the text after "Name:" or "Measurement:" on a comment line ("* Name: Tele neck"), as
      measuring programs label it;
    - the first comment line's text in the layout Curvix writes, whose header also holds a line
      "* Curvix <version>" ("(no name)" there means the curve had none).
    White space around the name is dropped; other comment lines say nothing of a name. A UTF-8
    byte-order mark is skipped; CR LF, LF and CR line ends are all read.
*/
std::string curveTextHeaderName (std::string_view text);

/** The date a curve text file's header gives, as written there ("2026-12-13 20:15:07"), or an
    empty text when it gives none: the second comment line (see curveTextHeaderName()), when it
    starts with a date and a time of day (YYYY-MM-DD HH:MM), as Curvix writes it. */
std::string curveTextHeaderDate (std::string_view text);

/** The comment lines every text file Curvix writes starts with (a curve, a rig calibration,
    an impedance curve), each ending in CR LF:

        * <name>            "(no name)" when the name is empty
        * <date>            "(no date)" when the date is empty
        * Curvix <version>

    A CR or LF inside the name or the date becomes a space, so that each stays one line;
    curveTextHeaderName() reads the name back. The caller gives the date as it wants it shown
    ("2026-12-13 20:15:07") and the program's version. */
std::string curveTextHeaderLines (std::string_view name, std::string_view date, std::string_view version);

/** The text fit for one comment line: every CR and LF replaced by a space. */
std::string asOneCommentLine (std::string_view text);

} // namespace curvix::analysis
