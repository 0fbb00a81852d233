/*
 * Builds the slider value box with JUCE's V4 look, then makes its outline transparent so it shows
 * no frame.
 */
#include "editor/LookAndFeel.h"

namespace curvix
{

juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentWhite);
    return label;
}

} // namespace curvix
