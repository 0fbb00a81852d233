#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace curvix
{

//==============================================================================
/**
    A rotary knob with its caption above it, as used for the editor's gain, volume and
    sweep-bound controls.

    The slot only places the two: the editor styles the slider and attaches it to its
    parameter. The knob's area starts a few pixels above the caption's bottom edge, so the
    caption sits close to the knob in the editor's 90-pixel control row.
*/
class RotarySliderSlot : public juce::Component
{
public:
    /** Height of the caption strip at the top, in pixels. */
    static constexpr int captionHeight = 14;

    /** Top edge of the knob's area, in pixels; the knob overlaps the caption strip by 4 pixels. */
    static constexpr int sliderTop = 10;

    /** Creates the slot with the given caption, centred above the knob. */
    explicit RotarySliderSlot (const juce::String& caption);

    /** Places the caption at the top and the knob below it. */
    void resized() override;

    /** Where the caption goes in a slot of the given size: the top strip, captionHeight high. */
    static juce::Rectangle<int> captionBounds (int width, int height);

    /** Where the knob goes in a slot of the given size: everything from sliderTop down. */
    static juce::Rectangle<int> sliderBounds (int width, int height);

    /** The caption. */
    juce::Label label;

    /** The knob; the editor styles it and attaches it to a parameter. */
    juce::Slider slider;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotarySliderSlot)
};

} // namespace curvix
