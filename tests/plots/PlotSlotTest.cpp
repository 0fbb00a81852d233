/*
 * Tests for PlotSlot that drive it through its buttons, its name editor and direct mouse-down
 * calls, then compare its label, buttons, fields and callback counts with fixed expectations.
 * connectLikeTheEditor wires the capture and clear callbacks so that clicks really change the
 * slot; without them a click only fires a callback. expectLook checks a slot against one row of
 * the empty, shown and hidden LookCase table. A parameterised suite compares the static
 * computeLayout with the bounds that setSize produces. A last test paints each state and compares
 * it with a golden image.
 */
#include "plots/PlotSlot.h"
#include "support/GoldenImage.h"

#include <gtest/gtest.h>

#include <cstdlib>

using curvix::PlotSlot;

namespace
{
// Every slot in the tests is built with this colour, and expectLook requires the name label and
// both capture-button text colours to equal it.
const juce::Colour cyan {0xff00ffff};

/** Clicks a button the way a user's click ends up in it: through the message loop. */
void click (juce::Button& button)
{
    // triggerClick only posts the click as a message, so the dispatch loop must run before the
    // test reads any state, or the callback will not have fired yet.
    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

// Returns a new two-point series; every caller hands it straight to assign, and the test never
// deletes it.
PlotData* makeSeries()
{
    auto* data = new PlotData();
    data->addPoint (100.0f, 0.1f);
    data->addPoint (200.0f, 0.2f);
    return data;
}

/** Stands in for the editor's slot actions: capture into an empty slot, flip hidden otherwise. */
void connectLikeTheEditor (PlotSlot& slot)
{
    slot.onCapture = [&slot]
    {
        // An empty slot is filled with an empty name, so its label shows "<NONAME>". A filled slot
        // only flips the hidden field; the button flips its own toggle state, which expectLook
        // requires to match hidden.
        if (slot.empty)
            slot.assign ({}, "0f8fad5b-d9cb-469f-a165-70867728950e", makeSeries());
        else
            slot.hidden = ! slot.hidden;
    };

    slot.onClear = [&slot]
    {
        // The guard keeps clear from running on a slot that is already empty.
        if (! slot.empty)
            slot.clear();
    };
}

//==============================================================================
struct LookCase
{
    // Used as the SCOPED_TRACE text, so a failure names the state that was being checked.
    const char* state;
    juce::String label;
    bool editable;
    juce::String button;
    // fileButtonsEnabled covers both save and clear; load and capture are expected to be enabled
    // in every state.
    bool toggleable, toggledOn, fileButtonsEnabled;
};

// Checks the per-row columns together with properties that never vary: colours, centred text, the
// button captions, and that losing focus keeps an edit.
void expectLook (const PlotSlot& slot, const LookCase& c)
{
    SCOPED_TRACE (c.state);

    EXPECT_EQ (slot.nameLabel.getText(), c.label);
    EXPECT_EQ (slot.nameLabel.findColour (juce::Label::textColourId), cyan);
    EXPECT_EQ (slot.nameLabel.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (slot.nameLabel.isEditableOnSingleClick(), c.editable);
    EXPECT_EQ (slot.nameLabel.isEditableOnDoubleClick(), c.editable);
    EXPECT_FALSE (slot.nameLabel.doesLossOfFocusDiscardChanges());

    EXPECT_EQ (slot.captureButton.getButtonText(), c.button);
    EXPECT_EQ (slot.captureButton.findColour (juce::TextButton::textColourOffId), cyan);
    EXPECT_EQ (slot.captureButton.findColour (juce::TextButton::textColourOnId), cyan);
    EXPECT_EQ (slot.captureButton.getClickingTogglesState(), c.toggleable);
    EXPECT_EQ (slot.captureButton.getToggleState(), c.toggledOn);
    // Ties the button to the model: for every state the toggle state must equal the slot's hidden
    // field.
    EXPECT_EQ (slot.captureButton.getToggleState(), slot.hidden);

    EXPECT_TRUE (slot.loadButton.isEnabled());
    EXPECT_TRUE (slot.captureButton.isEnabled());
    EXPECT_EQ (slot.saveButton.isEnabled(), c.fileButtonsEnabled);
    EXPECT_EQ (slot.clearButton.isEnabled(), c.fileButtonsEnabled);

    EXPECT_EQ (slot.loadButton.getButtonText(), "load");
    EXPECT_EQ (slot.saveButton.getButtonText(), "save");
    EXPECT_EQ (slot.clearButton.getButtonText(), "clear");
}

// Empty: the name cannot be edited, capture is a plain push button, and save and clear are
// disabled. The two filled rows differ only in caption ("hide" or "show") and toggle state.
const LookCase emptyLook {"empty", "<EMPTY>", false, "capture", false, false, false};
const LookCase shownLook {"filled, shown", "<NONAME>", true, "hide", true, false, true};
const LookCase hiddenLook {"filled, hidden", "<NONAME>", true, "show", true, true, true};

//==============================================================================
TEST (PlotSlot, FollowsTheStateTableThroughCaptureHideShowAndClear)
{
    PlotSlot slot (cyan);
    connectLikeTheEditor (slot);

    expectLook (slot, emptyLook);
    EXPECT_TRUE (slot.empty);
    EXPECT_EQ (slot.data, nullptr);

    click (slot.captureButton); // capture
    expectLook (slot, shownLook);
    EXPECT_FALSE (slot.empty);
    EXPECT_NE (slot.data, nullptr);

    click (slot.captureButton); // hide
    expectLook (slot, hiddenLook);

    click (slot.captureButton); // show
    expectLook (slot, shownLook);

    click (slot.captureButton); // hide again
    expectLook (slot, hiddenLook);

    // Clearing from the hidden state must reset hidden and the toggle together, and drop the name,
    // uuid and data.
    click (slot.clearButton); // a hidden slot cleared looks new, toggle state off
    expectLook (slot, emptyLook);
    EXPECT_FALSE (slot.hidden);
    EXPECT_EQ (slot.data, nullptr);
    EXPECT_TRUE (slot.name.isEmpty());
    EXPECT_TRUE (slot.uuid.isEmpty());
}

TEST (PlotSlot, AnEmptySlotsCaptureButtonIsAPushButton)
{
    PlotSlot slot (cyan);
    int captures = 0;
    // The callback leaves the slot empty, so capture stays a non-toggling push button. Both clicks
    // fire it, and the toggle stays off.
    slot.onCapture = [&]
    { ++captures; }; // e.g. "No Data": the slot stays empty

    click (slot.captureButton);
    click (slot.captureButton);

    EXPECT_EQ (captures, 2);
    expectLook (slot, emptyLook);
}

TEST (PlotSlot, LabelShowsTheNameOrNoName)
{
    // An empty slot shows "<EMPTY>" even when it has a name. A filled slot shows its name, or
    // "<NONAME>" when the name is empty.
    EXPECT_EQ (PlotSlot::labelText (true, {}), "<EMPTY>");
    EXPECT_EQ (PlotSlot::labelText (true, "Strat neck"), "<EMPTY>");
    EXPECT_EQ (PlotSlot::labelText (false, {}), "<NONAME>");
    EXPECT_EQ (PlotSlot::labelText (false, "Strat neck"), "Strat neck");

    PlotSlot slot (cyan);
    slot.assign ("Strat neck", "uuid", makeSeries());
    EXPECT_EQ (slot.nameLabel.getText(), "Strat neck");
    EXPECT_EQ (slot.name, "Strat neck");
    EXPECT_EQ (slot.uuid, "uuid");
}

TEST (PlotSlot, EditingTheLabelRenamesTheSlotAndAnEmptyNameShowsNoName)
{
    PlotSlot slot (cyan);
    slot.setSize (196, 125);
    slot.assign ({}, "uuid", makeSeries());
    ASSERT_EQ (slot.nameLabel.getText(), "<NONAME>");

    const auto edit = [&slot] (const juce::String& text)
    {
        slot.nameLabel.showEditor();
        ASSERT_NE (slot.nameLabel.getCurrentTextEditor(), nullptr);
        slot.nameLabel.getCurrentTextEditor()->setText (text, false);
        slot.nameLabel.hideEditor (false); // focus lost: the edit is kept
    };

    edit ("Tele bridge");
    EXPECT_EQ (slot.name, "Tele bridge");
    EXPECT_EQ (slot.nameLabel.getText(), "Tele bridge");

    // An empty edit stores an empty name, while the label falls back to "<NONAME>".
    edit ({});
    EXPECT_TRUE (slot.name.isEmpty());
    EXPECT_EQ (slot.nameLabel.getText(), "<NONAME>");

    edit ("P90");
    EXPECT_EQ (slot.name, "P90");
    EXPECT_EQ (slot.uuid, "uuid") << "a rename keeps the identity";
}

TEST (PlotSlot, LoadingIntoAHiddenSlotLeavesItFilledAndShown)
{
    PlotSlot slot (cyan);
    connectLikeTheEditor (slot);
    click (slot.captureButton);
    click (slot.captureButton);
    ASSERT_TRUE (slot.hidden);

    // What the plot-file reader does with a filled slot: clear, then assign.
    auto* loaded = makeSeries();
    // Clear is what resets hidden here. The next test shows that assign alone keeps hidden, so
    // clear followed by assign leaves the slot shown.
    slot.clear();
    slot.assign ("from file", "new-uuid", loaded);

    expectLook (slot, {"loaded", "from file", true, "hide", true, false, true});
    // The slot holds the very pointer it was given, not a copy of the series.
    EXPECT_EQ (slot.data.get(), loaded);
    EXPECT_FALSE (slot.hidden);
}

TEST (PlotSlot, AssignReplacesTheSeriesAndKeepsHidden)
{
    PlotSlot slot (cyan);
    auto* first = makeSeries();
    slot.assign ("a", "uuid-a", first);
    EXPECT_EQ (slot.data.get(), first);

    slot.hidden = true;
    auto* second = makeSeries();
    slot.assign ("b", "uuid-b", second);

    EXPECT_EQ (slot.data.get(), second);
    EXPECT_TRUE (slot.hidden);
    EXPECT_EQ (slot.name, "b");
    EXPECT_EQ (slot.uuid, "uuid-b");
}

TEST (PlotSlot, ButtonsFireTheirCallbacks)
{
    PlotSlot slot (cyan);
    // The slot is filled first so that save and clear are enabled and their clicks reach the
    // callbacks.
    slot.assign ({}, "uuid", makeSeries());

    int captures = 0, loads = 0, saves = 0, clears = 0;
    slot.onCapture = [&]
    { ++captures; };
    slot.onLoad = [&]
    { ++loads; };
    slot.onSave = [&]
    { ++saves; };
    slot.onClear = [&]
    { ++clears; };

    struct Case
    {
        juce::Button& button;
        // The counters are held by reference, so each loop pass reads their live values after the
        // click.
        const int& counter;
    };

    for (auto& c : {Case {slot.captureButton, captures}, Case {slot.loadButton, loads},
                    Case {slot.saveButton, saves}, Case {slot.clearButton, clears}})
    {
        // The sum before the click lets the test check that exactly one counter rose, not just
        // that this button's counter did.
        const auto total = captures + loads + saves + clears;
        click (c.button);
        EXPECT_EQ (c.counter, 1) << c.button.getButtonText();
        EXPECT_EQ (captures + loads + saves + clears, total + 1) << "only its own callback";
    }
}

TEST (PlotSlot, ARightClickOnTheSlotOrItsNameAsksForTheMenu)
{
    PlotSlot slot (cyan);
    slot.setSize (200, 90);
    int menus = 0;
    slot.onMenu = [&]
    { ++menus; };

    const auto pressAt = [&] (juce::Component& target, juce::ModifierKeys mods)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        // Calls mouseDown on the slot directly, at (5, 5), with both the event and originating
        // component set to the target. This is how a press on a child reaches the slot.
        slot.mouseDown (juce::MouseEvent (source, {5.0f, 5.0f}, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, {5.0f, 5.0f}, now, 1, false));
    };

    struct Case
    {
        juce::Component& target;
        juce::ModifierKeys mods;
        int menusAfter;
    };

    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    // Only right-button presses on the slot itself or on its name label count. Left presses, and a
    // right press whose target is the clear button, leave the count at 2.
    for (const auto& c : {Case {slot, right, 1}, Case {slot.nameLabel, right, 2}, Case {slot.nameLabel, left, 2}, Case {slot, left, 2},
                          Case {slot.clearButton, right, 2}})
    {
        pressAt (c.target, c.mods);
        // The raw modifier flags go into the failure message, so a failing case shows which button
        // was pressed.
        EXPECT_EQ (menus, c.menusAfter) << c.target.getName() << " " << c.mods.getRawFlags();
    }
}

TEST (PlotSlot, ButtonsWithoutCallbacksDoNothing)
{
    PlotSlot slot (cyan);
    slot.assign ("kept", "uuid", makeSeries());

    for (auto* button : std::initializer_list<juce::Button*> {&slot.loadButton, &slot.saveButton, &slot.clearButton})
        click (*button);

    EXPECT_FALSE (slot.empty);
    EXPECT_EQ (slot.name, "kept");
    EXPECT_NE (slot.data, nullptr);
}

TEST (PlotSlot, DisabledButtonsOfAnEmptySlotFireNothing)
{
    PlotSlot slot (cyan);
    int saves = 0, clears = 0, loads = 0;
    slot.onSave = [&]
    { ++saves; };
    slot.onClear = [&]
    { ++clears; };
    slot.onLoad = [&]
    { ++loads; };

    click (slot.saveButton);
    click (slot.clearButton);
    click (slot.loadButton);

    EXPECT_EQ (saves, 0);
    EXPECT_EQ (clears, 0);
    // Load stays enabled on an empty slot, so only its callback fires.
    EXPECT_EQ (loads, 1);
}

//==============================================================================
struct SlotLayoutCase
{
    float width, height;
    juce::Rectangle<int> name, capture, load, save, clear;
};

class PlotSlotLayout : public ::testing::TestWithParam<SlotLayoutCase>
{
};

TEST_P (PlotSlotLayout, StacksNameAndCaptureAboveTheFileButtons)
{
    const auto& c = GetParam();
    // computeLayout is static, so the rectangles are checked without a component. The same sizes
    // then go through setSize to check that the slot applies them to its children.
    const auto layout = PlotSlot::computeLayout (c.width, c.height);

    EXPECT_EQ (layout.nameLabel, c.name);
    EXPECT_EQ (layout.captureButton, c.capture);
    EXPECT_EQ (layout.loadButton, c.load);
    EXPECT_EQ (layout.saveButton, c.save);
    EXPECT_EQ (layout.clearButton, c.clear);

    PlotSlot slot (cyan);
    slot.setSize ((int) c.width, (int) c.height);
    EXPECT_EQ (slot.nameLabel.getBounds(), c.name);
    EXPECT_EQ (slot.captureButton.getBounds(), c.capture);
    EXPECT_EQ (slot.clearButton.getBounds(), c.clear);
}

// In the first row the heights are 38 + 2 + 41 + 2 + 42 = 125, and the button widths are 63 + 2 +
// 64 + 2 + 65 = 196, each width one pixel wider than the one to its left. The tiny case keeps the
// 2-pixel gaps, so the 6-pixel width leaves 0, 0 and 2 for the buttons.
INSTANTIATE_TEST_SUITE_P (Sizes, PlotSlotLayout,
                          ::testing::Values (
                              // The editor's slot row: 125 high, slots about 196 wide.
                              SlotLayoutCase {196.0f, 125.0f, {0, 0, 196, 38}, {0, 40, 196, 41}, {0, 83, 63, 42}, {65, 83, 64, 42}, {131, 83, 65, 42}},
                              // The widest slot.
                              SlotLayoutCase {250.0f, 140.0f, {0, 0, 250, 43}, {0, 45, 250, 46}, {0, 93, 81, 47}, {83, 93, 82, 47}, {167, 93, 83, 47}},
                              // Too small for the gaps: nothing gets a negative size.
                              SlotLayoutCase {6.0f, 3.0f, {0, 0, 6, 0}, {0, 2, 6, 1}, {0, 3, 0, 0}, {2, 3, 0, 0}, {4, 3, 2, 0}}));

TEST (PlotSlot, GoldenPicturesOfItsStates)
{
    // Empty ("<EMPTY>" in the slot's colour, only "load" usable), filled and named, and hidden.
    for (const auto* state : {"empty", "filled", "hidden"})
    {
        PlotSlot slot (cyan);
        slot.setSize (196, 125);

        if (juce::String (state) != "empty")
        {
            // An empty series is enough, since the picture checks the slot's controls and not any
            // plot. The name fills the label in the filled and hidden pictures.
            slot.assign ("Tele bridge", "uuid", new PlotData());

            if (juce::String (state) == "hidden")
            {
                slot.hidden = true;
                // No capture callback is wired here, so the hidden state is set on both the field
                // and the button by hand. dontSendNotification keeps the toggle change from firing
                // any listeners.
                slot.captureButton.setToggleState (true, juce::dontSendNotification);
            }
        }

        // Paints the slot over the window background colour and compares the result with the
        // golden image named "slot-" plus the state.
        EXPECT_TRUE (matchesGolden (paintComponent (slot, slot.findColour (juce::ResizableWindow::backgroundColourId)),
                                    juce::String ("slot-") + state));
    }
}

} // namespace
