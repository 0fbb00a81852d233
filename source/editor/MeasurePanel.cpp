/*
 * Lays out and drives a measuring panel with two choices. Its words come from a stored copy of
 * Texts, and what a choice means comes from two pure virtual methods. Choosing a radio button
 * refreshes the instruction through instructionFor(). Measure hands the chosen index to
 * measurePressed() unless setMeasuring(true) is in force, and Cancel calls onCancel. The owner
 * drives the running state and the result line through setMeasuring() and setResult().
 */
#include "editor/MeasurePanel.h"

namespace curvix
{

namespace
{
    // Both choice buttons share this radio group, so turning one on turns the other off.
    constexpr int choiceGroup = 1;
} // namespace

MeasurePanel::MeasurePanel (const Texts& textsToUse, int width, int height)
    : texts (textsToUse)
{
    heading.setText (texts.heading, juce::dontSendNotification);
    heading.setFont (juce::Font (15.0f, juce::Font::bold));
    addAndMakeVisible (heading);

    for (size_t i = 0; i < choiceButtons.size(); ++i)
    {
        auto& choice = choiceButtons[i];
        choice.setButtonText (texts.choices[i]);
        choice.setTooltip (texts.choiceTooltips[i]);
        choice.setRadioGroupId (choiceGroup);
        // A click on either button refreshes the instruction for whichever choice is now on.
        choice.onClick = [this] { showInstruction(); };
        addAndMakeVisible (choice);
    }

    // Starts on the first choice. The instruction is not filled here because instructionFor() is
    // pure virtual while this base is being constructed, so the derived panel calls
    // showInstruction() itself.
    choiceButtons[0].setToggleState (true, juce::dontSendNotification);

    for (auto* label : {&instruction, &result})
    {
        label->setJustificationType (juce::Justification::topLeft);
        label->setMinimumHorizontalScale (1.0f);
        addAndMakeVisible (*label);
    }

    measureButton.setTooltip (texts.measureTooltip);
    measureButton.onClick = [this]
    {
        // This guard works alongside the disabled button, so measurePressed() is never reached
        // while a measurement runs.
        if (! measuring)
            measurePressed (getChoice());
    };
    addAndMakeVisible (measureButton);

    cancelButton.onClick = [this]
    {
        if (onCancel != nullptr)
            onCancel();
    };
    addAndMakeVisible (cancelButton);

    setSize (width, height);
}

MeasurePanel::~MeasurePanel() = default;

void MeasurePanel::setChoice (int choice)
{
    // Any value other than 1 selects the first choice. The radio group turns the other button off,
    // which getChoice() relies on because it reads only the second button.
    choiceButtons[choice == 1 ? 1 : 0].setToggleState (true, juce::dontSendNotification);
    showInstruction();
}

void MeasurePanel::showInstruction()
{
    instruction.setText (instructionFor (getChoice()), juce::dontSendNotification);
}

void MeasurePanel::setMeasuring (bool shouldMeasure)
{
    measuring = shouldMeasure;
    measureButton.setEnabled (! measuring);

    for (auto& choice : choiceButtons)
        choice.setEnabled (! measuring);

    // Cancel's tooltip follows what it does: it cancels while measuring and otherwise closes the
    // window.
    cancelButton.setTooltip (measuring ? texts.cancelWhileMeasuringTooltip : juce::String ("Close the window"));
}

void MeasurePanel::setResult (const juce::String& text)
{
    result.setText (text, juce::dontSendNotification);
}

void MeasurePanel::resized()
{
    auto area = getLocalBounds().reduced (12);
    const auto rowHeight = 26, gap = 6;

    heading.setBounds (area.removeFromTop (22));
    area.removeFromTop (gap);

    auto choices = area.removeFromTop (rowHeight);
    choiceButtons[0].setBounds (choices.removeFromLeft (texts.firstChoiceWidth));
    // A second width of 0 gives the second choice the rest of the row.
    choiceButtons[1].setBounds (texts.secondChoiceWidth > 0 ? choices.removeFromLeft (texts.secondChoiceWidth) : choices);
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
