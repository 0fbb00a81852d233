/*
 * Serves the editor's menu bar and keyboard commands. The four menus are built from command items
 * bound to the editor's command manager. getAllCommands registers the IDs, and getCommandInfo
 * names each one and reads its ticked and active state from the editor and processor at the moment
 * it is asked. perform carries the command out through the editor; commands this target does not
 * own go to the enclosing command target, and plain menu items arrive through menuItemSelected.
 */
#include "editor/EditorCommands.h"

#include "editor/PluginEditor.h"
#include "engine/ParameterIDs.h"

namespace curvix
{

// Only a reference is kept, so the editor has to outlive this object.
EditorCommands::EditorCommands (PluginEditor& editorToServe)
    : editor (editorToServe)
{
}

juce::StringArray EditorCommands::getMenuBarNames()
{
    // getMenuForIndex picks each menu by its index in this list, 0 for File up to 3 for Help, so
    // the two must change together.
    return {"File", "View", "Measure", "Help"};
}

juce::PopupMenu EditorCommands::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    juce::PopupMenu menu;

    if (topLevelMenuIndex == 0)
    {
        // Command items take their name, shortcut, tick and active state from getCommandInfo when
        // the menu is built, and getMenuForIndex rebuilds it on every call.
        menu.addCommandItem (&editor.commandManager, exportCsv);
        menu.addCommandItem (&editor.commandManager, saveImageFile);

        // Only the stand-alone gets this item, matching getAllCommands, which registers
        // adjustAudioSettings only there.
        if (editor.standalone)
            menu.addCommandItem (&editor.commandManager, adjustAudioSettings);

        menu.addSeparator();
        menu.addCommandItem (&editor.commandManager, undoSlot);

#if JUCE_LINUX
        // Quit appears only in a Linux stand-alone, the same condition under which getAllCommands
        // registers it.
        if (editor.standalone)
        {
            menu.addSeparator();
            menu.addCommandItem (&editor.commandManager, quitApplication);
        }
#endif
    }
    else if (topLevelMenuIndex == 1)
    {
        menu.addCommandItem (&editor.commandManager, toggleCursorReadout);
        menu.addCommandItem (&editor.commandManager, toggleResonanceTable);
        // Cursor readout, resonance table and phase take their ticks from the plotter's current
        // view.
        menu.addCommandItem (&editor.commandManager, togglePhase);
        menu.addCommandItem (&editor.commandManager, referenceBand);
        menu.addSeparator();
        menu.addCommandItem (&editor.commandManager, showPickupWindow);
    }
    else if (topLevelMenuIndex == 2)
    {
        // Grouped by separators: detection switches, rig calibration, levels, then impedance.
        menu.addCommandItem (&editor.commandManager, toggleSyncDetection);
        menu.addCommandItem (&editor.commandManager, toggleFastSweep);
        menu.addSeparator();
        menu.addCommandItem (&editor.commandManager, calibrateRig);
        menu.addCommandItem (&editor.commandManager, saveRigCalibration);
        menu.addCommandItem (&editor.commandManager, loadRigCalibration);
        menu.addCommandItem (&editor.commandManager, clearRigCalibration);
        menu.addSeparator();
        menu.addCommandItem (&editor.commandManager, setLevels);
        menu.addCommandItem (&editor.commandManager, toggleAutoLevel);
        menu.addSeparator();
        menu.addCommandItem (&editor.commandManager, toggleImpedance);
        menu.addCommandItem (&editor.commandManager, setReferenceResistor);
        menu.addCommandItem (&editor.commandManager, measureImpedanceOpen);
        menu.addCommandItem (&editor.commandManager, measureImpedanceShort);
        menu.addCommandItem (&editor.commandManager, clearImpedanceStandards);
    }
    else if (topLevelMenuIndex == 3)
    {
        // In a plug-in About is a registered command item. The stand-alone registers no showAbout
        // command, so on non-Mac systems it gets a plain item with the same ID below.
        if (! editor.standalone)
            menu.addCommandItem (&editor.commandManager, showAbout);

        menu.addCommandItem (&editor.commandManager, getHelp);
        menu.addCommandItem (&editor.commandManager, getInduxor);

#if ! JUCE_MAC
        // No application menu here: the about item of the stand-alone application lives in Help.
        if (editor.standalone)
            menu.addItem (showAbout, "About Curvix");
#endif
    }

    return menu;
}

void EditorCommands::menuItemSelected (int menuItemID, int)
{
    // Handles menu items by ID: shows the About message or opens one of two web pages through the
    // editor; any other ID is ignored here.
    switch (menuItemID)
    {
        case showAbout:
            editor.showMessage (juce::AlertWindow::InfoIcon, "Curvix", PluginEditor::aboutMessage());
            break;
        case getHelp:
            editor.openWebPage (PluginEditor::helpPageUrl(), "Get Help", PluginEditor::helpElsewhereText());
            break;
        case getInduxor:
            editor.openWebPage (PluginEditor::induxorPageUrl(), "Get Induxor", "The Induxor is at " + PluginEditor::induxorPageUrl().toString (false) + ".");
            break;
        default:
            break;
    }
}

juce::ApplicationCommandTarget* EditorCommands::getNextCommandTarget()
{
    // Commands not handled here go to the nearest ancestor that is a command target; a null result
    // ends the chain.
    return editor.findParentComponentOfClass<juce::ApplicationCommandTarget>();
}

void EditorCommands::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    // Emptied first, so the list holds only what this call adds.
    commands.clearQuick();

    // The first four differ by host: the stand-alone adds audio settings, a plug-in adds About.
    if (editor.standalone)
        commands.addArray ({exportCsv, getHelp, getInduxor, adjustAudioSettings});
    else
        commands.addArray ({exportCsv, getHelp, getInduxor, showAbout});

    // These twenty-one commands are registered in both hosts.
    commands.addArray ({toggleCursorReadout, toggleResonanceTable, showPickupWindow, saveImageFile, toggleSyncDetection, toggleFastSweep,
                        undoSlot, calibrateRig, saveRigCalibration, loadRigCalibration, clearRigCalibration, togglePhase, setLevels,
                        toggleAutoLevel, referenceBand, toggleImpedance, setReferenceResistor, measureImpedanceOpen, measureImpedanceShort,
                        clearImpedanceStandards});

#if JUCE_LINUX
    if (editor.standalone)
        commands.add (quitApplication);
#endif
}

void EditorCommands::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    // Ticks and active flags are read from live state at query time. Whatever changes that state
    // has to call commandStatusChanged for menus and shortcuts to catch up, as flipMeasuringSwitch
    // does.
    switch (commandID)
    {
        case exportCsv:
            result.setInfo ("Export", "Export visible plots to CSV file", "File", 0);
            // commandModifier is Command on macOS and Control elsewhere.
            result.addDefaultKeypress ('e', juce::ModifierKeys::commandModifier);
            break;
        case adjustAudioSettings:
            result.setInfo ("Audio", "Adjust audio settings", "Settings", 0);
            break;
        case showAbout:
            result.setInfo ("About", "About Curvix", "Help", 0);
            break;
        case getHelp:
            result.setInfo ("Get Help", "Customer Service", "Help", 0);
            break;
        case getInduxor:
            result.setInfo ("Get Induxor", "Online Store", "Help", 0);
            break;
        case toggleCursorReadout:
            result.setInfo ("Cursor Readout", "Show the levels of the curves at the mouse", "View", 0);
            result.setTicked (editor.plotter.isShowingCursorReadout());
            break;
        case toggleResonanceTable:
            result.setInfo ("Resonance Table", "Show peak, height, Q and bandwidth of every curve", "View", 0);
            result.setTicked (editor.plotter.isShowingResonanceTable());
            result.addDefaultKeypress ('r', juce::ModifierKeys::commandModifier);
            break;
        case togglePhase:
            result.setInfo ("Phase", "Show the phase of the curves that carry one, against an axis in degrees", "View", 0);
            result.setTicked (editor.plotter.isShowingPhase());
            break;
        case referenceBand:
        {
            // Ticked while a slot is the reference, named with its tolerance; choosing it clears it.
            const auto reference = editor.getReference();
            result.setInfo (reference ? "Reference Band: " + reference->describe() : juce::String ("Reference Band"),
                            "Mark the live curve's points that lie outside a slot's curve plus or minus a tolerance; "
                            "right-click a slot to use it as the reference",
                            "View", 0);
            result.setTicked (reference.has_value());
            result.setActive (reference.has_value());
            break;
        }
        case setLevels:
            result.setInfo ("Set Levels", "Probe the device and set the volume so that its strongest return lies 6 dB below full scale",
                            "Measure", 0);
            // Greyed while a level probe or a rig measurement is already running.
            result.setActive (! editor.processor.isProbingLevels() && ! editor.processor.isMeasuringRig());
            break;
        case toggleAutoLevel:
            result.setInfo ("Auto Level", "Set the levels before every pass that starts a curve", "Measure", 0);
            // perform sets the opposite of this tick, so the item flips the editor's auto-level
            // flag.
            result.setTicked (editor.isAutoLevelOn());
            break;
        case saveImageFile:
            result.setInfo (juce::String::fromUTF8 ("Save Image\xe2\x80\xa6"), "Save a picture of the plot as a PNG file", "File", 0);
            result.addDefaultKeypress ('s', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);
            break;
        case quitApplication:
            result.setInfo ("Quit", "Quit Curvix", "File", 0);
            result.addDefaultKeypress ('q', juce::ModifierKeys::commandModifier);
            break;
        case showPickupWindow:
            result.setInfo (juce::String::fromUTF8 ("Pickup\xe2\x80\xa6"), "Inductance and capacitance of a pickup from two curves, and its response under a load", "View", 0);
            break;
        case undoSlot:
        {
            // The editor returns the label of the change that can be undone, or an empty string
            // when there is none. Empty leaves the item named Undo and disabled.
            const auto undoable = editor.undoableSlotChange();
            result.setInfo (undoable.isNotEmpty() ? undoable : juce::String ("Undo"),
                            "Put back the curve a slot's clear or a load over it replaced", "File", 0);
            result.setActive (undoable.isNotEmpty());
            result.addDefaultKeypress ('z', juce::ModifierKeys::commandModifier);
            break;
        }
        case toggleSyncDetection:
            // Description and tick come from the on-screen toggle, so the menu item and the toggle
            // agree whenever the menu is built.
            result.setInfo ("Synchronous Detection", editor.syncDetectionToggle.getTooltip(), "Measure", 0);
            result.setTicked (editor.syncDetectionToggle.getToggleState());
            break;
        case toggleFastSweep:
            result.setInfo ("Fast Sweep", editor.fastSweepToggle.getTooltip(), "Measure", 0);
            result.setTicked (editor.fastSweepToggle.getToggleState());
            break;
        case calibrateRig:
            result.setInfo (juce::String::fromUTF8 ("Calibrate\xe2\x80\xa6"),
                            "Measure the rig alone (a loopback, or the exciter into a reference coil) to divide it out of every curve", "Measure", 0);
            break;
        case saveRigCalibration:
            result.setInfo (juce::String::fromUTF8 ("Save Calibration\xe2\x80\xa6"), "Save the active rig calibration as a text file", "Measure", 0);
            // Saving and clearing need an active calibration; loading is offered at any time.
            result.setActive (editor.getActiveCalibration() != nullptr);
            break;
        case loadRigCalibration:
            result.setInfo (juce::String::fromUTF8 ("Load Calibration\xe2\x80\xa6"), "Load a rig calibration from a text file and divide it out of every curve", "Measure", 0);
            break;
        case clearRigCalibration:
            result.setInfo ("Clear Calibration", "Stop dividing the rig out of the curves", "Measure", 0);
            result.setActive (editor.getActiveCalibration() != nullptr);
            break;
        case toggleImpedance:
            result.setInfo ("Impedance", "Measure the impedance of the device behind a reference resistor: input 1 across the device, "
                                         "input 2 at the output side of the resistor", "Measure", 0);
            result.setTicked (editor.processor.isImpedanceModeOn());
            // Impedance mode and the resistor value cannot change while an open or short standard
            // is being measured. The standard measurements themselves are blocked only during a
            // rig measurement.
            result.setActive (! editor.isMeasuringStandard());
            break;
        case setReferenceResistor:
            result.setInfo (juce::String::fromUTF8 ("Reference Resistor\xe2\x80\xa6"),
                            juce::String::fromUTF8 ("The resistor between the output and the device, in ohms (100k, 100 k\xce\xa9)"), "Measure", 0);
            result.setActive (! editor.isMeasuringStandard());
            break;
        case measureImpedanceOpen:
            result.setInfo (juce::String::fromUTF8 ("Measure Open\xe2\x80\xa6"),
                            "Measure the fixture with the leads apart, to take the inputs out of every impedance", "Measure", 0);
            result.setActive (! editor.processor.isMeasuringRig());
            break;
        case measureImpedanceShort:
            result.setInfo (juce::String::fromUTF8 ("Measure Short\xe2\x80\xa6"),
                            "Measure the fixture with the leads joined by a wire, to take the leads out of every impedance", "Measure", 0);
            result.setActive (! editor.processor.isMeasuringRig());
            break;
        case clearImpedanceStandards:
            result.setInfo ("Clear Open and Short", "Measure impedances without taking the fixture out", "Measure", 0);
            // Needs stored standards and no standard measurement in progress.
            result.setActive (editor.hasImpedanceStandards() && ! editor.isMeasuringStandard());
            break;
        default:
            break;
    }
}

bool EditorCommands::perform (const InvocationInfo& info)
{
    // Returning true reports the command as handled; most cases hand straight to one editor
    // method.
    switch (info.commandID)
    {
        case exportCsv:
            exportWithToneStopped();
            return true;
        case toggleSyncDetection:
        // These three flip processor parameters rather than editor state.
        case toggleFastSweep:
        case toggleImpedance:
            flipMeasuringSwitch (info.commandID);
            return true;
        case setReferenceResistor:
            editor.askReferenceResistor();
            return true;
        case measureImpedanceOpen:
            editor.openStandardWindow (ImpedanceStandard::Kind::open);
            // Open and short share one editor window, told apart by the standard's kind.
            return true;
        case measureImpedanceShort:
            editor.openStandardWindow (ImpedanceStandard::Kind::shorted);
            return true;
        case clearImpedanceStandards:
            editor.clearImpedanceStandards();
            return true;
        case toggleCursorReadout:
            // The new value is the opposite of what the plot shows now.
            editor.setViewOption (toggleCursorReadout, ! editor.plotter.isShowingCursorReadout());
            return true;
        case toggleResonanceTable:
            editor.setViewOption (toggleResonanceTable, ! editor.plotter.isShowingResonanceTable());
            return true;
        case togglePhase:
            editor.setViewOption (togglePhase, ! editor.plotter.isShowingPhase());
            return true;
        case setLevels:
            editor.setLevels();
            return true;
        case referenceBand:
            // Choosing the ticked Reference Band item clears the reference; getCommandInfo leaves
            // the item inactive when none is set.
            editor.clearReference();
            return true;
        case toggleAutoLevel:
            editor.setAutoLevel (! editor.isAutoLevelOn());
            return true;
        case undoSlot:
            editor.undoSlotChange();
            return true;
        case saveImageFile:
            editor.saveImage();
            return true;
        case quitApplication:
            // As the window's close button: the application stores its settings and quits.
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();

            return true;
        case showPickupWindow:
            editor.openPickupWindow();
            return true;
        case calibrateRig:
            editor.openCalibrationWindow();
            return true;
        case saveRigCalibration:
            editor.saveCalibration();
            return true;
        case loadRigCalibration:
            editor.loadCalibration();
            return true;
        case clearRigCalibration:
            editor.clearCalibration();
            return true;
        case adjustAudioSettings:
            // The audio device is the application shell's: the window around the editor opens its settings.
            if (auto* target = getNextCommandTarget())
                return target->perform (info);

            return false;
        default:
            return true;
    }
}

void EditorCommands::exportWithToneStopped()
{
    // The tone stops while the dialog is open and starts again afterwards if it was on.
    const bool wasRunning = (bool) editor.processor.generatorOn.getValue();

    // A synchronous notification runs the button's handlers before the dialog opens, so the tone
    // is off by then.
    if (wasRunning)
        editor.generatorButton.setToggleState (false, juce::sendNotificationSync);

    // The export finishes later; the SafePointer lets the callback notice that the editor was
    // deleted meanwhile and skip restarting the tone.
    juce::Component::SafePointer<PluginEditor> safeEditor (&editor);
    auto onDone = [safeEditor, wasRunning]
    {
        // Only a tone that was on before the export is switched back on.
        if (wasRunning && safeEditor != nullptr)
            safeEditor->generatorButton.setToggleState (true, juce::sendNotificationSync);
    };

    editor.exportFile (std::move (onDone));
}

void EditorCommands::flipMeasuringSwitch (juce::CommandID command)
{
    // Through the parameter, so that the switch, the state and the engine follow.
    const auto* id = command == toggleSyncDetection ? ParameterIDs::syncDetection
                     : command == toggleFastSweep   ? ParameterIDs::fastSweep
                                                    : ParameterIDs::impedanceMode;
    auto* parameter = editor.parameters.getParameter (id);
    parameter->beginChangeGesture();
    // Normalised values above 0.5 count as on, so 1.0 becomes 0.0 and 0.3 becomes 1.0. The begin
    // and end gesture calls bracket the change as one user action for the host.
    parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
    parameter->endChangeGesture();

    // The view follows the kind the live curve now measures.
    if (command == toggleImpedance)
        editor.followLiveCurveKind();

    // Makes menus and shortcuts re-read the tick that just changed.
    editor.commandManager.commandStatusChanged();
}

} // namespace curvix
