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

} // namespace curvix::analysis
