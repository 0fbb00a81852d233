#include "editor/ImpedanceStandardPanel.h"

namespace curvix
{

namespace
{
    constexpr int standardGroup = 1;
} // namespace

ImpedanceStandardPanel::ImpedanceStandardPanel()
{
    heading.setText ("Measure the leads and the inputs without the pickup", juce::dontSendNotification);
    heading.setFont (juce::Font (15.0f, juce::Font::bold));
    heading.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (heading);

    openChoice.setTooltip ("The leads apart: the inputs' own impedance, in parallel with the pickup");
    shortChoice.setTooltip ("The leads joined by a wire: their own resistance and inductance, in series with the pickup");

    for (auto* choice : {&openChoice, &shortChoice})
    {
        choice->setRadioGroupId (standardGroup);
        choice->onClick = [this] { showInstruction(); };
        addAndMakeVisible (*choice);
    }

    openChoice.setToggleState (true, juce::dontSendNotification);

    for (auto* label : {&instruction, &result})
    {
        label->setJustificationType (juce::Justification::topLeft);
        label->setMinimumHorizontalScale (1.0f);
        addAndMakeVisible (*label);
    }

    measureButton.setTooltip ("Run one impedance sweep over the range set, without the standards");
    measureButton.onClick = [this]
    {
        if (! measuring && onMeasure != nullptr)
            onMeasure (getKind());
    };
    addAndMakeVisible (measureButton);

    cancelButton.onClick = [this]
    {
        if (onCancel != nullptr)
            onCancel();
    };
    addAndMakeVisible (cancelButton);

    showInstruction();
    setMeasuring (false);
    setSize (preferredWidth, preferredHeight);
}

ImpedanceStandardPanel::~ImpedanceStandardPanel() = default;

ImpedanceStandard::Kind ImpedanceStandardPanel::getKind() const noexcept
{
    return shortChoice.getToggleState() ? ImpedanceStandard::Kind::shorted : ImpedanceStandard::Kind::open;
}

void ImpedanceStandardPanel::setKind (ImpedanceStandard::Kind kind)
{
    auto& choice = kind == ImpedanceStandard::Kind::shorted ? shortChoice : openChoice;
    choice.setToggleState (true, juce::dontSendNotification);
    showInstruction();
}

juce::String ImpedanceStandardPanel::instructionText (ImpedanceStandard::Kind kind)
{
    if (kind == ImpedanceStandard::Kind::shorted)
        return "Take the pickup out and join the ends of the leads with a short wire, where the pickup's leads go. "
               "Press Measure: one impedance sweep runs over the range set.";

    return "Take the pickup out and leave the ends of the leads apart, as they lie with the pickup connected. "
           "Press Measure: one impedance sweep runs over the range set.";
}

void ImpedanceStandardPanel::showInstruction()
{
    instruction.setText (instructionText (getKind()), juce::dontSendNotification);
}

void ImpedanceStandardPanel::setMeasuring (bool shouldMeasure)
{
    measuring = shouldMeasure;
    measureButton.setEnabled (! measuring);
    openChoice.setEnabled (! measuring);
    shortChoice.setEnabled (! measuring);
    cancelButton.setTooltip (measuring ? "Stop the measurement; the standards stay as they were" : "Close the window");
}

void ImpedanceStandardPanel::setResult (const juce::String& text)
{
    result.setText (text, juce::dontSendNotification);
}

void ImpedanceStandardPanel::resized()
{
    auto area = getLocalBounds().reduced (12);
    const auto rowHeight = 26, gap = 6;

    heading.setBounds (area.removeFromTop (22));
    area.removeFromTop (gap);

    auto choices = area.removeFromTop (rowHeight);
    openChoice.setBounds (choices.removeFromLeft (100));
    shortChoice.setBounds (choices.removeFromLeft (100));
    area.removeFromTop (gap);

    instruction.setBounds (area.removeFromTop (52));
    area.removeFromTop (gap);

    auto buttons = area.removeFromBottom (rowHeight);
    cancelButton.setBounds (buttons.removeFromRight (100));
    buttons.removeFromRight (gap);
    measureButton.setBounds (buttons.removeFromRight (100));
    area.removeFromBottom (gap);
    result.setBounds (area);
}

} // namespace curvix
