/*
 * Tests WindowPlacement::placeWindow, which turns the stored windowX and windowY strings into a
 * window's top-left point inside the user area, and keepFixedEdges, which keeps the undragged
 * edges of a resized window in place. The helper place builds a fresh property set for each call
 * and passes a callback that always returns the same user area, so each case depends only on its
 * strings and size. Cases without two usable keys are expected at the centre of the primary area.
 */
#include "app/WindowPlacement.h"

#include <gtest/gtest.h>

using namespace curvix;

namespace
{
// Spans y 25 to 1080 and x 0 to 1920; these edges produce the expected points below.
const juce::Rectangle<int> userArea {0, 25, 1920, 1055}; // below a 25-pixel menu bar
const juce::Rectangle<int> primaryArea {0, 25, 1280, 775};

// A null string leaves that key unset, while an empty string sets it to empty; the cases cover
// both.
juce::Point<int> place (const char* x, const char* y, int w = 900, int h = 680)
{
    juce::PropertySet settings;

    if (x != nullptr)
        settings.setValue ("windowX", x);
    if (y != nullptr)
        settings.setValue ("windowY", y);

    return WindowPlacement::placeWindow (
        &settings, w, h, [] (juce::Rectangle<int>)
        { return userArea; },
        primaryArea);
}
} // namespace

TEST (WindowPlacement, StoredPositionIsPulledIntoTheUserArea)
{
    struct Case
    {
        const char* description;
        const char* x;
        const char* y;
        int w, h;
        juce::Point<int> expected;
    };

    // Integer division gives x = 640 - 450 = 190 and y = 25 + 387 - 340 = 72.
    const auto centred = juce::Point<int> (1280 / 2 - 900 / 2, 25 + 775 / 2 - 680 / 2);

    // Traced: the right limit is 1920 - 900 = 1020, the bottom limit is 1080 - 680 = 400, and a y
    // at or above the top 25 becomes 25 + 30 = 55.
    const Case cases[] = {
        {"inside stays", "100", "200", 900, 680, {100, 200}},
        {"y at the top of the user area moves 30 down", "100", "25", 900, 680, {100, 55}},
        {"y above the user area moves to 30 below its top", "100", "-50", 900, 680, {100, 55}},
        {"off the right edge comes back", "1500", "200", 900, 680, {1020, 200}},
        {"off the left edge comes back", "-400", "200", 900, 680, {0, 200}},
        {"below the bottom comes back", "100", "900", 900, 680, {100, 400}},
        {"wider than the area opens at its left", "300", "200", 2500, 680, {0, 200}},
        {"taller than the area, stored low, opens at its top", "100", "300", 900, 1200, {100, 25}},
        {"taller than the area, stored high, opens 30 down", "100", "40", 900, 1200, {100, 55}},
        {"exactly -100 counts as absent", "-100", "200", 900, 680, centred},
        {"only one key present", "100", nullptr, 900, 680, centred},
        {"no keys", nullptr, nullptr, 900, 680, centred},
        {"garbage counts as absent", "abc", "200", 900, 680, centred},
        {"empty counts as absent", "", "", 900, 680, centred},
    };

    for (const auto& c : cases)
        EXPECT_EQ (place (c.x, c.y, c.w, c.h), c.expected) << c.description;
}

TEST (WindowPlacement, NoSettingsCentresOnThePrimaryDisplay)
{
    const auto p = WindowPlacement::placeWindow (
        nullptr, 901, 651, [] (juce::Rectangle<int>)
        { return userArea; },
        primaryArea);
    // Odd sizes round down: 901 / 2 = 450 and 651 / 2 = 325, giving x 190 and y 25 + 387 - 325 =
    // 87.
    EXPECT_EQ (p, juce::Point<int> (640 - 450, 25 + 387 - 325));
}

TEST (WindowPlacement, DraggedEdgeMovesAndTheOppositeEdgeStays)
{
    // Spans x 100 to 1000 and y 100 to 800.
    const juce::Rectangle<int> previous {100, 100, 900, 700};
    // The editor's limits gave back a size that differs from what the drag asked for.
    const juce::Rectangle<int> limited {100, 50, 900, 650};

    // The four flags are, in order, top, left, bottom and right, as the getter each case checks
    // shows.
    auto top = WindowPlacement::keepFixedEdges (limited, previous, true, false, false, false);
    // With the top dragged, the bottom stays at 800, so the limited height of 650 puts the top at
    // 150 instead of 50.
    EXPECT_EQ (top.getBottom(), previous.getBottom());
    EXPECT_EQ (top.getHeight(), 650);

    auto bottom = WindowPlacement::keepFixedEdges (limited, previous, false, false, true, false);
    EXPECT_EQ (bottom.getY(), previous.getY());

    // The drag asked for x 20 and width 950; keeping the right edge at 1000 moves x to 50.
    auto left = WindowPlacement::keepFixedEdges ({20, 100, 950, 700}, previous, false, true, false, false);
    EXPECT_EQ (left.getRight(), previous.getRight());
    EXPECT_EQ (left.getWidth(), 950);

    auto right = WindowPlacement::keepFixedEdges ({20, 100, 950, 700}, previous, false, false, false, true);
    EXPECT_EQ (right.getX(), previous.getX());

    // With no edge flagged, the rectangle comes back unchanged, as for a plain move.
    auto moved = WindowPlacement::keepFixedEdges ({300, 300, 900, 700}, previous, false, false, false, false);
    EXPECT_EQ (moved, juce::Rectangle<int> (300, 300, 900, 700));
}
