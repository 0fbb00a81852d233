#include "analysis/PickupValueText.h"

#include "analysis/SiValue.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace curvix::analysis
{

namespace
{
    /** The ohm's unit for each reader: the Greek capital omega on the screen, letters in text
        that scripts and terminals read. */
    constexpr const char* omega = "\xce\xa9";
} // namespace

std::string PickupValueText::withUnit (double value, const char* unit) const
{
    if (reader == Reader::report)
        return formatSiValue (value, unit);

    // "474.9p" becomes "474.9 pF": the space goes before the multiplier, which belongs to the unit.
    auto text = formatSiValue (value, {}, 4);

    if (! text.empty() && std::isalpha ((unsigned char) text.back()))
    {
        const auto multiplier = text.back();
        text.pop_back();
        return text + " " + multiplier + unit;
    }

    return text + " " + unit;
}

std::string PickupValueText::decimals (double value, int places) const
{
    if (reader == Reader::report && ! std::isfinite (value))
        return "-";

    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", places, value);
    return text;
}

std::string PickupValueText::inductance (double henries) const { return withUnit (henries, "H"); }

std::string PickupValueText::capacitance (double farads) const { return withUnit (farads, "F"); }

std::string PickupValueText::resistance (double ohms) const
{
    return withUnit (ohms, reader == Reader::window ? omega : "ohm");
}

std::string PickupValueText::lossResistance (const std::optional<double>& ohms) const
{
    return ohms.has_value() ? resistance (*ohms) : std::string (noLossText);
}

std::string PickupValueText::frequency (double hz) const
{
    if (reader == Reader::window && ! (hz < 1000.0))
        return decimals (hz / 1000.0, 3) + " kHz";

    return decimals (hz, 1) + " Hz";
}

std::string PickupValueText::q (double quality) const
{
    return decimals (quality, reader == Reader::window ? 2 : 3);
}

std::string PickupValueText::level (double db) const
{
    return decimals (db, reader == Reader::window ? 1 : 2) + " dB";
}

} // namespace curvix::analysis
