/*
 * Checks EditorLayout::compute, which turns the editor's width, its height and a menu-bar height
 * into one rectangle per part of the editor. One worked case pins every rectangle at 900 x 650.
 * The others check that a menu bar takes its height from the plot view while the lower band stays
 * put, that slots stop widening at 250, and that sizes too small for the layout give empty
 * rectangles rather than negative ones.
 */
#include "editor/EditorLayout.h"

#include <gtest/gtest.h>

using curvix::EditorLayout;
using R = juce::Rectangle<int>;

TEST (EditorLayout, WorkedExampleWithoutMenuBar)
{
    // The third argument is the menu bar's height; with 0 the plot view starts at the top edge.
    const auto l = EditorLayout::compute (900, 650, 0);

    EXPECT_EQ (l.plotter, R (0, 0, 900, 405));
    // A 460 x 50 label centred on the plot view: 900 / 2 = 450 across, 405 / 2 = 202 down, with
    // the half pixel dropped.
    EXPECT_EQ (l.statusLabel, R (450 - 230, 202 - 25, 460, 50));
    EXPECT_EQ (l.inputMeter, R (17, 405, 10, 216));
    EXPECT_EQ (l.outputMeter, R (32, 405, 10, 216));
    EXPECT_EQ (l.inputMeterLabel, R (12, 621, 20, 14));
    EXPECT_EQ (l.outputMeterLabel, R (27, 621, 20, 14));

    // Slots 196.25 wide with 15-pixel gaps from x = 60, edges rounded to the nearest pixel.
    EXPECT_EQ (l.slots[0], R (60, 405, 196, 125));
    EXPECT_EQ (l.slots[1], R (271, 405, 197, 125)); // 271.25 .. 467.5
    EXPECT_EQ (l.slots[2], R (482, 405, 197, 125)); // 482.5 .. 678.75
    EXPECT_EQ (l.slots[3], R (694, 405, 196, 125)); // 693.75 .. 890

    // The control row starts 15 below the slots (405 + 125 + 15 = 545) and is 90 high, ending at
    // 635, 15 above the bottom.
    EXPECT_EQ (l.startStopButton, R (60, 545, 90, 90));
    EXPECT_EQ (l.generatorButton, R (152, 545, 150, 44));
    EXPECT_EQ (l.swipeButton, R (152, 591, 150, 44));
    EXPECT_EQ (l.clearButton, R (304, 545, 90, 90));
    EXPECT_EQ (l.minFrequencySlot, R (394, 545, 75, 90));
    EXPECT_EQ (l.maxFrequencySlot, R (469, 545, 75, 90));
    EXPECT_EQ (l.gainSlot, R (544, 545, 75, 90));
    EXPECT_EQ (l.volumeSlot, R (619, 545, 75, 90));

    // Options column 704 to 890 in rows of 22.5.
    EXPECT_EQ (l.sixDbToggle, R (704, 545, 186, 23));       // 545 .. 567.5 -> 568 (ties to even)
    EXPECT_EQ (l.induxorLoadToggle, R (704, 568, 186, 22)); // 567.5 .. 590
    EXPECT_EQ (l.resistanceLabel, R (704, 590, 20, 22));    // 590 .. 612.5 -> 612
    EXPECT_EQ (l.resistanceSlider, R (724, 590, 166, 22));
    EXPECT_EQ (l.inductanceLabel, R (704, 612, 20, 23)); // 612.5 -> 612 .. 635
    EXPECT_EQ (l.inductanceSlider, R (724, 612, 166, 23));
}

TEST (EditorLayout, MenuBarTakesItsHeightFromThePlotView)
{
    const auto l = EditorLayout::compute (900, 650, 24);
    EXPECT_EQ (l.menuBar, R (0, 0, 900, 24));
    // 650 - 24 - 15 - 230 = 381: the 230-high lower band and its 15 margin keep their place, so
    // the slots still start at 405.
    EXPECT_EQ (l.plotter, R (0, 24, 900, 650 - 24 - 15 - 230));
    EXPECT_EQ (l.slots[0].getY(), 405);
    EXPECT_EQ (l.slots[0].getHeight(), 125);
    EXPECT_EQ (l.startStopButton, R (60, 545, 90, 90));
    EXPECT_EQ (l.inputMeter, R (17, 405, 10, 216));
    EXPECT_EQ (l.inputMeterLabel.getBottom(), 635) << "the label sits in the band's last 14 pixels";
}

TEST (EditorLayout, WideEditorStopsSlotsAt250)
{
    const auto l = EditorLayout::compute (2000, 800, 0);

    for (const auto& slot : l.slots)
        EXPECT_EQ (slot.getWidth(), 250);

    // The 15-pixel gap between slots holds even when their width is capped.
    EXPECT_EQ (l.slots[1].getX() - l.slots[0].getRight(), 15);
    EXPECT_EQ (l.sixDbToggle.getRight(), l.slots[3].getRight()) << "options end under the fourth slot";
    EXPECT_EQ (l.inductanceSlider.getRight(), l.slots[3].getRight());
}

TEST (EditorLayout, TooSmallGivesEmptyNotNegativeSizes)
{
    // A 100-high editor with a 24 menu bar has less room than the 245 the lower band and its
    // margin need.
    for (auto [w, h] : {std::pair {0, 0}, {100, 100}, {300, 240}, {900, 100}, {50, 650}})
    {
        const auto l = EditorLayout::compute (w, h, 24);
        const R all[] = {l.menuBar, l.plotter, l.inputMeter, l.outputMeter, l.inputMeterLabel, l.outputMeterLabel,
                         l.slots[0], l.slots[1], l.slots[2], l.slots[3], l.startStopButton, l.generatorButton,
                         l.swipeButton, l.clearButton, l.minFrequencySlot, l.maxFrequencySlot, l.gainSlot, l.volumeSlot,
                         l.sixDbToggle, l.induxorLoadToggle, l.resistanceLabel, l.resistanceSlider, l.inductanceLabel,
                         l.inductanceSlider};

        for (const auto& r : all)
        {
            EXPECT_GE (r.getWidth(), 0) << w << "x" << h;
            EXPECT_GE (r.getHeight(), 0) << w << "x" << h;
        }
    }
}
