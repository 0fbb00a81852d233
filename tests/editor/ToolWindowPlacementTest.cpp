// Where the Pickup window opens: beside the main window, never over the plot's middle.

#include "editor/ToolWindowPlacement.h"

#include <gtest/gtest.h>

using namespace curvix;

namespace
{
/** The plot view of a 900 x 650 editor at a window position (title bar left out). */
juce::Rectangle<int> plotOf (juce::Rectangle<int> window) { return {window.getX() + 60, window.getY() + 24, 830, 381}; }
} // namespace

TEST (ToolWindowPlacement, BesideTheMainWindowWhereTheScreenHasRoom)
{
    const juce::Point<int> size (520, 380);

    struct Case
    {
        const char* what;
        juce::Rectangle<int> screen, main;
        juce::Point<int> expected;
    };

    // Each expected position is 8 pixels clear of the main window. To its right, 100+900+8 gives
    // 1008. To its left, 900-520-8 gives 372. Below, 20+650+8 gives 678; this is chosen on the
    // 1280-wide screen because only 182 pixels are free on either side. The slid-up case keeps x
    // 1008 and moves y to 1080-380 = 700, so the window's bottom meets the screen's. The offset
    // screen adds its 1920 origin to x.
    const Case cases[] = {
        {"right of it", {0, 0, 1920, 1080}, {100, 100, 900, 650}, {1008, 100}},
        {"left of it", {0, 0, 1920, 1080}, {900, 100, 900, 650}, {372, 100}},
        {"below it", {0, 0, 1280, 1200}, {190, 20, 900, 650}, {190, 678}},
        {"right of it, slid up onto the screen", {0, 0, 1920, 1080}, {100, 800, 900, 650}, {1008, 700}},
        {"a screen with an offset", {1920, 0, 1920, 1080}, {2020, 100, 900, 650}, {2928, 100}},
    };

    for (const auto& c : cases)
    {
        const auto placed = placeToolWindow (c.main, plotOf (c.main), size, c.screen);
        EXPECT_EQ (placed.getPosition(), c.expected) << c.what;
        EXPECT_EQ (placed.getWidth(), size.x) << c.what;
        // Each case checks the position, the width and that the window stays off the main window;
        // the height is not checked.
        EXPECT_FALSE (placed.intersects (c.main)) << c.what;
    }
}

TEST (ToolWindowPlacement, OnASmallScreenAtItsEdgeAndNeverOverThePlotsMiddle)
{
    struct Case
    {
        const char* what;
        juce::Rectangle<int> screen, main;
        juce::Point<int> size;
    };

    // The maximised case leaves no free screen, so the tool window must overlap the main window
    // and still keep off the plot's centre.
    const Case cases[] = {
        {"1280 x 1024, the main window centred", {0, 0, 1280, 1024}, {190, 187, 900, 650}, {520, 380}},
        {"1024 x 768, the main window at the left", {0, 0, 1024, 768}, {0, 30, 900, 650}, {520, 380}},
        {"1024 x 768, the main window at the right", {0, 0, 1024, 768}, {124, 30, 900, 650}, {520, 380}},
        {"a wide tool window", {0, 0, 1280, 1024}, {190, 187, 900, 650}, {700, 380}},
        {"a maximised main window", {0, 0, 1280, 1024}, {0, 0, 1280, 1024}, {520, 380}},
    };

    for (const auto& c : cases)
    {
        const auto plot = plotOf (c.main);
        const auto placed = placeToolWindow (c.main, plot, c.size, c.screen);
        EXPECT_TRUE (c.screen.contains (placed)) << c.what << ": " << placed.toString();
        // On these screens no side has room, so the test asks only that the window stays on the
        // screen and off the plot's centre, which plotOf puts at the main window's x+475, y+214.
        EXPECT_FALSE (placed.contains (plot.getCentre())) << c.what << ": " << placed.toString();
    }
}
