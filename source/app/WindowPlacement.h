#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace curvix::WindowPlacement
{

/** Value that marks a missing stored coordinate. */
constexpr int absentCoordinate = -100;

/**
    Pulls a stored window position into the user area of the display it overlaps most.

    x is limited to ua.x ... max (ua.x, ua.right - w). A y above ua.y + 30 would hide the title
    bar under the system's menu bar, so it becomes ua.y + 30; a lower y is limited to
    max (ua.y, ua.bottom - h).
*/
juce::Point<int> constrainToUserArea (int x, int y, int w, int h, juce::Rectangle<int> userArea);

/** Top-left corner that centres a w x h window in the user area (halves rounded toward zero). */
juce::Point<int> centreInUserArea (int w, int h, juce::Rectangle<int> userArea);

/**
    Where the main window opens: at the stored position when both coordinates were stored (and
    neither is the absent marker), pulled onto the display it overlaps most; otherwise centred on
    the primary display.

    @param userAreaForRect  the user area of the display that overlaps a rectangle most
*/
juce::Point<int> placeWindow (const juce::PropertySet* settings, int w, int h,
                              const std::function<juce::Rectangle<int> (juce::Rectangle<int>)>& userAreaForRect,
                              juce::Rectangle<int> primaryUserArea);

/**
    Keeps the edge that the user is not dragging where it was, after the editor's own limits
    have changed the size: dragging the top edge keeps the bottom, dragging the left keeps the
    right, and so on.
*/
juce::Rectangle<int> keepFixedEdges (juce::Rectangle<int> bounds, juce::Rectangle<int> previous,
                                     bool stretchingTop, bool stretchingLeft,
                                     bool stretchingBottom, bool stretchingRight);

} // namespace curvix::WindowPlacement
