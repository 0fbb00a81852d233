#pragma once

#include <juce_core/juce_core.h>

namespace testsupport
{

/** A new, empty folder in the temporary directory, named from `prefix` and a random uuid: tests
    that run side by side (CTest runs two at once) never share one, and one test's clean-up never
    removes another's files. Fails the test when it cannot be made. */
inline juce::File makeTestFolder (const juce::String& prefix)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (prefix + "-" + juce::Uuid().toString());
    const auto made = folder.createDirectory();
    jassert (made.wasOk());
    juce::ignoreUnused (made);
    return folder;
}

} // namespace testsupport
