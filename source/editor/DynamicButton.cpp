#include "editor/DynamicButton.h"

DynamicButton::DynamicButton()
{
    setToggleable (true);
    setClickingTogglesState (true);
}

void DynamicButton::updateText()
{
    // Button::setButtonText repaints only when the text differs.
    setButtonText (getToggleState() ? onText : offText);
}

void DynamicButton::buttonStateChanged()
{
    // Also called for hover and press; only a change of the toggle state counts. A toggle
    // change made from code without notification arrives here too, so the program's own
    // changes are reported like the user's.
    const auto state = getToggleState();

    if (state == lastState)
        return;

    lastState = state;
    updateText();

    if (onToggle != nullptr)
        onToggle (state);
}
