#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace curvix
{

class PluginEditor;

/** The editor's commands; the menu items use the same IDs. */
enum CommandIDs
{
    exportCsv = 5,
    adjustAudioSettings = 6,
    showAbout = 8,
    getHelp = 9,
    getInduxor = 10,
    toggleCursorReadout = 11,
    toggleResonanceTable = 12,
    showPickupWindow = 13,
    saveImageFile = 14,
    quitApplication = 15,
    toggleSyncDetection = 16,
    toggleFastSweep = 17,
    undoSlot = 18,
    calibrateRig = 19,
    saveRigCalibration = 20,
    loadRigCalibration = 21,
    clearRigCalibration = 22,
    togglePhase = 23,
    setLevels = 24,
    toggleAutoLevel = 25,
    referenceBand = 26,
    toggleImpedance = 27,
    setReferenceResistor = 28,
    measureImpedanceOpen = 29,
    measureImpedanceShort = 30,
    clearImpedanceStandards = 31
};

/**
    The editor's menus (File, View, Measure, Help) and the commands behind them and behind its
    keys: the menu bar's model and the first target of the editor's command manager.

    What a command does is the editor's own work (export, the view's options, undo, the Pickup
    window, the rig calibration, the impedance measurement and its standards); this class names the commands, says which are there and ticked, and hands each to
    the editor. The audio settings belong to the application shell: that command goes on to the
    command target around the editor.
*/
class EditorCommands : public juce::ApplicationCommandTarget,
                       public juce::MenuBarModel
{
public:
    explicit EditorCommands (PluginEditor& editorToServe);

    //==============================================================================
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    //==============================================================================
    /** The command target around the editor (the application shell's window), if any. */
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

private:
    void exportWithToneStopped();
    void flipMeasuringSwitch (juce::CommandID command);

    PluginEditor& editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorCommands)
};

} // namespace curvix
