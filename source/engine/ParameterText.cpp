#include "engine/ParameterText.h"

#include <cmath>

namespace curvix
{

namespace
{
    // Thresholds are single-precision on purpose: 99.99f is not above 99.99f, so 99.99 mH reads "100.0 mH".
    constexpr float kiloThreshold = 999.9999f;
    constexpr float inductanceThreshold = 99.99f;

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
            const auto number = text.getFloatValue();

            if (std::isnan (number))
                return number;

            return text.containsIgnoreCase (kiloMarker) ? number * 1000.0f : number;
        };
    }
} // namespace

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
    return [] (const juce::String& text)
    { return text.getFloatValue(); };
}

} // namespace curvix
