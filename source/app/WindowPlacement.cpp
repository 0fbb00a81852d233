/*
 * Computes where the main window opens and how it keeps its anchored edges while resized.
 * placeWindow reads the stored coordinates and pulls them onto the best-overlapping display, or
 * centres the window when they are absent.
 */
#include "app/WindowPlacement.h"

#include "app/ApplicationSettingsKeys.h"

namespace curvix::WindowPlacement
{

juce::Point<int> constrainToUserArea (int x, int y, int w, int h, juce::Rectangle<int> ua)
{
    // Example with ua (0, 25, 1920, 1055) and an 800 x 600 window: x 1500 becomes 1120, y 10
    // becomes 55, and y 900 becomes min (900, 1080 - 600) = 480. The inner jmax keeps each limit
    // ordered when the window is larger than the area.
    x = juce::jlimit (ua.getX(), juce::jmax (ua.getX(), ua.getRight() - w), x);

    if (y < ua.getY() + 30)
        y = ua.getY() + 30;
    else
        y = juce::jmin (y, juce::jmax (ua.getY(), ua.getBottom() - h));

    return {x, y};
}

juce::Point<int> centreInUserArea (int w, int h, juce::Rectangle<int> ua)
{
    // Example: a 1920-wide area at x 0 and a 801-wide window give 960 - 400 = 560.
    return {ua.getX() + ua.getWidth() / 2 - w / 2, ua.getY() + ua.getHeight() / 2 - h / 2};
}

namespace
{
    /** A stored coordinate, or the absent marker when the key is missing or not an integer. */
    int readCoordinate (const juce::PropertySet& settings, juce::StringRef key)
    {
        const auto text = settings.getValue (key).trim();
        const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;

        // Nine digits always fit in an int, so getIntValue cannot overflow. A lone sign or any
        // other character reads as absent, and so does a stored -100, since it equals the marker.
        if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
            return absentCoordinate;

        return text.getIntValue();
    }
} // namespace

juce::Point<int> placeWindow (const juce::PropertySet* settings, int w, int h,
                              const std::function<juce::Rectangle<int> (juce::Rectangle<int>)>& userAreaForRect,
                              juce::Rectangle<int> primaryUserArea)
{
    if (settings != nullptr)
    {
        const auto x = readCoordinate (*settings, ApplicationSettingsKeys::windowX);
        const auto y = readCoordinate (*settings, ApplicationSettingsKeys::windowY);

        if (x != absentCoordinate && y != absentCoordinate)
            return constrainToUserArea (x, y, w, h, userAreaForRect ({x, y, w, h}));
    }

    return centreInUserArea (w, h, primaryUserArea);
}

juce::Rectangle<int> keepFixedEdges (juce::Rectangle<int> bounds, juce::Rectangle<int> previous,
                                     bool stretchingTop, bool stretchingLeft,
                                     bool stretchingBottom, bool stretchingRight)
{
    // Example: previous (100, 100, 400, 300), dragging the top, and the editor limits the height
    // to 250. y becomes 400 - 250 = 150, so the bottom stays at 400. Dragging both opposite edges
    // leaves that axis as given.
    if (stretchingTop && ! stretchingBottom)
        bounds.setY (previous.getBottom() - bounds.getHeight());

    if (stretchingBottom && ! stretchingTop)
        bounds.setY (previous.getY());

    if (stretchingLeft && ! stretchingRight)
        bounds.setX (previous.getRight() - bounds.getWidth());

    if (stretchingRight && ! stretchingLeft)
        bounds.setX (previous.getX());

    return bounds;
}

} // namespace curvix::WindowPlacement
