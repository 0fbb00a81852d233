#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace curvix::analysis
{

/** Reads a finite decimal number at the start of the text (an optional sign, digits with an
    optional decimal point, an optional exponent, as in 470, -5, +2, .5 or 1e-3; no white space,
    no hexadecimal, no nan or inf, nothing out of the range of a double) and returns how many
    characters it took, or 0 (and leaves the value as it was) when the text does not start
    with such a number. */
size_t readDecimalPrefix (std::string_view text, double& value);

/** The whole text as a number that readDecimalPrefix() reads, or nothing. */
std::optional<double> parseDecimal (std::string_view text);

/** Reads a number with an optional SI multiplier: a finite decimal number (see
    readDecimalPrefix()) directly followed by at most one of p n u µ m k M G (pico to giga; m is milli, M is mega).

    Nothing else is accepted: no white space, no unit, no hexadecimal, no nan or inf, and
    nothing whose value (multiplier included) is not a finite double. Examples: "470p",
    "8.2k", "1M", "0.4m".
*/
std::optional<double> parseSiNumber (std::string_view text);

/** Reads a value as parseSiNumber() does, optionally followed directly by a unit: F, H, Hz,
    Ω (Greek capital omega or the ohm sign), ohm, ohms or Ohm. The unit is not checked against
    what the value means; it is there so that values can be written as they are printed on
    parts ("1nF", "250kΩ", "2.5H", "6.2kohm").
*/
std::optional<double> parseSiValue (std::string_view text);

/** Writes a value with an SI multiplier (p n u m k M G, micro as u) and the unit directly
    after it, with the given number of significant digits (3 to 17): 470e-12 with "F" gives "470pF",
    8200 with "ohm" gives "8.2kohm". What this writes, parseSiValue() reads back (for the units
    it knows). Values outside the multipliers' range are written with an exponent; zero as
    "0"; a NaN or infinite value as "-".
*/
std::string formatSiValue (double value, std::string_view unit = {}, int significantDigits = 4);

} // namespace curvix::analysis
