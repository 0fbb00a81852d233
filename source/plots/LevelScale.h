#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace curvix
{

/**
    The plot view's level axis: linear in dB, maxDb at the top of the plot area and minDb at its
    bottom. It maps levels to positions, chooses the grid's step and lines and writes their
    labels.

    Everything here is arithmetic on the two bounds, so that it can be checked without a window.
*/
struct LevelScale
{
    float minDb = 0.0f;
    float maxDb = 0.0f;

    /** The least the axis shows each way of 0 dB, and the room it adds at each end (a share of
        the span). */
    static constexpr float minimumSpan = 1.5f;
    static constexpr float headroom = 0.05f;

    /** The most grid lines ever drawn; absurd spans get a coarser step instead. */
    static constexpr int maxGridLines = 100;

    /** The axis that shows levels from lowDb to highDb: at least -1.5 dB to 1.5 dB, widened by
        5 % of the span at the bottom and then 5 % of the widened span at the top. */
    static LevelScale spanning (float lowDb, float highDb);

    /** The y position of a level in an area whose height the axis spans. */
    float yOf (float db, juce::Rectangle<int> area) const noexcept;

    /** The grid step for a span, in dB: the first of 0.5, 1, 2, 5, 10 and 20 that divides the
        span into 4 to 10 whole steps, else 50 (coarsened by tens for spans that would need more
        than maxGridLines lines). */
    static float chooseStep (float span);

    /** One grid line with its label. */
    struct GridLine
    {
        int index = 0;      /**< the line's level is index x step */
        float level = 0.0f; /**< in dB */
        float y = 0.0f;     /**< in view coordinates, before truncation to a pixel row */
        juce::String text;
    };

    /** The grid lines between the bounds (bottom included, top excluded), on multiples of the
        chosen step, with their y in the area. None when the bounds leave no finite span. */
    std::vector<GridLine> gridLines (juce::Rectangle<int> area) const;

    /** A label: "0" for the zero line, else the level with two decimals for steps below 1 dB
        (-1.50) and in its shortest form for coarser steps (-3, 10). */
    static juce::String labelText (int index, float level, float step);
};

} // namespace curvix
