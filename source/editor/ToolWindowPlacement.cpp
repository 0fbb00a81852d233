#include "editor/ToolWindowPlacement.h"

namespace curvix
{

juce::Rectangle<int> placeToolWindow (juce::Rectangle<int> mainWindow, juce::Rectangle<int> plot,
                                      juce::Point<int> size, juce::Rectangle<int> userArea)
{
    constexpr int gap = 8;
    const auto w = size.x, h = size.y;

    // Inside the user area as far as the size allows: the top-left corner stays on the screen.
    const auto keptInside = [&userArea] (juce::Rectangle<int> r)
    {
        const auto x = juce::jmax (userArea.getX(), juce::jmin (r.getX(), userArea.getRight() - r.getWidth()));
        const auto y = juce::jmax (userArea.getY(), juce::jmin (r.getY(), userArea.getBottom() - r.getHeight()));
        return r.withPosition (x, y);
    };

    const juce::Rectangle<int> beside[] = {
        {mainWindow.getRight() + gap, mainWindow.getY(), w, h},
        {mainWindow.getX() - gap - w, mainWindow.getY(), w, h},
        {mainWindow.getX(), mainWindow.getBottom() + gap, w, h},
        {mainWindow.getX(), mainWindow.getY() - gap - h, w, h},
    };

    for (auto candidate : beside)
    {
        // Beside, along the other axis, may slide to stay on the screen.
        const bool horizontal = candidate.getY() == mainWindow.getY();
        const auto slid = keptInside (candidate);

        if (userArea.contains (slid) && (horizontal ? slid.getX() == candidate.getX() : slid.getY() == candidate.getY()))
            return slid;
    }

    const auto roomLeft = mainWindow.getX() - userArea.getX();
    const auto roomRight = userArea.getRight() - mainWindow.getRight();
    const auto atEdge = roomRight > roomLeft ? userArea.getRight() - w : userArea.getX();
    const auto placed = keptInside ({atEdge, mainWindow.getY(), w, h});
    const auto centre = plot.getCentre();

    // Still over the plot's middle (a wide window, a main window that fills the screen): moved
    // off it sideways, else below or above it, as the screen allows.
    const juce::Rectangle<int> offTheMiddle[] = {
        placed,
        keptInside (roomRight > roomLeft ? placed.withX (centre.x + 1) : placed.withRightX (centre.x)),
        keptInside (placed.withY (centre.y + 1)),
        keptInside (placed.withBottomY (centre.y)),
    };

    for (auto candidate : offTheMiddle)
        if (! candidate.contains (centre))
            return candidate;

    return placed;
}

} // namespace curvix
