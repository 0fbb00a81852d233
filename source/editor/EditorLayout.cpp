/*
 * Computes every child rectangle of the editor from its size alone, with no state kept between
 * calls. compute() cuts a menu bar off the top, a margin and a band of slots and controls off the
 * bottom, gives the rest to the plotter, then narrows the band to end under the plot area's right
 * edge. The band's left strip, as wide as the plot area's left offset, holds the two meters; the
 * rest is a slot row over a control row, filled left to right. The helpers clamp every amount and
 * size at zero, and snap() rounds each float edge, so a too-small editor yields empty rectangles
 * rather than negative ones.
 */
#include "editor/EditorLayout.h"

#include "plots/Plotter.h"

#include <cmath>

namespace curvix
{

namespace
{
    constexpr auto margin = (float) EditorLayout::margin;
    constexpr auto slotSpacing = (float) EditorLayout::slotSpacing;
    constexpr auto controlsHeight = (float) EditorLayout::controlsHeight;
    constexpr auto slotsHeight = (float) EditorLayout::slotsHeight;
    constexpr auto meterWidth = EditorLayout::meterWidth;
    constexpr int meterLabelHeight = 14;

    // Builds an integer rectangle whose width and height are clamped at zero; the position is kept
    // as given.
    juce::Rectangle<int> nonNegative (int x, int y, int w, int h)
    {
        return {x, y, std::max (0, w), std::max (0, h)};
    }

    /** Takes amount from the left, never more than is left and never a negative amount. */
    juce::Rectangle<float> takeLeft (juce::Rectangle<float>& r, float amount)
    {
        return r.removeFromLeft (std::max (0.0f, amount));
    }

    juce::Rectangle<float> takeTop (juce::Rectangle<float>& r, float amount)
    {
        return r.removeFromTop (std::max (0.0f, amount));
    }
} // namespace

// Each edge is rounded on its own rather than the position and size, so two rectangles that meet
// at a float edge still meet after rounding: edges at 0, 22.5 and 45 become 0, 22 and 45.
juce::Rectangle<int> EditorLayout::snap (juce::Rectangle<float> r)
{
    const auto left = (int) std::nearbyint (r.getX());
    const auto top = (int) std::nearbyint (r.getY());
    const auto right = (int) std::nearbyint (r.getRight());
    const auto bottom = (int) std::nearbyint (r.getBottom());
    return nonNegative (left, top, right - left, bottom - top);
}

EditorLayout EditorLayout::compute (int width, int height, int menuBarHeight)
{
    EditorLayout layout;
    auto area = juce::Rectangle<int> (0, 0, std::max (0, width), std::max (0, height)).toFloat();

    if (menuBarHeight > 0)
        layout.menuBar = snap (takeTop (area, (float) menuBarHeight));

    area.removeFromBottom (margin);
    auto band = area.removeFromBottom (slotsHeight + controlsHeight);
    const auto bandHeight = band.getHeight();

    layout.plotter = snap (area);
    // The plotter starts at the editor's left edge, so the plot area's x values below serve as
    // editor x values for the band.
    const auto plotArea = Plotter::computeLayout (layout.plotter.getWidth(), layout.plotter.getHeight()).plotArea;

    layout.statusLabel = juce::Rectangle<int> (460, 50).withCentre ({layout.plotter.getX() + layout.plotter.getWidth() / 2,
                                                                     layout.plotter.getY() + layout.plotter.getHeight() / 2});

    // The band ends under the plot area's right edge; its left part, under the level labels,
    // holds the meters.
    const auto plotLeft = (float) plotArea.getX();
    const auto plotRight = (float) plotArea.getRight();
    // The band keeps its left edge unless the plot area ends left of it; its width then runs to
    // the plot area's right edge, or is zero.
    band.setX (std::min (plotRight, band.getX()));
    band.setWidth (std::max (0.0f, plotRight - band.getX()));

    const auto strip = takeLeft (band, plotLeft);
    const auto stripWidth = strip.getWidth();
    const auto middle = strip.getX() + stripWidth / 2.0f;

    const auto meterHeight = (int) (bandHeight - (float) meterLabelHeight);
    // The two meters sit an eighth of the strip either side of its middle: for a strip 80 wide,
    // the middle is 40 and the meters start at 40 - 10 - 5 = 25 and 40 + 10 - 5 = 45.
    layout.inputMeter = nonNegative ((int) (middle - stripWidth / 8.0f - meterWidth / 2.0f), (int) band.getY(), (int) meterWidth, meterHeight);
    layout.outputMeter = nonNegative ((int) (middle + stripWidth / 8.0f - meterWidth / 2.0f), (int) band.getY(), (int) meterWidth, meterHeight);

    auto labelUnder = [] (juce::Rectangle<int> meter)
    {
        // Each label is 10 wider than its meter, centred under it.
        return nonNegative (meter.getX() - 5, meter.getBottom(), meter.getWidth() + 10, meterLabelHeight);
    };

    layout.inputMeterLabel = labelUnder (layout.inputMeter);
    layout.outputMeterLabel = labelUnder (layout.outputMeter);

    auto rowArea = band;
    // The band's 230 splits into a 90 control row at the bottom, a 15 margin, and the slot row
    // above.
    auto controlRow = rowArea.removeFromBottom (controlsHeight);
    const auto rowHeight = controlRow.getHeight();
    rowArea.removeFromBottom (margin);
    auto slotRow = rowArea;

    // Three gaps and four slots, whatever the number of slots shown.
    const auto slotWidth = std::min ((slotRow.getWidth() - 3.0f * slotSpacing) / 4.0f, 250.0f);
    juce::Rectangle<float> lastSlot;

    for (size_t i = 0; i < layout.slots.size(); ++i)
    {
        if (i > 0)
            takeLeft (slotRow, slotSpacing);

        lastSlot = takeLeft (slotRow, slotWidth);
        layout.slots[i] = snap (lastSlot);
    }

    layout.startStopButton = snap (takeLeft (controlRow, 90.0f));
    takeLeft (controlRow, 2.0f);
    auto switches = takeLeft (controlRow, 150.0f);
    // With a 90 row, the generator button takes 44, a 2 gap follows, and the swipe button gets the
    // remaining 44.
    layout.generatorButton = snap (takeTop (switches, rowHeight / 2.0f - 1.0f));
    takeTop (switches, 2.0f);
    layout.swipeButton = snap (switches);
    takeLeft (controlRow, 2.0f);
    layout.clearButton = snap (takeLeft (controlRow, 90.0f));
    layout.minFrequencySlot = snap (takeLeft (controlRow, 75.0f));
    layout.maxFrequencySlot = snap (takeLeft (controlRow, 75.0f));
    layout.gainSlot = snap (takeLeft (controlRow, 75.0f));
    layout.volumeSlot = snap (takeLeft (controlRow, 75.0f));
    takeLeft (controlRow, 10.0f);

    // The options column ends where the fourth slot ends, so its rows line up with the slots.
    auto options = takeLeft (controlRow, std::min (controlRow.getWidth(), lastSlot.getRight() - controlRow.getX()));
    const auto optionHeight = rowHeight / 4.0f;
    layout.sixDbToggle = snap (takeTop (options, optionHeight));
    layout.induxorLoadToggle = snap (takeTop (options, optionHeight));
    auto resistanceRow = takeTop (options, optionHeight);
    // The sync toggle and the resistance label and slider get overlapping rectangles from the same
    // row.
    layout.syncDetectionToggle = snap (resistanceRow);
    layout.resistanceLabel = snap (takeLeft (resistanceRow, 20.0f));
    layout.resistanceSlider = snap (resistanceRow);
    auto inductanceRow = takeTop (options, optionHeight);
    layout.fastSweepToggle = snap (inductanceRow);
    layout.inductanceLabel = snap (takeLeft (inductanceRow, 20.0f));
    layout.inductanceSlider = snap (inductanceRow);

    return layout;
}

} // namespace curvix
