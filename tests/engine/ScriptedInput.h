#pragma once

#include "engine/PluginProcessor.h"

#include <cmath>
#include <functional>

/**
    Runs the processor block by block with an input that the test scripts: a sine at the
    frequency the processor plays, with an RMS level chosen per sweep-table index. Unlike the
    pickup rig, the returned level does not depend on the drive, so a test can make one point
    deviate by an exact amount.
*/
class ScriptedInput
{
public:
    explicit ScriptedInput (curvix::PluginProcessor& processorToRun, double rate = 48000.0, int samplesPerBlock = 512,
                            int numInputs = 2, int numOutputs = 2)
        : processor (processorToRun)
        , sampleRate (rate)
        , blockSize (samplesPerBlock)
        , buffer (juce::jmax (2, numInputs, numOutputs), samplesPerBlock)
    {
        processor.setPlayConfigDetails (numInputs, numOutputs, rate, samplesPerBlock);
        processor.prepareToPlay (rate, samplesPerBlock);
    }

    /** RMS level of the returned sine for a sweep-table index. */
    std::function<float (int pointIndex)> level = [] (int)
    { return 0.1f; };

    /** Called with channel 0 of every block before the processor gets it, to disturb it. */
    std::function<void (float* samples, int numSamples)> alterInput;

    /** Called with every block as the processor left it. */
    std::function<void (const juce::AudioBuffer<float>&)> onBlock;

    void runBlock()
    {
        const auto hz = (double) processor.currentFrequency.load();
        const auto amplitude = std::sqrt (2.0) * level (processor.currentPointIndex.load());
        auto* in = buffer.getWritePointer (0);

        for (int k = 0; k < blockSize; ++k)
        {
            in[k] = (float) (amplitude * std::sin (phase));
            phase = std::fmod (phase + juce::MathConstants<double>::twoPi * hz / sampleRate, juce::MathConstants<double>::twoPi);
        }

        if (alterInput)
            alterInput (in, blockSize);

        for (int c = 1; c < buffer.getNumChannels(); ++c)
            buffer.clear (c, 0, blockSize);

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        ++blocks;

        if (onBlock)
            onBlock (buffer);
    }

    void runBlocks (int n)
    {
        for (int i = 0; i < n; ++i)
            runBlock();
    }

    /** Runs until the condition holds (checked after every block); false after maxSeconds of audio. */
    bool runUntil (const std::function<bool()>& condition, double maxSeconds)
    {
        const auto limit = blocks + (long) std::ceil (maxSeconds * sampleRate / blockSize);

        while (! condition())
        {
            if (blocks >= limit)
                return false;

            runBlock();
        }

        return true;
    }

    /** Switches generator and sweep on and waits until the first point of the curve is stored
        (after the latency calibration). */
    bool startAndStoreFirstPoint (double maxSeconds = 20.0)
    {
        processor.generatorOn = true;
        processor.swipingOn = true;
        return runUntil ([this]
                         { return processor.readActivePlot().hasData(); },
                         maxSeconds);
    }

    curvix::PluginProcessor& processor;
    const double sampleRate;
    const int blockSize;
    juce::AudioBuffer<float> buffer;
    double phase = 0.0;
    long blocks = 0;
};
