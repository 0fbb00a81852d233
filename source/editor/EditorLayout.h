#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace curvix
{

/** Where every child of the editor goes, for an editor of a given size. */
struct EditorLayout
{
    /** Bottom margin and gap above the control row. */
    static constexpr int margin = 15;
    /** Gap between plot slots. */
    static constexpr int slotSpacing = 15;
    /** Height of the control row. */
    static constexpr int controlsHeight = 90;
    /** Height of the slot row plus the gap under it. */
    static constexpr int slotsHeight = 140;
    /** Width of each level meter. */
    static constexpr float meterWidth = 10.0f;

    juce::Rectangle<int> menuBar, plotter, statusLabel;
    juce::Rectangle<int> inputMeter, outputMeter, inputMeterLabel, outputMeterLabel;
    std::array<juce::Rectangle<int>, 4> slots;
    juce::Rectangle<int> startStopButton, generatorButton, swipeButton, clearButton;
    juce::Rectangle<int> minFrequencySlot, maxFrequencySlot, gainSlot, volumeSlot;
    juce::Rectangle<int> sixDbToggle, induxorLoadToggle;
    juce::Rectangle<int> resistanceLabel, resistanceSlider, inductanceLabel, inductanceSlider;

    /** The measuring switches share the third and fourth rows with the coil's R and L: they show
        there while "induxor load" is off. */
    juce::Rectangle<int> syncDetectionToggle, fastSweepToggle;

    /**
        Lays out an editor of width x height with a menu bar of the given height (0 for none).

        The plot view takes everything above a band of slots and controls; the band starts under
        the plot area's left edge (where the meters sit) and ends under its right edge, so the
        slots and controls line up with the curves. No rectangle has a negative size: on an editor
        too small for its contents, children shrink to nothing.
    */
    static EditorLayout compute (int width, int height, int menuBarHeight);

    /** Rounds a float rectangle's edges to the nearest integer (ties to even); negative sizes
        become empty. */
    static juce::Rectangle<int> snap (juce::Rectangle<float> r);
};

} // namespace curvix
