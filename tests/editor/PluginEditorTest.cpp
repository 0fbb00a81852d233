/*
 * Drives a PluginEditor on a real PluginProcessor the way a user would, through EditorAccess,
 * which hands out the editor's buttons, toggles, sliders, slots, plotter, menu bar and command
 * manager. Most tests use EditorFixture, whose base supplies the processor, the editor, a scripted
 * input that runs audio blocks, the collected message boxes and helpers that measure points and
 * dispatch pending messages. Buttons and commands set the processor's flags, editor timer ticks
 * turn the processor's state into status text and row visibility, and captures, loads and saves
 * move curves between the processor, the slots, files and the plot view. Each failing load or save
 * must leave the slots and old files as they were and report itself in one message.
 */
#include "editor/EditorProbe.h"
#include "editor/PluginEditor.h"
#include "engine/ParameterIDs.h"
#include "engine/PluginProcessor.h"
#include "engine/ScriptedInput.h"
#include "rig/MeasurementRig.h"
#include "support/AllocationCounter.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

namespace curvix
{
/** Reaches the editor's children, as a user would see them. */
struct EditorAccess
{
    explicit EditorAccess (PluginEditor& e)
        : editor (e)
    {
    }

    DynamicButton& startStop() { return editor.startStopButton; }
    DynamicButton& generator() { return editor.generatorButton; }
    DynamicButton& swipe() { return editor.swipeButton; }
    juce::ToggleButton& induxorLoad() { return editor.induxorLoadToggle; }
    juce::ToggleButton& syncDetection() { return editor.syncDetectionToggle; }
    juce::ToggleButton& fastSweep() { return editor.fastSweepToggle; }
    juce::Label& status() { return editor.statusLabel; }
    juce::KeyPressMappingSet& keyMappings() { return *editor.commandManager.getKeyMappings(); }
    juce::Slider& resistanceSlider() { return editor.resistanceSlider; }
    juce::Label& resistanceLabel() { return editor.resistanceLabel; }
    juce::Slider& inductanceSlider() { return editor.inductanceSlider; }
    // Finds the slider of the four captioned knob slots whose label text equals the caption; when
    // none matches it falls back to the resistance slider, so a misspelt caption lands on that
    // slider without a failure.
    juce::Slider& knob (const char* caption)
    {
        for (auto* slot : {&editor.gainSlot, &editor.volumeSlot, &editor.minFrequencySlot, &editor.maxFrequencySlot})
            if (slot->label.getText() == caption)
                return slot->slider;

        return editor.resistanceSlider;
    }
    juce::TextButton& clear() { return editor.clearButton; }
    PlotSlot& slot (int i) { return *editor.plotSlots[(size_t) i]; }
    Plotter& plotter() { return editor.plotter; }
    juce::MenuBarComponent* menuBar() { return editor.menuBar.get(); }
    juce::ApplicationCommandManager& commands() { return editor.commandManager; }

    PluginEditor& editor;
};
} // namespace curvix

using namespace curvix;

namespace
{
/** A processor with a measured live curve and an editor on it. */
struct EditorFixture : EditorProbeFixture
{
    // Returns a fresh EditorAccess each call; it only holds a reference, so copies all reach the
    // same editor.
    EditorAccess access() { return EditorAccess (*editor); }
};

// Reads a juce::Value holding a flag as bool.
bool isOn (const juce::Value& v) { return (bool) v.getValue(); }
} // namespace

// 900 × 650 is both the opening size and the smallest allowed: a request for 100 × 100 is raised
// to 900 × 650, one for 9000 × 9000 capped at 5000 × 5000.
TEST_F (EditorFixture, FreshEditorIsNineHundredBySixFiftyWithinItsLimits)
{
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 650);
    editor->setBoundsConstrained ({0, 0, 100, 100});
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 650);
    editor->setBoundsConstrained ({0, 0, 9000, 9000});
    EXPECT_EQ (editor->getWidth(), 5000);
    EXPECT_EQ (editor->getHeight(), 5000);
}

TEST_F (EditorFixture, StartSwitchesGeneratorAndSweepOnWithARestart)
{
    auto a = access();
    EXPECT_EQ (a.startStop().getButtonText(), "start");
    input.runBlock(); // consume the constructor's reset
    ASSERT_FALSE (processor.isRestartPending());

    // A synchronous notification runs the button's handler before the next line, so the flags
    // below are already set.
    a.startStop().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (processor.isRestartPending());
    EXPECT_TRUE (isOn (processor.generatorOn));
    EXPECT_TRUE (isOn (processor.swipingOn));
    EXPECT_EQ (a.startStop().getButtonText(), "stop");
    EXPECT_EQ (a.generator().getButtonText(), "stop generator");
    EXPECT_EQ (a.swipe().getButtonText(), "pause swipe");

    input.runBlock();
    a.startStop().setToggleState (false, juce::sendNotificationSync);
    // Stopping requests a restart too, and switches both the generator and the sweep off.
    EXPECT_TRUE (processor.isRestartPending());
    EXPECT_FALSE (isOn (processor.generatorOn));
    EXPECT_FALSE (isOn (processor.swipingOn));
    EXPECT_EQ (a.startStop().getButtonText(), "start");
}

TEST_F (EditorFixture, StartWithTheGeneratorAlreadyOnOnlyTurnsToStop)
{
    auto a = access();
    input.runBlock(); // consume the constructor's reset

    // The generator's own button turns start/stop to "stop"; its action then finds the
    // generator on and does nothing more: no restart, the sweep stays paused.
    a.generator().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (isOn (processor.generatorOn));
    EXPECT_EQ (a.startStop().getButtonText(), "stop");
    EXPECT_TRUE (a.startStop().getToggleState());
    EXPECT_FALSE (processor.isRestartPending());
    EXPECT_FALSE (isOn (processor.swipingOn));

    a.generator().setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (isOn (processor.generatorOn));
    EXPECT_EQ (a.startStop().getButtonText(), "stop") << "switching the generator off does not turn it back";
}

TEST_F (EditorFixture, PrepareSwitchingOffShowsOnTheButtons)
{
    auto a = access();
    a.startStop().setToggleState (true, juce::sendNotificationSync);
    // Preparing the processor switches generator and sweep off; dispatch delivers the resulting
    // updates to the buttons.
    processor.prepareToPlay (48000.0, 512);
    dispatch();
    EXPECT_FALSE (a.generator().getToggleState());
    EXPECT_FALSE (a.swipe().getToggleState());
    EXPECT_EQ (a.generator().getButtonText(), "start generator");
}

TEST_F (EditorFixture, CaptureWithoutDataShowsNoData)
{
    // Nothing has been measured yet, so the capture refuses with exactly one message and the slot
    // stays empty.
    editor->captureSlot (0);
    ASSERT_EQ (messages.size(), 1);
    EXPECT_EQ (messages[0], "No Data: There is no active plot. Use Start button to collect data.");
    EXPECT_TRUE (access().slot (0).empty);
}

TEST_F (EditorFixture, CaptureCopiesResetsAndRegisters)
{
    measureSomePoints();
    auto a = access();
    PlotData live;
    // A copy of the live curve taken before the capture, because the capture asks the processor to
    // reset it.
    processor.copyActivePlot (live);

    editor->captureSlot (0);
    auto& slot = a.slot (0);
    ASSERT_FALSE (slot.empty);
    ASSERT_NE (slot.data, nullptr);
    // A currentIndex of -1 in the slot's copy marks a curve that is no longer being measured.
    EXPECT_EQ (slot.data->currentIndex, -1);
    EXPECT_EQ (slot.data->firstValid, live.firstValid);
    EXPECT_EQ (slot.data->lastValid, live.lastValid);
    EXPECT_EQ (slot.data->points[2].db, live.points[2].db);
    EXPECT_TRUE (slot.name.isEmpty());
    // 36 characters is the length of a UUID in its usual hyphenated text form.
    EXPECT_EQ (slot.uuid.length(), 36);
    // The capture asks for the live curve to be reset, and the slot's curve appears in the plot
    // view under its uuid.
    EXPECT_TRUE (processor.isResetPending());
    EXPECT_EQ (a.plotter().getPlots().count (slot.uuid), 1u);

    // The live curve is gone: a second capture right away has nothing to take.
    editor->captureSlot (1);
    EXPECT_TRUE (a.slot (1).empty);
    EXPECT_EQ (messages.size(), 1);

    // Another curve in another slot gets its own uuid.
    measureSomePoints();
    editor->captureSlot (1);
    // The streamed values show why the slot stayed empty if the assertion fails: the messages, the
    // pending reset and the live curve's state.
    EXPECT_FALSE (a.slot (1).empty) << messages.joinIntoString ("|") << " pending " << (int) processor.isResetPending()
                                    << " live " << processor.readActivePlot().hasData() << " last " << processor.readActivePlot().lastValid;
    EXPECT_NE (a.slot (1).uuid, slot.uuid);
}

TEST_F (EditorFixture, ARenamedSlotIsNamedInThePlotViewAtOnce)
{
    measureSomePoints();
    auto a = access();
    editor->captureSlot (0);
    // Renaming through the label with a synchronous notification updates the plot view's entry at
    // once.
    a.slot (0).nameLabel.setText ("neck", juce::sendNotificationSync);
    EXPECT_EQ (a.plotter().getPlots().at (a.slot (0).uuid).name, "neck");

    // A hidden curve stays hidden.
    editor->captureSlot (0);
    a.slot (0).nameLabel.setText ("bridge", juce::sendNotificationSync);
    EXPECT_EQ (a.plotter().getPlots().count (a.slot (0).uuid), 0u);
}

TEST_F (EditorFixture, HideShowAndClear)
{
    measureSomePoints();
    auto a = access();
    editor->captureSlot (2);
    auto& slot = a.slot (2);
    const auto uuid = slot.uuid;

    editor->captureSlot (2); // hide
    EXPECT_TRUE (slot.hidden);
    EXPECT_EQ (a.plotter().getPlots().count (uuid), 0u);
    EXPECT_EQ (slot.captureButton.getButtonText(), "show");

    // The name is set on the slot directly, not through its label; showing the curve again still
    // picks it up.
    slot.name = "bridge pickup";
    editor->captureSlot (2); // show again, same uuid, current name
    EXPECT_FALSE (slot.hidden);
    ASSERT_EQ (a.plotter().getPlots().count (uuid), 1u);
    EXPECT_EQ (a.plotter().getPlots().at (uuid).name, "bridge pickup");
    EXPECT_EQ (slot.captureButton.getButtonText(), "hide");

    // Clearing a hidden slot leaves the view alone; the slot looks new again.
    editor->captureSlot (2);
    const auto entriesBefore = a.plotter().getPlots().size();
    editor->clearSlot (2);
    EXPECT_TRUE (slot.empty);
    // Clearing a hidden slot removes nothing from the view, since its curve is not there.
    EXPECT_EQ (a.plotter().getPlots().size(), entriesBefore);
    EXPECT_EQ (slot.captureButton.getButtonText(), "capture");

    editor->clearSlot (2); // an empty slot: nothing happens
    EXPECT_TRUE (slot.empty);
}

TEST_F (EditorFixture, StatusWarnings)
{
    auto a = access();

    // Generator off: no warning, whatever the conditions.
    processor.signalTooLow = true;
    processor.noInputChannel = true;
    editor->timerCallback();
    EXPECT_FALSE (a.status().isVisible());

    // Generator on with both conditions: the no-input text wins.
    processor.generatorOn = true;
    editor->timerCallback();
    EXPECT_TRUE (a.status().isVisible());
    // With both faults at once, the missing input channel is the text shown.
    EXPECT_EQ (a.status().getText(), "No input channel, please configure audio");

    // The cause changes while shown: the text stays until the label is hidden and shown again.
    processor.noInputChannel = false;
    editor->timerCallback();
    // The low-signal fault is still on, so the label stays up with its first text until both
    // faults are gone.
    EXPECT_EQ (a.status().getText(), "No input channel, please configure audio");

    processor.signalTooLow = false;
    editor->timerCallback();
    EXPECT_FALSE (a.status().isVisible());

    processor.signalTooLow = true;
    editor->timerCallback();
    EXPECT_EQ (a.status().getText(), "Signal level is too low, please adjust volume");
}

TEST_F (EditorFixture, InduxorRowsFollowTheLoadToggleWithinOneTick)
{
    auto a = access();
    // The first tick sets which rows are visible; the resistance row starts hidden.
    editor->timerCallback();
    EXPECT_FALSE (a.resistanceSlider().isVisible());

    // Toggling the load takes effect on the next editor tick, which shows all three of the coil's
    // rows.
    a.induxorLoad().setToggleState (true, juce::sendNotificationSync);
    editor->timerCallback();
    EXPECT_TRUE (a.resistanceSlider().isVisible());
    EXPECT_TRUE (a.resistanceLabel().isVisible());
    EXPECT_TRUE (a.inductanceSlider().isVisible());
    EXPECT_TRUE (processor.getDiagnostics().induxorLoadOn) << "the toggle is attached to the parameter";

    a.induxorLoad().setToggleState (false, juce::sendNotificationSync);
    editor->timerCallback();
    EXPECT_FALSE (a.inductanceSlider().isVisible());
}

TEST_F (EditorFixture, MeasuringSwitchesShareTheirRowsWithTheCoilAndLiveInTheMeasureMenu)
{
    auto a = access();
    editor->timerCallback();

    // Rows three and four of the options column, under "induxor load".
    EXPECT_TRUE (a.syncDetection().isVisible());
    EXPECT_TRUE (a.fastSweep().isVisible());
    EXPECT_EQ (a.syncDetection().getButtonText(), "synchronous detection");
    EXPECT_EQ (a.fastSweep().getButtonText(), "fast sweep");
    EXPECT_FALSE (a.syncDetection().getTooltip().isEmpty());
    // The two switches stack directly under the load toggle, and the first one takes the
    // resistance row's bounds, widened to start at its label.
    EXPECT_EQ (a.syncDetection().getY(), a.induxorLoad().getBottom());
    EXPECT_EQ (a.fastSweep().getY(), a.syncDetection().getBottom());
    EXPECT_EQ (a.syncDetection().getBounds(), a.resistanceSlider().getBounds().withLeft (a.resistanceLabel().getX()));

    // The switches are the parameters.
    a.syncDetection().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (processor.isSyncDetectionOn());

    // The coil's values take the rows while the load is on; the menu still reaches the switches.
    a.induxorLoad().setToggleState (true, juce::sendNotificationSync);
    editor->timerCallback();
    EXPECT_FALSE (a.syncDetection().isVisible());
    EXPECT_FALSE (a.fastSweep().isVisible());
    EXPECT_TRUE (a.resistanceSlider().isVisible());

    // invokeDirectly with false runs the command synchronously; the hidden switch's toggle follows
    // the parameter.
    ASSERT_TRUE (a.commands().invokeDirectly (curvix::toggleFastSweep, false));
    EXPECT_TRUE (processor.isFastSweepOn());
    EXPECT_TRUE (a.fastSweep().getToggleState());
    ASSERT_TRUE (a.commands().invokeDirectly (curvix::toggleSyncDetection, false));
    EXPECT_FALSE (processor.isSyncDetectionOn());

    juce::ApplicationCommandInfo info (curvix::toggleFastSweep);
    editor->getCommands().getCommandInfo (curvix::toggleFastSweep, info);
    // The menu item is ticked while the parameter is on.
    EXPECT_TRUE ((info.flags & juce::ApplicationCommandInfo::isTicked) != 0);
}

TEST_F (EditorFixture, ClippedInputIsSaidWhileItLasts)
{
    auto a = access();
    processor.generatorOn = true;
    processor.signalTooLow = false;
    processor.inputClipped = true;
    editor->timerCallback();
    EXPECT_TRUE (a.status().isVisible());
    EXPECT_EQ (a.status().getText(), "Input clipped, lower volume or gain");

    processor.inputClipped = false;
    editor->timerCallback();
    EXPECT_FALSE (a.status().isVisible());
}

TEST (EditorStatus, MeasurementsThatRunOutOfTimeAndHumAreSaidInWordsToActOn)
{
    using Cause = PluginProcessor::UnsettledCause;
    using curvix::PluginEditor;

    // No cause gives no text; the second argument true drops the advice to switch on synchronous
    // detection, leaving only "Raise the volume."
    EXPECT_EQ (StatusLine::unsettledText (Cause::none, false), "");
    EXPECT_EQ (StatusLine::unsettledText (Cause::signal, false),
               "The input does not settle: hum or noise much stronger than the tone. Raise the volume, or switch on synchronous detection.");
    EXPECT_EQ (StatusLine::unsettledText (Cause::signal, true), "The input does not settle: hum or noise much stronger than the tone. Raise the volume.");
    EXPECT_TRUE (StatusLine::unsettledText (Cause::dropouts, false).contains ("buffer size"));

    // Formatting: 1.234 dB shows as "1.2 dB" and 0.034 dB as "0.03 dB"; 6800 Hz as "6.8 kHz" and
    // 40 Hz as "40 Hz"; an empty excess gives no text.
    EXPECT_EQ (StatusLine::excessText ({1.234f, 6800.0f}), "Hum or noise adds 1.2 dB at 6.8 kHz: switch on synchronous detection");
    EXPECT_EQ (StatusLine::excessText ({0.034f, 40.0f}), "Hum or noise adds 0.03 dB at 40 Hz: switch on synchronous detection");
    EXPECT_EQ (StatusLine::excessText ({}), "");
}

TEST_F (EditorFixture, HumThePlainRmsReadsIsSaidUntilSynchronousDetectionIsOn)
{
    auto a = access();

    // A pickup by a transformer: mains hum 7 dB below its return at 40 Hz, measured with the plain
    // RMS.
    curvix::sim::PickupParameters pickup;
    pickup.referenceFrequency = 40.0;
    pickup.referenceGain = 0.1;
    // 0.25 × 0.1 / √2 ≈ 0.0177 is the RMS of a sine of peak 0.025; 10^(−7/20) ≈ 0.447 lowers it by
    // 7 dB, to about 0.0079.
    pickup.humRms = 0.25 * 0.1 / std::sqrt (2.0) * std::pow (10.0, -7.0 / 20.0);
    curvix::sim::MeasurementRig rig (processor, {48000.0, 512, 1, 1}, pickup);
    ASSERT_TRUE (rig.prepare());
    // The plain RMS detector is chosen by setting the parameter's normalised value to 0.
    processor.parameters.getParameter (curvix::ParameterIDs::syncDetection)->setValueNotifyingHost (0.0f);
    processor.generatorOn = true;
    processor.swipingOn = true;

    // Runs the simulated rig until four points are measured (lastValid reaches 3), with a limit of
    // 60 passed to the rig.
    ASSERT_TRUE (rig.runUntil ([this]
                               { return processor.readActivePlot().lastValid >= 3; },
                               60.0));
    editor->timerCallback();
    EXPECT_TRUE (a.status().isVisible());
    EXPECT_TRUE (a.status().getText().startsWith ("Hum or noise adds ")) << a.status().getText();
    EXPECT_TRUE (a.status().getText().endsWith (": switch on synchronous detection")) << a.status().getText();
    // Hum raises the level instead of delaying it: no point counts as unsettled and none is
    // measured again.
    EXPECT_EQ (processor.getUnsettledPoints(), 0u) << "hum is measured, not waited out";
    EXPECT_EQ (processor.getPointsMeasuredAgain(), 0u) << "hum is no dropout";

    // Switching synchronous detection on removes the hum notice on the next tick.
    processor.parameters.getParameter (curvix::ParameterIDs::syncDetection)->setValueNotifyingHost (1.0f);
    editor->timerCallback();
    EXPECT_FALSE (a.status().isVisible());
}

TEST_F (EditorFixture, LiveCurveIsDrawnFromTheProcessorsCopy)
{
    measureSomePoints();
    auto a = access();
    // The plotter's own tick takes the processor's copy of the live curve into its entry under the
    // active key.
    a.plotter().timerCallback();
    const auto& entry = a.plotter().getPlots().at (Plotter::activePlotKey);
    ASSERT_NE (entry.data, nullptr);
    EXPECT_TRUE (entry.data->hasData());
    EXPECT_EQ (entry.data->currentIndex, processor.readActivePlot().currentIndex);
    // The live curve is drawn in red and named "DUT".
    EXPECT_EQ (entry.name, "DUT");
    EXPECT_EQ (entry.colour, juce::Colours::red);
}

//==============================================================================
TEST (EditorMenus, StandaloneAndPluginContents)
{
    PluginProcessor processor;

    struct Case
    {
        PluginEditor::Hosting hosting;
        juce::Array<juce::CommandID> commands;
        juce::StringArray file, help;
    };

    // Built from UTF-8 bytes so the expected text matches the menu item's text exactly.
    const auto saveImage = juce::String::fromUTF8 ("Save Image\xe2\x80\xa6");

    // Per hosting: the command IDs in order, then the File and Help menu texts; empty strings are
    // separators. Only the standalone editor has Audio and Quit, and the two put About at opposite
    // ends of Help.
    const Case cases[] = {
        {PluginEditor::Hosting::standalone, {5, 9, 10, 6, 11, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 15}, {"Export", saveImage, "Audio", "", "Undo", "", "Quit"}, {"Get Help", "Get Induxor", "About Curvix"}},
        {PluginEditor::Hosting::plugin, {5, 9, 10, 8, 11, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}, {"Export", saveImage, "", "Undo"}, {"About", "Get Help", "Get Induxor"}},
    };

    for (const auto& c : cases)
    {
        PluginEditor editor (processor, processor.parameters, c.hosting);
        EXPECT_EQ (editor.getCommands().getMenuBarNames(), juce::StringArray ("File", "View", "Measure", "Help"));
        // Both hostings draw a menu bar of their own.
        EXPECT_NE (EditorAccess (editor).menuBar(), nullptr) << "no application menu bar here: the editor shows its own";

        // The array starts with an extra ID; the equality check below only passes if
        // getAllCommands leaves just the editor's commands in it.
        juce::Array<juce::CommandID> commands {99};
        editor.getCommands().getAllCommands (commands);
        EXPECT_EQ (commands, c.commands);

        auto texts = [&] (int index)
        {
            juce::StringArray result;
            // Iterates the menu's items in order and collects each item's text, separators
            // included.
            const auto menu = editor.getCommands().getMenuForIndex (index, {});
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                result.add (it.getItem().text);
            return result;
        };

        EXPECT_EQ (texts (0), c.file);
        EXPECT_EQ (texts (1), juce::StringArray ("Cursor Readout", "Resonance Table", "Phase", "Reference Band", "", juce::String::fromUTF8 ("Pickup\xe2\x80\xa6")));
        EXPECT_EQ (texts (2), juce::StringArray ("Synchronous Detection", "Fast Sweep", "", juce::String::fromUTF8 ("Calibrate\xe2\x80\xa6"),
                                                 juce::String::fromUTF8 ("Save Calibration\xe2\x80\xa6"),
                                                 juce::String::fromUTF8 ("Load Calibration\xe2\x80\xa6"), "Clear Calibration", "", "Set Levels",
                                                 "Auto Level", "", "Impedance", juce::String::fromUTF8 ("Reference Resistor\xe2\x80\xa6"),
                                                 juce::String::fromUTF8 ("Measure Open\xe2\x80\xa6"), juce::String::fromUTF8 ("Measure Short\xe2\x80\xa6"),
                                                 "Clear Open and Short"));
        EXPECT_EQ (texts (3), c.help);
        // There are four menus, so index 4 gives an empty menu.
        EXPECT_EQ (texts (4), juce::StringArray());

        const struct
        {
            juce::CommandID command;
            juce::KeyPress key;
        } keys[] = {{exportCsv, juce::KeyPress ('e', juce::ModifierKeys::commandModifier, 0)},
                    {saveImageFile, juce::KeyPress ('s', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)},
                    {undoSlot, juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)},
                    {quitApplication, juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0)}};

        for (const auto& k : keys)
        {
            // Skips shortcuts whose command this hosting does not have, such as Quit in the
            // plugin.
            if (! commands.contains (k.command))
                continue;

            juce::ApplicationCommandInfo info (k.command);
            editor.getCommands().getCommandInfo (k.command, info);
            ASSERT_EQ (info.defaultKeypresses.size(), 1) << k.command;
            EXPECT_EQ (info.defaultKeypresses[0], k.key) << k.command;
        }
    }
}

TEST (EditorMenus, ViewMenuTogglesTheOverlaysAndKeepsTheChoice)
{
    PluginProcessor processor;
    juce::PropertySet settings;

    // Collects the tick state of the View menu's command items, except the pickup window and the
    // reference band, leaving cursor readout, resonance table and phase in that order.
    const auto ticks = [] (PluginEditor& editor)
    {
        juce::StringArray result;
        const auto menu = editor.getCommands().getMenuForIndex (1, {});
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().commandManager != nullptr && it.getItem().itemID != curvix::showPickupWindow
                && it.getItem().itemID != curvix::referenceBand) // the overlays the view options keep
                result.add (it.getItem().isTicked ? "on" : "off");
        return result;
    };

    {
        PluginEditor editor (processor, processor.parameters, PluginEditor::Hosting::standalone);
        // The view options are read from these settings at once and written back on each change.
        editor.setViewSettings (&settings);
        auto a = EditorAccess (editor);

        // A settings file from before the View menu shows both.
        EXPECT_TRUE (a.plotter().isShowingCursorReadout());
        EXPECT_TRUE (a.plotter().isShowingResonanceTable());
        EXPECT_EQ (ticks (editor), juce::StringArray ("on", "on", "off"));
        EXPECT_FALSE (a.plotter().isShowingPhase()) << "the phase shows when asked for";

        juce::ApplicationCommandInfo info (curvix::toggleResonanceTable);
        editor.getCommands().getCommandInfo (curvix::toggleResonanceTable, info);
        ASSERT_EQ (info.defaultKeypresses.size(), 1);
        EXPECT_EQ (info.defaultKeypresses[0], juce::KeyPress ('r', juce::ModifierKeys::commandModifier, 0));

        // Ctrl+R through the editor's key mappings, as the user presses it.
        EXPECT_TRUE (a.keyMappings().keyPressed (juce::KeyPress ('r', juce::ModifierKeys::commandModifier, 0), &editor));
        EXPECT_FALSE (a.plotter().isShowingResonanceTable());
        EXPECT_EQ (ticks (editor), juce::StringArray ("on", "off", "off"));
        // The settings keep the names of the options that are on, separated by spaces.
        EXPECT_EQ (settings.getValue ("viewOptions"), "cursorReadout");

        editor.getCommands().invokeDirectly (curvix::toggleCursorReadout, false);
        EXPECT_FALSE (a.plotter().isShowingCursorReadout());
        // With both off the stored text is empty, but the key is still written, so the next run
        // does not fall back to the defaults.
        EXPECT_EQ (settings.getValue ("viewOptions"), "");
        EXPECT_TRUE (settings.containsKey ("viewOptions")) << "both off is a choice too";

        editor.getCommands().invokeDirectly (curvix::toggleResonanceTable, false);
        EXPECT_EQ (settings.getValue ("viewOptions"), "resonanceTable");

        editor.getCommands().invokeDirectly (curvix::togglePhase, false);
        EXPECT_TRUE (a.plotter().isShowingPhase());
        EXPECT_EQ (settings.getValue ("viewOptions"), "resonanceTable phase");
    }

    // The next run starts as the last one ended.
    PluginEditor editor (processor, processor.parameters, PluginEditor::Hosting::standalone);
    editor.setViewSettings (&settings);
    EXPECT_FALSE (EditorAccess (editor).plotter().isShowingCursorReadout());
    EXPECT_TRUE (EditorAccess (editor).plotter().isShowingResonanceTable());
    EXPECT_TRUE (EditorAccess (editor).plotter().isShowingPhase());
    EXPECT_EQ (ticks (editor), juce::StringArray ("off", "on", "on"));
}

TEST (EditorMenus, AudioCommandGoesToTheParentTarget)
{
    PluginProcessor processor;
    PluginEditor editor (processor, processor.parameters, PluginEditor::Hosting::standalone);
    juce::ApplicationCommandTarget::InvocationInfo info (adjustAudioSettings);

    // Without a parent that takes the command, perform reports it as not handled.
    EXPECT_FALSE (editor.getCommands().perform (info)) << "no parent target: not handled";

    struct Parent : juce::Component, juce::ApplicationCommandTarget
    {
        int performed = 0;
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& c) override { c.add (adjustAudioSettings); }
        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
        bool perform (const InvocationInfo& i) override
        {
            performed += i.commandID == adjustAudioSettings ? 1 : 0;
            return true;
        }
    } parent;

    parent.addAndMakeVisible (editor);
    // As a child of the parent, the editor passes the command on and the parent performs it once.
    EXPECT_TRUE (editor.getCommands().perform (info));
    EXPECT_EQ (parent.performed, 1);
    // The editor is detached before the locals are destroyed.
    parent.removeChildComponent (&editor);
}

TEST (EditorMenus, HelpCommandsThroughTheManagerAloneDoNothing)
{
    PluginProcessor processor;
    PluginEditor editor (processor, processor.parameters, PluginEditor::Hosting::plugin);
    juce::StringArray messages;
    editor.onMessageBox = [&] (const juce::String& t, const juce::String&)
    { messages.add (t); };

    // Performing the Help commands through the manager returns true, yet shows nothing; only a
    // menu selection opens the about box below.
    for (auto id : {showAbout, getHelp, getInduxor})
        EXPECT_TRUE (editor.getCommands().perform (juce::ApplicationCommandTarget::InvocationInfo (id)));

    EXPECT_TRUE (messages.isEmpty());

    editor.getCommands().menuItemSelected (showAbout, 1);
    ASSERT_EQ (messages.size(), 1);
    EXPECT_EQ (messages[0], "Curvix");
    EXPECT_TRUE (PluginEditor::aboutMessage().startsWith ("Version 1.2.305\n"));
    // The help page's path ends in "/help", and both pages are on one domain.
    EXPECT_EQ (PluginEditor::helpPageUrl().toString (false).fromLastOccurrenceOf ("/", true, false), "/help");
    EXPECT_TRUE (PluginEditor::induxorPageUrl().toString (false).endsWith ("/product/induxor"));
    EXPECT_EQ (PluginEditor::helpPageUrl().getDomain(), PluginEditor::induxorPageUrl().getDomain());
}

//==============================================================================
TEST_F (EditorFixture, PlotFileRoundTripThroughTheSlots)
{
    measureSomePoints();
    auto a = access();
    editor->captureSlot (0);
    a.slot (0).name = "neck pickup";

    // The ".curvix" extension selects the plot file format for both the write and the read.
    juce::TemporaryFile temp (".curvix");
    ASSERT_TRUE (editor->writeSlotPlot (0, temp.getFile()));
    EXPECT_TRUE (messages.isEmpty());

    // Loading into a hidden slot replaces its plot and shows the new one.
    editor->captureSlot (1); // nothing live right after the capture: "No Data"
    measureSomePoints();
    editor->captureSlot (1);
    editor->captureSlot (1); // hide
    const auto oldUuid = a.slot (1).uuid;
    ASSERT_TRUE (a.slot (1).hidden);

    // Reading into the hidden slot replaces its curve, removes the old entry from the view and
    // shows the new one under a new uuid.
    ASSERT_TRUE (editor->readSlotPlot (1, temp.getFile()));
    auto& loaded = a.slot (1);
    EXPECT_FALSE (loaded.hidden);
    EXPECT_EQ (loaded.name, "neck pickup");
    EXPECT_NE (loaded.uuid, oldUuid);
    EXPECT_NE (loaded.uuid, a.slot (0).uuid) << "a loaded plot gets a new identity";
    EXPECT_EQ (a.plotter().getPlots().count (oldUuid), 0u);
    EXPECT_EQ (a.plotter().getPlots().count (loaded.uuid), 1u);
    EXPECT_EQ (loaded.captureButton.getButtonText(), "hide");
    ASSERT_NE (loaded.data, nullptr);
    // A loaded curve is not being measured, so its index is -1, as for a capture.
    EXPECT_EQ (loaded.data->currentIndex, -1);

    for (int i = 0; i < a.slot (0).data->points.size(); ++i)
    {
        const auto& saved = a.slot (0).data->points[i];
        const auto& read = loaded.data->points[i];
        EXPECT_EQ (read.frequency, saved.frequency);
        // An unmeasured point is NaN in both; a measured one must agree within 0.0001 dB.
        EXPECT_TRUE ((std::isnan (read.db) && std::isnan (saved.db)) || std::abs (read.db - saved.db) < 1e-4f) << i;
    }
}

TEST_F (EditorFixture, TextFilesOtherToolsReadGoOutAndComeBack)
{
    measureSomePoints();
    auto a = access();
    editor->captureSlot (0);
    a.slot (0).name = "neck pickup";

    // The extension selects the text format, in either letter case.
    for (const auto* extension : {".txt", ".FRD"})
    {
        SCOPED_TRACE (extension);
        juce::TemporaryFile temp (extension);
        ASSERT_TRUE (editor->writeSlotPlot (0, temp.getFile()));
        const auto text = temp.getFile().loadFileAsString();
        // The header line is the curve's name after "* ", ending in CR LF.
        EXPECT_TRUE (text.startsWith ("* neck pickup\r\n")) << text;
        EXPECT_FALSE (text.contains ("<?xml"));

        ASSERT_TRUE (editor->readSlotPlot (2, temp.getFile()));
        const auto& saved = *a.slot (0).data;
        const auto& loaded = *a.slot (2).data;
        EXPECT_EQ (a.slot (2).name, "neck pickup") << "named as the file's header names the curve";

        // Every measured point, and nothing else, at the text's precision.
        int measured = 0;

        for (const auto& point : saved.points)
        {
            if (std::isnan (point.db))
                continue;

            ++measured;
            const auto found = std::find_if (loaded.points.begin(), loaded.points.end(), [&point] (const PlotPoint& p)
                                             { return std::abs (p.frequency - point.frequency) < 0.006f; });
            ASSERT_NE (found, loaded.points.end()) << point.frequency;
            EXPECT_NEAR (found->db, point.db, 0.0001) << point.frequency;
        }

        // Only measured points are written, so the loaded curve has exactly as many points as the
        // saved one has levels.
        EXPECT_EQ (loaded.points.size(), measured);
    }

    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("|");
}

TEST_F (EditorFixture, ATableOfSeveralCurvesAsksWhichOne)
{
    juce::TemporaryFile table (".csv");
    // Two level columns; the third row has no DUT level, so "neck" has three points and "DUT" two.
    ASSERT_TRUE (table.getFile().replaceWithText ("Frequency, (Hz)\tDUT\tneck\r\n40.00\t0.0000\t0.0000\r\n50.00\t0.5000\t1.0000\r\n"
                                                  "60.00\t\t2.0000\r\n"));
    juce::StringArray offered;
    std::function<void (int)> choose;
    // Keeps the chooser instead of showing a menu, so the test can answer later as the user would.
    editor->onChooseCurve = [&] (const juce::StringArray& names, std::function<void (int)> chooser)
    {
        offered = names;
        choose = std::move (chooser);
    };

    ASSERT_TRUE (editor->readSlotPlot (1, table.getFile()));
    EXPECT_EQ (offered, juce::StringArray ("DUT", "neck"));
    EXPECT_TRUE (access().slot (1).empty) << "nothing loaded before the choice";

    // Choosing index 1 loads the "neck" column, named after its header.
    choose (1);
    auto& slot = access().slot (1);
    ASSERT_FALSE (slot.empty);
    EXPECT_EQ (slot.name, "neck");
    ASSERT_EQ (slot.data->points.size(), 3);
    EXPECT_NEAR (slot.data->points[2].db, 2.0f, 1e-5f);

    // Cancelled: nothing changes.
    ASSERT_TRUE (editor->readSlotPlot (2, table.getFile()));
    // -1 answers as a cancel: the slot stays empty.
    choose (-1);
    EXPECT_TRUE (access().slot (2).empty);
}

TEST_F (EditorFixture, UnusableTextLeavesTheSlotAloneAndSaysWhy)
{
    measureSomePoints();
    editor->captureSlot (3);
    auto& slot = access().slot (3);
    const auto uuid = slot.uuid;

    const struct
    {
        const char* text;
        const char* why;
    } cases[] = {
        {"100\t0\n90\t1\n", "line 2"},
        {"100\t0\n200\tnan\n", "line 2"},
        {"100\t5000\n", "line 1"},
        {"* only a comment\n", ""},
        {"Frequency, (Hz)\tDUT\r\nabc\t1\r\n", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        messages.clear();
        juce::TemporaryFile file (".txt");
        ASSERT_TRUE (file.getFile().replaceWithText (c.text));
        EXPECT_FALSE (editor->readSlotPlot (3, file.getFile()));
        ASSERT_EQ (messages.size(), 1);
        // Each failure is one message that names the file and, where given, the line at fault; the
        // slot keeps its uuid.
        EXPECT_TRUE (messages[0].startsWith ("Load Failed: " + file.getFile().getFileName() + " could not be loaded")) << messages[0];
        EXPECT_TRUE (messages[0].contains (c.why)) << messages[0];
        EXPECT_EQ (slot.uuid, uuid);
    }
}

namespace
{
/** A pickup-like level in dB, a resonance at 4.6 kHz with a Q of 3, with the given decimals. */
juce::String pickupLevelText (double hz, int decimals)
{
    // A second-order resonance with Q = 3: the level is −10·log10((1 − x²)² + x²/Q²) with x = f /
    // 4600; at x = 1 this is −10·log10(1/9) ≈ 9.54 dB, and it tends to 0 dB at low frequencies.
    const auto x = hz / 4600.0;
    return juce::String (-10.0 * std::log10 ((1.0 - x * x) * (1.0 - x * x) + x * x / 9.0), decimals);
}

/** A linear export as room-acoustics tools write it: a header of "*" lines, then a line per
    step from DC (frequency, level, phase). */
juce::String linearExport (double stepHz, int steps)
{
    // Header lines begin with "*", the step written with two decimals.
    juce::MemoryOutputStream text;
    text << "* Measurement data\n* Frequency Step: " << juce::String (stepHz, 2) << " Hz\n* Start Frequency: 0.000\n"
         << "* Freq(Hz) SPL(dB) Phase(degrees)\n";

    // steps + 1 lines from 0 Hz; the DC line gets a fixed −80 dB instead of the formula, and every
    // phase is 0.
    for (int i = 0; i <= steps; ++i)
        text << juce::String (i * stepHz, 6) << " " << (i == 0 ? juce::String ("-80.000") : pickupLevelText (i * stepHz, 3)) << " 0.0000\n";

    return text.toString();
}
} // namespace

TEST_F (EditorFixture, LongLinearAndDecimalCommaExportsLoadIntoASlot)
{
    const struct
    {
        const char* description;
        juce::String text;
        int points;
        float lowHz, highHz;
    } cases[] = {
        {"a 1 Hz linear export, 24 001 lines from DC", linearExport (1.0, 24000), 24000, 1.0f, 24000.0f},
        {"a million points at 0.02 Hz", linearExport (0.02, 1000000), 1000000, 0.02f, 20000.0f},
        {"decimal commas between semicolons", "Frequenz (Hz);Pegel (dB)\r\n200,5;-3,25\r\n400;0,5\r\n1000,25;2\r\n", 3, 200.5f, 1000.25f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        juce::TemporaryFile file (".txt");
        ASSERT_TRUE (file.getFile().replaceWithText (c.text));
        ASSERT_TRUE (editor->readSlotPlot (2, file.getFile())) << messages.joinIntoString ("|");

        const auto& slot = access().slot (2);
        ASSERT_NE (slot.data, nullptr);
        ASSERT_EQ (slot.data->points.size(), c.points);
        EXPECT_EQ (slot.data->points.getFirst().frequency, c.lowHz);
        EXPECT_EQ (slot.data->points.getLast().frequency, c.highHz);

        // Analysed at every point it has, and drawn.
        const auto* analysis = access().plotter().getAnalysis (slot.uuid);
        ASSERT_NE (analysis, nullptr);
        // The analysis uses every point of the curve.
        EXPECT_EQ (analysis->pointsUsed, c.points);
        juce::Image image (juce::Image::RGB, access().plotter().getWidth(), access().plotter().getHeight(), true);
        juce::Graphics g (image);
        // Paints the view into an image, so drawing this many points is exercised too.
        access().plotter().paint (g);
    }

    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("|");
}

TEST_F (EditorFixture, ALongCurveSavesAsTextAndNeverAsAPlotFileThatCannotBeLoaded)
{
    juce::TemporaryFile exported (".txt");
    ASSERT_TRUE (exported.getFile().replaceWithText (linearExport (1.0, 24000)));
    ASSERT_TRUE (editor->readSlotPlot (0, exported.getFile()));

    juce::TemporaryFile plot (".curvix");
    ASSERT_TRUE (plot.getFile().replaceWithText ("old"));
    // 24000 points are too many for a plot file: the write refuses with one message, and the
    // existing file keeps its content.
    EXPECT_FALSE (editor->writeSlotPlot (0, plot.getFile()));
    ASSERT_EQ (messages.size(), 1);
    EXPECT_TRUE (messages[0].startsWith ("Save Failed: The plot file \"" + plot.getFile().getFullPathName() + "\" could not be written: "
                                                                                                              "the curve has 24000 points"))
        << messages[0];
    EXPECT_EQ (plot.getFile().loadFileAsString(), "old");

    juce::TemporaryFile text (".txt");
    // The same curve saves as text and loads back whole, with no further message.
    ASSERT_TRUE (editor->writeSlotPlot (0, text.getFile()));
    ASSERT_TRUE (editor->readSlotPlot (1, text.getFile()));
    EXPECT_EQ (access().slot (1).data->points.size(), 24000);
    EXPECT_EQ (messages.size(), 1);
}

TEST_F (EditorFixture, ACurveWithoutASingleLevelNeverReplacesASlot)
{
    measureSomePoints();
    editor->captureSlot (3);
    auto& slot = access().slot (3);
    const auto uuid = slot.uuid;
    const auto points = slot.data->points.size();

    const struct
    {
        const char* extension;
        const char* content;
        const char* why;
    } cases[] = {
        {".csv", "Frequency, (Hz)\tonly\r\n100.00\t\r\n200.00\t\r\n", "no column holds a level in dB"},
        {".curvix", "<plot name=\"empty\"><data/></plot>", "the curve \"empty\" holds no level in dB"},
        {".curvix", "<plot name=\"silent\"><data><pt f=\"100\" rms=\"0\"/><pt f=\"200\" rms=\"nan\"/></data></plot>", "the curve \"silent\" holds no level in dB"},
        {".txt", "* DC only\n0 -3\n", "no data lines (a frequency and a level in dB per line)"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.content);
        messages.clear();
        juce::TemporaryFile file (c.extension);
        ASSERT_TRUE (file.getFile().replaceWithText (c.content));
        EXPECT_FALSE (editor->readSlotPlot (3, file.getFile()));
        ASSERT_EQ (messages.size(), 1);
        EXPECT_EQ (messages[0], "Load Failed: " + file.getFile().getFileName() + " could not be loaded: " + c.why);
        EXPECT_EQ (slot.uuid, uuid);
        // The slot keeps its uuid and its point count after each refusal.
        EXPECT_EQ (slot.data->points.size(), points);
    }

    // The empty column of a table that has levels elsewhere is refused when it is chosen.
    juce::TemporaryFile table (".csv");
    ASSERT_TRUE (table.getFile().replaceWithText ("Frequency, (Hz)\tDUT\tonly\r\n100.00\t0.0000\t\r\n200.00\t1.0000\t\r\n"));
    std::function<void (int)> choose;
    editor->onChooseCurve = [&choose] (const juce::StringArray&, std::function<void (int)> chooser)
    { choose = std::move (chooser); };
    messages.clear();
    ASSERT_TRUE (editor->readSlotPlot (3, table.getFile()));
    // The table offers "only" as a curve, but choosing it gives the same refusal and leaves the
    // slot alone.
    choose (1);
    ASSERT_EQ (messages.size(), 1);
    EXPECT_EQ (messages[0], "Load Failed: " + table.getFile().getFileName() + " could not be loaded: the curve \"only\" holds no level in dB");
    EXPECT_EQ (slot.uuid, uuid);
}

TEST_F (EditorFixture, RunningOutOfMemoryWhileLoadingLeavesTheSlotAndSaysSo)
{
    // The allocation limit needs the counting allocator, which is not there under a sanitizer.
    if (! AllocationCounter::isActive())
        GTEST_SKIP() << "the sanitizer owns the allocator here";

    measureSomePoints();
    editor->captureSlot (1);
    auto& slot = access().slot (1);
    const auto uuid = slot.uuid;
    const auto points = slot.data->points.size();
    const auto expected = [] (const juce::File& f)
    { return "Load Failed: " + f.getFileName() + " could not be loaded: there is not enough memory to read it."; };

    // Out of memory for the text itself (some 3 MB).
    juce::TemporaryFile text (".txt");
    // 100001 lines at a 0.1 Hz step, about 3 MB of text, so a 1 MiB limit (1 << 20) cannot hold
    // it.
    ASSERT_TRUE (text.getFile().replaceWithText (linearExport (0.1, 100000)));
    {
        const AllocationLimit limit (1 << 20);
        EXPECT_FALSE (editor->readSlotPlot (1, text.getFile()));
    }
    ASSERT_EQ (messages.size(), 1);
    EXPECT_EQ (messages[0], expected (text.getFile()));
    EXPECT_EQ (slot.uuid, uuid);
    EXPECT_EQ (slot.data->points.size(), points);

    // Out of memory for the curve chosen from a table (100 000 points).
    juce::MemoryOutputStream rows;
    rows << "Frequency, (Hz)\tA\tB\r\n";

    // 100000 rows with levels in column A and 0 in column B.
    for (int i = 1; i <= 100000; ++i)
        rows << juce::String (i * 0.1, 2) << "\t" << pickupLevelText (i * 0.1, 4) << "\t0.0000\r\n";

    juce::TemporaryFile table (".csv");
    ASSERT_TRUE (table.getFile().replaceWithText (rows.toString()));
    std::function<void (int)> choose;
    editor->onChooseCurve = [&choose] (const juce::StringArray&, std::function<void (int)> chooser)
    { choose = std::move (chooser); };
    // The table is read before the limit is set; the limit only covers loading the chosen curve.
    ASSERT_TRUE (editor->readSlotPlot (1, table.getFile()));
    {
        const AllocationLimit limit (1 << 20);
        choose (0);
    }
    // A second message, for the table, after the one for the text file.
    ASSERT_EQ (messages.size(), 2);
    EXPECT_EQ (messages[1], expected (table.getFile()));
    EXPECT_EQ (slot.uuid, uuid);
    EXPECT_EQ (slot.data->points.size(), points);

    // With the memory there, both load.
    EXPECT_TRUE (editor->readSlotPlot (1, text.getFile()));
    EXPECT_EQ (slot.data->points.size(), 100000);
    // The kept chooser still works once memory is there: column A loads with no new message.
    choose (0);
    EXPECT_EQ (slot.name, "A");
    EXPECT_EQ (messages.size(), 2);
}

TEST_F (EditorFixture, ThePictureIsThePlotAtTwiceItsSizeWithoutTheCursor)
{
    measureSomePoints();
    auto a = access();
    editor->captureSlot (0);
    // A cursor is placed so the test can check the picture leaves it out.
    a.plotter().setCursorFrequency (1000.0);

    juce::TemporaryFile picture (".png");
    ASSERT_TRUE (editor->writeImage (picture.getFile()));
    const auto image = juce::ImageFileFormat::loadFrom (picture.getFile());
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 2 * a.plotter().getWidth());
    EXPECT_EQ (image.getHeight(), 2 * a.plotter().getHeight());

    // The same as the view painted without its cursor, pixel for pixel at half the size.
    juce::Image plain (juce::Image::RGB, a.plotter().getWidth(), a.plotter().getHeight(), true);
    {
        juce::Graphics g (plain);
        a.plotter().paintWithoutCursor (g);
    }
    // The picture scaled down to the view's size to be compared with the view painted without its
    // cursor.
    const auto reduced = image.rescaled (plain.getWidth(), plain.getHeight(), juce::Graphics::highResamplingQuality);
    int differing = 0;

    // Samples every third pixel in each direction and counts those whose brightness differs by
    // more than 0.25.
    for (int y = 0; y < plain.getHeight(); y += 3)
        for (int x = 0; x < plain.getWidth(); x += 3)
            if (std::abs (plain.getPixelAt (x, y).getBrightness() - reduced.getPixelAt (x, y).getBrightness()) > 0.25f)
                ++differing;

    // The sample holds width × height / 9 pixels, and under a fiftieth of them may differ: for a
    // 900 × 600 view, 60000 samples and at most 1199 differing.
    EXPECT_LT (differing, plain.getWidth() * plain.getHeight() / 9 / 50) << "more than 2 % of the pixels differ";

    // A save over the old picture that the disk cuts short: a message, and the old file stays.
    ASSERT_TRUE (picture.getFile().replaceWithText ("old"));
    {
        // Writes are cut off at 1024 bytes, while the picture is larger.
        const FileSizeLimit nearlyFullDisk (1024);
        EXPECT_FALSE (editor->writeImage (picture.getFile()));
    }
    ASSERT_EQ (messages.size(), 1);
    EXPECT_TRUE (messages[0].startsWith ("Save Failed: The image file \"" + picture.getFile().getFullPathName() + "\"")) << messages[0];
    EXPECT_EQ (picture.getFile().loadFileAsString(), "old");
}

TEST_F (EditorFixture, UnusableFilesLeaveTheSlotAlone)
{
    measureSomePoints();
    editor->captureSlot (3);
    auto& slot = access().slot (3);
    const auto uuid = slot.uuid;

    juce::TemporaryFile broken (".curvix");
    ASSERT_TRUE (broken.getFile().replaceWithText ("<plot><data><pt f=\"nan\" rms=\"1\"/></data></plot>"));
    EXPECT_FALSE (editor->readSlotPlot (3, broken.getFile()));
    // A path under a folder that does not exist.
    EXPECT_FALSE (editor->readSlotPlot (3, juce::File ("/nonexistent/folder/plot.curvix")));
    EXPECT_EQ (slot.uuid, uuid);
    EXPECT_FALSE (slot.empty);
}

TEST_F (EditorFixture, WriteFailuresAreReportedAndLoseNothing)
{
    measureSomePoints();
    editor->captureSlot (0);

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // A folder cannot be written as a plot file: one message, naming the folder's path.
    EXPECT_FALSE (editor->writeSlotPlot (0, folder)) << "a folder is not a plot file";
    ASSERT_EQ (messages.size(), 1);
    EXPECT_TRUE (messages[0].startsWith ("Save Failed: "));
    EXPECT_TRUE (messages[0].contains (folder.getFullPathName())) << messages[0];

    juce::TemporaryFile aFile;
    ASSERT_TRUE (aFile.getFile().replaceWithText ("x"));
    // A path under an ordinary file, so no folder can be made for it; the file keeps its content.
    const auto underAFile = aFile.getFile().getChildFile ("export.csv");
    EXPECT_FALSE (editor->writeCsvExport (underAFile));
    ASSERT_EQ (messages.size(), 2);
    EXPECT_TRUE (messages[1].startsWith ("Export Failed: "));
    EXPECT_TRUE (messages[1].contains ("export.csv")) << messages[1];
    EXPECT_EQ (aFile.getFile().loadFileAsString(), "x");

    // Saves over earlier files that the disk cuts short: each old file stays whole.
    juce::TemporaryFile plot (".curvix"), text (".txt"), table (".csv");

    for (auto* file : {&plot, &text, &table})
        ASSERT_TRUE (file->getFile().replaceWithText ("the good old " + file->getFile().getFileExtension()));

    {
        // Writes are cut off at 64 bytes, shorter than any of the three outputs.
        const FileSizeLimit nearlyFullDisk (64);
        EXPECT_FALSE (editor->writeSlotPlot (0, plot.getFile()));
        EXPECT_FALSE (editor->writeSlotPlot (0, text.getFile()));
        EXPECT_FALSE (editor->writeCsvExport (table.getFile()));
    }

    // Two messages from above plus one per cut-short save, in the order of the writes.
    ASSERT_EQ (messages.size(), 5);
    EXPECT_TRUE (messages[2].startsWith ("Save Failed: ") && messages[2].contains (plot.getFile().getFullPathName())) << messages[2];
    EXPECT_TRUE (messages[3].startsWith ("Save Failed: ") && messages[3].contains (text.getFile().getFullPathName())) << messages[3];
    EXPECT_TRUE (messages[4].startsWith ("Export Failed: ") && messages[4].contains (table.getFile().getFullPathName())) << messages[4];

    for (auto* file : {&plot, &text, &table})
        EXPECT_EQ (file->getFile().loadFileAsString(), "the good old " + file->getFile().getFileExtension());
}

TEST_F (EditorFixture, ExportHoldsTheLiveCurveAndEverySlot)
{
    measureSomePoints();
    editor->captureSlot (0);
    editor->captureSlot (0); // hidden: exported all the same
    measureSomePoints();

    juce::TemporaryFile csv (".csv");
    ASSERT_TRUE (editor->writeCsvExport (csv.getFile()));
    // The export is a tab-separated table; the header ends in a tab after the last column.
    const auto lines = juce::StringArray::fromLines (csv.getFile().loadFileAsString());
    EXPECT_EQ (lines[0], "Frequency, (Hz)\tDUT\t");
    // The first row holds 40 Hz, then the live level and the slot's level.
    EXPECT_TRUE (lines[1].startsWith ("40.00\t0.0000\t0.0000"));
}

//==============================================================================
namespace
{
/** The text box under a slider, where a user types a value. */
juce::Label* textBoxOf (juce::Slider& slider)
{
    // Returns the slider's first Label child, or null if it has none.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

/** Types into the slider's text box and presses Return, as a user does. */
void typeInto (juce::Slider& slider, const juce::String& text)
{
    auto* box = textBoxOf (slider);
    ASSERT_NE (box, nullptr);
    // Opens the label's editor, sets the text and closes it with false, which keeps the text, as
    // pressing Return does.
    box->showEditor();
    auto* editor = box->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText (text, false);
    box->hideEditor (false);
}
} // namespace

TEST_F (EditorFixture, NonNumbersTypedIntoAKnobLeaveItAsItWas)
{
    auto a = access();
    struct Knob
    {
        const char* caption;
        const char* parameterID;
    };

    // Each knob's caption with the ID of the parameter it sets.
    const Knob knobs[] = {{"gain", "inputGain"}, {"volume", "outputLevel"}, {"min fq", "swipeLowFrequency"}, {"max fq", "swipeHighFrequency"}};

    std::vector<std::pair<juce::Slider*, const char*>> sliders;
    for (const auto& k : knobs)
        sliders.emplace_back (&a.knob (k.caption), k.parameterID);
    sliders.emplace_back (&a.resistanceSlider(), "induxorR");
    sliders.emplace_back (&a.inductanceSlider(), "induxorL");

    // The generator runs meanwhile; nothing that is not a number may reach the output.
    processor.generatorOn = true;

    for (auto [slider, id] : sliders)
    {
        auto* value = processor.parameters.getRawParameterValue (id);
        const auto before = value->load();
        const auto shownBefore = textBoxOf (*slider)->getText();

        for (const auto* text : {"nan", "inf", "-inf", "1e999", "NaN", "+inf"})
        {
            typeInto (*slider, text);
            // The parameter keeps its value up to a relative 1e-5, and the box shows its number
            // again.
            EXPECT_NEAR (value->load(), before, std::abs (before) * 1.0e-5f) << id << " after '" << text << "'";
            EXPECT_EQ (textBoxOf (*slider)->getText(), shownBefore) << id << " shows its number again after '" << text << "'";

            bool finite = true;
            // Checks every sample of every channel of the next three blocks for a finite value.
            input.onBlock = [&finite] (const juce::AudioBuffer<float>& b)
            {
                for (int c = 0; c < b.getNumChannels(); ++c)
                    for (int i = 0; i < b.getNumSamples(); ++i)
                        finite = finite && std::isfinite (b.getSample (c, i));
            };
            input.runBlocks (3);
            EXPECT_TRUE (finite) << id << " after '" << text << "'";
        }

        // A number still sets the knob.
        typeInto (*slider, slider == &a.knob ("volume") ? "0.5" : "500");
        EXPECT_NE (value->load(), before) << id;
    }
}

TEST_F (EditorFixture, AClearOrACaptureShowsAtOnceWithoutAudio)
{
    measureSomePoints();
    auto a = access();
    a.plotter().timerCallback();
    const auto& entry = a.plotter().getPlots().at (Plotter::activePlotKey);
    ASSERT_TRUE (entry.data->hasData());

    // No block runs from here on: the audio device may be gone.
    a.clear().triggerClick();
    // Dispatching alone brings the clear into the view, with no audio block run.
    dispatch();
    EXPECT_FALSE (a.plotter().getPlots().at (Plotter::activePlotKey).data->hasData()) << "the view follows the clear at once";

    // Capture: the slot holds the curve and the live view is empty, both at once.
    processor.requestReset();
    input.runBlock();
    measureSomePoints();
    a.plotter().timerCallback();
    ASSERT_TRUE (a.plotter().getPlots().at (Plotter::activePlotKey).data->hasData());
    // The capture empties the live view at once, also without a block.
    editor->captureSlot (1);
    EXPECT_FALSE (a.slot (1).empty);
    EXPECT_FALSE (a.plotter().getPlots().at (Plotter::activePlotKey).data->hasData());
}

TEST_F (EditorFixture, DropoutsShowWhileTheyHappen)
{
    auto a = access();
    processor.generatorOn = true;
    editor->timerCallback();
    EXPECT_FALSE (a.status().isVisible());

    // A rig run in which the device reports dropouts that break the loop.
    curvix::sim::PickupParameters pickup;
    pickup.referenceFrequency = 40.0;
    pickup.referenceGain = 0.1;
    curvix::sim::MeasurementRig rig (processor, {48000.0, 512, 1, 1}, pickup);
    ASSERT_TRUE (rig.prepare());
    rig.setDropoutCountListener ([this] (int count)
                                 { processor.setDeviceDropoutCount (count); });
    processor.generatorOn = true;
    processor.swipingOn = true;
    editor->timerCallback();

    ASSERT_TRUE (rig.runUntil ([this]
                               { return processor.readActivePlot().lastValid >= 2; },
                               30.0));

    // Twice: wait until the current point has settled for more than five counts, put in one
    // repeated block, then wait until the sweep has moved to another point.
    for (int strike = 0; strike < 2; ++strike)
    {
        const auto index = processor.currentPointIndex.load();
        ASSERT_TRUE (rig.runUntil ([&]
                                   { return processor.settleCounter.load() > 5 && processor.currentPointIndex.load() == index; },
                                   10.0));
        rig.injectDropout (curvix::sim::DropoutKind::repeatedBlock, rig.blocksProcessed(), 1);
        ASSERT_TRUE (rig.runUntil ([&]
                                   { return processor.currentPointIndex.load() != index; },
                                   10.0));
    }

    editor->timerCallback();
    EXPECT_TRUE (a.status().isVisible());
    // Two dropouts, each measuring its point again.
    EXPECT_EQ (a.status().getText(), "Audio dropouts: 2 points measured again");

    // A warning the user must act on goes first.
    processor.signalTooLow = true;
    editor->timerCallback();
    EXPECT_EQ (a.status().getText(), "Signal level is too low, please adjust volume");
    processor.signalTooLow = false;

    // The generator off: no notice.
    processor.generatorOn = false;
    editor->timerCallback();
    EXPECT_FALSE (a.status().isVisible());
}

TEST_F (EditorFixture, ExportPausesTheToneAndRestoresIt)
{
    // The file dialog is a real window.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs an X display";

    auto a = access();
    const auto folder = juce::File::createTempFile ("export");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto target = folder.getChildFile ("table.csv");

    // Once cancelled and once accepted; the tone must return either way.
    for (const bool cancel : {true, false})
    {
        a.startStop().setToggleState (true, juce::sendNotificationSync);
        ASSERT_TRUE ((bool) processor.generatorOn.getValue());

        // Starts the export as the menu would; the tone is off while the dialog is open.
        ASSERT_TRUE (a.commands().invokeDirectly (CommandIDs::exportCsv, false));
        EXPECT_FALSE ((bool) processor.generatorOn.getValue()) << "the tone pauses while the dialog is open";
        dispatch();

        // The framework's own file dialog: cancelled, or given a file name and accepted.
        juce::FileChooserDialogBox* dialog = nullptr;

        // Searches the desktop's top-level components for the file dialog.
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents() && dialog == nullptr; ++i)
            dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Desktop::getInstance().getComponent (i));

        ASSERT_NE (dialog, nullptr) << "the export dialog is open";

        if (cancel)
        {
            // A modal result of 0 closes the dialog as a cancel; 1 accepts the file name set in
            // the browser.
            dialog->exitModalState (0);
        }
        else
        {
            juce::FileBrowserComponent* browser = nullptr;
            // Walks the dialog's children recursively to find its file browser.
            std::function<void (juce::Component&)> find = [&] (juce::Component& c)
            {
                if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (&c))
                    browser = b;
                for (auto* child : c.getChildren())
                    find (*child);
            };
            find (*dialog);
            ASSERT_NE (browser, nullptr);
            browser->setRoot (folder);
            browser->setFileName ("table.csv");
            dialog->exitModalState (1);
        }

        dispatch();
        EXPECT_TRUE ((bool) processor.generatorOn.getValue()) << (cancel ? "cancelled" : "written") << ": the tone is back";
        // The table exists only when the dialog was accepted.
        EXPECT_EQ (target.existsAsFile(), ! cancel);
        a.startStop().setToggleState (false, juce::sendNotificationSync);
    }

    // Removes the temporary folder and the table written into it.
    folder.deleteRecursively();
}
