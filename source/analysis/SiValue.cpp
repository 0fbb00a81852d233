#include "analysis/SiValue.h"

#include "analysis/NumberText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace curvix::analysis
{

namespace
{
    struct Multiplier
    {
        std::string_view suffix;
        double factor;
    };

    // Micro is written u, or µ as the micro sign (U+00B5) or the Greek small mu (U+03BC).
    constexpr Multiplier multipliers[] {
        {"p", 1.0e-12},
        {"n", 1.0e-9},
        {"u", 1.0e-6},
        {"\xc2\xb5", 1.0e-6},
        {"\xce\xbc", 1.0e-6},
        {"m", 1.0e-3},
        {"k", 1.0e3},
        {"M", 1.0e6},
        {"G", 1.0e9},
    };

    // Ohm as the Greek capital omega (U+03A9) or the ohm sign (U+2126), or spelt out.
    constexpr std::string_view units[] {"F", "H", "Hz", "\xce\xa9", "\xe2\x84\xa6", "ohm", "ohms", "Ohm"};

    bool startsWith (std::string_view text, std::string_view prefix)
    {
        return text.substr (0, prefix.size()) == prefix;
    }

    /** Whether text ends with the unit, ASCII letters compared in any case. */
    bool endsWithUnit (std::string_view text, std::string_view unit)
    {
        if (unit.empty() || text.size() < unit.size())
            return false;

        const auto tail = text.substr (text.size() - unit.size());

        for (size_t i = 0; i < unit.size(); ++i)
            if (std::tolower ((unsigned char) tail[i]) != std::tolower ((unsigned char) unit[i]))
                return false;

        return true;
    }

    /** The factor of a typed multiplier: one of the SI ones, or K for kilo. */
    std::optional<double> typedMultiplier (std::string_view suffix)
    {
        if (suffix == "K")
            return 1.0e3;

        for (const auto& m : multipliers)
            if (suffix == m.suffix)
                return m.factor;

        return std::nullopt;
    }
} // namespace

size_t readDecimalPrefix (std::string_view text, double& value)
{
    // A leading plus is what people write; from_chars only takes a minus.
    const bool plus = startsWith (text, "+");
    const auto digits = plus ? text.substr (1) : text;

    if (digits.empty() || ! (std::isdigit ((unsigned char) digits.front()) || digits.front() == '.' || (digits.front() == '-' && ! plus)))
        return 0;

    double number = 0.0;
    const auto [end, error] = std::from_chars (digits.data(), digits.data() + digits.size(), number, std::chars_format::general);

    if (error != std::errc() || ! std::isfinite (number))
        return 0;

    value = number;
    return (size_t) (end - text.data());
}

std::optional<double> parseDecimal (std::string_view text)
{
    double value = 0.0;

    if (text.empty() || readDecimalPrefix (text, value) != text.size())
        return std::nullopt;

    return value;
}

std::optional<double> parseSiNumber (std::string_view text)
{
    double number = 0.0;
    const auto length = readDecimalPrefix (text, number);

    if (length == 0)
        return std::nullopt;

    const auto rest = text.substr (length);

    if (! rest.empty())
    {
        const Multiplier* found = nullptr;

        for (const auto& m : multipliers)
            if (rest == m.suffix)
                found = &m;

        if (found == nullptr)
            return std::nullopt;

        number *= found->factor;
    }

    if (! std::isfinite (number))
        return std::nullopt;

    return number;
}

std::optional<double> parseSiValue (std::string_view text)
{
    for (auto unit : units)
    {
        if (text.size() > unit.size() && text.substr (text.size() - unit.size()) == unit)
            if (auto value = parseSiNumber (text.substr (0, text.size() - unit.size())))
                return value;
    }

    return parseSiNumber (text);
}

const std::vector<std::string_view>& siUnits()
{
    static const std::vector<std::string_view> all (std::begin (units), std::end (units));
    return all;
}

std::optional<double> readTypedValue (std::string_view text, const std::vector<std::string_view>& fieldUnits, double plainScale)
{
    const auto number = readLeadingNumber (text);

    if (! number.found || ! std::isfinite (number.value))
        return std::nullopt;

    const auto rest = trimWhiteSpace (text.substr (number.length));

    if (rest.empty())
    {
        const auto value = number.value * plainScale;
        return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
    }

    // The longest unit first, so that "ohms" is not read as "s" after "ohm".
    std::string_view unit;

    for (auto candidate : fieldUnits)
        if (candidate.size() > unit.size() && endsWithUnit (rest, candidate))
            unit = candidate;

    const auto prefix = trimWhiteSpace (rest.substr (0, rest.size() - unit.size()));
    auto factor = prefix.empty() ? std::optional<double> (1.0) : typedMultiplier (prefix);

    if (! factor.has_value())
        return std::nullopt;

    const auto value = number.value * *factor;
    return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
}

std::string formatSiValue (double value, std::string_view unit, int significantDigits)
{
    if (! std::isfinite (value))
        return "-";

    // At least three digits, so that a mantissa up to 999 is never written with an exponent.
    const auto digits = std::clamp (significantDigits, 3, 17);
    char text[64];

    if (value == 0.0)
        return "0" + std::string (unit);

    static constexpr const char* prefixes[] {"p", "n", "u", "m", "", "k", "M", "G"};
    auto exponent = (int) std::floor (std::log10 (std::abs (value)) / 3.0) * 3;

    if (exponent < -12 || exponent > 9)
    {
        std::snprintf (text, sizeof (text), "%.*g", digits, value);
        return text + std::string (unit);
    }

    std::snprintf (text, sizeof (text), "%.*g", digits, value / std::pow (10.0, exponent));

    // Rounding may carry the mantissa up to 1000 (999.97 to four digits): the next multiplier
    // then writes it as 1.
    if (std::abs (std::atof (text)) >= 1000.0 && exponent < 9)
    {
        exponent += 3;
        std::snprintf (text, sizeof (text), "%.*g", digits, value / std::pow (10.0, exponent));
    }

    return text + std::string (prefixes[(exponent + 12) / 3]) + std::string (unit);
}

} // namespace curvix::analysis
