// The reference band in the editor: a slot marked through its menu (never an empty one), one at
// a time, the band following what the slot holds, the View menu's entry, and the choice kept in
// the settings from one editor to the next.

#include "editor/EditorProbe.h"
#include "editor/ReferenceSlot.h"
#include "editor/SettingsKeys.h"
#include "plots/PlotFile.h"
#include "plots/PlotUuid.h"
#include "plots/SessionFile.h"

#include <cmath>

using namespace curvix;

namespace
{
const auto plusMinus = juce::String::fromUTF8 ("\xc2\xb1");

/** A curve over the sweep's first points: the live curve's levels plus a tilt in dB per decade. */
PlotData tilted (const PlotData& live, double dbPerDecade)
{
    // Each output point keeps the live frequency and adds dbPerDecade times log10(f / 40) to the
    // level, so 40 Hz is unchanged; at 400 Hz with 100 dB per decade, log10(10) = 1 adds 100 dB.
    // NaN levels stay NaN, so gaps in the live curve stay gaps in the copy.
    std::vector<analysis::CurvePoint> points;

    for (const auto& p : live.points)
        points.push_back ({(double) p.frequency, std::isnan (p.db) ? std::nan ("") : (double) p.db + dbPerDecade * std::log10 (p.frequency / 40.0)});

    return curveFromLevels (points);
}

struct ReferenceBandTest : EditorProbeFixture
{
    // The base fixture builds the editor first; only then can this test's property set be attached
    // and the tolerance dialog replaced, before any test step reads or writes either.
    void SetUp() override
    {
        EditorProbeFixture::SetUp();
        editor->setViewSettings (&settings);
        hookToleranceDialog();
    }

    void hookToleranceDialog()
    {
        // Replaces the dialog with a synchronous answer: the asked slot is recorded in askedFor,
        // then the callback, when given, receives typedTolerance at once, as if the user had typed
        // it.
        editor->onAskTolerance = [this] (int slot, std::function<void (const juce::String&)> take)
        {
            askedFor.add (slot);

            if (take != nullptr)
                take (typedTolerance);
        };
    }

    /** Fills slots as the session at start-up does. */
    void fill (std::initializer_list<std::pair<int, PlotData>> slots, PluginEditor& target)
    {
        // Every listed slot is marked filled, named with its one-based number (index 1 gives
        // "pickup 2") and given a fresh uuid. Slots not listed keep the Session's defaults, and
        // restoreSlots is called once with the whole session.
        Session session;

        for (const auto& [index, data] : slots)
        {
            auto& kept = session.slots[(size_t) index];
            kept.filled = true;
            kept.name = "pickup " + juce::String (index + 1);
            kept.uuid = generateUuid();
            kept.data = data;
        }

        target.restoreSlots (session);
    }

    /** The live curve as the view draws it, analysed as a tick of the view does. */
    PlotData measureLive()
    {
        // Eight points are measured and one plotter tick is run before reading, so the returned
        // plot is the analysed one the view would draw.
        measureSomePoints (8);
        probe().plotter().timerCallback();
        return processor.readActivePlot();
    }

    struct MenuItem
    {
        juce::String text;
        bool enabled, ticked;

        // All three fields must match, so one EXPECT_EQ checks a menu item's text, enablement and
        // tick together.
        bool operator== (const MenuItem& other) const { return text == other.text && enabled == other.enabled && ticked == other.ticked; }
    };

    std::vector<MenuItem> slotMenu (int index)
    {
        std::vector<MenuItem> items;
        const auto menu = editor->makeSlotMenu (index);

        // The iterator is built without its recursive flag, so only the menu's top-level items are
        // collected, in menu order.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.push_back ({it.getItem().text, it.getItem().isEnabled, it.getItem().isTicked});

        return items;
    }

    MenuItem viewMenuEntry()
    {
        // The command manager fills info for referenceBand; enabled is true when the isDisabled
        // flag is clear, and ticked when the isTicked flag is set.
        juce::ApplicationCommandInfo info (referenceBand);
        editor->getCommands().getCommandInfo (referenceBand, info);
        return {info.shortName, (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0, (info.flags & juce::ApplicationCommandInfo::isTicked) != 0};
    }

    juce::PropertySet settings;
    juce::Array<int> askedFor;
    // Menu choices made without setting this first answer with 1 dB.
    juce::String typedTolerance = "1";
};

const auto useAsReference = juce::String::fromUTF8 ("Use as Reference\xe2\x80\xa6");
} // namespace

TEST_F (ReferenceBandTest, AnEmptySlotCannotBeTheReference)
{
    // Only index 1 is filled, so index 0 stays empty for the checks that follow.
    fill ({{1, tilted (measureLive(), 0.0)}}, *editor);

    // The empty slot's menu offers nothing; asking anyway changes nothing.
    EXPECT_EQ (slotMenu (0), (std::vector<MenuItem> {{useAsReference, false, false}, {"Clear Reference", false, false}}));
    // Choosing the menu entry on an empty slot must not reach the tolerance hook at all.
    editor->slotMenuItemChosen (0, PluginEditor::slotMenuUseAsReference);
    EXPECT_TRUE (askedFor.isEmpty()) << "no tolerance asked for an empty slot";
    EXPECT_FALSE (editor->useAsReference (0, 1.0));
    EXPECT_FALSE (editor->getReference().has_value());
    EXPECT_FALSE (settings.containsKey (SettingsKeys::referenceSlot));
    EXPECT_EQ (viewMenuEntry(), (MenuItem {"Reference Band", false, false}));

    // A filled slot takes it; no tolerance beyond what the band keeps.
    for (const auto tolerance : {0.0, -1.0, 60.01, std::nan (""), HUGE_VAL})
        EXPECT_FALSE (editor->useAsReference (1, tolerance)) << tolerance;

    EXPECT_EQ (slotMenu (1), (std::vector<MenuItem> {{useAsReference, true, false}, {"Clear Reference", false, false}}));
    // A comma as the decimal separator must read as 0.5, as the tolerance check after the choice
    // shows.
    typedTolerance = "0,5";
    editor->slotMenuItemChosen (1, PluginEditor::slotMenuUseAsReference);
    EXPECT_EQ (askedFor, juce::Array<int> {1});
    ASSERT_TRUE (editor->getReference().has_value());
    EXPECT_EQ (editor->getReference()->slot, 1);
    EXPECT_EQ (editor->getReference()->toleranceDb, 0.5);
    EXPECT_TRUE (probe().plotter().hasReferenceBand());
    EXPECT_EQ (slotMenu (1), (std::vector<MenuItem> {{useAsReference, true, true}, {"Clear Reference", true, false}}));
    // The entry names the slot one-based: index 1 shows as "Slot 2", and the settings below store
    // "2" for it.
    EXPECT_EQ (viewMenuEntry(), (MenuItem {"Reference Band: Slot 2, " + plusMinus + "0.5 dB", true, true}));
    EXPECT_EQ (settings.getValue (SettingsKeys::referenceSlot), "2");
    EXPECT_EQ (settings.getValue (SettingsKeys::referenceTolerance), "0.5");

    // A tolerance that is none is refused saying so, and the band stays as it was.
    typedTolerance = "half a dB";
    // The same slot is chosen again with text that cannot be read; one message is expected and the
    // earlier 0.5 dB must survive.
    editor->slotMenuItemChosen (1, PluginEditor::slotMenuUseAsReference);
    ASSERT_EQ (messages.size(), 1);
    EXPECT_TRUE (messages[0].startsWith ("Reference Not Set: \"half a dB\" is no tolerance")) << messages[0];
    EXPECT_EQ (editor->getReference()->toleranceDb, 0.5);

    // Cleared from the View menu: no band, and the settings forget it.
    ASSERT_TRUE (probe().commands().invokeDirectly (referenceBand, false));
    EXPECT_FALSE (editor->getReference().has_value());
    EXPECT_FALSE (probe().plotter().hasReferenceBand());
    EXPECT_FALSE (settings.containsKey (SettingsKeys::referenceSlot));
    EXPECT_FALSE (settings.containsKey (SettingsKeys::referenceTolerance));
    EXPECT_EQ (viewMenuEntry(), (MenuItem {"Reference Band", false, false}));
}

TEST_F (ReferenceBandTest, OneSlotAtATimeAndTheBandFollowsWhatItHolds)
{
    const auto live = measureLive();
    ASSERT_TRUE (live.hasData());
    // Slots 1 and 2 both hold untilted copies of the live curve, so either can serve as a passing
    // reference.
    fill ({{1, tilted (live, 0.0)}, {2, tilted (live, 0.0)}}, *editor);

    ASSERT_TRUE (editor->useAsReference (1, 1.0));
    ASSERT_TRUE (editor->useAsReference (2, 2.0));
    EXPECT_EQ (editor->getReference()->slot, 2) << "the later choice replaces the earlier";
    // Slot 1's menu loses its tick and its enabled Clear Reference once slot 2 takes over.
    EXPECT_EQ (slotMenu (1), (std::vector<MenuItem> {{useAsReference, true, false}, {"Clear Reference", false, false}}));
    // Index 2 is stored one-based as "3".
    EXPECT_EQ (settings.getValue (SettingsKeys::referenceSlot), "3");

    // The live curve against its own copy passes.
    const auto* verdict = probe().plotter().getReferenceVerdict();
    ASSERT_NE (verdict, nullptr);
    EXPECT_TRUE (verdict->passed) << verdict->problem;
    // The live curve was measured at eight points, so at least eight must be compared.
    EXPECT_GE (verdict->pointsCompared, 8);

    // Another curve loaded into the slot becomes the reference: 100 dB a decade off (8 dB over
    // the points measured) fails.
    juce::TemporaryFile file (".curvix");
    // A 100 dB per decade tilt is written to a plot file and read into the reference slot,
    // replacing its contents while it stays the reference.
    ASSERT_TRUE (writePlotFile (file.getFile(), "steep", generateUuid(), tilted (live, 100.0)).wasOk());
    ASSERT_TRUE (editor->readSlotPlot (2, file.getFile()));
    ASSERT_NE (probe().plotter().getReferenceVerdict(), nullptr);
    EXPECT_FALSE (probe().plotter().getReferenceVerdict()->passed);

    // Hidden, the slot still judges; cleared, there is no band, but the slot stays the reference
    // and judges again with what comes back into it.
    editor->captureSlot (2);
    ASSERT_TRUE (probe().slot (2).hidden);
    EXPECT_TRUE (probe().plotter().hasReferenceBand());

    // Clearing the slot drops the band and the verdict but keeps the reference choice, without any
    // message.
    editor->clearSlot (2);
    EXPECT_FALSE (probe().plotter().hasReferenceBand());
    EXPECT_EQ (probe().plotter().getReferenceVerdict(), nullptr) << "no verdict in the live row";
    ASSERT_TRUE (editor->getReference().has_value());
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");

    // Undo restores the steep curve, so the band returns and judges as failing again.
    ASSERT_TRUE (editor->undoSlotChange());
    ASSERT_TRUE (probe().plotter().hasReferenceBand());
    EXPECT_FALSE (probe().plotter().getReferenceVerdict()->passed);

    // Its own menu clears it.
    editor->slotMenuItemChosen (2, PluginEditor::slotMenuClearReference);
    EXPECT_FALSE (editor->getReference().has_value());
    EXPECT_FALSE (probe().plotter().hasReferenceBand());
}

TEST_F (ReferenceBandTest, TheReferenceLastsToTheNextEditorAndDamagedKeysGiveNone)
{
    const auto live = measureLive();
    fill ({{3, tilted (live, 0.0)}}, *editor);
    ASSERT_TRUE (editor->useAsReference (3, 0.25));

    // The next run: the settings first, the slots from the session after them.
    editor.reset();
    editor = std::make_unique<PluginEditor> (processor, processor.parameters, PluginEditor::Hosting::plugin);
    editor->setViewSettings (&settings);
    ASSERT_TRUE (editor->getReference().has_value());
    EXPECT_EQ (editor->getReference()->slot, 3);
    EXPECT_EQ (editor->getReference()->toleranceDb, 0.25);
    EXPECT_FALSE (probe().plotter().hasReferenceBand()) << "its slot is still empty";

    fill ({{3, tilted (live, 0.0)}}, *editor);
    EXPECT_TRUE (probe().plotter().hasReferenceBand());

    struct Case
    {
        const char* slot;
        const char* tolerance; // nullptr: no key
        std::optional<std::pair<int, double>> expected;
    };

    // Stored slots are one-based and the expected pairs are zero-based ("2" gives 1). A slot must
    // be a whole number in range, so "0", "5", "two" and "2.0" are refused. Both keys are
    // required, and a tolerance follows the same rules as parseTolerance, including a trailing dB.
    const Case cases[] = {
        {"2", "1.0", std::pair {1, 1.0}},
        {"1", "0.5 dB", std::pair {0, 0.5}},
        {nullptr, nullptr, std::nullopt},
        {"2", nullptr, std::nullopt},
        {nullptr, "1.0", std::nullopt},
        {"5", "1.0", std::nullopt},
        {"0", "1.0", std::nullopt},
        {"two", "1.0", std::nullopt},
        {"2.0", "1.0", std::nullopt},
        {"2", "", std::nullopt},
        {"2", "-1", std::nullopt},
        {"2", "0", std::nullopt},
        {"2", "1e9", std::nullopt},
        {"2", "nan", std::nullopt},
        {"2", "loose", std::nullopt},
    };

    for (const auto& c : cases)
    {
        juce::PropertySet stored;

        if (c.slot != nullptr)
            stored.setValue (SettingsKeys::referenceSlot, c.slot);

        if (c.tolerance != nullptr)
            stored.setValue (SettingsKeys::referenceTolerance, c.tolerance);

        // Each case attaches its own property set, and the reference is read again from it.
        editor->setViewSettings (&stored);
        const auto reference = editor->getReference();
        ASSERT_EQ (reference.has_value(), c.expected.has_value()) << (c.slot ? c.slot : "-") << " " << (c.tolerance ? c.tolerance : "-");

        if (reference)
        {
            EXPECT_EQ (reference->slot, c.expected->first);
            EXPECT_EQ (reference->toleranceDb, c.expected->second);
        }

        // Only index 3 is filled, so a restored reference shows a band only when it points there.
        EXPECT_EQ (probe().plotter().hasReferenceBand(), reference.has_value() && reference->slot == 3) << "a band only on the filled slot";
    }

    EXPECT_TRUE (messages.isEmpty()) << "damaged keys are dropped quietly: " << messages.joinIntoString ("\n");
    editor->setViewSettings (nullptr);
}

TEST (ReferenceSlot, ReadsATypedToleranceAndWritesItBackTheSame)
{
    struct Case
    {
        const char* typed;
        std::optional<double> expected;
    };

    // Accepted tolerances run from above zero up to 60 inclusive and are rounded to two decimals
    // (0.333 gives 0.33). 0.004 is refused like 0. A comma may replace the point, but not be mixed
    // with one, as "1,5.0" shows.
    const Case cases[] = {
        {"1", 1.0},      {"0.5", 0.5},     {"0,5", 0.5},           {"1.5 dB", 1.5},   {" 2dB ", 2.0},     {"0.333", 0.33},
        {"60", 60.0},    {"60.01", {}},    {"0", {}},              {"0.004", {}},     {"-1", {}},         {"", {}},
        {"abc", {}},     {"1 volt", {}},   {"1.2.3", {}},          {"nan", {}},       {"inf", {}},        {"1,5.0", {}},
    };

    for (const auto& c : cases)
    {
        const auto read = ReferenceSlot::parseTolerance (c.typed);
        ASSERT_EQ (read.has_value(), c.expected.has_value()) << c.typed;

        if (read)
        {
            EXPECT_EQ (*read, *c.expected) << c.typed;
            // Writing a read value back as text and parsing it again must give the same value.
            EXPECT_EQ (ReferenceSlot::parseTolerance (ReferenceSlot::toleranceText (*read)), read) << c.typed;
        }
    }

    // Whole values keep one decimal ("1.0", "12.0"); others keep their own digits up to two.
    EXPECT_EQ (ReferenceSlot::toleranceText (1.0), "1.0");
    EXPECT_EQ (ReferenceSlot::toleranceText (0.5), "0.5");
    EXPECT_EQ (ReferenceSlot::toleranceText (0.25), "0.25");
    EXPECT_EQ (ReferenceSlot::toleranceText (12.0), "12.0");
    // The slot in the description is shown one-based: index 1 is "Slot 2".
    EXPECT_EQ ((ReferenceSlot {1, 0.25}).describe(), "Slot 2, " + plusMinus + "0.25 dB");
}
