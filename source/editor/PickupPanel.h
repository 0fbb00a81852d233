#pragma once

#include "analysis/Impedance.h"
#include "analysis/PickupCircuit.h"
#include "plots/PlotData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace curvix
{

/**
    The contents of the "Pickup" window: derives a pickup's inductance, capacitance and losses
    from two of the shown curves, the pickup as it is and the same pickup with a known
    capacitor across its output, and predicts its response under the load of a guitar (cable,
    volume and tone pots, amplifier input).

    The user picks the two curves and types the values as on parts ("1n", "470p", "8.2k",
    "1M"); the results follow every change. An impedance curve chosen as the pickup needs no
    second curve: its values are those of the circuit fitted to it (see
    analysis::fitPickupImpedance()). The entries are kept in the settings file. What
    to do with the predicted curve (draw it, capture it) is the owner's business, told through
    onChange and onCapture.
*/
class PickupPanel : public juce::Component
{
public:
    /** A curve the user may pick: its key in the plot view, the name shown, its colour and its
        points (frequency and level in dB, NaN where not measured); for an impedance curve its
        kind and its points with magnitude and phase too. */
    struct Curve
    {
        juce::String key, name;
        juce::Colour colour;
        std::vector<analysis::CurvePoint> points;
        CurveKind kind = CurveKind::response;
        std::vector<analysis::ImpedancePoint> impedance {};
    };

    /** The typed values, in the order they are laid out. */
    enum Entry
    {
        addedCapacitance,
        dcResistance,
        loadResistance,
        loadCapacitance,
        cableCapacitance,
        volumePot,
        tonePot,
        amplifierInput,
        numEntries
    };

    PickupPanel();
    ~PickupPanel() override;

    //==============================================================================
    /** Offers these curves for the two choices. A choice stays on its curve (by key) while that
        is offered; an empty choice takes the first curve not chosen by the other. The results
        are derived again when a chosen curve's points changed. */
    void setCurves (const std::vector<Curve>& curves);

    /** Where the entries are kept between runs; null keeps them for this run only. Reads the
        stored entries at once; a missing or unreadable one keeps its default. */
    void setSettings (juce::PropertySet* settingsToUse);

    /** Types a value into an entry, as the user would, and derives the results again. */
    void setEntryText (Entry entry, const juce::String& text);
    juce::String getEntryText (Entry entry) const;

    /** Chooses the curves by their index in the offered list (-1: none). */
    void choose (int pickupIndex, int withCapacitorIndex);

    //==============================================================================
    /** The derived values, when the two curves and the entries allow them. */
    const std::optional<analysis::PickupCircuit>& getCircuit() const noexcept { return circuit; }

    /** The predicted response under the entered load, when there are values. */
    const std::optional<analysis::LoadedResponse>& getLoadedResponse() const noexcept { return loaded; }

    /** The load that the prediction is for, when its entries are usable. */
    std::optional<analysis::PickupLoad> getPredictionLoad() const;

    /** The pickup's curve as chosen (key, name and colour), if any. */
    const Curve* getPickupCurve() const;

    /** What the panel shows under the entries: the values, or what keeps it from them. */
    juce::String getResultText() const { return resultText; }

    /** The results in one line of names and plain numbers, for a log. Empty without values. */
    juce::String getResultLogLine() const;

    /** Whether "Show loaded curve" is on. */
    bool isShowingLoadedCurve() const;
    void setShowingLoadedCurve (bool shouldShow);

    /** Called after the results or the "Show loaded curve" choice changed. */
    std::function<void()> onChange;

    /** Called when "Capture" is pressed with a prediction to capture. */
    std::function<void()> onCapture;

    //==============================================================================
    void resized() override;
    void paint (juce::Graphics& g) override;

    static constexpr int preferredWidth = 520;
    static constexpr int preferredHeight = 380;

    /** The settings key and the default text of an entry. */
    static const char* settingsKey (Entry entry);
    static const char* defaultText (Entry entry);

private:
    struct EntryRow
    {
        juce::Label label;
        juce::TextEditor editor;
    };

    /** The entries the derivation needs, as read; the DC resistance only when one is typed. */
    struct PickupMeasurementEntries
    {
        std::optional<double> addedCapacitance, dcResistance, loadResistance, loadCapacitance;
    };

    void update();
    juce::StringArray deriveValues (const Curve& alone, const Curve& withCapacitor, const PickupMeasurementEntries& measured);
    juce::StringArray fittedValues (const Curve& impedance);
    juce::String predictLoadedResponse (const analysis::PickupCircuit& circuit);
    void storeEntries();
    std::optional<double> readEntry (Entry entry, juce::String& problem) const;
    std::optional<analysis::PickupLoad> readPredictionLoad (juce::String& problem) const;
    void refillChoices();

    std::vector<Curve> curves;
    juce::Label pickupLabel, withCapacitorLabel, loadHeading, measurementHeading;
    juce::ComboBox pickupChoice, withCapacitorChoice;
    juce::String pickupKey, withCapacitorKey;
    std::array<EntryRow, numEntries> entries;
    juce::Rectangle<int> resultArea;
    juce::ToggleButton showLoadedButton {"Show loaded curve"};
    juce::TextButton captureButton {"Capture"};

    juce::PropertySet* settings = nullptr;
    std::optional<analysis::PickupCircuit> circuit;
    std::optional<analysis::LoadedResponse> loaded;
    juce::String resultText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PickupPanel)
};

} // namespace curvix
