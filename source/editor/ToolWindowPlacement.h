#pragma once

#include <juce_graphics/juce_graphics.h>

namespace curvix
{

/** Where a tool window (the Pickup window) opens so that the curves stay in sight: beside the
    main window, to its right where the screen has room, else to its left, else below or above
    it, a small gap apart. On a screen too small for any of these it goes to the edge of the
    screen on the side with more room beside the main window (the left on a tie, where the
    plot's low, flat end lies), level with the main window's top: it may cover part of the
    main window, never the plot's middle while the screen has room for that. The result always
    lies inside the screen's user area, as far as its size allows.

    @param mainWindow  the main window's bounds on the screen
    @param plot        the plot view's bounds on the screen
    @param size        the tool window's size
    @param userArea    the user area of the screen the main window is on
*/
juce::Rectangle<int> placeToolWindow (juce::Rectangle<int> mainWindow, juce::Rectangle<int> plot,
                                      juce::Point<int> size, juce::Rectangle<int> userArea);

} // namespace curvix
