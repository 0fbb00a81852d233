#include "support/WindowManagerAtoms.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Before the framework reads them: tests that open dialogs need the close protocol's atoms.
    const WindowManagerAtoms atoms;
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
