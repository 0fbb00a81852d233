#include "analysis/SiValue.h"

#include <algorithm>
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
