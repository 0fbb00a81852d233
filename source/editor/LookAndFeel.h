#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace curvix
{

//==============================================================================
/**
    The look and feel of the editor's sliders: JUCE's V4 look, except that the value box
    next to a slider has no outline, so the value reads as plain text beside the control.
*/
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel() = default;

    /** Creates the V4 value box and makes its outline transparent (0x00ffffff). */
    juce::Label* createSliderTextBox (juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};

} // namespace curvix
