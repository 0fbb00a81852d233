/*
 * Turns two chosen response curves, or one impedance curve, plus typed part values into a pickup
 * circuit and a predicted loaded response, then paints them as tab-separated name and value lines.
 * Every change ends in update(): a curve choice, an entry edit, a new curve list or new settings.
 * update() clears circuit and loaded, rebuilds resultText through fittedValues(), deriveValues()
 * or a message, and calls onChange when the text differs. Curve choices are held as keys rather
 * than indices, so setCurves() and refillChoices() can keep them across list changes. Each entry
 * edit writes all entry texts to the PropertySet through storeEntries().
 */
#include "editor/PickupPanel.h"

#include "analysis/ImpedanceFit.h"
#include "analysis/PickupValueText.h"
#include "analysis/SiValue.h"
#include "editor/SettingsKeys.h"
#include "plots/PlotSlot.h"

namespace curvix
{

namespace
{
    // One row of the entry table: the label shown, the key its text is stored under, the text it
    // starts with and its tooltip. The table's order must match the Entry enum, since both are
    // indexed by the same number.
    struct EntryInfo
    {
        const char* label;
        const char* settingsKey;
        const char* defaultText;
        const char* tooltip;
    };

    // clang-format off
    const std::array<EntryInfo, PickupPanel::numEntries> entryInfo {{
        {"Capacitor Cx",      SettingsKeys::pickupAddedCapacitance, "1n",
         "The capacitor across the pickup's output for the second curve (a film capacitor of about 1 nF)"},
        {"DC resistance R",   SettingsKeys::pickupDcResistance,     "",
         "The coil's resistance as a multimeter reads it; leave empty when not measured"},
        {"Input R_L",         SettingsKeys::pickupLoadResistance,   "1M",
         "The input resistance the curves were measured into"},
        {"Cable C_L",         SettingsKeys::pickupLoadCapacitance,  "0",
         "The capacitance of the cable and the input the curves were measured with"},
        {"Cable",             SettingsKeys::pickupCableCapacitance, "470p",
         "The guitar cable's capacitance (about 100 pF per metre)"},
        {"Volume pot",        SettingsKeys::pickupVolumePot,        "250k", "The volume pot, fully up"},
        {"Tone pot",          SettingsKeys::pickupTonePot,          "250k", "The tone pot, fully up"},
        {"Amplifier input",   SettingsKeys::pickupAmplifierInput,   "1M",   "The amplifier's input resistance"},
    }};
    // clang-format on

    /** The values as the window shows them. */
    const analysis::PickupValueText valueText (analysis::PickupValueText::Reader::window);

    // Converts the analysis layer's UTF-8 std::string texts to juce::String so that non-ASCII
    // characters survive.
    juce::String text (const std::string& utf8) { return juce::String::fromUTF8 (utf8.c_str()); }
} // namespace

//==============================================================================
PickupPanel::PickupPanel()
{
    // Gives a label its text and left alignment and makes it a visible child. It is used for the
    // choice labels, the headings and each entry row.
    const auto setUpLabel = [this] (juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (label);
    };

    setUpLabel (pickupLabel, "Pickup alone");
    setUpLabel (withCapacitorLabel, "With capacitor");
    setUpLabel (measurementHeading, "Measured with");
    setUpLabel (loadHeading, "Predict under");
    measurementHeading.setFont (juce::Font (15.0f, juce::Font::bold));
    loadHeading.setFont (juce::Font (15.0f, juce::Font::bold));

    for (auto* choice : {&pickupChoice, &withCapacitorChoice})
    {
        choice->setTextWhenNothingSelected ("(choose a curve)");
        choice->setTextWhenNoChoicesAvailable ("(no curve)");
        addAndMakeVisible (*choice);
    }

    pickupChoice.onChange = [this]
    {
        const auto index = pickupChoice.getSelectedItemIndex();
        // An out-of-range index, including -1 when nothing is selected, leaves the key empty, and
        // update() then finds no curve for it.
        pickupKey = juce::isPositiveAndBelow (index, (int) curves.size()) ? curves[(size_t) index].key : juce::String();
        update();
    };

    withCapacitorChoice.onChange = [this]
    {
        const auto index = withCapacitorChoice.getSelectedItemIndex();
        withCapacitorKey = juce::isPositiveAndBelow (index, (int) curves.size()) ? curves[(size_t) index].key : juce::String();
        update();
    };

    for (int i = 0; i < numEntries; ++i)
    {
        auto& row = entries[(size_t) i];
        setUpLabel (row.label, entryInfo[(size_t) i].label);
        // Passing false sends no text-change message, so setting the default neither stores it nor
        // runs update().
        row.editor.setText (entryInfo[(size_t) i].defaultText, false);
        row.editor.setTooltip (entryInfo[(size_t) i].tooltip);
        row.editor.setSelectAllWhenFocused (true);

        // Escape reaches the window, which closes on it, from whichever entry has the keyboard.
        row.editor.setEscapeAndReturnKeysConsumed (false);
        // Each edit stores all entries and derives the results again.
        row.editor.onTextChange = [this]
        {
            storeEntries();
            update();
        };
        addAndMakeVisible (row.editor);
    }

    showLoadedButton.setTooltip ("Draw the predicted response as a dashed curve in the pickup's colour");
    // This only tells the owner; paint() draws nothing for this toggle.
    showLoadedButton.onClick = [this]
    {
        if (onChange != nullptr)
            onChange();
    };
    addAndMakeVisible (showLoadedButton);

    captureButton.setTooltip ("Put the predicted response into a free slot as an ordinary curve");
    captureButton.onClick = [this]
    {
        // Checked here as well as by the enabled state that update() sets, so onCapture only runs
        // while a prediction exists.
        if (loaded.has_value() && onCapture != nullptr)
            onCapture();
    };
    addAndMakeVisible (captureButton);

    setSize (preferredWidth, preferredHeight);
    // With no curves offered yet, this shows the request to measure or load two curves.
    update();
}

PickupPanel::~PickupPanel() = default;

// Both functions index entryInfo by the enum value, so numEntries itself is out of range.
const char* PickupPanel::settingsKey (Entry entry) { return entryInfo[(size_t) entry].settingsKey; }
const char* PickupPanel::defaultText (Entry entry) { return entryInfo[(size_t) entry].defaultText; }

//==============================================================================
void PickupPanel::setCurves (const std::vector<Curve>& newCurves)
{
    // True when the keys and names match in order. Colours, points, kinds and impedance points are
    // not compared here.
    const auto sameList = [&]
    {
        if (newCurves.size() != curves.size())
            return false;

        for (size_t i = 0; i < curves.size(); ++i)
            if (newCurves[i].key != curves[i].key || newCurves[i].name != curves[i].name)
                return false;

        return true;
    }();

    // NaN levels count as equal to each other; otherwise NaN != NaN would report every unmeasured
    // point as changed.
    const auto samePoints = [] (const std::vector<analysis::CurvePoint>& a, const std::vector<analysis::CurvePoint>& b)
    {
        if (a.size() != b.size())
            return false;

        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].hz != b[i].hz || ! (a[i].db == b[i].db || (std::isnan (a[i].db) && std::isnan (b[i].db))))
                return false;

        return true;
    };

    bool chosenChanged = false;

    // A chosen curve counts as changed when it appears, disappears or has different points. If
    // several curves share a key, the last match is the one compared.
    for (const auto& key : {pickupKey, withCapacitorKey})
    {
        const Curve* before = nullptr;
        const Curve* after = nullptr;

        for (const auto& c : curves)
            if (c.key == key)
                before = &c;

        for (const auto& c : newCurves)
            if (c.key == key)
                after = &c;

        if ((before == nullptr) != (after == nullptr) || (before != nullptr && ! samePoints (before->points, after->points)))
            chosenChanged = true;
    }

    // Stored before either branch so that refillChoices() and update() both see the new list.
    curves = newCurves;

    // A changed list rebuilds both boxes, and choose() then derives the results again. Otherwise
    // only a changed chosen curve leads to update().
    if (! sameList)
    {
        refillChoices();
        return;
    }

    if (chosenChanged)
        update();
}

void PickupPanel::refillChoices()
{
    // Empty keys never match, so an empty choice stays -1 here and is filled by the loops below.
    const auto indexOf = [this] (const juce::String& key)
    {
        for (size_t i = 0; i < curves.size(); ++i)
            if (key.isNotEmpty() && curves[i].key == key)
                return (int) i;

        return -1;
    };

    auto pickupIndex = indexOf (pickupKey);
    auto withIndex = indexOf (withCapacitorKey);

    // An empty choice takes the first curve the other one has not taken: with two slots filled,
    // the first is the pickup alone and the second the one with the capacitor.
    for (int i = 0; i < (int) curves.size() && pickupIndex < 0; ++i)
        if (i != withIndex)
            pickupIndex = i;

    // Example: with no earlier choices and three curves, the first loop sets pickupIndex to 0.
    // This loop skips 0 and sets withIndex to 1. With a single curve, withIndex stays -1.
    for (int i = 0; i < (int) curves.size() && withIndex < 0; ++i)
        if (i != pickupIndex)
            withIndex = i;

    for (auto* choice : {&pickupChoice, &withCapacitorChoice})
    {
        choice->clear (juce::dontSendNotification);

        // Item ids are the index plus 1, because a ComboBox id of 0 means no item and so cannot
        // stand for curve 0.
        for (size_t i = 0; i < curves.size(); ++i)
            choice->addItem (curves[i].name.isNotEmpty() ? curves[i].name : juce::String (PlotSlot::noNameText), (int) i + 1);
    }

    // The boxes were filled without notification, so their onChange lambdas did not run; choose()
    // sets the keys and selections and derives the results once.
    choose (pickupIndex, withIndex);
}

void PickupPanel::choose (int pickupIndex, int withCapacitorIndex)
{
    // Any index outside the list, such as -1, maps to an empty key and therefore no selection.
    const auto keyAt = [this] (int index)
    { return juce::isPositiveAndBelow (index, (int) curves.size()) ? curves[(size_t) index].key : juce::String(); };

    pickupKey = keyAt (pickupIndex);
    withCapacitorKey = keyAt (withCapacitorIndex);
    pickupChoice.setSelectedItemIndex (pickupKey.isNotEmpty() ? pickupIndex : -1, juce::dontSendNotification);
    withCapacitorChoice.setSelectedItemIndex (withCapacitorKey.isNotEmpty() ? withCapacitorIndex : -1, juce::dontSendNotification);

    // Id 0 clears the box so that it shows its "(choose a curve)" or "(no curve)" text.
    if (pickupKey.isEmpty())
        pickupChoice.setSelectedId (0, juce::dontSendNotification);

    if (withCapacitorKey.isEmpty())
        withCapacitorChoice.setSelectedId (0, juce::dontSendNotification);

    update();
}

//==============================================================================
void PickupPanel::setSettings (juce::PropertySet* settingsToUse)
{
    // Settings stay null while the stored texts are loaded, so any storeEntries() reached
    // meanwhile writes nothing back.
    settings = nullptr;

    // Only keys present in the set overwrite an editor, and the stored text is cut to 40
    // characters. An entry whose key is missing keeps its current text.
    if (settingsToUse != nullptr)
        for (int i = 0; i < numEntries; ++i)
            if (settingsToUse->containsKey (entryInfo[(size_t) i].settingsKey))
                entries[(size_t) i].editor.setText (settingsToUse->getValue (entryInfo[(size_t) i].settingsKey).substring (0, 40), false);

    settings = settingsToUse;
    update();
}

void PickupPanel::storeEntries()
{
    // Without settings, the entries live only in the editors for this run.
    if (settings == nullptr)
        return;

    // All entries are written on each change, not only the edited one, so the set mirrors every
    // editor.
    for (int i = 0; i < numEntries; ++i)
        settings->setValue (entryInfo[(size_t) i].settingsKey, entries[(size_t) i].editor.getText());
}

void PickupPanel::setEntryText (Entry entry, const juce::String& text)
{
    // Typing reaches onTextChange a message later; this takes effect at once.
    entries[(size_t) entry].editor.setText (text, false);
    storeEntries();
    update();
}

juce::String PickupPanel::getEntryText (Entry entry) const
{
    return entries[(size_t) entry].editor.getText();
}

std::optional<double> PickupPanel::readEntry (Entry entry, juce::String& problem) const
{
    // The text is trimmed before parsing, so surrounding spaces do not make a value unreadable.
    const auto text = entries[(size_t) entry].editor.getText().trim();
    const auto value = analysis::readTypedValue (text.toStdString(), analysis::siUnits());

    // Only the first unreadable entry writes the problem, so a caller reading several entries
    // reports the earliest in its reading order. Example: "abc" in the Cable entry gives: Cable:
    // "abc" is not a value such as 1n, 470p, 8.2k or 1M.
    if (! value.has_value() && problem.isEmpty())
        problem = juce::String (entryInfo[(size_t) entry].label) + ": \"" + text
                  + "\" is not a value such as 1n, 470p, 8.2k or 1M.";

    return value;
}

std::optional<analysis::PickupLoad> PickupPanel::getPredictionLoad() const
{
    // The reason is dropped, so callers only learn whether a load is usable.
    juce::String problem;
    return readPredictionLoad (problem);
}

std::optional<analysis::PickupLoad> PickupPanel::readPredictionLoad (juce::String& problem) const
{
    // All four entries are read before the check, so the first unreadable one is named. Past the
    // check, all four hold values.
    const auto cable = readEntry (cableCapacitance, problem);
    const auto volume = readEntry (volumePot, problem);
    const auto tone = readEntry (tonePot, problem);
    const auto amplifier = readEntry (amplifierInput, problem);

    if (problem.isNotEmpty())
        return std::nullopt;

    // Written as a negated conjunction so that a NaN also fails, since every comparison with NaN
    // is false.
    if (! (*cable >= 0.0 && *volume > 0.0 && *tone > 0.0 && *amplifier > 0.0))
    {
        problem = "The cable cannot be below 0, the pots and the amplifier input must be above 0.";
        return std::nullopt;
    }

    analysis::PickupLoad load;
    load.cableCapacitanceF = *cable;
    // The volume pot, tone pot and amplifier input are passed together to parallelResistance to
    // give the single load resistance; the cable stays a capacitance.
    load.loadResistanceOhm = analysis::parallelResistance ({*volume, *tone, *amplifier});
    return load;
}

const PickupPanel::Curve* PickupPanel::getPickupCurve() const
{
    // Returns the first curve carrying the pickup key. An empty key matches only a curve whose own
    // key is empty.
    for (const auto& c : curves)
        if (c.key == pickupKey)
            return &c;

    return nullptr;
}

//==============================================================================
void PickupPanel::update()
{
    // Kept for comparison at the end, so onChange fires only when the shown text changed.
    const auto before = resultText;
    // Cleared first so that circuit and loaded hold only what this pass derives; a branch that
    // fails leaves both empty.
    circuit.reset();
    loaded.reset();

    const Curve* alone = getPickupCurve();
    const Curve* withCapacitor = nullptr;

    for (const auto& c : curves)
        if (c.key == withCapacitorKey)
            withCapacitor = &c;

    // Every entry is read, so that the first unreadable one is named whatever the curves.
    juce::String problem;
    PickupMeasurementEntries measured;
    measured.addedCapacitance = readEntry (addedCapacitance, problem);
    measured.loadResistance = readEntry (loadResistance, problem);
    measured.loadCapacitance = readEntry (loadCapacitance, problem);

    // An empty DC resistance entry stays unset instead of being named as a problem.
    if (entries[dcResistance].editor.getText().trim().isNotEmpty())
        measured.dcResistance = readEntry (dcResistance, problem);

    // The branches are tried in order: an impedance curve chosen as the pickup, a missing choice,
    // the same curve chosen twice, an unreadable entry, and then the two-curve derivation.
    // Problems in the measurement entries therefore do not block the impedance fit.
    juce::StringArray lines;

    // An impedance curve tells the circuit by itself.
    if (alone != nullptr && alone->kind == CurveKind::impedance)
        lines.addArray (fittedValues (*alone));
    else if (alone == nullptr || withCapacitor == nullptr)
        lines.add (curves.size() < 2 ? "Measure or load two curves of the pickup: as it is, and with a capacitor across its output."
                                     : "Choose the curve of the pickup alone and the one with the capacitor.");
    else if (alone == withCapacitor)
        lines.add ("Choose two different curves: the pickup alone and with the capacitor.");
    else if (problem.isNotEmpty())
        lines.add (problem);
    else
        lines.addArray (deriveValues (*alone, *withCapacitor, measured));

    resultText = lines.joinIntoString ("\n");
    // Capture needs a prediction. The toggle stays enabled while it is on, so the user can still
    // switch it off after the prediction is gone.
    captureButton.setEnabled (loaded.has_value());
    showLoadedButton.setEnabled (loaded.has_value() || showLoadedButton.getToggleState());
    repaint();

    // A change that leaves the text the same does not call onChange.
    if (resultText != before && onChange != nullptr)
        onChange();
}

juce::StringArray PickupPanel::deriveValues (const Curve& alone, const Curve& withCapacitor, const PickupMeasurementEntries& measured)
{
    analysis::PickupMeasurement measurement;
    // Only the fit from each curve's analysis is passed on; the curves' keys and names play no
    // part.
    measurement.unloaded = analysis::analyseCurve (alone.points).fit;
    measurement.withCapacitor = analysis::analyseCurve (withCapacitor.points).fit;
    // Reached only when the problem text is empty, so the three required entries hold values. The
    // DC resistance may still be unset.
    measurement.addedCapacitanceF = *measured.addedCapacitance;
    measurement.dcResistanceOhm = measured.dcResistance;
    measurement.loadResistanceOhm = *measured.loadResistance;
    measurement.loadCapacitanceF = *measured.loadCapacitance;

    const auto result = analysis::derivePickupCircuit (measurement);

    // On failure the error is the only line, and circuit stays empty from update().
    if (! result.circuit.has_value())
        return {juce::String (result.error)};

    circuit = result.circuit;
    const auto& c = *circuit;

    juce::StringArray lines;
    // Each line is a name, a tab and a value; paint() splits on the tab into two columns.
    lines.add ("Inductance L:\t" + text (valueText.inductance (c.inductanceH)));
    lines.add ("Capacitance C:\t" + text (valueText.capacitance (c.capacitanceF))
               + (c.resistanceAssumedZero ? "  (R/R_L taken as 0: no DC resistance given)" : ""));
    lines.add ("Loss resistance:\t" + text (valueText.lossResistance (c.lossResistanceOhm)));
    lines.add ("Resonance:\t" + text (valueText.frequency (c.naturalHz)) + ", Q " + text (valueText.q (c.measuredQ)) + "; with Cx "
               + text (valueText.frequency (c.withCapacitorHz)));
    // The loaded-response line comes last, and predictLoadedResponse() also fills loaded when the
    // load entries are usable.
    lines.add (predictLoadedResponse (c));
    return lines;
}

juce::StringArray PickupPanel::fittedValues (const Curve& impedance)
{
    const auto fit = analysis::fitPickupImpedance (impedance.impedance);

    // Without a fit, the single line has no tab, so it is painted as a wrapped message. The fit's
    // note, if any, follows a colon.
    if (! fit.hasCircuit())
        return {"No circuit could be fitted to the impedance curve" + (fit.note.empty() ? juce::String (".") : ": " + text (fit.note))};

    analysis::PickupCircuit c;
    c.inductanceH = *fit.inductanceH;
    c.dcResistanceOhm = *fit.dcResistanceOhm;
    // A missing capacitance or resonance becomes 0 here, but this circuit is only stored below
    // when a capacitance was found.
    c.capacitanceF = fit.capacitanceF.value_or (0.0);
    c.naturalHz = fit.resonanceHz.value_or (0.0);

    // The loss resistance is carried over only for the parallel-resistance model; other models
    // leave it unset, and the log line then prints "none".
    if (fit.lossModel == analysis::ImpedanceLossModel::parallelResistance)
        c.lossResistanceOhm = fit.lossResistanceOhm;

    juce::StringArray lines;
    lines.add ("DC resistance R:	" + text (valueText.resistance (c.dcResistanceOhm)));
    lines.add ("Inductance L:	" + text (valueText.inductance (c.inductanceH))
               + (fit.lossModel == analysis::ImpedanceLossModel::fallingInductance ? juce::String (" at 1 kHz") : juce::String()));
    lines.add ("Capacitance C:	" + (fit.capacitanceF ? text (valueText.capacitance (*fit.capacitanceF)) : juce::String ("none found: the curve ends before its resonance")));

    // Without a loss model, the loss value is a fixed UTF-8 text. The Rp part and the exponent
    // (three decimals) are appended only when the fit has them.
    juce::String loss = fit.lossModel ? text (analysis::lossModelText (*fit.lossModel)) : juce::String::fromUTF8 ("\xe2\x80\x94");

    if (fit.lossResistanceOhm)
        loss << ", Rp " << text (valueText.resistance (*fit.lossResistanceOhm));

    if (fit.lossExponent)
        loss << juce::String::fromUTF8 (", \xce\xb1 ") << juce::String (*fit.lossExponent, 3);

    lines.add ("Loss:	" + loss);

    if (fit.resonanceHz)
        lines.add ("Resonance:	" + text (valueText.frequency (*fit.resonanceHz))
                   + (fit.peakOhm ? ", peak |Z| " + text (valueText.resistance (*fit.peakOhm)) : juce::String()));

    // With no capacitance there is no circuit to put under load, so circuit and loaded stay empty
    // and no prediction line is added.
    if (! fit.capacitanceF)
        return lines;

    circuit = c;
    lines.add (predictLoadedResponse (c));
    return lines;
}

juce::String PickupPanel::predictLoadedResponse (const analysis::PickupCircuit& c)
{
    juce::String loadProblem;
    // An unusable load returns its problem as a line without a tab, which is painted as a message.
    // The circuit is still kept.
    const auto load = readPredictionLoad (loadProblem);

    if (! load.has_value())
        return loadProblem;

    auto response = analysis::predictLoadedResponse (c, *load);

    // The error takes the value column, and loaded stays empty.
    if (! response.error.empty())
        return "Under the load:\t" + juce::String (response.error);

    const auto& a = response.analysis;
    juce::String line = "Under the load:\t";

    if (a.peakHz.has_value())
        line << "peak " << text (valueText.frequency (*a.peakHz)) << ", " << text (valueText.level (a.peakHeightDb.value_or (0.0)));
    else
        line << "no peak in the range";

    if (a.fit.has_value())
        line << ", Q " << text (valueText.q (a.fit->q));

    // The load used is repeated in brackets: the cable capacitance and the combined resistance.
    line << " (" << text (valueText.capacitance (load->cableCapacitanceF)) << ", " << text (valueText.resistance (load->loadResistanceOhm)) << ")";
    // Moved only on success, so loaded exists exactly when this line reports a prediction.
    loaded = std::move (response);
    return line;
}

juce::String PickupPanel::getResultLogLine() const
{
    // Empty until update() stores a circuit, which includes the case of an impedance fit that
    // found no capacitance.
    if (! circuit.has_value())
        return {};

    // Scientific notation with six decimals keeps the significant digits of henries and farads of
    // very different sizes.
    const auto number = [] (double v)
    { return juce::String (v, 6, true); };

    juce::String line = "inductanceH " + number (circuit->inductanceH) + " capacitanceF " + number (circuit->capacitanceF)
                        + " lossResistanceOhm " + (circuit->lossResistanceOhm ? number (*circuit->lossResistanceOhm) : juce::String ("none"));

    // The loaded peak is added only when the prediction found one.
    if (loaded.has_value() && loaded->analysis.peakHz.has_value())
        line << " loadedPeakHz " << number (*loaded->analysis.peakHz);

    return line;
}

bool PickupPanel::isShowingLoadedCurve() const
{
    return showLoadedButton.getToggleState();
}

void PickupPanel::setShowingLoadedCurve (bool shouldShow)
{
    // The synchronous notification runs onClick at once, and so onChange, when the state actually
    // changes.
    showLoadedButton.setToggleState (shouldShow, juce::sendNotificationSync);
}

//==============================================================================
void PickupPanel::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    // The results as two columns: what, and its value; a line without a tab is a message.
    const auto area = resultArea.toFloat();
    const auto lineHeight = 21.0f;
    auto y = area.getY();
    g.setFont (15.0f);

    // A line without a tab is a message, wrapped over up to three lines at full width. Any other
    // line becomes a dimmed name in a 150-pixel column and a value squeezed into one line at no
    // less than 0.8 horizontal scale.
    for (const auto& line : juce::StringArray::fromLines (resultText))
    {
        const auto tab = line.indexOfChar ('\t');
        g.setColour (findColour (juce::Label::textColourId));

        if (tab < 0)
        {
            // The height grows with length. A 124-character message gets 19 × (1 + 2) = 57 pixels;
            // a short one gets the 21-pixel minimum.
            const auto height = juce::jmax (lineHeight, 19.0f * (1.0f + (float) line.length() / 62.0f));
            g.drawFittedText (line, juce::Rectangle<float> (area.getX(), y, area.getWidth(), height).toNearestInt(),
                              juce::Justification::topLeft, 3);
            y += height;
            continue;
        }

        const auto nameWidth = 150.0f;
        g.setColour (findColour (juce::Label::textColourId).withAlpha (0.7f));
        g.drawText (line.substring (0, tab), juce::Rectangle<float> (area.getX(), y, nameWidth, lineHeight), juce::Justification::centredLeft);
        g.setColour (findColour (juce::Label::textColourId));
        g.drawFittedText (line.substring (tab + 1),
                          juce::Rectangle<float> (area.getX() + nameWidth, y, area.getWidth() - nameWidth, lineHeight).toNearestInt(),
                          juce::Justification::centredLeft, 1, 0.8f);
        y += lineHeight;
    }
}

void PickupPanel::resized()
{
    auto area = getLocalBounds().reduced (12);
    const auto rowHeight = 26, gap = 6;

    // Takes one row off the top for a label and its box, then a gap.
    const auto choiceRow = [&] (juce::Label& label, juce::ComboBox& box)
    {
        auto row = area.removeFromTop (rowHeight);
        label.setBounds (row.removeFromLeft (120));
        box.setBounds (row);
        area.removeFromTop (gap);
    };

    choiceRow (pickupLabel, pickupChoice);
    choiceRow (withCapacitorLabel, withCapacitorChoice);
    area.removeFromTop (4);

    auto headings = area.removeFromTop (22);
    // Two columns with 16 pixels between them. At the preferred width of 520 the area is 496 wide,
    // so each column is (496 − 16) / 2 = 240.
    const auto columnWidth = (area.getWidth() - 16) / 2;
    measurementHeading.setBounds (headings.removeFromLeft (columnWidth));
    headings.removeFromLeft (16);
    loadHeading.setBounds (headings);

    // Four rows of 26 pixels plus a 6-pixel gap each, 128 pixels in all, because each column holds
    // four entries.
    auto columns = area.removeFromTop (4 * (rowHeight + gap));
    auto left = columns.removeFromLeft (columnWidth);
    columns.removeFromLeft (16);
    auto right = columns;

    for (int i = 0; i < numEntries; ++i)
    {
        // Entries 0 to 3 (the measurement) go left and 4 to 7 (the load) go right, under the
        // matching headings. Each label takes columnWidth − 90, which leaves the editor 90 pixels.
        auto& column = i < 4 ? left : right;
        auto row = column.removeFromTop (rowHeight);
        column.removeFromTop (gap);
        entries[(size_t) i].label.setBounds (row.removeFromLeft (columnWidth - 90));
        entries[(size_t) i].editor.setBounds (row);
    }

    // The buttons take the bottom row. What remains between them and the entries, less 8 pixels at
    // the top, becomes resultArea for paint().
    auto buttons = area.removeFromBottom (rowHeight);
    showLoadedButton.setBounds (buttons.removeFromLeft (170));
    captureButton.setBounds (buttons.removeFromRight (100));
    area.removeFromBottom (gap);
    area.removeFromTop (8);
    resultArea = area;
}

} // namespace curvix
