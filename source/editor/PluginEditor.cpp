#include "editor/PluginEditor.h"

#include "engine/PluginProcessor.h"

namespace curvix
{

PluginEditor::PluginEditor (PluginProcessor& p, juce::AudioProcessorValueTreeState& state)
    : AudioProcessorEditor (p), processor (p), parameters (state)
{
    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    setSize (minimumWidth, minimumHeight);
}

PluginEditor::~PluginEditor() = default;

void PluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void PluginEditor::resized()
{
}

} // namespace curvix
