#pragma once

#include "app/JackRouting.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <vector>

namespace curvix
{

/**
    Owns the measurement processor, the audio device and the player that connects them, and
    keeps the device setup and the processor's parameters in the settings file between runs.

    When the constructor returns, the stored state has been applied, the device is open (the
    stored one, or the default device when that fails) and blocks are flowing.
*/
class PluginHolder : private juce::AudioIODeviceCallback,
                     private juce::ChangeListener
{
public:
    /** A number of input channels and output channels the device is opened with. */
    struct PluginInOuts
    {
        short numIns, numOuts;
    };

    /**
        Splits device callbacks longer than the device's buffer size into blocks of at most that
        size, so the processor never sees a block longer than it was prepared for.
    */
    class CallbackMaxSizeEnforcer : public juce::AudioIODeviceCallback
    {
    public:
        explicit CallbackMaxSizeEnforcer (juce::AudioIODeviceCallback& innerCallback)
            : inner (innerCallback)
        {
        }

        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                               float* const* outputs, int numOutputs,
                                               int numSamples,
                                               const juce::AudioIODeviceCallbackContext& context) override;
        void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
        void audioDeviceStopped() override;

        /** Sizes the pointer arrays; done at device start, never in the audio callback. */
        void prepare (int maximumBlockSize, int numInputChannels, int numOutputChannels);

    private:
        juce::AudioIODeviceCallback& inner;
        int maxBlockSize = 0;
        std::vector<const float*> inputPointers;
        std::vector<float*> outputPointers;

        JUCE_DECLARE_NON_COPYABLE (CallbackMaxSizeEnforcer)
    };

    //==============================================================================
    PluginHolder (juce::PropertySet* settingsToUse,
                  bool takeOwnershipOfSettings = false,
                  const juce::String& preferredDefaultDeviceName = {},
                  const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                  const juce::Array<PluginInOuts>& channels = juce::Array<PluginInOuts> {PluginInOuts {1, 1}},
                  std::function<void (juce::AudioProcessor&)> beforeFirstPreparation = {});
    ~PluginHolder() override;

    /** The processor; exists from construction to destruction. */
    juce::AudioProcessor* getProcessor() const noexcept { return processor.get(); }

    void createProcessor();
    void destroyProcessor();

    void attachProcessor();
    void detachProcessor();

    /** Stores the processor's parameters as "filterState" (base64 of its state block). */
    void storeProcessorState();

    /** Stores the device setup as "audioSetup" (single-line XML, empty without a chosen setup). */
    void storeDeviceState();


    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;

    /** Checks whether the open device has gone away (a JACK server that stopped, an interface
        that was unplugged) and, once it has, tries to open it again. Called every second on the
        message thread; public for tests. */
    void checkLostDevice();

    /** The user has the audio settings open: what they choose there (another device, another
        kind of device, or none at all) is theirs, and a lost device is not reopened over it;
        nor when they close the settings with no device open. Call with false when the settings
        close. */
    void setUserChoosingDevice (bool choosing);

    /** The full name of Curvix's input port when the device has one but nothing is connected to
        it (a JACK port left unwired); empty otherwise. Message thread. */
    juce::String unconnectedInput();

private:
    void openAudio (bool inputRequired, const std::function<void (juce::AudioProcessor&)>& beforeFirstPreparation);
    void restoreDeviceState (bool inputRequired);
    void restoreProcessorState();

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                           float* const* outputs, int numOutputs,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    bool isJackDeviceRunning();
    std::optional<Routing::Connections> jackConnections();
    void keepRouting();
    void restoreRouting();

    juce::OptionalScopedPointer<juce::PropertySet> settings;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::Array<PluginInOuts> channelConfiguration;
    juce::String preferredDeviceName;
    std::unique_ptr<juce::AudioDeviceManager::AudioDeviceSetup> preferredSetup;
    CallbackMaxSizeEnforcer maxSizeEnforcer {*this};

    /** The device died under us (not closed by the user): keep trying to reopen it. */
    bool deviceLost = false;
    std::atomic<bool> userChoosingDevice {false};

    // A device that stops and starts again without being closed (JACK does so when the set of
    // connected ports changes) is the same set-up re-wired: a sweep that ran goes on. Anything
    // else that starts a device (another device, a device reopened) leaves the sweep stopped.
    std::atomic<juce::AudioIODevice*> stoppedDevice {nullptr};
    std::atomic<juce::uint32> deviceCloses {0};
    juce::uint32 closesAtStart = 0;
    double startedRate = 0.0;
    int startedBlockSize = 0;
    bool idleLogged = false;

    // The connections of Curvix's JACK ports, kept to be put back after a reopen.
    JackRouting routing;
    Routing::Connections rememberedRouting, pendingRouting;
    juce::uint32 pendingSince = 0;
    juce::String loggedRouting;

    /** The open device, for its dropout count on the audio thread. */
    std::atomic<juce::AudioIODevice*> runningDevice {nullptr};
    class PluginProcessor* measuringProcessor = nullptr;
    juce::String lostDeviceType;
    juce::AudioDeviceManager::AudioDeviceSetup lostSetup;

    /** Device callbacks so far, and what the watch saw of them: a device that is open but has
        stopped calling back for a few seconds has gone (a JACK server that was killed does not
        always say so). */
    std::atomic<juce::uint32> callbackCount {0};
    juce::uint32 lastCallbackCount = 0;
    int silentChecks = 0;
    struct DeviceWatch : juce::Timer
    {
        explicit DeviceWatch (PluginHolder& h)
            : holder (h)
        {
        }
        void timerCallback() override { holder.checkLostDevice(); }
        PluginHolder& holder;
    } deviceWatch {*this};

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginHolder)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginHolder)
};

} // namespace curvix
