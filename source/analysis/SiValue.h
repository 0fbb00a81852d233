#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

/** The units parseSiValue() takes: F, H, Hz and ohm in its spellings. */
const std::vector<std::string_view>& siUnits();

/** Reads a value as a person types it into a knob or an entry: a number (as readLeadingNumber()
    reads it, white space before it allowed), then, with or without a space, at most one
    multiplier (p n u µ m k M G; K for kilo too, as "1.2KHZ" is written) and at most one of the
    given units, matched in any letter case ("3k", "3 kHz", "3KHZ", "2.2 kOhm", "0.4 mH");
    white space after it is ignored. The value comes back in the units' own base unit. A
    number with neither multiplier nor unit is in the field's display unit, plainScale times
    the base unit: an inductance shown in mH reads "33" as 33e-3 H but "33u" as 33e-6 H.

    Nothing, so that the field keeps the value it has, for a text that is not such a value: no
    number, "nan", "inf", a number beyond a double, any other word or unit ("3 kV" in a field
    of hertz), two multipliers.
*/
std::optional<double> readTypedValue (std::string_view text, const std::vector<std::string_view>& units,
                                      double plainScale = 1.0);

/** Writes a value with an SI multiplier (p n u m k M G, micro as u) and the unit directly
    after it, with the given number of significant digits (3 to 17): 470e-12 with "F" gives "470pF",
    8200 with "ohm" gives "8.2kohm". What this writes, parseSiValue() reads back (for the units
    it knows). Values outside the multipliers' range are written with an exponent; zero as
    "0"; a NaN or infinite value as "-".
*/
std::string formatSiValue (double value, std::string_view unit = {}, int significantDigits = 4);

} // namespace curvix::analysis
