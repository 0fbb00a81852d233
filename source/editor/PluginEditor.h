#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace curvix
{

class PluginProcessor;

/**
    The whole user interface of Curvix: the one component the main window shows.

    Resizable by its bottom-right corner between 900 x 650 and 5000 x 5000 pixels.
*/
class PluginEditor : public juce::AudioProcessorEditor
{
public:
    PluginEditor (PluginProcessor& processor, juce::AudioProcessorValueTreeState& parameters);
    ~PluginEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int minimumWidth = 900;
    static constexpr int minimumHeight = 650;
    static constexpr int maximumWidth = 5000;
    static constexpr int maximumHeight = 5000;

private:
    PluginProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};

} // namespace curvix
