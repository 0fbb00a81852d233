#include "editor/CalibrationPanel.h"

namespace curvix
{

namespace
{
    constexpr int connectionGroup = 1;
} // namespace

CalibrationPanel::CalibrationPanel()
{
    heading.setText ("Measure the rig alone, to divide it out of every curve", juce::dontSendNotification);
    heading.setFont (juce::Font (15.0f, juce::Font::bold));
    addAndMakeVisible (heading);

    loopbackChoice.setTooltip ("The interface's output cabled straight to its input");
    referenceCoilChoice.setTooltip ("The exciter coil driving an air-core reference coil, whose own rise of 6 dB per octave is taken out");

    for (auto* choice : {&loopbackChoice, &referenceCoilChoice})
    {
        choice->setRadioGroupId (connectionGroup);
        choice->onClick = [this] { showInstruction(); };
        addAndMakeVisible (*choice);
    }

    loopbackChoice.setToggleState (true, juce::dontSendNotification);

    for (auto* label : {&instruction, &result})
    {
        label->setJustificationType (juce::Justification::topLeft);
        label->setMinimumHorizontalScale (1.0f);
        addAndMakeVisible (*label);
    }

    measureButton.setTooltip ("Run one sweep over the whole range through what is connected");
    measureButton.onClick = [this]
    {
        if (! measuring && onMeasure != nullptr)
            onMeasure (getConnection());
    };
    addAndMakeVisible (measureButton);

    cancelButton.onClick = [this]
    {
        if (onCancel != nullptr)
            onCancel();
    };
    addAndMakeVisible (cancelButton);

    showInstruction();
    setSize (preferredWidth, preferredHeight);
}

CalibrationPanel::~CalibrationPanel() = default;

PluginProcessor::RigConnection CalibrationPanel::getConnection() const noexcept
{
    return referenceCoilChoice.getToggleState() ? PluginProcessor::RigConnection::referenceCoil : PluginProcessor::RigConnection::loopback;
}

void CalibrationPanel::setConnection (PluginProcessor::RigConnection connection)
{
    auto& choice = connection == PluginProcessor::RigConnection::referenceCoil ? referenceCoilChoice : loopbackChoice;
    choice.setToggleState (true, juce::dontSendNotification);
    showInstruction();
}

juce::String CalibrationPanel::instructionText (PluginProcessor::RigConnection connection)
{
    if (connection == PluginProcessor::RigConnection::referenceCoil)
        return "Connect the exciter coil driving an air-core reference coil, and the reference coil to the input. "
               "Press Measure: the sweep runs once over the whole range.";

    return "Connect the output straight to the input. Press Measure: the sweep runs once over the whole range.";
}

void CalibrationPanel::showInstruction()
{
    instruction.setText (instructionText (getConnection()), juce::dontSendNotification);
}

void CalibrationPanel::setMeasuring (bool shouldMeasure)
{
    measuring = shouldMeasure;
    measureButton.setEnabled (! measuring);
    loopbackChoice.setEnabled (! measuring);
    referenceCoilChoice.setEnabled (! measuring);
    cancelButton.setTooltip (measuring ? "Stop the measurement; the active calibration stays as it was" : "Close the window");
}

void CalibrationPanel::setResult (const juce::String& text)
{
    result.setText (text, juce::dontSendNotification);
}

void CalibrationPanel::resized()
{
    auto area = getLocalBounds().reduced (12);
    const auto rowHeight = 26, gap = 6;

    heading.setBounds (area.removeFromTop (22));
    area.removeFromTop (gap);

    auto choices = area.removeFromTop (rowHeight);
    loopbackChoice.setBounds (choices.removeFromLeft (120));
    referenceCoilChoice.setBounds (choices);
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
