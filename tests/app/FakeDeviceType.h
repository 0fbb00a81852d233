#pragma once

// An audio device the tests control: it can die and come back, like a JACK server that is
// killed and restarted, and it can be re-wired, as JACK's device stops and starts its callback
// when the set of its connected ports changes.

#include <juce_audio_devices/juce_audio_devices.h>

namespace curvix::test
{
struct FakeDeviceType : juce::AudioIODeviceType
{
    FakeDeviceType()
        : AudioIODeviceType ("Fake") {}

    struct Device : juce::AudioIODevice
    {
        Device (FakeDeviceType& t)
            : AudioIODevice ("Fake device", "Fake"), type (t) {}

        ~Device() override
        {
            if (type.current == this)
                type.current = nullptr;
        }

        juce::StringArray getOutputChannelNames() override { return {"out"}; }
        juce::StringArray getInputChannelNames() override { return {"in"}; }
        juce::Array<double> getAvailableSampleRates() override { return {48000.0}; }
        juce::Array<int> getAvailableBufferSizes() override { return {512}; }
        int getDefaultBufferSize() override { return 512; }
        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
        {
            opened = type.alive;
            return opened ? juce::String() : juce::String ("gone");
        }
        void close() override
        {
            stop();
            opened = false;
        }
        bool isOpen() override { return opened && type.alive; }

        // As the framework's devices do: the new callback is told before it runs, the old one after.
        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            if (newCallback == callback)
                return;

            if (newCallback != nullptr)
                newCallback->audioDeviceAboutToStart (this);

            auto* old = std::exchange (callback, newCallback);

            if (old != nullptr)
                old->audioDeviceStopped();
        }
        void stop() override { start (nullptr); }
        bool isPlaying() override { return callback != nullptr && type.alive; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return 512; }
        double getCurrentSampleRate() override { return 48000.0; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return type.connected ? 1 : 0; }
        juce::BigInteger getActiveInputChannels() const override { return type.connected ? 1 : 0; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

        /** Its connections changed: the callback stops and starts again, the device stays open. */
        void rewire()
        {
            if (auto* running = callback)
            {
                stop();
                start (running);
            }
        }

        FakeDeviceType& type;
        bool opened = false;
        juce::AudioIODeviceCallback* callback = nullptr;
    };

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return alive ? juce::StringArray ("Fake device") : juce::StringArray(); }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool) const override { return d != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String& input) override
    {
        if (! alive || (output != "Fake device" && input != "Fake device"))
            return nullptr;

        auto* device = new Device (*this);
        current = device;
        return device;
    }

    bool alive = true;

    /** Whether its ports are connected; a JACK device without connections is not called back. */
    bool connected = true;
    Device* current = nullptr;
};
} // namespace curvix::test
