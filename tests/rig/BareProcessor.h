#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** An audio processor with nothing but what the framework requires: a test derives from it and
    writes its processBlock (and whatever else it needs) to stand in the rig's loop. */
struct BareProcessor : juce::AudioProcessor
{
    explicit BareProcessor (const BusesProperties& buses)
        : AudioProcessor (buses)
    {
    }

    const juce::String getName() const override { return "stand-in"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
