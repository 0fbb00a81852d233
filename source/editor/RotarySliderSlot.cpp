/*
 * Lays out a caption label above a rotary slider. resized() places both children through static
 * helpers that take the size as arguments.
 */
#include "editor/RotarySliderSlot.h"

namespace curvix
{

RotarySliderSlot::RotarySliderSlot (const juce::String& caption)
{
    addAndMakeVisible (label);
    label.setText (caption, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);

    addAndMakeVisible (slider);
}

juce::Rectangle<int> RotarySliderSlot::captionBounds (int width, int height)
{
    juce::ignoreUnused (height);
    return {0, 0, width, captionHeight};
}

juce::Rectangle<int> RotarySliderSlot::sliderBounds (int width, int height)
{
    // In a 90-pixel slot the knob spans 10 to 90, overlapping the caption's last 4 pixels.
    return {0, sliderTop, width, height - sliderTop};
}

void RotarySliderSlot::resized()
{
    label.setBounds (captionBounds (getWidth(), getHeight()));
    slider.setBounds (sliderBounds (getWidth(), getHeight()));
}

} // namespace curvix
