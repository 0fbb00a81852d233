#pragma once

#include "engine/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace curvix
{

/**
    The contents of the "Calibrate" window: what to connect for a measurement of the rig alone,
    a loopback (the output straight to the input) or the exciter coil driving an air-core
    reference coil, the buttons that start and cancel it, and a line for its progress and result.

    What Measure and Cancel do is the owner's business (onMeasure, onCancel); the owner tells
    the panel whether a measurement runs and what to say.
*/
class CalibrationPanel : public juce::Component
{
public:
    CalibrationPanel();
    ~CalibrationPanel() override;

    //==============================================================================
    /** The connection chosen; a loopback at first. */
    PluginProcessor::RigConnection getConnection() const noexcept;
    void setConnection (PluginProcessor::RigConnection connection);

    /** What the panel asks the user to connect for a kind of calibration. */
    static juce::String instructionText (PluginProcessor::RigConnection connection);

    /** The instruction as shown for the present choice. */
    juce::String getInstruction() const { return instruction.getText(); }

    /** While a measurement runs, Measure and the choice are disabled; Cancel cancels it
        (otherwise Cancel closes the window). */
    void setMeasuring (bool measuring);
    bool isMeasuring() const noexcept { return measuring; }

    /** The progress or the result line. */
    void setResult (const juce::String& text);
    juce::String getResult() const { return result.getText(); }

    /** Called with the chosen connection when Measure is pressed. */
    std::function<void (PluginProcessor::RigConnection)> onMeasure;

    /** Called when Cancel is pressed. */
    std::function<void()> onCancel;

    //==============================================================================
    void resized() override;

    static constexpr int preferredWidth = 440;
    static constexpr int preferredHeight = 230;

private:
    friend struct EditorProbe;

    void showInstruction();

    juce::Label heading;
    juce::ToggleButton loopbackChoice {"Loopback"}, referenceCoilChoice {"Exciter and reference coil"};
    juce::Label instruction, result;
    juce::TextButton measureButton {"Measure"}, cancelButton {"Cancel"};
    bool measuring = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CalibrationPanel)
};

} // namespace curvix
