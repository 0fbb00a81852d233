/*
 * Specialises MeasurePanel for the rig calibration: it maps the panel's choice index to a rig
 * connection and back, supplies the instruction for each choice, and hands Measure presses to
 * onMeasure.
 */
#include "editor/CalibrationPanel.h"

namespace curvix
{

CalibrationPanel::CalibrationPanel()
    : MeasurePanel ({"Measure the rig alone, to divide it out of every curve",
                     {"Loopback", "Exciter and reference coil"},
                     {"The interface's output cabled straight to its input",
                      "The exciter coil driving an air-core reference coil, whose own rise of 6 dB per octave is taken out"},
                     "Run one sweep over the whole range through what is connected",
                     "Stop the measurement; the active calibration stays as it was",
                     120,
                     0},
                    preferredWidth,
                    preferredHeight)
{
    showInstruction();
}

PluginProcessor::RigConnection CalibrationPanel::connectionOf (int choice) noexcept
{
    // Index 1 is the reference coil; 0 and any other index fall back to loopback, matching the
    // order of the two choices passed to MeasurePanel.
    return choice == 1 ? PluginProcessor::RigConnection::referenceCoil : PluginProcessor::RigConnection::loopback;
}

PluginProcessor::RigConnection CalibrationPanel::getConnection() const noexcept
{
    return connectionOf (getChoice());
}

void CalibrationPanel::setConnection (PluginProcessor::RigConnection connection)
{
    // The inverse of connectionOf, so setting a connection and reading it back gives the same
    // value.
    setChoice (connection == PluginProcessor::RigConnection::referenceCoil ? 1 : 0);
}

juce::String CalibrationPanel::instructionText (PluginProcessor::RigConnection connection)
{
    // Only the reference coil gets its own text; every other connection gets the loopback wording.
    if (connection == PluginProcessor::RigConnection::referenceCoil)
        return "Connect the exciter coil driving an air-core reference coil, and the reference coil to the input. "
               "Press Measure: the sweep runs once over the whole range.";

    return "Connect the output straight to the input. Press Measure: the sweep runs once over the whole range.";
}

void CalibrationPanel::measurePressed (int choice)
{
    // Without an onMeasure handler a press does nothing.
    if (onMeasure != nullptr)
        onMeasure (connectionOf (choice));
}

} // namespace curvix
