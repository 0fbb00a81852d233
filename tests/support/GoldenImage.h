#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

/**
    Compares what a view paints with a stored picture of it, the way a reviewer would look at
    both: the picture is a PNG in the suite's golden folder (CURVIX_GOLDEN_DIR), and the two
    match when no more than a small share of pixels differ by more than a few levels in any
    colour channel, so that the rounding of another FreeType or compiler does not count.

    The pictures are made on purpose, never by a test run of its own accord: with the
    environment variable CURVIX_UPDATE_GOLDEN=1 set, a comparison writes the image as the new
    picture and passes. Regenerate them with, for example,

        CURVIX_UPDATE_GOLDEN=1 build/tests/curvix_plot_view_tests --gtest_filter='*Golden*'

    and look at what changed before committing it. On a mismatch the image as painted and a
    picture of the difference go to the system's temporary folder, named in the message.
*/
struct GoldenTolerance
{
    /** A pixel counts as different when a channel differs by more than this (0..255). */
    int channelDifference = 40;

    /** The share of pixels that may differ. */
    double differingFraction = 0.002;
};

::testing::AssertionResult matchesGolden (const juce::Image& painted, const juce::String& name,
                                          const GoldenTolerance& tolerance = {});

/** Paints a component into an image of its own size, on an opaque background. */
juce::Image paintComponent (juce::Component& component, juce::Colour background = juce::Colours::black);
