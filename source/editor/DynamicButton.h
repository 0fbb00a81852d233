#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/**
    A toggle button that shows one of two texts and reports every change of its toggle
    state.

    The editor's start/stop, generator and sweep buttons mirror running states that the
    program also changes on its own (the processor's switches), and a plot slot's
    capture/hide/show button changes its meaning with the slot. So the text follows the
    toggle state however it changed, and onToggle is called for changes made from code too,
    even when they were made without notification. Hovering and pressing, which change only
    the button's look, call nothing.
*/
class DynamicButton : public juce::TextButton
{
public:
    /** Creates a toggleable button whose clicks toggle its state; both texts are empty. */
    DynamicButton();

    /** Called with the new toggle state after every change of it, by a click or from code. */
    std::function<void (bool)> onToggle;

    /** The text shown while the toggle state is off. Call updateText() after changing it. */
    juce::String offText;

    /** The text shown while the toggle state is on. Call updateText() after changing it. */
    juce::String onText;

    /** Shows onText when the toggle state is on, else offText; repaints only when the text changed. */
    void updateText();

    /** Reacts to a change of the button's state: when the toggle state differs from the one
        last reported, updates the text and calls onToggle.
    */
    void buttonStateChanged() override;

private:
    bool lastState = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicButton)
};
