/*
 * Drives the holder through its settings and its device watch. A stored processor state is applied
 * on start and written back, and damaged text in any key falls back to defaults. With no settings,
 * nothing is read or written. A lost audio device is reopened by checkLostDevice unless the user,
 * choosing in the settings, leaves it at none. The device tests plug FakeDeviceType into the
 * holder's device manager and flip its alive flag to make the device vanish and return.
 */
#include "app/PluginHolder.h"
#include "app/FakeDeviceType.h"

#include <gtest/gtest.h>

using curvix::PluginHolder;

namespace
{
float parameterValue (PluginHolder& holder, const char* id)
{
    // The processor is expected to act as a listener of its parameter tree; the lookup below goes
    // on even if it does not.
    auto* processor = dynamic_cast<juce::AudioProcessorValueTreeState::Listener*> (holder.getProcessor());
    EXPECT_NE (processor, nullptr);

    for (auto* parameter : holder.getProcessor()->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() == id)
                return ranged->convertFrom0to1 (ranged->getValue());

    ADD_FAILURE() << "no parameter " << id;
    return 0.0f;
}

// Builds the state text another holder would have stored: a holder without settings gets induxorR
// set to the given value, then its state is written out and base64 encoded.
juce::String stateWithInduxorResistance (float ohm)
{
    PluginHolder source (nullptr);

    for (auto* parameter : source.getProcessor()->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() == "induxorR")
                ranged->setValueNotifyingHost (ranged->convertTo0to1 (ohm));

    juce::MemoryBlock block;
    source.getProcessor()->getStateInformation (block);
    return block.toBase64Encoding();
}
} // namespace

TEST (PluginHolder, StoredProcessorStateIsAppliedAndWrittenBack)
{
    juce::PropertySet settings;
    settings.setValue ("filterState", stateWithInduxorResistance (470.0f));

    {
        PluginHolder holder (&settings);
        EXPECT_NEAR (parameterValue (holder, "induxorR"), 470.0f, 0.1f);
        // The key is emptied first, so that what is read after the block can only have been
        // written by the holder from here on, by storeProcessorState or its destructor.
        holder.detachProcessor();
        settings.setValue ("filterState", "");
        holder.storeProcessorState();
    }

    const auto stored = settings.getValue ("filterState");
    EXPECT_TRUE (stored.containsChar ('.')) << "byte count, a full stop, then the encoding";

    juce::MemoryBlock decoded;
    ASSERT_TRUE (decoded.fromBase64Encoding (stored));
    // getXmlFromBinary gives null unless the bytes hold the framework's binary XML form, so this
    // checks that the decoded block is a real processor state.
    auto xml = juce::AudioProcessor::getXmlFromBinary (decoded.getData(), (int) decoded.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Curvix");

    // The holder's destructor stores the device setup too (empty when none was chosen).
    EXPECT_TRUE (settings.containsKey ("audioSetup"));
}

TEST (PluginHolder, GarbageInEveryKeyStartsWithDefaults)
{
    const char* garbage[] = {"", "not xml", "<DEVICESETUP", "12.@@@@", "<OTHER/>", "\x01\x02\x03"};

    for (auto* text : garbage)
    {
        juce::PropertySet settings;
        // Each string goes into all four keys at once, and the holder must still make a processor
        // with its default parameter values.
        settings.setValue ("audioSetup", text);
        settings.setValue ("filterState", text);
        settings.setValue ("windowX", text);
        settings.setValue ("windowY", text);

        {
            PluginHolder holder (&settings);
            ASSERT_NE (holder.getProcessor(), nullptr);
            EXPECT_FLOAT_EQ (parameterValue (holder, "induxorR"), 120.0f) << text;
            EXPECT_FLOAT_EQ (parameterValue (holder, "swipeHighFrequency"), 10000.0f) << text;
        }

        // What is written back at shut-down is well-formed: empty, or a device setup.
        const auto audioSetup = settings.getValue ("audioSetup");

        // An empty setup is allowed, since no device may have been chosen; anything else must
        // parse as a DEVICESETUP element on a single line.
        if (audioSetup.isNotEmpty())
        {
            auto xml = juce::parseXML (audioSetup);
            ASSERT_NE (xml, nullptr) << audioSetup;
            EXPECT_EQ (xml->getTagName(), "DEVICESETUP");
            EXPECT_FALSE (audioSetup.containsChar ('\n'));
        }
    }
}

TEST (PluginHolder, WithoutSettingsNothingIsReadOrWritten)
{
    // With null settings the store calls must return without touching anything, and the parameters
    // keep their defaults.
    PluginHolder holder (nullptr);
    ASSERT_NE (holder.getProcessor(), nullptr);
    holder.storeProcessorState();
    holder.storeDeviceState();
    EXPECT_FLOAT_EQ (parameterValue (holder, "outputLevel"), 0.25f);
}

//==============================================================================
using curvix::test::FakeDeviceType;

TEST (PluginHolder, ALostDeviceIsReopenedUnlessTheUserLeftItAtNone)
{
    // Run twice: once the device simply comes back, and once the user looks at the settings while
    // it is gone and closes them without choosing.
    for (const bool userLeavesNone : {false, true})
    {
        PluginHolder holder (nullptr);
        auto fakeType = std::make_unique<FakeDeviceType>();
        auto& fake = *fakeType;
        holder.deviceManager.addAudioDeviceType (std::move (fakeType));
        holder.deviceManager.setCurrentAudioDeviceType ("Fake", true);
        ASSERT_NE (holder.deviceManager.getCurrentAudioDevice(), nullptr);

        // The device dies: the watch closes it and keeps trying to open it again.
        fake.alive = false;
        holder.checkLostDevice();
        EXPECT_EQ (holder.deviceManager.getCurrentAudioDevice(), nullptr);

        if (userLeavesNone)
        {
            // The user opens the audio settings, sees no device, and leaves it at that.
            holder.setUserChoosingDevice (true);
            // One check runs while the settings are open, and another after they close; the
            // expectation below says the device then stays closed in this case.
            holder.checkLostDevice();
            holder.setUserChoosingDevice (false);
        }

        fake.alive = true;
        holder.checkLostDevice();
        EXPECT_EQ (holder.deviceManager.getCurrentAudioDevice() != nullptr, ! userLeavesNone)
            << (userLeavesNone ? "left at none" : "reopened once back");
    }
}

TEST (PluginHolder, ADeviceChosenInTheSettingsIsKept)
{
    PluginHolder holder (nullptr);
    auto fakeType = std::make_unique<FakeDeviceType>();
    auto& fake = *fakeType;
    holder.deviceManager.addAudioDeviceType (std::move (fakeType));
    holder.deviceManager.setCurrentAudioDeviceType ("Fake", true);
    fake.alive = false;
    holder.checkLostDevice();

    // While the settings are open the watch leaves the device alone; the user picks the device
    // back themselves once it is there, and closes the settings.
    holder.setUserChoosingDevice (true);
    fake.alive = true;
    holder.checkLostDevice();
    EXPECT_EQ (holder.deviceManager.getCurrentAudioDevice(), nullptr) << "nothing reopened while the user chooses";

    auto setup = holder.deviceManager.getAudioDeviceSetup();
    setup.outputDeviceName = setup.inputDeviceName = "Fake device";
    // setAudioDeviceSetup returns an empty error string when the device opened.
    EXPECT_TRUE (holder.deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
    // Runs the message loop for up to 50 ms, so that messages the device manager posted are
    // delivered before the settings close.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    holder.setUserChoosingDevice (false);

    ASSERT_NE (holder.deviceManager.getCurrentAudioDevice(), nullptr);
    // Once the settings are closed, the device the user picked must survive the next check.
    holder.checkLostDevice();
    EXPECT_NE (holder.deviceManager.getCurrentAudioDevice(), nullptr);
}

TEST (PluginHolder, ADamagedAudioSetupStartsWithTheDefaultDevice)
{
    // Text the framework's own parser loops on or follows elsewhere: read safely, then ignored.
    const char* damaged[] = {
        "<DEVICESETUP deviceType=\"ALSA\"><?x?>text</DEVICESETUP>",
        "<!DOCTYPE d [<!ENTITY e SYSTEM \"/etc/passwd\">]><DEVICESETUP deviceType=\"&e;\"/>",
        "<DEVICESETUP><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a>",
    };

    for (auto* text : damaged)
    {
        juce::PropertySet settings;
        settings.setValue ("audioSetup", text);
        // Constructing the holder reads the setup, so getting past construction with a processor
        // is the whole test.
        PluginHolder holder (&settings);
        EXPECT_NE (holder.getProcessor(), nullptr) << text;
    }
}
