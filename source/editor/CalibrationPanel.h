#pragma once

#include "editor/MeasurePanel.h"
#include "engine/PluginProcessor.h"

namespace curvix
{

/**
    The contents of the "Calibrate" window: what to connect for a measurement of the rig alone,
    a loopback (the output straight to the input) or the exciter coil driving an air-core
    reference coil, the buttons that start and cancel it, and a line for its progress and result.

    What Measure and Cancel do is the owner's business (onMeasure, onCancel); the owner tells
    the panel whether a measurement runs and what to say.
*/
class CalibrationPanel : public MeasurePanel
{
public:
    CalibrationPanel();

    //==============================================================================
    /** The connection chosen; a loopback at first. */
    PluginProcessor::RigConnection getConnection() const noexcept;
    void setConnection (PluginProcessor::RigConnection connection);

    /** What the panel asks the user to connect for a kind of calibration. */
    static juce::String instructionText (PluginProcessor::RigConnection connection);

    /** Called with the chosen connection when Measure is pressed. */
    std::function<void (PluginProcessor::RigConnection)> onMeasure;

    static constexpr int preferredWidth = 440;
    static constexpr int preferredHeight = 230;

private:
    static PluginProcessor::RigConnection connectionOf (int choice) noexcept;
    juce::String instructionFor (int choice) const override { return instructionText (connectionOf (choice)); }
    void measurePressed (int choice) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CalibrationPanel)
};

} // namespace curvix
