#include "app/PluginHolder.h"

#include "app/ApplicationSettingsKeys.h"

#include "engine/PluginProcessor.h"
#include "plots/XmlReader.h"

#include <algorithm>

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

    // A JACK device none of whose ports is connected is not called at all: it is idle, not
    // lost (reopening it would wire it to the system's ports anew).
    const bool idle = device != nullptr && device->getActiveInputChannels().isZero() && device->getActiveOutputChannels().isZero();
    silentChecks = (device != nullptr && device->isPlaying() && ! idle && callbacks == lastCallbackCount) ? silentChecks + 1 : 0;
    lastCallbackCount = callbacks;

    if (idle != idleLogged && device != nullptr && device->isOpen())
    {
        idleLogged = idle;
        juce::Logger::writeToLog (idle ? "Audio device idle: none of Curvix's ports is connected" : "Audio device connected again");
    }

    if (device != nullptr && (! device->isOpen() || silentChecks >= stalledChecks))
    {
        // The device closed itself or went silent: the JACK server went away, or the interface
        // was unplugged. Remember what was open, to open it again once it is back.
        silentChecks = 0;
        lostDeviceType = deviceManager.getCurrentAudioDeviceType();
        lostSetup = deviceManager.getAudioDeviceSetup();
        deviceLost = true;
        deviceCloses.fetch_add (1);
        juce::Logger::writeToLog ("Audio device lost: " + lostDeviceType + " " + lostSetup.outputDeviceName);
        routing.release();
        deviceManager.closeAudioDevice();
    }
    else if (! deviceLost)
    {
        keepRouting();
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

        if (deviceManager.getCurrentAudioDevice() != nullptr)
        {
            juce::Logger::writeToLog ("Audio device reopened: " + lostDeviceType + " " + lostSetup.outputDeviceName);
            restoreRouting();
        }
    }

    // Reopened, or the user chose a device in the meantime.
    if (deviceManager.getCurrentAudioDevice() != nullptr)
        deviceLost = false;
}

//==============================================================================
bool PluginHolder::isJackDeviceRunning()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->getTypeName() == "JACK";
}

std::optional<Routing::Connections> PluginHolder::jackConnections()
{
    return isJackDeviceRunning() ? routing.connections() : std::nullopt;
}

void PluginHolder::keepRouting()
{
    const auto now = jackConnections();

    if (! now.has_value())
        return;

    const auto exists = [this] (const juce::String& port) { return routing.portExists (port); };

    if (! pendingRouting.empty())
    {
        // Connections of the past whose other port was missing at the reopen: made once it
        // appears, for ten minutes at most, and no more once the user wires Curvix otherwise.
        const bool userRewired = std::any_of (now->begin(), now->end(), [this] (const Routing::Connection& c)
                                              { return std::find (rememberedRouting.begin(), rememberedRouting.end(), c) == rememberedRouting.end(); });

        for (const auto& c : Routing::makeableNow (pendingRouting, rememberedRouting, *now, exists))
            if (routing.connect (c))
                pendingRouting.erase (std::find (pendingRouting.begin(), pendingRouting.end(), c));

        constexpr juce::uint32 pendingMilliseconds = 10 * 60 * 1000;

        if (userRewired || juce::Time::getMillisecondCounter() - pendingSince > pendingMilliseconds)
            pendingRouting.clear();

        return;
    }

    rememberedRouting = *now;

    if (const auto text = Routing::describe (*now, routing.ownClientName()); text != loggedRouting)
    {
        loggedRouting = text;
        juce::Logger::writeToLog ("Audio connections: " + text);
    }
}

void PluginHolder::restoreRouting()
{
    const auto now = jackConnections();

    if (! now.has_value())
        return;

    // The device has just connected itself to the system's ports: what the user had wired
    // takes their place.
    const auto plan = Routing::planRestore (rememberedRouting, *now, [this] (const juce::String& port)
                                            { return routing.portExists (port); });

    for (const auto& c : plan.disconnect)
        routing.disconnect (c);

    for (const auto& c : plan.connect)
        routing.connect (c);

    pendingRouting = plan.pending;
    pendingSince = juce::Time::getMillisecondCounter();
    juce::Logger::writeToLog ("Audio connections restored: " + Routing::describe (rememberedRouting, routing.ownClientName())
                              + (plan.pending.empty() ? juce::String() : " (waiting for " + Routing::describe (plan.pending, routing.ownClientName()) + ")"));
}

juce::String PluginHolder::unconnectedInput()
{
    auto* device = deviceManager.getCurrentAudioDevice();

    if (! isJackDeviceRunning() || device->getInputChannelNames().isEmpty() || ! device->getActiveInputChannels().isZero())
        return {};

    return routing.ownClientName() + ":in_1";
}

void PluginHolder::setUserChoosingDevice (bool choosing)
{
    if (choosing == userChoosingDevice.load())
        return;

    userChoosingDevice.store (choosing);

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
        const auto text = settings->getValue (ApplicationSettingsKeys::audioSetup);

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

    if (block.fromBase64Encoding (settings->getValue (ApplicationSettingsKeys::filterState)) && block.getSize() > 0)
        processor->setStateInformation (block.getData(), (int) block.getSize());
}

void PluginHolder::storeProcessorState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    juce::MemoryBlock block;
    processor->getStateInformation (block);
    settings->setValue (ApplicationSettingsKeys::filterState, block.toBase64Encoding());
}

void PluginHolder::storeDeviceState()
{
    if (settings == nullptr)
        return;

    auto xml = deviceManager.createStateXml();
    settings->setValue (ApplicationSettingsKeys::audioSetup,
                        xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                       : juce::String());
}

//==============================================================================
void PluginHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // The same open device starting again at the same rate and block size, not closed in
    // between and not being chosen by the user: a JACK device whose connections changed.
    const auto rate = device->getCurrentSampleRate();
    const auto blockSize = device->getCurrentBufferSizeSamples();
    // (A device the watch closed and opened anew may come back at the same address: the count
    // of closes tells it apart.)
    const auto closes = deviceCloses.load();
    const bool rewired = device == stoppedDevice.load() && device->isOpen() && rate == startedRate && blockSize == startedBlockSize
                         && closes == closesAtStart && ! userChoosingDevice.load();
    startedRate = rate;
    startedBlockSize = blockSize;
    closesAtStart = closes;

    // What the user had switched on, before the preparation switches it off.
    const bool generating = measuringProcessor != nullptr && (bool) measuringProcessor->generatorOn.getValue();
    const bool sweeping = measuringProcessor != nullptr && (bool) measuringProcessor->swipingOn.getValue();

    runningDevice.store (device);
    player.audioDeviceAboutToStart (device);
    player.setMidiOutput (deviceManager.getDefaultMidiOutput());

    // A sweep goes on over a re-wiring: the processor has kept its curve, calibrates the loop
    // again (the new wiring may have another latency) and measures from the low bound, storing
    // nothing until the level comes back.
    if (rewired && generating)
    {
        measuringProcessor->generatorOn = true;
        measuringProcessor->swipingOn = sweeping;
    }

    // For whoever reads the log after a sweep that stopped or went on.
    if (generating)
        juce::Logger::writeToLog (rewired ? "Audio device restarted by a change of its connections: the sweep goes on"
                                          : "Audio device started anew: the sweep stops");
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
    stoppedDevice.store (runningDevice.exchange (nullptr));
    player.setMidiOutput (nullptr);
    player.audioDeviceStopped();
}

} // namespace curvix
