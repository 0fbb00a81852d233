// The Pickup window: values from two curves generated from the pickup circuit, entries typed as
// a user types them, kept in the settings, and the editor drawing and capturing the prediction.

#include "analysis/ModelCurves.h"
#include "editor/PickupPanel.h"
#include "editor/PluginEditor.h"
#include "editor/SettingsKeys.h"
#include "engine/PluginProcessor.h"
#include "plots/PlotUuid.h"

#include <gtest/gtest.h>

#include <complex>

namespace curvix
{
// Holds a reference to a PluginEditor and hands out its slots, plotter, pickup panel and pickup
// window, so the window test can drive them as the editor's own code does.
struct PickupEditorAccess
{
    explicit PickupEditorAccess (PluginEditor& e)
        : editor (e)
    {
    }

    // The index must name an existing slot; the slot is reached through the pointer kept at that
    // place in the editor's slot list.
    PlotSlot& slot (int i) { return *editor.plotSlots[(size_t) i]; }
    Plotter& plotter() { return editor.plotter; }
    PickupPanel& pickupPanel() { return editor.pickupPanel; }
    // Null until the editor has opened the pickup window.
    juce::DocumentWindow* pickupWindow() { return editor.pickupWindow.get(); }

    PluginEditor& editor;
};
} // namespace curvix

using namespace curvix;

namespace
{
using analysis::testing::Circuit;

// Henries, farads, ohms and farads: an ideal coil and capacitance of these values resonate near 1
// / (2π√(2.5 × 120 pF)) ≈ 9.2 kHz, and with the added 1 nF (1.12 nF in all) near 3.0 kHz, so the
// second curve's resonance lies well below the first one's.
constexpr double inductance = 2.5, capacitance = 120.0e-12, resistance = 6000.0, added = 1.0e-9;

/** The pickup of the exact case, measured into 1 MOhm, with the 6 dB/oct reduction's slope. */
Circuit pickupCircuit (double extraCapacitance = 0.0)
{
    Circuit c;
    c.inductanceH = inductance;
    c.capacitanceF = capacitance + extraCapacitance;
    c.resistanceOhm = resistance;
    c.loadOhm = 1.0e6;
    c.slope = 1.0;
    return c;
}

// Every curve here is sampled at the same sweep-table frequencies, so the two curves the panel
// compares share one frequency grid.
std::vector<analysis::CurvePoint> curveOf (const Circuit& c)
{
    return analysis::testing::sampleCurve (c, analysis::sweepTableFrequencies());
}

// The first curve is the pickup alone and the second the same pickup with the added capacitance;
// the panel takes the first two curves unless told otherwise, so the value tests rely on this
// order.
std::vector<PickupPanel::Curve> twoCurves()
{
    return {{"a", "strat neck", juce::Colours::cyan, curveOf (pickupCircuit())},
            {"b", "with 1n", juce::Colours::lightgreen, curveOf (pickupCircuit (added))}};
}

// Relative deviation from a non-zero truth: 2.51 against 2.5 gives |1.004 − 1| = 0.004.
double relativeError (double value, double truth) { return std::abs (value / truth - 1.0); }

TEST (PickupPanel, DerivesTheValuesOfTheExactCaseFromTheFirstTwoCurves)
{
    PickupPanel panel;
    int changes = 0;
    // Counts the panel's change notifications, which must have fired at least once by the end.
    panel.onChange = [&changes]
    { ++changes; };

    // Setting the curves alone already gives a first derivation, before any entry is typed.
    panel.setCurves (twoCurves());

    // Without the coil's resistance R/R_L is taken as 0, which the text says: 0.6 % off here.
    ASSERT_TRUE (panel.getCircuit().has_value()) << panel.getResultText();
    EXPECT_TRUE (panel.getResultText().contains ("R/R_L taken as 0"));
    EXPECT_LT (relativeError (panel.getCircuit()->inductanceH, inductance), 0.01);

    // Typed with a suffix as a user would: "6k" is the circuit's 6000 Ω, so the panel now has the
    // coil's resistance instead of taking R/R_L as 0.
    panel.setEntryText (PickupPanel::dcResistance, "6k");
    ASSERT_TRUE (panel.getCircuit().has_value()) << panel.getResultText();
    EXPECT_LT (relativeError (panel.getCircuit()->inductanceH, inductance), 0.01);
    EXPECT_LT (relativeError (panel.getCircuit()->capacitanceF, capacitance), 0.01);
    // The generated circuit has no loss resistance, so none may be derived.
    EXPECT_FALSE (panel.getCircuit()->lossResistanceOhm.has_value());
    EXPECT_GT (changes, 0);

    // The text names the values with their units, and the prediction under the default load.
    const auto text = panel.getResultText();
    EXPECT_TRUE (text.contains ("2.5")) << text;
    EXPECT_TRUE (text.contains (" H")) << text;
    EXPECT_TRUE (text.contains ("pF")) << text;
    EXPECT_TRUE (text.contains ("Under the load:\tpeak ")) << text;
    EXPECT_TRUE (text.contains ("(470 pF, 111.1 k")) << text;
    ASSERT_TRUE (panel.getLoadedResponse().has_value());
    const auto& loaded = panel.getLoadedResponse()->analysis;
    ASSERT_TRUE (loaded.peakHz.has_value());

    // Under 470 pF of cable and 250k || 250k || 1M the pickup's peak is the circuit's own.
    auto guitar = pickupCircuit (470.0e-12);
    // 250 kΩ, 250 kΩ and 1 MΩ in parallel: 1 / (4 µS + 4 µS + 1 µS) = 1 / 9 µS ≈ 111.1 kΩ, the
    // load the result text names.
    guitar.loadOhm = 1.0 / (1.0 / 250.0e3 + 1.0 / 250.0e3 + 1.0 / 1.0e6);
    // The prediction is the pickup itself under the load, so the reference curve leaves out the
    // measurement's slope.
    guitar.slope = 0.0;
    const auto expected = analysis::analyseCurve (curveOf (guitar));
    ASSERT_TRUE (expected.peakHz.has_value());
    EXPECT_LT (relativeError (*loaded.peakHz, *expected.peakHz), 0.002) << *loaded.peakHz << " vs " << *expected.peakHz;
    EXPECT_NEAR (*loaded.peakHeightDb, *expected.peakHeightDb, 0.05);
    // The log line begins with the derived inductance, within a hair of 2.5 H.
    EXPECT_TRUE (panel.getResultLogLine().startsWith ("inductanceH 2.49999")) << panel.getResultLogLine();
}

TEST (PickupPanel, AnImpedanceCurveGivesTheCircuitAlone)
{
    // The pickup's own impedance, R + j w L with C across it: one curve is enough.
    constexpr double pi = 3.14159265358979323846;
    // An impedance curve starts with no points; the dB levels and the magnitude and phase are
    // filled in per frequency below.
    PickupPanel::Curve curve {"z", "humbucker", juce::Colours::cyan, {}, CurveKind::impedance};

    for (auto hz : analysis::sweepTableFrequencies())
    {
        // The coil is R in series with jωL.
        const std::complex<double> coil (resistance, 2.0 * pi * hz * inductance);
        // The capacitance lies across the coil: Z = coil / (1 + jωC · coil), which tends to R at
        // low frequencies.
        const auto z = coil / (1.0 + std::complex<double> (0.0, 2.0 * pi * hz * capacitance) * coil);
        // Level relative to the DC resistance, 20·log10(|Z| / R), so the curve starts near 0 dB;
        // the phase goes from radians to degrees.
        curve.points.push_back ({hz, 20.0 * std::log10 (std::abs (z) / resistance)});
        curve.impedance.push_back ({hz, std::abs (z), std::arg (z) * 180.0 / pi});
    }

    PickupPanel panel;
    panel.setCurves ({curve, {"b", "response", juce::Colours::lightgreen, curveOf (pickupCircuit())}});
    // Picks the impedance curve at index 0 and the response at index 1; R, L and C must all come
    // from the impedance, within 0.5 %.
    panel.choose (0, 1);

    const auto& circuit = panel.getCircuit();
    ASSERT_TRUE (circuit.has_value()) << panel.getResultText();
    EXPECT_NEAR (circuit->dcResistanceOhm / resistance, 1.0, 0.005);
    EXPECT_NEAR (circuit->inductanceH / inductance, 1.0, 0.005);
    EXPECT_NEAR (circuit->capacitanceF / capacitance, 1.0, 0.005);
    EXPECT_FALSE (circuit->lossResistanceOhm.has_value());

    const auto text = panel.getResultText();
    EXPECT_TRUE (text.startsWith ("DC resistance R:\t6 k")) << text;
    EXPECT_TRUE (text.contains ("Loss:\tnone")) << text;
    EXPECT_TRUE (text.contains ("Under the load:\tpeak ")) << text;
    EXPECT_TRUE (panel.getLoadedResponse().has_value()) << "the prediction works from the fitted circuit too";
}

TEST (PickupPanel, SaysWhatKeepsItFromTheValues)
{
    // One failure case: the curves, one typed entry, and text the result must contain; an empty
    // expected string is contained in any text, so those cases check only that the values and the
    // prediction are withheld.
    struct Case
    {
        const char* what;
        std::vector<PickupPanel::Curve> curves;
        PickupPanel::Entry entry;
        const char* text;
        const char* expected;
    };

    auto swapped = twoCurves();
    // Exchanging the levels puts the higher resonance on the curve said to carry the added
    // capacitor.
    std::swap (swapped[0].points, swapped[1].points);
    auto flat = twoCurves();
    // Two flat points: no resonance for a fit to find.
    flat[1].points = {{100.0, 0.0}, {200.0, 0.0}};

    const Case cases[] = {
        {"no curve", {}, PickupPanel::addedCapacitance, "1n", "Measure or load two curves"},
        {"one curve", {twoCurves()[0]}, PickupPanel::addedCapacitance, "1n", "Measure or load two curves"},
        {"a word for Cx", twoCurves(), PickupPanel::addedCapacitance, "one nano", "Capacitor Cx: \"one nano\" is not a value"},
        {"nan for R", twoCurves(), PickupPanel::dcResistance, "nan", "DC resistance R: \"nan\" is not a value"},
        {"negative Cx", twoCurves(), PickupPanel::addedCapacitance, "-1n", ""},
        {"the capacitor raises the resonance", swapped, PickupPanel::addedCapacitance, "1n", ""},
        {"a curve without a fit", flat, PickupPanel::addedCapacitance, "1n", ""},
        {"a load of 0 ohm", twoCurves(), PickupPanel::volumePot, "0", "pots and the amplifier input must be above 0"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PickupPanel panel;
        panel.setCurves (c.curves);
        panel.setEntryText (c.entry, c.text);

        EXPECT_TRUE (panel.getResultText().contains (c.expected)) << panel.getResultText();
        // A failed derivation never prints a NaN inductance.
        EXPECT_FALSE (panel.getResultText().containsIgnoreCase ("nan H"));
        EXPECT_FALSE (panel.getLoadedResponse().has_value());

        // Only the load is wrong: the values stand, the prediction does not.
        if (c.entry == PickupPanel::volumePot)
            EXPECT_TRUE (panel.getCircuit().has_value());
        else
            EXPECT_FALSE (panel.getCircuit().has_value());
    }
}

TEST (PickupPanel, ChoicesFollowTheCurvesByKey)
{
    PickupPanel panel;
    auto curves = twoCurves();
    // A live curve placed in front moves the two pickup curves to indices 1 and 2.
    curves.insert (curves.begin(), {"live", "live", juce::Colours::red, {{40.0, 0.0}, {50.0, 0.1}}});
    panel.setCurves (curves);
    panel.choose (1, 2);
    panel.setEntryText (PickupPanel::dcResistance, "6k");
    ASSERT_TRUE (panel.getCircuit().has_value());
    EXPECT_EQ (panel.getPickupCurve()->name, "strat neck");

    // The live curve is gone: both choices stay on their curves.
    curves.erase (curves.begin());
    // The indices move back by one; the choices are kept by curve key, so they still name "a" and
    // "b".
    panel.setCurves (curves);
    ASSERT_NE (panel.getPickupCurve(), nullptr);
    EXPECT_EQ (panel.getPickupCurve()->key, "a");
    EXPECT_TRUE (panel.getCircuit().has_value());

    // The same curve twice is refused.
    panel.choose (0, 0);
    EXPECT_TRUE (panel.getResultText().contains ("two different curves"));
}

TEST (PickupPanel, EntriesAreKeptInTheSettings)
{
    juce::PropertySet settings;
    {
        PickupPanel panel;
        panel.setSettings (&settings);
        panel.setEntryText (PickupPanel::addedCapacitance, "2.2nF");
        panel.setEntryText (PickupPanel::dcResistance, "6.2k");
    }

    EXPECT_EQ (settings.getValue (SettingsKeys::pickupAddedCapacitance), "2.2nF");

    PickupPanel restored;
    restored.setSettings (&settings);
    EXPECT_EQ (restored.getEntryText (PickupPanel::addedCapacitance), "2.2nF");
    EXPECT_EQ (restored.getEntryText (PickupPanel::dcResistance), "6.2k");
    // An entry never typed comes back as its default, here "1M" for the amplifier input.
    EXPECT_EQ (restored.getEntryText (PickupPanel::amplifierInput), "1M");

    // Settings from before the window: every entry has its default.
    juce::PropertySet empty;
    PickupPanel fresh;
    fresh.setSettings (&empty);

    // Casts each index to an entry, which holds while the entries are numbered 0 to numEntries −
    // 1.
    for (int i = 0; i < PickupPanel::numEntries; ++i)
        EXPECT_EQ (fresh.getEntryText ((PickupPanel::Entry) i), PickupPanel::defaultText ((PickupPanel::Entry) i));
}

//==============================================================================
struct PickupWindowFixture : ::testing::Test
{
    void SetUp() override
    {
        // A plugin-hosted editor on a fresh processor; message boxes are collected as "title:
        // text" instead of being shown.
        editor = std::make_unique<PluginEditor> (processor, processor.parameters, PluginEditor::Hosting::plugin);
        editor->onMessageBox = [this] (const juce::String& title, const juce::String& text)
        { messages.add (title + ": " + text); };
    }

    // The editor is destroyed before the processor it was built on.
    void TearDown() override { editor.reset(); }

    // Puts a curve into a slot under a fresh uuid, with plot data built from its levels, and shows
    // it in the plot view as a captured or loaded curve would be.
    void fillSlot (int index, const PickupPanel::Curve& curve)
    {
        auto& slot = PickupEditorAccess (*editor).slot (index);
        slot.assign (curve.name, generateUuid(), new PlotData (curveFromLevels (curve.points)));
        editor->showSlotPlot (index);
    }

    PluginProcessor processor;
    std::unique_ptr<PluginEditor> editor;
    juce::StringArray messages;
};

TEST_F (PickupWindowFixture, ShowsAndCapturesTheLoadedCurve)
{
    // The Pickup window is a real window.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs an X display";

    PickupEditorAccess a (*editor);
    fillSlot (0, twoCurves()[0]);
    fillSlot (1, twoCurves()[1]);

    editor->openPickupWindow();
    ASSERT_NE (a.pickupWindow(), nullptr);
    EXPECT_TRUE (a.pickupWindow()->isVisible());
    // With the coil's resistance entered, the inductance must come out within 1 %.
    a.pickupPanel().setEntryText (PickupPanel::dcResistance, "6k");
    ASSERT_TRUE (a.pickupPanel().getCircuit().has_value()) << a.pickupPanel().getResultText();
    EXPECT_LT (relativeError (a.pickupPanel().getCircuit()->inductanceH, inductance), 0.01);

    // Shown: a dashed curve in the pickup's colour, with a row in the resonance table.
    a.pickupPanel().setShowingLoadedCurve (true);
    const auto& plots = a.plotter().getPlots();
    // The dashed prediction sits in the plot view under the editor's fixed key, exactly once.
    ASSERT_EQ (plots.count (PluginEditor::loadedCurveKey), 1u);
    const auto& entry = plots.at (PluginEditor::loadedCurveKey);
    EXPECT_TRUE (entry.dashed);
    EXPECT_EQ (entry.colour, a.slot (0).colour);
    EXPECT_EQ (entry.name, "strat neck loaded");

    // Its row comes after the slots', which come in the slots' order.
    juce::StringArray rows;

    for (const auto& row : a.plotter().getResonanceRows())
        rows.add (row.name);

    EXPECT_EQ (rows, juce::StringArray ("strat neck", "with 1n", "strat neck loaded"));

    // Captured: an ordinary curve in the first free slot, at the predicted levels.
    editor->timerCallback();
    a.pickupPanel().onCapture();
    // Slots 0 and 1 hold the two curves, so slot 2 is the first free one.
    ASSERT_FALSE (a.slot (2).empty);
    EXPECT_EQ (a.slot (2).name, "strat neck loaded");
    ASSERT_TRUE (a.slot (2).data->hasData());
    const auto& predicted = a.pickupPanel().getLoadedResponse()->curve;
    // Point 100 of the captured curve matches the prediction within 0.001 dB.
    EXPECT_NEAR (a.slot (2).data->points[100].db, predicted[100].db, 1.0e-3);
    EXPECT_EQ (a.plotter().getPlots().count (a.slot (2).uuid), 1u);

    // Off again, and closed: the dashed curve goes.
    a.pickupPanel().setShowingLoadedCurve (false);
    EXPECT_EQ (a.plotter().getPlots().count (PluginEditor::loadedCurveKey), 0u);

    // No free slot left: a message, nothing overwritten.
    fillSlot (3, twoCurves()[1]);
    a.pickupPanel().onCapture();
    EXPECT_EQ (messages.size(), 1);
    EXPECT_EQ (a.slot (3).name, "with 1n");
}
} // namespace
