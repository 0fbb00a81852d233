// A slot's clear and a load over a filled slot undone once with Ctrl+Z; the slots and the live
// curve kept as a session and put back in a new editor as they were.

#include "editor/EditorProbe.h"
#include "plots/PlotFile.h"
#include "plots/PlotUuid.h"
#include "plots/SessionFile.h"
#include "support/TestFolder.h"

#include <tuple>

using namespace curvix;

namespace
{
// Builds a curve whose value is level times the square root of frequency, so two levels give
// curves with different points. Frequencies start at 100 Hz and grow by a factor of 1.5 while
// below 10 kHz. That gives 12 points: 100, 150, 225 and so on up to about 8650 Hz, because the
// next step, about 12975 Hz, ends the loop.
PlotData aCurve (float level)
{
    PlotData curve;

    for (float hz = 100.0f; hz < 10000.0f; hz *= 1.5f)
        curve.addPoint (hz, level * std::sqrt (hz));

    return curve;
}

struct SlotUndoTest : EditorProbeFixture
{
    /** Fills a slot as a load does, through a plot file. */
    void load (int index, const juce::String& name, float level)
    {
        // The plot file is written and read back with a fresh uuid each time. The slot is
        // therefore filled through the same path a real load takes, including whatever undo record
        // that load leaves. The temporary file is removed when it leaves scope.
        juce::TemporaryFile file (".curvix");
        ASSERT_TRUE (writePlotFile (file.getFile(), name, generateUuid(), aCurve (level)).wasOk());
        ASSERT_TRUE (editor->readSlotPlot (index, file.getFile()));
    }

    // Runs the undo command synchronously (the false argument), so its effect can be checked on
    // the very next line. The result says whether a target performed the command.
    bool pressUndo() { return probe().commands().invokeDirectly (undoSlot, false); }

    // Folds "is undo possible" and "what would it undo" into one value: an empty string while the
    // command is disabled, otherwise its menu name.
    juce::String undoMenuText()
    {
        juce::ApplicationCommandInfo info (undoSlot);
        editor->getCommands().getCommandInfo (undoSlot, info);
        return (info.flags & juce::ApplicationCommandInfo::isDisabled) != 0 ? juce::String() : info.shortName;
    }
};
} // namespace

// A hidden, loaded slot that is cleared comes back from one undo with its name, uuid, hidden state
// and point count. A second undo finds nothing.
TEST_F (SlotUndoTest, AClearedSlotComesBackOnceAsItWas)
{
    load (1, "strat neck", 0.01f);
    auto p = probe();
    // On a filled slot, capture hides the curve rather than capturing over it. The "show" button
    // text after the undo confirms the slot was hidden.
    editor->captureSlot (1); // hidden
    const auto uuid = p.slot (1).uuid;
    const auto points = p.slot (1).data->points.size();
    EXPECT_EQ (undoMenuText(), juce::String()) << "nothing cleared yet";

    editor->clearSlot (1);
    ASSERT_TRUE (p.slot (1).empty);
    // The menu counts slots from one, so index 1 reads "Slot 2".
    EXPECT_EQ (undoMenuText(), "Undo Clear of Slot 2");

    ASSERT_TRUE (pressUndo());
    EXPECT_FALSE (p.slot (1).empty);
    EXPECT_EQ (p.slot (1).name, "strat neck");
    EXPECT_EQ (p.slot (1).uuid, uuid);
    EXPECT_TRUE (p.slot (1).hidden);
    EXPECT_EQ (p.slot (1).captureButton.getButtonText(), "show");
    EXPECT_EQ (p.slot (1).data->points.size(), points);
    // A hidden slot's curve is absent from the plotter's plots, so the restored uuid must count
    // zero there.
    EXPECT_EQ (p.plotter().getPlots().count (uuid), 0u) << "hidden, as it was";

    // Once: nothing more to undo.
    EXPECT_EQ (undoMenuText(), juce::String());
    // With the single undo used up, the direct call reports false and leaves the slot untouched.
    EXPECT_FALSE (editor->undoSlotChange());
}

TEST_F (SlotUndoTest, ALoadOverAFilledSlotIsUndone)
{
    load (0, "first", 0.01f);
    // Each load gets a new uuid, so keeping this one lets the undo be checked for bringing back
    // the replaced plot itself.
    const auto firstUuid = probe().slot (0).uuid;
    load (0, "second", 0.02f);
    EXPECT_EQ (probe().slot (0).name, "second");
    EXPECT_EQ (undoMenuText(), "Undo Load of Slot 1");

    ASSERT_TRUE (pressUndo());
    auto p = probe();
    EXPECT_EQ (p.slot (0).name, "first");
    EXPECT_EQ (p.slot (0).uuid, firstUuid);
    EXPECT_FALSE (p.slot (0).hidden);
    EXPECT_EQ (p.plotter().getPlots().count (firstUuid), 1u) << "shown again";
    // Two plots remain: the live curve and the restored first curve. The second load's curve has
    // left the plotter.
    EXPECT_EQ (p.plotter().getPlots().size(), 2u) << "the live curve and the first one, not the second";
}

TEST_F (SlotUndoTest, WhatWasPutIntoTheSlotSinceIsNeverThrownAway)
{
    // A load into an empty slot replaces nothing: nothing to undo.
    load (2, "alone", 0.01f);
    EXPECT_EQ (undoMenuText(), juce::String());

    // Cleared, then a capture into the same slot: undoing the clear would lose the capture.
    measureSomePoints();
    // Measuring first gives the capture a live curve to take into the emptied slot.
    editor->clearSlot (2);
    editor->captureSlot (2);
    ASSERT_FALSE (probe().slot (2).empty);
    const auto captured = probe().slot (2).uuid;
    EXPECT_EQ (undoMenuText(), juce::String());
    // The clear's undo record is gone once the capture filled the slot. The refused undo leaves
    // the captured uuid in place.
    EXPECT_FALSE (editor->undoSlotChange());
    EXPECT_EQ (probe().slot (2).uuid, captured);

    // Loaded over, then cleared: the clear is what Ctrl+Z undoes, and only that.
    load (3, "a", 0.01f);
    load (3, "b", 0.02f);
    editor->clearSlot (3);
    ASSERT_TRUE (editor->undoSlotChange());
    EXPECT_EQ (probe().slot (3).name, "b");
    EXPECT_FALSE (editor->undoSlotChange());
}

TEST_F (SlotUndoTest, TheSessionPutsSlotsAndLiveCurveBackInANewEditor)
{
    measureSomePoints (6);
    editor->captureSlot (0);
    // The name is set on the probe's slot directly, so the session must carry a name that no file
    // supplied.
    probe().slot (0).name = "captured";
    load (1, "hidden one", 0.01f);
    editor->captureSlot (1); // hide
    // An empty name is kept as empty and only displayed as a placeholder, as checked at the end of
    // this test.
    load (3, {}, 0.02f);     // unnamed
    measureSomePoints (4);

    // The session is taken before saving so its live curve can be compared with what the new
    // processor ends up holding.
    const auto kept = editor->makeSession();
    ASSERT_TRUE (kept.live.hasData());
    const auto folder = testsupport::makeTestFolder ("curvix-session");
    ASSERT_TRUE (folder.isDirectory());
    const auto file = folder.getChildFile (sessionFileName);
    editor->setSessionFile (file);
    ASSERT_TRUE (editor->saveSession());

    // A new run: the processor takes the live curve before audio starts, the editor the slots.
    const auto read = readSessionFile (file);
    ASSERT_EQ (read.status, SessionRead::Status::read) << read.problem;
    PluginProcessor again;
    // The live curve is restored before prepareToPlay, so the check below also proves that the
    // preparation keeps it.
    again.restoreLiveCurve (read.session.live);
    again.prepareToPlay (48000.0, 512);
    PluginEditor restored (again, again.parameters, PluginEditor::Hosting::plugin);
    restored.restoreSlots (read.session);
    EditorProbe p (restored);

    // Each row is index, name, filled, hidden. Slot 2 was never filled, and slot 3's empty name
    // must round-trip as empty.
    const std::tuple<int, const char*, bool, bool> slots[] = {{0, "captured", true, false}, {1, "hidden one", true, true}, {2, "", false, false}, {3, "", true, false}};

    for (const auto& [index, name, filled, hidden] : slots)
    {
        auto& slot = p.slot (index);
        EXPECT_EQ (! slot.empty, filled) << index;

        if (! filled)
            continue;

        // The original editor from the fixture is still alive, so its slots serve as the reference
        // for the restored ones.
        const auto& before = *probe().slot (index).data;
        EXPECT_EQ (slot.name, juce::String (name)) << index;
        EXPECT_EQ (slot.uuid, probe().slot (index).uuid) << index;
        EXPECT_EQ (slot.hidden, hidden) << index;
        EXPECT_EQ (p.plotter().getPlots().count (slot.uuid), hidden ? 0u : 1u) << index;
        ASSERT_EQ (slot.data->points.size(), before.points.size()) << index;

        for (int i = 0; i < before.points.size(); ++i)
        {
            // NaN points are skipped because NaN never compares equal. Only measured values are
            // checked point by point.
            if (! std::isnan (before.points[i].db))
            {
                EXPECT_EQ (slot.data->points[i].db, before.points[i].db) << index << " point " << i;
            }
        }
    }

    EXPECT_EQ (p.slot (3).nameLabel.getText(), "<NONAME>");

    // The live curve, kept across the preparation as a device start keeps it.
    const auto& live = again.readActivePlot();
    EXPECT_EQ (live.firstValid, kept.live.firstValid);
    EXPECT_EQ (live.lastValid, kept.live.lastValid);

    // NaN is mapped to -999 on both sides, so gaps must sit at the same indices and measured
    // values must match exactly.
    for (int i = kept.live.firstValid; i <= kept.live.lastValid; ++i)
        EXPECT_EQ (std::isnan (live.points[i].db) ? -999.0f : live.points[i].db, std::isnan (kept.live.points[i].db) ? -999.0f : kept.live.points[i].db) << i;

    // Reached only if no ASSERT above ended the test early.
    folder.deleteRecursively();
}

// No saveSession call appears here: each slot change must reach the session file by itself.
TEST_F (SlotUndoTest, EveryChangeToASlotIsKeptAtOnce)
{
    const auto folder = testsupport::makeTestFolder ("curvix-session");
    ASSERT_TRUE (folder.isDirectory());
    const auto file = folder.getChildFile (sessionFileName);
    editor->setSessionFile (file);

    // Re-reads the file on every call and renders the four slots as the name, the name in brackets
    // when hidden, or "-" when empty. For example, slot 0 "a" shown and slot 2 "b" hidden give "a
    // - (b) -".
    const auto keptSlots = [&file]
    {
        juce::StringArray names;

        for (const auto& slot : readSessionFile (file).session.slots)
            names.add (slot.filled ? (slot.hidden ? "(" + slot.name + ")" : slot.name) : "-");

        return names.joinIntoString (" ");
    };

    load (0, "a", 0.01f);
    EXPECT_EQ (keptSlots(), "a - - -");
    load (2, "b", 0.01f);
    editor->captureSlot (2);
    EXPECT_EQ (keptSlots(), "a - (b) -");
    // A synchronous notification lets the editor see the rename before the file is read on the
    // next line.
    probe().slot (0).nameLabel.setText ("renamed", juce::sendNotificationSync);
    EXPECT_EQ (keptSlots(), "renamed - (b) -");
    editor->clearSlot (0);
    EXPECT_EQ (keptSlots(), "- - (b) -");
    editor->undoSlotChange();
    // The undo of a clear is written to the file as well, bringing the renamed slot back.
    EXPECT_EQ (keptSlots(), "renamed - (b) -");

    folder.deleteRecursively();
}

TEST_F (SlotUndoTest, AnUnnamedCurveIsNamedAlikeInItsSlotTheTableAndThePickupWindow)
{
    load (0, {}, 0.01f);
    auto p = probe();
    EXPECT_EQ (p.slot (0).nameLabel.getText(), "<NONAME>");

    juce::StringArray rows;

    for (const auto& row : p.plotter().getResonanceRows())
        rows.add (row.name);

    EXPECT_TRUE (rows.contains ("<NONAME>")) << rows.joinIntoString ("|");
    // Only one placeholder is in use. The resonance table must not fall back to a different one
    // for unnamed curves.
    EXPECT_FALSE (rows.contains ("(no name)"));
}
