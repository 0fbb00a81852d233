#include "app/PluginHolder.h"

#include "editor/SettingsKeys.h"

#include "engine/PluginProcessor.h"
#include "plots/XmlReader.h"

namespace curvix
{

//==============================================================================
void PluginHolder::CallbackMaxSizeEnforcer::prepare (int maximumBlockSize, int numInputChannels, int numOutputChannels)
{
    maxBlockSize = maximumBlockSize;
    inputPointers.assign ((size_t) juce::jmax (0, numInputChannels), nullptr);
    outputPointers.assign ((size_t) juce::jmax (0, numOutputChannels), nullptr);
}

void PluginHolder::CallbackMaxSizeEnforcer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    prepare (device->getCurrentBufferSizeSamples(),
             device->getActiveInputChannels().countNumberOfSetBits(),
             device->getActiveOutputChannels().countNumberOfSetBits());
    inner.audioDeviceAboutToStart (device);
}

void PluginHolder::CallbackMaxSizeEnforcer::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                                              float* const* outputs, int numOutputs,
                                                                              int numSamples,
                                                                              const juce::AudioIODeviceCallbackContext& context)
{
    // Never index past what the device handed over, whatever it announced at start.
    const auto numIn = juce::jmin ((int) inputPointers.size(), numInputs);
    const auto numOut = juce::jmin ((int) outputPointers.size(), numOutputs);
    const auto chunk = maxBlockSize > 0 ? maxBlockSize : numSamples;

    for (int position = 0; position < numSamples;)
    {
        const auto length = juce::jmin (chunk, numSamples - position);

        for (int k = 0; k < numIn; ++k)
            inputPointers[(size_t) k] = inputs[k] != nullptr ? inputs[k] + position : nullptr;

        for (int k = 0; k < numOut; ++k)
            outputPointers[(size_t) k] = outputs[k] != nullptr ? outputs[k] + position : nullptr;

        inner.audioDeviceIOCallbackWithContext (inputPointers.data(), numIn,
                                                outputPointers.data(), numOut,
                                                length, context);
        position += length;
    }
}

void PluginHolder::CallbackMaxSizeEnforcer::audioDeviceStopped()
{
    inner.audioDeviceStopped();
}

//==============================================================================
PluginHolder::PluginHolder (juce::PropertySet* settingsToUse,
                            bool takeOwnershipOfSettings,
                            const juce::String& preferredDefaultDeviceName,
                            const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                            const juce::Array<PluginInOuts>& channels,
                            std::function<void (juce::AudioProcessor&)> beforeFirstPreparation)
    : settings (settingsToUse, takeOwnershipOfSettings)
    , channelConfiguration (channels)
    , preferredDeviceName (preferredDefaultDeviceName)
    , preferredSetup (preferredSetupOptions != nullptr
                          ? std::make_unique<juce::AudioDeviceManager::AudioDeviceSetup> (*preferredSetupOptions)
                          : nullptr)
{
    createProcessor();

    const bool inputRequired = channelConfiguration.size() > 0
                                   ? channelConfiguration[0].numIns > 0
                                   : processor->getMainBusNumInputChannels() > 0;
    openAudio (inputRequired, beforeFirstPreparation);
}

PluginHolder::~PluginHolder()
{
    deviceWatch.stopTimer();
    setUserChoosingDevice (false);

    destroyProcessor();
    storeDeviceState();

    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    deviceManager.removeAudioCallback (&maxSizeEnforcer);
}

//==============================================================================
void PluginHolder::createProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto measuring = std::make_unique<PluginProcessor>();
    measuringProcessor = measuring.get();
    processor = std::move (measuring);
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails (44100, 512);
}

void PluginHolder::destroyProcessor()
{
    detachProcessor();
    measuringProcessor = nullptr;
    processor.reset();
}

void PluginHolder::attachProcessor()
{
    player.setProcessor (processor.get());
}

void PluginHolder::detachProcessor()
{
    player.setProcessor (nullptr);
}

//==============================================================================
void PluginHolder::openAudio (bool inputRequired, const std::function<void (juce::AudioProcessor&)>& beforeFirstPreparation)
{
    deviceManager.addAudioCallback (&maxSizeEnforcer);
    deviceManager.addMidiInputDeviceCallback ({}, &player);

    restoreDeviceState (inputRequired);
    restoreProcessorState();

    // What the processor is to hold before audio reaches it (the live curve of the last run).
    if (beforeFirstPreparation != nullptr)
        beforeFirstPreparation (*processor);

    attachProcessor();

    deviceWatch.startTimer (1000);
}

void PluginHolder::checkLostDevice()
{
    // Three silent seconds: longer than any buffer a device runs with.
    constexpr int stalledChecks = 3;

    auto* device = deviceManager.getCurrentAudioDevice();
    const auto callbacks = callbackCount.load (std::memory_order_relaxed);
    silentChecks = (device != nullptr && device->isPlaying() && callbacks == lastCallbackCount) ? silentChecks + 1 : 0;
    lastCallbackCount = callbacks;

    if (device != nullptr && (! device->isOpen() || silentChecks >= stalledChecks))
    {
        // The device closed itself or went silent: the JACK server went away, or the interface
        // was unplugged. Remember what was open, to open it again once it is back.
        silentChecks = 0;
        lostDeviceType = deviceManager.getCurrentAudioDeviceType();
        lostSetup = deviceManager.getAudioDeviceSetup();
        deviceLost = true;
        deviceManager.closeAudioDevice();
    }

    // While the user has the audio settings open, what happens to the device is their doing.
    if (userChoosingDevice)
        return;

    if (deviceLost && deviceManager.getCurrentAudioDevice() == nullptr)
    {
        // The device list is what the type saw when it last looked: look again, so that a server
        // or interface that came back is found.
        if (deviceManager.getCurrentAudioDeviceType() != lostDeviceType)
        {
            // The user has chosen another kind of device meanwhile: theirs to open.
            deviceLost = false;
            return;
        }

        if (auto* type = deviceManager.getCurrentDeviceTypeObject())
            type->scanForDevices();

        auto setup = lostSetup;
        deviceManager.setAudioDeviceSetup (setup, false);
    }

    // Reopened, or the user chose a device in the meantime.
    if (deviceManager.getCurrentAudioDevice() != nullptr)
        deviceLost = false;
}

void PluginHolder::setUserChoosingDevice (bool choosing)
{
    if (choosing == userChoosingDevice)
        return;

    userChoosingDevice = choosing;

    if (choosing)
    {
        deviceManager.addChangeListener (this);
        return;
    }

    deviceManager.removeChangeListener (this);

    // Left with no device at all: that is the user's choice too.
    if (deviceManager.getCurrentAudioDevice() == nullptr)
        deviceLost = false;
}

void PluginHolder::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The user changed the device setup: a device lost earlier is not theirs to get back any
    // more, whether they chose another one or none.
    if (userChoosingDevice)
        deviceLost = false;
}

void PluginHolder::restoreDeviceState (bool inputRequired)
{
    std::unique_ptr<juce::XmlElement> xml;

    // Read like every other stored text: a damaged value must not hang or crash the start.
    if (settings != nullptr)
    {
        const auto text = settings->getValue (SettingsKeys::audioSetup);

        if (text.isNotEmpty())
            xml = parseXml (text);
    }

    auto numIns = channelConfiguration.size() > 0 ? (int) channelConfiguration[0].numIns : 1;
    auto numOuts = channelConfiguration.size() > 0 ? (int) channelConfiguration[0].numOuts : 1;

    if (numIns == 0 && numOuts == 0 && processor->isMidiEffect())
        numOuts = 1;

    const auto* savedState = (xml != nullptr && xml->hasTagName ("DEVICESETUP")) ? xml.get() : nullptr;

    // A device that is gone or refuses the stored setup falls back to the default device; the
    // user can always choose another one in the audio settings.
    deviceManager.initialise (inputRequired ? numIns : 0, numOuts, savedState, true,
                              preferredDeviceName, preferredSetup.get());
}

void PluginHolder::restoreProcessorState()
{
    if (settings == nullptr)
        return;

    juce::MemoryBlock block;

    if (block.fromBase64Encoding (settings->getValue (SettingsKeys::filterState)) && block.getSize() > 0)
        processor->setStateInformation (block.getData(), (int) block.getSize());
}

void PluginHolder::storeProcessorState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    juce::MemoryBlock block;
    processor->getStateInformation (block);
    settings->setValue (SettingsKeys::filterState, block.toBase64Encoding());
}

void PluginHolder::storeDeviceState()
{
    if (settings == nullptr)
        return;

    auto xml = deviceManager.createStateXml();
    settings->setValue (SettingsKeys::audioSetup,
                        xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                       : juce::String());
}

//==============================================================================
void PluginHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    runningDevice.store (device);
    player.audioDeviceAboutToStart (device);
    player.setMidiOutput (deviceManager.getDefaultMidiOutput());
}

void PluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                     float* const* outputs, int numOutputs,
                                                     int numSamples,
                                                     const juce::AudioIODeviceCallbackContext& context)
{
    callbackCount.fetch_add (1, std::memory_order_relaxed);

    // The device's dropout count goes to the measurement before the block it may concern.
    if (auto* device = runningDevice.load (std::memory_order_relaxed); device != nullptr && measuringProcessor != nullptr)
        measuringProcessor->setDeviceDropoutCount (device->getXRunCount());

    player.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
}

void PluginHolder::audioDeviceStopped()
{
    runningDevice.store (nullptr);
    player.setMidiOutput (nullptr);
    player.audioDeviceStopped();
}

} // namespace curvix
