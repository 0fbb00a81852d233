#pragma once

// Reaches an editor's children as a user sees them, for the tests of what a new user meets:
// the status line, the slots, the undo, the Pickup window, the calibration, the impedance's
// standards and the help.

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"
#include "engine/ScriptedInput.h"

#include <gtest/gtest.h>

namespace curvix
{
struct EditorProbe
{
    explicit EditorProbe (PluginEditor& e)
        : editor (e)
    {
    }

    DynamicButton& startStop() { return editor.startStopButton; }
    DynamicButton& generator() { return editor.generatorButton; }
    juce::Label& status() { return editor.statusLabel; }
    PlotSlot& slot (int i) { return *editor.plotSlots[(size_t) i]; }
    Plotter& plotter() { return editor.plotter; }
    WebPageOpener& webPages() { return editor.webPages; }
    juce::DocumentWindow* pickupWindow() { return editor.pickupWindow.get(); }
    CalibrationPanel& calibration() { return editor.calibrationPanel; }
    juce::DocumentWindow* calibrationWindow() { return editor.calibrationWindow.get(); }
    juce::Button& calibrationMeasure() { return editor.calibrationPanel.measureButton; }
    juce::Button& calibrationCancel() { return editor.calibrationPanel.cancelButton; }
    juce::Button& calibrationChoice (PluginProcessor::RigConnection connection)
    {
        return editor.calibrationPanel.choiceButtons[connection == PluginProcessor::RigConnection::loopback ? 0 : 1];
    }
    ImpedanceStandardPanel& standards() { return editor.standardPanel; }
    juce::DocumentWindow* standardsWindow() { return editor.standardWindow.get(); }
    juce::Button& standardsMeasure() { return editor.standardPanel.measureButton; }
    juce::Button& standardsCancel() { return editor.standardPanel.cancelButton; }
    juce::ApplicationCommandManager& commands() { return editor.commandManager; }
    juce::Slider& knob (const char* caption)
    {
        for (auto* slot : {&editor.gainSlot, &editor.volumeSlot, &editor.minFrequencySlot, &editor.maxFrequencySlot})
            if (slot->label.getText() == caption)
                return slot->slider;

        return editor.inductanceSlider;
    }
    juce::Slider& inductance() { return editor.inductanceSlider; }
    juce::Slider& resistance() { return editor.resistanceSlider; }

    PluginEditor& editor;
};

/** A processor with an editor on it, messages caught instead of shown. */
struct EditorProbeFixture : ::testing::Test
{
    void SetUp() override
    {
        editor = std::make_unique<PluginEditor> (processor, processor.parameters, PluginEditor::Hosting::plugin);
        editor->onMessageBox = [this] (const juce::String& title, const juce::String& text)
        { messages.add (title + ": " + text); };
    }

    void TearDown() override { editor.reset(); }

    /** Delivers pending asynchronous messages (value listeners). */
    static void dispatch() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }

    /** Runs blocks until a few points of the live curve are measured. */
    void measureSomePoints (int lastIndex = 3)
    {
        input.runBlock(); // a pending clear takes effect first
        ASSERT_TRUE (input.startAndStoreFirstPoint());
        input.runUntil ([this, lastIndex] { return processor.readActivePlot().lastValid >= lastIndex; }, 20.0);
    }

    EditorProbe probe() { return EditorProbe (*editor); }

    PluginProcessor processor;
    ScriptedInput input {processor};
    std::unique_ptr<PluginEditor> editor;
    juce::StringArray messages;
};
} // namespace curvix
