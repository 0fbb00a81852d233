#include "engine/ParameterText.h"

#include "analysis/NumberText.h"

#include <cmath>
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
    const auto number = analysis::readLeadingNumber (text.toRawUTF8());

    if (! number.found)
        return 0.0f;

    if (! std::isfinite (number.value) || std::abs (number.value) > (double) std::numeric_limits<float>::max())
        return notANumber;

    return (float) number.value;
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
