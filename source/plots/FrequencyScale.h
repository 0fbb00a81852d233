#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace curvix
{

/**
    The plot view's frequency axis: logarithmic, from minFrequency at the left edge of the plot
    area to maxFrequency at its right edge. It maps frequencies to positions and back, chooses
    the grid lines and the labels under them, and writes frequencies as the view shows them.

    Everything here is arithmetic on the four values, so that it can be checked without a window.
*/
struct FrequencyScale
{
    float minFrequency = 0.0f;
    float maxFrequency = 0.0f;

    /** log10 (maxFrequency / minFrequency): the decades the axis spans. */
    float decadeSpan = 0.0f;

    /** False when there is nothing to show, or the bounds leave no positive span. */
    bool valid = false;

    /** The lowest and highest frequencies the axis ever shows, in Hz, and the room it leaves on
        the right above the highest. */
    static constexpr float lowestFrequency = 20.0f;
    static constexpr float highestFrequency = 20000.0f;
    static constexpr float headroom = 1.03f;

    /** The axis for curves that want to be seen from lowHz to highHz: not below 20 Hz, not above
        20 kHz, plus 3 % on the right. Invalid when that leaves no span (curves only above 20 kHz). */
    static FrequencyScale spanning (float lowHz, float highHz);

    //==============================================================================
    /** Where a frequency lies on the axis: 0 at minFrequency, 1 at maxFrequency; beyond them
        outside that range. */
    float proportionOf (float hz) const noexcept;

    /** The x position of a frequency in an area whose width the axis spans. */
    float xOf (float hz, juce::Rectangle<int> area) const noexcept;

    /** The x position of a proportion of the axis (see proportionOf()) in such an area. */
    static float xAtProportion (float proportion, juce::Rectangle<int> area) noexcept;

    /** The frequency at a proportion of the axis (see proportionOf()). */
    double frequencyAtProportion (double proportion) const noexcept;

    /** The frequency at a pixel column of the area, as the cursor reads it. */
    double frequencyAt (int x, juce::Rectangle<int> area) const noexcept;

    //==============================================================================
    /** One grid line: its frequency and the pixel column it is drawn in. */
    struct GridLine
    {
        int frequency = 0; /**< in Hz */
        int x = 0;         /**< pixel column in view coordinates */
    };

    /** The grid lines: 10, 20 ... 90 Hz, 100 ... 900 Hz, then every 1000 Hz up to 20 kHz, those
        within the axis. None for an invalid axis. */
    std::vector<GridLine> gridLines (juce::Rectangle<int> area) const;

    /** One label under the axis, with its box. */
    struct Label
    {
        int frequency = 0; /**< in Hz */
        juce::Rectangle<float> box;
        juce::String text;
    };

    /** The labels that fit: 20, 50, 100, 200, 500 Hz, 1, 2, 5, 10, 12, 15 and 20 kHz above the
        axis' lower end and within it, each centred under its frequency at the given top, drawn
        only when its box lies within the width of the area and clear of the label before it. */
    std::vector<Label> labels (juce::Rectangle<int> area, int top, float labelWidth, float labelHeight) const;

    /** A label's text: "500Hz" below 1 kHz, "12kHz" from 1 kHz up. */
    static juce::String labelText (int frequency);

    /** A frequency as the resonance table and the cursor readout show it: "940 Hz", "4.66 kHz",
        "12.4 kHz"; a dash for one that is not finite. */
    static juce::String formatFrequency (double hz);
};

} // namespace curvix
