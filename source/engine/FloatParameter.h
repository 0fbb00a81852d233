#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace curvix
{

/**
    A continuous parameter that only ever holds a number within its range.

    It behaves as the framework's own float parameter does (range, default, text functions,
    category), except where a value that is not a number would get in: a normalised value that
    is not finite leaves the parameter as it is, whoever sets it, and a typed text that holds
    no finite number ("nan", "inf", "1e999") reads as the value the parameter has now, so a knob
    given such a text keeps its value and shows it again. A value that is not a number would
    otherwise reach the drive and the interface's output.
*/
class FloatParameter : public juce::RangedAudioParameter
{
public:
    FloatParameter (const juce::ParameterID& parameterID,
                    const juce::String& parameterName,
                    juce::NormalisableRange<float> normalisableRange,
                    float defaultValue,
                    const juce::AudioParameterFloatAttributes& attributes = {});

    /** The value in the parameter's own units. */
    float get() const noexcept { return value.load(); }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;

    const juce::NormalisableRange<float> range;
    std::atomic<float> value;
    const float valueDefault;
    std::function<juce::String (float, int)> stringFromValue;
    std::function<float (const juce::String&)> valueFromString;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatParameter)
};

//==============================================================================
/**
    A switch parameter that only ever holds off (0) or on (1).

    As the framework's own bool parameter, with its texts ("On"/"Off"; "on", "yes", "true" and
    their opposites, or a number, when typed), except that whatever is set is made a switch
    position: at or above one half is on, anything that is not a number changes nothing.
*/
class BoolParameter : public juce::RangedAudioParameter
{
public:
    BoolParameter (const juce::ParameterID& parameterID, const juce::String& parameterName, bool defaultValue);

    /** The switch position. */
    bool get() const noexcept { return value.load() >= 0.5f; }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    float getValue() const override { return value.load(); }
    void setValue (float newValue) override;
    float getDefaultValue() const override { return valueDefault; }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;

    const juce::NormalisableRange<float> range {0.0f, 1.0f, 1.0f};
    std::atomic<float> value;
    const float valueDefault;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoolParameter)
};

} // namespace curvix
