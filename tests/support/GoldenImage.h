#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

/**
    Compares what a view paints with a stored picture of it: the picture is a PNG in the suite's
    golden folder (CURVIX_GOLDEN_DIR), and the two match when no more pixels differ than that
    picture's own tolerance allows.

    Each picture's tolerance is a line of tolerances.txt in the same folder: the picture's name,
    the difference in any colour channel (0..255) above which a pixel counts as differing, and
    how many pixels may differ. A tolerance is set per picture, from what repeated renderings of
    it and a rebuild actually change, so that a lost label, grid line or marker fails even in
    a large picture; a picture without a line fails until it is given one. Every comparison
    prints its figures, which is how a tolerance is chosen.

    The pictures are made on purpose, never by a test run of its own accord: with the
    environment variable CURVIX_UPDATE_GOLDEN=1 set, a comparison writes the image as the new
    picture and passes. Regenerate them with, for example,

        CURVIX_UPDATE_GOLDEN=1 build/tests/curvix_plot_view_tests --gtest_filter='*Golden*'

    and look at what changed before committing it. On a mismatch the image as painted and a
    picture of the difference go to the system's temporary folder, named in the message.
*/
::testing::AssertionResult matchesGolden (const juce::Image& painted, const juce::String& name);

/** Paints a component into an image of its own size, on an opaque background. */
juce::Image paintComponent (juce::Component& component, juce::Colour background = juce::Colours::black);
