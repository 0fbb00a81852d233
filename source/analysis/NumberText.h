#pragma once

#include <cstddef>
#include <string_view>

namespace curvix::analysis
{

/** The number a text starts with, as people and other programs write numbers. */
struct LeadingNumber
{
    /** False when the text starts with no number at all. */
    bool found = false;

    /** The number; NaN for "nan", an infinity for "inf" or for a number beyond the range of a
        double, zero for one too small to tell from zero. */
    double value = 0.0;

    /** The characters the number took, with the white space before it: where the rest of the
        text (a unit, say) begins. 0 when no number was found. */
    size_t length = 0;
};

/** White space as the readers skip it: space, tab, line ends, form feed, vertical tab. */
bool isWhiteSpace (char c) noexcept;

/** The text without the white space around it. */
std::string_view trimWhiteSpace (std::string_view text) noexcept;

/** Reads the number at the start of a text, after white space: an optional sign, digits with
    an optional decimal point, an optional exponent ("440", "-3.5", "+2", ".5", "1e-3"), or one
    of the words nan, inf and infinity in any letter case. Whatever follows the number is
    ignored ("1.2kHz" reads 1.2). Independent of the locale; never overflows on a long
    exponent. */
LeadingNumber readLeadingNumber (std::string_view text) noexcept;

} // namespace curvix::analysis
