// The editor's impedance measurement: the mode and the kind of curve the view shows, the
// reference resistor, the fixture's open and short standards measured through the "Open and
// Short" window and kept in the settings, and impedance curves in the slots and their files.

#include "editor/PluginEditor.h"

#include "analysis/CurveText.h"
#include "analysis/ImpedanceText.h"
#include "analysis/PickupValueText.h"
#include "analysis/SiValue.h"
#include "engine/ParameterIDs.h"
#include "plots/ImpedanceFile.h"

namespace curvix
{

namespace
{
    // Converts text from the analysis code into a juce::String, reading its bytes as UTF-8 so that
    // non-ASCII unit signs survive.
    juce::String fromUtf8 (const std::string& text) { return juce::String::fromUTF8 (text.c_str()); }

    juce::String ellipsis() { return juce::String::fromUTF8 ("\xe2\x80\xa6"); }

    /** The bounds of the reference resistor, as the parameter takes it. */
    constexpr double lowestReferenceOhm = 10.0, highestReferenceOhm = 10.0e6;

    // Formats a resistance the way the Pickup window writes values, for the resistor's bounds in
    // the refusal message and for the log line.
    juce::String ohmsText (double ohms)
    {
        // Built once on the first call and shared by every later call, since it is a
        // function-local static.
        static const analysis::PickupValueText valueText (analysis::PickupValueText::Reader::window);
        return fromUtf8 (valueText.resistance (ohms));
    }
} // namespace

//==============================================================================
CurveKind PluginEditor::liveCurveKind() const noexcept
{
    // Read from the processor on every call, so the answer follows the impedance mode parameter as
    // soon as it changes.
    return processor.isImpedanceModeOn() ? CurveKind::impedance : CurveKind::response;
}

void PluginEditor::followLiveCurveKind()
{
    const auto kind = liveCurveKind();
    const auto& plots = plotter.getPlots();

    // The live entry is replaced only when its kind differs, so the call on every tick of the view
    // does no work once the kinds agree; with no live entry in the view, only the view's kind is
    // set.
    if (const auto live = plots.find (Plotter::activePlotKey); live != plots.end() && live->second.kind != kind)
    {
        // A copy is needed because getPlots() is read through a const reference; setPlot() stores
        // the changed copy under the same key.
        auto entry = live->second;
        entry.kind = kind;
        plotter.setPlot (Plotter::activePlotKey, entry);
    }

    // Set on every call, with or without a live entry, so the view's kind follows the mode even
    // before the first curve exists.
    plotter.setViewKind (kind);
}

//==============================================================================
void PluginEditor::askReferenceResistor()
{
    // The dialog answers asynchronously, after this method returns, so the editor may be gone by
    // then; the SafePointer turns that answer into a no-op.
    juce::Component::SafePointer<PluginEditor> safeThis (this);

    auto take = [safeThis] (const juce::String& typed)
    {
        if (safeThis != nullptr)
            safeThis->setReferenceResistor (typed);
    };

    // Tests take the typed text through this hook instead of the dialog; the answer still goes
    // through setReferenceResistor(), so it is checked the same way.
    if (onAskReferenceResistor != nullptr)
    {
        onAskReferenceResistor (std::move (take));
        return;
    }

    // The current resistance is offered as the starting text, so OK without editing sets the value
    // it already has.
    const auto now = (double) parameters.getRawParameterValue (ParameterIDs::impedanceReference)->load();
    auto* window = new juce::AlertWindow ("Reference Resistor",
                                          "The resistor between the output and the device under test. Input 2 reads the drive at its "
                                          "output side, input 1 the device.",
                                          juce::AlertWindow::NoIcon, this);
    window->addTextEditor ("ohms", fromUtf8 (analysis::formatSiValue (now, {}, 4)), "R_ref, ohm:");
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
    // The third argument makes the window delete itself when dismissed; result 1 is the OK button
    // (or Return) and 0 is Cancel (or Escape), so only OK reads the text.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([safeWindow, take = std::move (take)] (int result)
                                                                        {
                                                                            if (result == 1 && safeWindow != nullptr)
                                                                                take (safeWindow->getTextEditorContents ("ohms"));
                                                                        }),
                             true);
}

bool PluginEditor::setReferenceResistor (const juce::String& typed)
{
    // Trimmed first, so spaces around the typed value do not make the parse fail.
    const auto ohms = analysis::readTypedValue (typed.trim().toStdString(), analysis::siUnits());

    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // refused too; for example "5" gives 5 ohms, which lies below 10 and is refused, while "100k"
    // gives 100000 ohms and passes.
    if (! ohms.has_value() || ! (*ohms >= lowestReferenceOhm && *ohms <= highestReferenceOhm))
    {
        showMessage (juce::AlertWindow::WarningIcon, "Reference Resistor",
                     "\"" + typed.trim() + "\" is no resistance from " + ohmsText (lowestReferenceOhm) + " to " + ohmsText (highestReferenceOhm)
                         + ": type it as on the part, such as 100k or 100 k" + juce::String::fromUTF8 ("\xce\xa9") + ".");
        return false;
    }

    // The gesture around the change lets the host record it as one edit; convertTo0to1 maps ohms
    // onto the parameter's normalised 0 to 1 range.
    auto* parameter = parameters.getParameter (ParameterIDs::impedanceReference);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) *ohms));
    parameter->endChangeGesture();
    juce::Logger::writeToLog ("Impedance: reference resistor " + ohmsText (*ohms));
    return true;
}

//==============================================================================
const std::optional<ImpedanceStandard>& PluginEditor::getImpedanceStandard (ImpedanceStandard::Kind kind) const noexcept
{
    // Any kind other than open gives the short, so the function returns a reference to one of the
    // two members.
    return kind == ImpedanceStandard::Kind::open ? openStandard : shortStandard;
}

// The settings text is made from the standard before it is moved into its member, so that order
// must stay; a newly set standard also clears that kind's damaged flag.
void PluginEditor::setImpedanceStandard (ImpedanceStandard::Kind kind, ImpedanceStandard standard)
{
    (kind == ImpedanceStandard::Kind::open ? openDamaged : shortDamaged) = false;

    if (viewSettings != nullptr)
        viewSettings->setValue (ImpedanceStandard::settingsKey (kind), standard.settingsText (kind));

    (kind == ImpedanceStandard::Kind::open ? openStandard : shortStandard) = std::move (standard);
    // Hands both standards to the processor, unless a standard is being measured, and refreshes
    // the menus.
    applyImpedanceStandards();
}

void PluginEditor::clearImpedanceStandards()
{
    openStandard.reset();
    shortStandard.reset();
    // With both standards gone, neither can be reported as damaged either, so the status line says
    // missing for each.
    openDamaged = shortDamaged = false;

    if (viewSettings != nullptr)
        for (auto kind : {ImpedanceStandard::Kind::open, ImpedanceStandard::Kind::shorted})
            viewSettings->removeValue (ImpedanceStandard::settingsKey (kind));

    applyImpedanceStandards();
    juce::Logger::writeToLog ("Impedance: open and short cleared");
}

// Passes empty vectors for a standard that is absent, so only the standards that exist are taken
// out.
void PluginEditor::applyImpedanceStandards()
{
    // While a standard is measured, none is taken out: the pass measures the fixture itself.
    if (standardMeasurement.has_value())
        processor.setImpedanceStandards ({}, {});
    else
        processor.setImpedanceStandards (openStandard ? openStandard->points : std::vector<analysis::ImpedancePoint>(),
                                         shortStandard ? shortStandard->points : std::vector<analysis::ImpedancePoint>());

    // Lets the menus and commands re-read their state, as they depend on whether standards exist
    // and whether a measurement runs.
    commandManager.commandStatusChanged();
}

// Does nothing without a settings file: the standards then stay as they are for this run.
void PluginEditor::restoreStoredStandards()
{
    if (viewSettings == nullptr)
        return;

    for (auto kind : {ImpedanceStandard::Kind::open, ImpedanceStandard::Kind::shorted})
    {
        auto& standard = kind == ImpedanceStandard::Kind::open ? openStandard : shortStandard;
        auto& damaged = kind == ImpedanceStandard::Kind::open ? openDamaged : shortDamaged;
        const auto* key = ImpedanceStandard::settingsKey (kind);
        // Each standard is cleared first, so a standard stored under a key that is gone does not
        // survive a restore.
        standard.reset();
        damaged = false;

        if (! viewSettings->containsKey (key))
            continue;

        juce::String problem;
        standard = ImpedanceStandard::fromSettingsText (viewSettings->getValue (key), problem);

        if (! standard.has_value())
        {
            // Dropped, so that the next start does not find it again; the status says so.
            damaged = true;
            // The broken entry is removed from the settings, yet the damaged flag stays set for
            // this run, so the status still reports it.
            viewSettings->removeValue (key);
            juce::Logger::writeToLog ("The stored impedance " + ImpedanceStandard::nameOf (kind) + " was damaged and is not used: " + problem);
        }
    }

    applyImpedanceStandards();
}

void PluginEditor::addImpedanceFacts (StatusLine::Facts& facts) const
{
    using State = StatusLine::Facts::Standard::State;

    const auto fact = [] (const std::optional<ImpedanceStandard>& standard, bool damaged)
    {
        StatusLine::Facts::Standard result;
        // Present wins over damaged; a standard counts as damaged only when none is there and the
        // stored one was dropped.
        result.state = standard.has_value() ? State::present : damaged ? State::damaged : State::missing;
        result.date = standard.has_value() ? standard->date : juce::String();
        return result;
    };

    facts.openStandard = fact (openStandard, openDamaged);
    facts.shortStandard = fact (shortStandard, shortDamaged);
}

//==============================================================================
void PluginEditor::openStandardWindow (ImpedanceStandard::Kind kind)
{
    // Closing the window while a standard is measured cancels the measurement.
    if (standardWindow == nullptr)
        standardWindow = makeToolWindow ("Open and Short", standardPanel, [this]
                                         {
                                             // Closing the window while no measurement runs leaves
                                             // everything as it was.
                                             if (standardMeasurement.has_value())
                                                 cancelStandardMeasurement();
                                         });

    // While a measurement runs, the panel keeps its progress text and its kind, so opening the
    // window again does not overwrite them.
    if (! standardMeasurement.has_value())
    {
        standardPanel.setKind (kind);
        const auto& standard = getImpedanceStandard (kind);
        // Only the first 16 characters of the stored date are shown.
        standardPanel.setResult (standard.has_value() ? "Taken out now: the " + ImpedanceStandard::nameOf (kind) + " from "
                                                            + (standard->date.isNotEmpty() ? standard->date.substring (0, 16) : juce::String ("an unknown date"))
                                                            + ", " + standard->summary (kind) + "."
                                                      : "No " + ImpedanceStandard::nameOf (kind) + " is taken out.");
    }

    showToolWindow (*standardWindow);
}

void PluginEditor::startStandardMeasurement (ImpedanceStandard::Kind kind)
{
    // Only one measurement of the rig or of a standard may run at a time; a second request is
    // ignored.
    if (standardMeasurement.has_value() || rigMeasurement.has_value())
        return;

    // An impedance pass of the fixture alone, from a fresh curve, without the standards.
    if (! processor.isImpedanceModeOn())
    {
        auto* mode = parameters.getParameter (ParameterIDs::impedanceMode);
        mode->beginChangeGesture();
        mode->setValueNotifyingHost (1.0f);
        mode->endChangeGesture();
    }

    // The pass count is recorded before applyImpedanceStandards(), so that call already sees the
    // measurement and sends no standards; a later change in the count marks the end of the pass.
    standardMeasurement = StandardMeasurement {kind, processor.getPassesCompleted()};
    applyImpedanceStandards();
    // The standard is measured on a fresh curve, so no points from an earlier device get into it.
    processor.requestReset();
    followLiveCurveKind();

    // On as start switches it on; each button acts only if it was off.
    startStopButton.setToggleState (true, juce::sendNotificationSync);
    generatorButton.setToggleState (true, juce::sendNotificationSync);
    swipeButton.setToggleState (true, juce::sendNotificationSync);

    standardPanel.setMeasuring (true);
    commandManager.commandStatusChanged();
    showStandardResult ("Measuring the " + ImpedanceStandard::nameOf (kind) + ellipsis());
}

void PluginEditor::cancelStandardMeasurement()
{
    if (! standardMeasurement.has_value())
        return;

    const auto name = ImpedanceStandard::nameOf (standardMeasurement->kind);
    stopStandardMeasurement ("Cancelled: the " + name + " was not measured, and the standards stay as they were.");
}

void PluginEditor::stopStandardMeasurement (const juce::String& result)
{
    // Reset before applyImpedanceStandards(), so the kept standards go back to the processor.
    standardMeasurement.reset();
    stopRigSweep();
    applyImpedanceStandards();
    standardPanel.setMeasuring (false);
    showStandardResult (result);
}

void PluginEditor::followStandardMeasurement()
{
    if (! standardMeasurement.has_value())
        return;

    // Checked before the stopped test: a pass that ended and then stopped the generator is
    // finished, not reported as an interrupted sweep.
    if (processor.getPassesCompleted() != standardMeasurement->passesBefore)
    {
        finishStandardMeasurement();
        return;
    }

    const auto name = ImpedanceStandard::nameOf (standardMeasurement->kind);

    if (! (bool) processor.generatorOn.getValue() || ! (bool) processor.swipingOn.getValue() || ! processor.isImpedanceModeOn())
    {
        // Stopped or paused by the user, by a device restart, or the mode switched off: no pass
        // will end.
        stopStandardMeasurement ("The sweep stopped before the " + name + " was measured: measure again.");
        return;
    }

    const auto& table = processor.getSweepTable();
    const auto index = processor.currentPointIndex.load();

    // Guards against an index outside the table; the index starts at 0, so index 0 of a 120-point
    // table shows "point 1 of 120".
    if (juce::isPositiveAndBelow (index, (int) table.size()))
        standardPanel.setResult ("Measuring the " + name + ": point " + juce::String (index + 1) + " of " + juce::String ((int) table.size()) + ellipsis());
}

void PluginEditor::finishStandardMeasurement()
{
    // Only reached from followStandardMeasurement(), which has already checked that a measurement
    // runs.
    const auto kind = standardMeasurement->kind;
    const auto name = ImpedanceStandard::nameOf (kind);
    juce::String problem;
    auto standard = ImpedanceStandard::fromPass (processor.readLastPass(), juce::Time::getCurrentTime(), problem);

    // Reset before setImpedanceStandard(), whose applyImpedanceStandards() call must then send the
    // new standard to the processor.
    standardMeasurement.reset();
    stopRigSweep();
    standardPanel.setMeasuring (false);

    if (! standard.has_value())
    {
        // The measurement is already reset here, so this puts the earlier standards back into use.
        applyImpedanceStandards();
        showStandardResult ("Not measured: " + problem + ". The standards stay as they were.");
        return;
    }

    // The summary is taken before the standard is moved away.
    const auto summary = standard->summary (kind);
    setImpedanceStandard (kind, std::move (*standard));

    // The fixture's own curve is no device's: the device is measured on a fresh one.
    processor.requestReset();
    refreshLivePlot();
    plotter.curveChanged (Plotter::activePlotKey);
    // The standard's name gets a capital first letter at the start of the sentence.
    showStandardResult (name.substring (0, 1).toUpperCase() + name.substring (1) + " measured: " + summary
                        + ". It is taken out of every impedance measured from now on.");
}

void PluginEditor::showStandardResult (const juce::String& text)
{
    standardPanel.setResult (text);
    juce::Logger::writeToLog ("Impedance standards: " + text);
}

//==============================================================================
bool PluginEditor::writeImpedanceSlot (int index, const juce::File& file)
{
    auto& slot = *plotSlots[(size_t) index];

    // A name without an extension gets the one impedance files have.
    const auto target = file.getFileExtension().isEmpty() ? file.withFileExtension ("zma") : file;
    // A chosen name without an extension gets "zma", so "coil" is written as "coil.zma".
    const auto result = ImpedanceFile::write (target, slot.name, *slot.data);

    if (result.failed())
        showMessage (juce::AlertWindow::WarningIcon, "Save Failed", result.getErrorMessage());

    return result.wasOk();
}

bool PluginEditor::readImpedanceSlot (int index, const juce::File& file)
{
    // Any non-empty error text means the file cannot be used; refuseLoad() reports it and the slot
    // keeps what it held.
    const auto read = analysis::readImpedanceFile (file.getFullPathName().toStdString());

    if (! read.error.empty())
        return refuseLoad (file, fromUtf8 (read.error));

    auto data = ImpedanceFile::seriesOf (read.curve.points);

    // A file that parses but gives no data series is refused the same way, before the slot is
    // touched.
    if (! data.hasData())
        return refuseLoad (file, fromUtf8 (analysis::curveWithoutLevelsMessage (read.curve.name)));

    const auto name = fromUtf8 (read.curve.name).trim();
    // An empty or blank curve name falls back to the file's name without its extension.
    assignSlot (index, name.isNotEmpty() ? name : file.getFileNameWithoutExtension(), std::move (data), CurveKind::impedance);
    return true;
}

} // namespace curvix
