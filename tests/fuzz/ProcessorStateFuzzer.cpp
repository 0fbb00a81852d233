// Feeds arbitrary bytes to the processor's state restore, as the settings file's "filterState"
// would deliver them: once as they are, and once wrapped in the framework's binary XML frame
// (magic number and length), so that the XML inside is reached without guessing the frame.

#include "engine/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace
{
/** The framework and one processor for the whole run; the processor's parameter state runs a
    timer and posts messages, which need the message manager. */
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    curvix::PluginProcessor processor;
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* bytes, std::size_t numBytes)
{
    if (numBytes > 1 << 20)
        return 0;

    auto& processor = fixture().processor;
    const auto size = static_cast<int> (numBytes);

    processor.setStateInformation (bytes, size);

    // The frame copyXmlToBinary writes: magic number, text length, text, terminating zero.
    juce::MemoryOutputStream framed;
    framed.writeInt (0x21324356);
    framed.writeInt (size);
    framed.write (bytes, numBytes);
    framed.writeByte (0);
    processor.setStateInformation (framed.getData(), static_cast<int> (framed.getDataSize()));

    // Whatever was restored can be stored again.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return 0;
}
