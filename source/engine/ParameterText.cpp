/*
 * Builds the knobs' text conversions. The formatters print a float in Hz, ohms or mH, switching to
 * the kilo unit or dropping the decimal above a single-precision threshold. The parsers pass typed
 * text, with the field's units and scale, to analysis::readTypedValue. A parser returns NaN when
 * the text is no value or its scaled value lies beyond the float range.
 */
#include "engine/ParameterText.h"

#include "analysis/NumberText.h"
#include "analysis/SiValue.h"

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
            // Strictly above: 1500 Hz gives "1.5 kHz", while 999 Hz stays "999 Hz".
            if (value > kiloThreshold)
                return format (kiloFormat, (double) (value / 1000.0f));

            return format (unitsFormat, (double) value);
        };
    }

    /** A typed value in the field's units as a float; NaN for a text that is no such value
        (the parameter then keeps the value it has). */
    TextToValueFunction buildTypedValueParser (std::vector<std::string_view> units, double plainScale, double displayScale)
    {
        return [units = std::move (units), plainScale, displayScale] (const juce::String& text)
        {
            const auto value = analysis::readTypedValue (text.toRawUTF8(), units, plainScale);

            // The range is checked on the double, so an oversized value gives NaN instead of
            // narrowing to an infinite float.
            if (! value.has_value() || std::abs (*value * displayScale) > (double) std::numeric_limits<float>::max())
                return notANumber;

            return (float) (*value * displayScale);
        };
    }
} // namespace

float readLeadingNumber (const juce::String& text) noexcept
{
    const auto number = analysis::readLeadingNumber (text.toRawUTF8());

    // A text with no leading number reads as 0, unlike a non-finite number, which gives NaN.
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
        // Above the threshold no decimal is shown: 150 gives "150 mH", 0.4 gives "0.4 mH".
        return format (value > inductanceThreshold ? "%.0f mH" : "%.1f mH", (double) value);
    };
}

ValueToTextFunction buildDecimalToStringFunction (int numDecimalPlaces)
{
    return [numDecimalPlaces] (float value, int maximumStringLength)
    {
        const juce::String text (value, numDecimalPlaces);
        // A maximum length of 0 or below means no limit, and the text is kept whole.
        return maximumStringLength > 0 ? text.substring (0, maximumStringLength) : text;
    };
}

TextToValueFunction buildStringToFrequencyFunction()
{
    return buildTypedValueParser ({"Hz"}, 1.0, 1.0);
}

TextToValueFunction buildStringToResistanceFunction()
{
    return buildTypedValueParser ({"ohm", "ohms", "\xce\xa9", "\xe2\x84\xa6"}, 1.0, 1.0);
}

TextToValueFunction buildStringToInductanceFunction()
{
    // Shown in mH: a plain number is millihenry, "400u" is 0.4 mH, "1H" 1000 mH.
    return buildTypedValueParser ({"H"}, 1.0e-3, 1.0e3);
}

TextToValueFunction buildStringToNumberFunction (std::vector<std::string_view> units)
{
    return buildTypedValueParser (std::move (units), 1.0, 1.0);
}

} // namespace curvix
