/*
 * Both parameters keep their value in an atomic and only accept finite input. FloatParameter
 * stores the value in its own units and converts it to and from the normalised 0..1 scale through
 * its range on every call. BoolParameter stores only 0 or 1.
 */
#include "engine/FloatParameter.h"

#include "engine/ParameterText.h"

#include <cmath>

namespace curvix
{

FloatParameter::FloatParameter (const juce::ParameterID& parameterID,
                                const juce::String& parameterName,
                                juce::NormalisableRange<float> normalisableRange,
                                float defaultValue,
                                const juce::AudioParameterFloatAttributes& attributes)
    : RangedAudioParameter (parameterID, parameterName, attributes.getAudioProcessorParameterWithIDAttributes())
    , range (std::move (normalisableRange))
    , value (defaultValue)
    , valueDefault (defaultValue)
    , stringFromValue (attributes.getStringFromValueFunction())
    , valueFromString (attributes.getValueFromStringFunction())
{
    if (stringFromValue == nullptr)
        stringFromValue = [] (float v, int length)
        {
            // The default text cuts the number's text to the host's limit only when that limit is
            // positive; 0 returns the whole text.
            const juce::String text (v);
            return length > 0 ? text.substring (0, length) : text;
        };

    if (valueFromString == nullptr)
        valueFromString = [] (const juce::String& text)
        { return text.getFloatValue(); };
}

float FloatParameter::getValue() const
{
    return convertTo0to1 (value.load());
}

void FloatParameter::setValue (float newValue)
{
    // A non-finite value is ignored. A finite one is mapped into the range; for a linear 20..200
    // range, 0.5 gives 110.
    if (std::isfinite (newValue))
        value = convertFrom0to1 (newValue);
}

float FloatParameter::getDefaultValue() const
{
    return convertTo0to1 (valueDefault);
}

int FloatParameter::getNumSteps() const
{
    // Continuous, as the framework's float parameter is, whatever interval the range snaps to.
    return AudioProcessorParameterWithID::getNumSteps();
}

juce::String FloatParameter::getText (float normalisedValue, int maximumStringLength) const
{
    return stringFromValue (convertFrom0to1 (normalisedValue), maximumStringLength);
}

float FloatParameter::getValueForText (const juce::String& text) const
{
    const auto typed = valueFromString (text);
    // Text with no finite number gives back the current value's normalised position, so the host
    // sets the value it already has.
    return convertTo0to1 (std::isfinite (typed) ? typed : value.load());
}

//==============================================================================
BoolParameter::BoolParameter (const juce::ParameterID& parameterID, const juce::String& parameterName, bool defaultValue)
    : RangedAudioParameter (parameterID, parameterName)
    , value (defaultValue ? 1.0f : 0.0f)
    , valueDefault (defaultValue ? 1.0f : 0.0f)
{
}

void BoolParameter::setValue (float newValue)
{
    // Any finite input is rounded to a switch position: 0.49 gives off, 0.5 gives on.
    if (std::isfinite (newValue))
        value = newValue >= 0.5f ? 1.0f : 0.0f;
}

juce::String BoolParameter::getText (float normalisedValue, int) const
{
    return normalisedValue >= 0.5f ? TRANS ("On") : TRANS ("Off");
}

float BoolParameter::getValueForText (const juce::String& text) const
{
    const auto lowercase = text.toLowerCase();

    // Typed words are compared, lowercased, against the translations of these English words.
    for (const auto* on : {"on", "yes", "true"})
        if (lowercase == TRANS (on))
            return 1.0f;

    for (const auto* off : {"off", "no", "false"})
        if (lowercase == TRANS (off))
            return 0.0f;

    // A number: any but zero is on; one that is not a number changes nothing.
    const auto number = readLeadingNumber (text);

    // Returning the current normalised value leaves the switch where it is.
    if (std::isnan (number))
        return getValue();

    // Any non-zero number counts as on, so a number read as 0.3 is on here, although setValue
    // would round 0.3 to off.
    return number != 0.0f ? 1.0f : 0.0f;
}

} // namespace curvix
