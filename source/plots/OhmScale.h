#pragma once

#include "plots/LevelScale.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace curvix
{

/**
    The plot view's axis for impedance curves: logarithmic in ohms, maxOhm at the top of the plot
    area and minOhm at its bottom. It maps magnitudes to positions, chooses the grid's lines
    (the decades, and between them 2 and 5, or every whole multiple, as the room allows) and
    writes their labels ("100", "1k", "10k", "100k", "1M").

    The same axis in dB re 1 ohm (20 log10 |Z|) is a LevelScale (see levels()), which is how the
    view draws impedance curves with the arithmetic it draws responses with.
*/
struct OhmScale
{
    double minOhm = 1.0;
    double maxOhm = 10.0;

    /** The least span the axis shows, in decades (a flat curve, a resistor, gets this much
        around it), and the room it adds at each end (a share of the span). */
    static constexpr double minimumDecades = 0.5;
    static constexpr double headroom = 0.05;

    /** The axis that shows magnitudes from lowOhm to highOhm (both positive and finite): at
        least minimumDecades around their geometric middle, widened by 5 % of the span (in
        decades) at the bottom and then 5 % of the widened span at the top. */
    static OhmScale spanning (double lowOhm, double highOhm);

    /** The axis of a level axis in dB re 1 ohm, and back. */
    static OhmScale fromLevels (const LevelScale& levels);
    LevelScale levels() const;

    /** A magnitude in dB re 1 ohm: 20 log10 (ohms); -inf for 0. */
    static float levelOf (double ohms) noexcept;

    /** The y position of a magnitude in an area whose height the axis spans. */
    float yOf (double ohms, juce::Rectangle<int> area) const noexcept;

    /** The decades the axis spans: log10 (maxOhm / minOhm). */
    double decadeSpan() const noexcept;

    /** The multiples of each decade that get a line, for the pixels a decade takes: every whole
        multiple (1 to 9) from 400 pixels (9 and 10 then lie 18 pixels apart, room for a label
        each), 1, 2 and 5 from 80, the decades alone below. */
    static std::vector<int> multiples (double pixelsPerDecade);

    /** One grid line with its label. */
    struct GridLine
    {
        double ohms = 0.0;
        float y = 0.0f; /**< in view coordinates, before truncation to a pixel row */
        juce::String text;
    };

    /** The grid lines within the axis (bottom included, top excluded), lowest first, with their
        y in the area. None when the bounds leave no positive, finite span. */
    std::vector<GridLine> gridLines (juce::Rectangle<int> area) const;

    /** A line's label for multiple x 10^decade ohms: the number with an SI multiplier from 1 ohm
        up ("500", "2k", "10k", "1M", "1G"), a decimal below ("0.5", "0.02"). */
    static juce::String labelText (int multiple, int decade);
};

} // namespace curvix
