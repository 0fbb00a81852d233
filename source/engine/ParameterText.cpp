#include "engine/ParameterText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <limits>

namespace curvix
{

namespace
{
    // Thresholds are single-precision on purpose: 99.99f is not above 99.99f, so 99.99 mH reads "100.0 mH".
    constexpr float kiloThreshold = 999.9999f;
    constexpr float inductanceThreshold = 99.99f;

    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

    juce::String format (const char* pattern, double value)
    {
        return juce::String::formatted (pattern, value);
    }

    ValueToTextFunction buildKiloFormatter (const char* unitsFormat, const char* kiloFormat)
    {
        return [unitsFormat, kiloFormat] (float value, int)
        {
            if (value > kiloThreshold)
                return format (kiloFormat, (double) (value / 1000.0f));

            return format (unitsFormat, (double) value);
        };
    }

    TextToValueFunction buildKiloParser (const char* kiloMarker)
    {
        return [kiloMarker] (const juce::String& text)
        {
            const auto number = readLeadingNumber (text);

            if (std::isnan (number))
                return number;

            return text.containsIgnoreCase (kiloMarker) ? number * 1000.0f : number;
        };
    }
} // namespace

float readLeadingNumber (const juce::String& text) noexcept
{
    const auto utf8 = text.toRawUTF8();
    const auto* begin = utf8;
    const auto* end = utf8 + std::strlen (utf8);

    while (begin < end && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (unsigned char) *begin))
        ++begin;

    // A leading "+" is part of a number as people type it; the standard reader does not take it.
    bool negative = false;

    if (begin < end && (*begin == '+' || *begin == '-'))
    {
        negative = *begin == '-';
        ++begin;
    }

    if (begin == end || *begin == '+' || *begin == '-')
        return 0.0f;

    // "nan", "inf" and "infinity" read as numbers that are not finite, and so as no value.
    double value = 0.0;
    const auto result = std::from_chars (begin, end, value, std::chars_format::general);

    if (result.ec == std::errc::invalid_argument)
        return 0.0f;

    if (result.ec == std::errc::result_out_of_range)
    {
        // Too small to tell from zero is zero (a negative exponent); too large is no value at all.
        const std::string_view number (begin, (size_t) (result.ptr - begin));
        const auto exponent = number.find_first_of ("eE");
        const bool tiny = exponent != std::string_view::npos && exponent + 1 < number.size() && number[exponent + 1] == '-';
        return tiny ? 0.0f : notANumber;
    }

    if (! std::isfinite (value) || std::abs (value) > (double) std::numeric_limits<float>::max())
        return notANumber;

    return (float) (negative ? -value : value);
}

ValueToTextFunction buildFrequencyToStringFunction()
{
    return buildKiloFormatter ("%.0f Hz", "%.1f kHz");
}

ValueToTextFunction buildResistanceToStringFunction()
{
    return buildKiloFormatter ("%.0f Ohm", "%.1f kOhm");
}

ValueToTextFunction buildInductanceToStringFunction()
{
    return [] (float value, int)
    {
        return format (value > inductanceThreshold ? "%.0f mH" : "%.1f mH", (double) value);
    };
}

ValueToTextFunction buildDecimalToStringFunction (int numDecimalPlaces)
{
    return [numDecimalPlaces] (float value, int maximumStringLength)
    {
        const juce::String text (value, numDecimalPlaces);
        return maximumStringLength > 0 ? text.substring (0, maximumStringLength) : text;
    };
}

TextToValueFunction buildStringToFrequencyFunction()
{
    return buildKiloParser ("khz");
}

TextToValueFunction buildStringToResistanceFunction()
{
    return buildKiloParser ("k");
}

TextToValueFunction buildStringToInductanceFunction()
{
    return buildStringToNumberFunction();
}

TextToValueFunction buildStringToNumberFunction()
{
    return [] (const juce::String& text)
    { return readLeadingNumber (text); };
}

} // namespace curvix
