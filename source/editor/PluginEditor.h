#pragma once

#include "analysis/RigCalibration.h"
#include "editor/CalibrationPanel.h"
#include "editor/DynamicButton.h"
#include "editor/EditorCommands.h"
#include "editor/EditorLayout.h"
#include "editor/FileFolders.h"
#include "editor/ImpedanceStandardPanel.h"
#include "editor/LookAndFeel.h"
#include "editor/PickupPanel.h"
#include "editor/ReferenceSlot.h"
#include "editor/RotarySliderSlot.h"
#include "editor/StatusLine.h"
#include "editor/SweepClock.h"
#include "editor/WebPageOpener.h"
#include "engine/PluginProcessor.h"
#include "meters/LevelMeter.h"
#include "meters/LevelMeterLookAndFeel.h"
#include "plots/PlotSlot.h"
#include "plots/SessionFile.h"
#include "plots/Plotter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace curvix
{


/**
    The whole user interface of Curvix: the plot view, four plot slots, the two level meters and
    every control of the measurement engine, plus the menus and commands (EditorCommands).

    Resizable by its bottom-right corner between 900 x 650 and 5000 x 5000 pixels.
*/
class PluginEditor : public juce::AudioProcessorEditor,
                     public juce::Timer,
                     public juce::Value::Listener
{
public:
    /** Whether the editor runs in the stand-alone application (menus, command list). */
    enum class Hosting
    {
        detect,
        standalone,
        plugin
    };

    PluginEditor (PluginProcessor& processor, juce::AudioProcessorValueTreeState& parameters,
                  Hosting hosting = Hosting::detect);
    ~PluginEditor() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The menus and the commands behind them and the keys (see EditorCommands). */
    EditorCommands& getCommands() noexcept { return commands; }

    void valueChanged (juce::Value& value) override;
    void timerCallback() override;

    //==============================================================================
    /** Capture into an empty slot, or hide / show a filled one. */
    void captureSlot (int index);

    /** Empties a slot, removing its curve from the view. */
    void clearSlot (int index);

    /** Registers a filled slot's curve with the plot view under its uuid. */
    void showSlotPlot (int index);

    //==============================================================================
    /** The slots and the live curve as a session keeps them. */
    Session makeSession();

    /** Fills the slots from a session kept by an earlier run; the live curve is the processor's
        to restore, before audio starts. */
    void restoreSlots (const Session& session);

    /** Where the session is kept between runs: written again after every change to a slot
        (capture, clear, load, rename, hide, show, undo) and by saveSession(). No file keeps
        nothing. */
    void setSessionFile (const juce::File& file);

    /** Writes the session file now, as the application does when it quits; false when it
        could not (the reason goes to the log). */
    bool saveSession();

    /** Puts back what the last "clear" of a slot, or the last load over a filled slot, replaced.
        One step only, and only while the slot still holds what that left; false otherwise. */
    bool undoSlotChange();

    /** What undoSlotChange() would undo, as the menu names it ("Undo Clear of Slot 2"); empty
        when there is nothing. */
    juce::String undoableSlotChange() const;

    /** Asks where to save a filled slot's curve and writes the plot file. */
    void savePlot (int index);

    /** Asks for a plot file and loads it into a slot. */
    void loadPlot (int index);

    /** Asks where to export the live curve and the filled slots as a table, writes it, then
        runs onDone exactly once (also when cancelled). */
    void exportFile (std::function<void()> onDone);

    /** Writes the plot file of a slot to a chosen file, or two-column text when its name ends
        in .txt or .frd; tells the user when that fails. */
    bool writeSlotPlot (int index, const juce::File& file);

    /** Reads a plot file, two-column text or Curvix's CSV export into a slot (asking which
        curve when a table holds several); a file that cannot be used leaves the slot as it was
        and a message says why. */
    bool readSlotPlot (int index, const juce::File& file);

    /** Asks where to save a picture of the plot view and writes it. */
    void saveImage();

    /** Writes the plot view, without the cursor, at twice its size as a PNG file; tells the
        user when that fails. */
    bool writeImage (const juce::File& file);

    /** Called with the curve names of a table and a function taking the chosen index (-1 for
        none) instead of showing a menu; for tests. */
    std::function<void (const juce::StringArray&, std::function<void (int)>)> onChooseCurve;

    /** Writes the CSV table of the live curve and the filled slots; tells the user on failure. */
    bool writeCsvExport (const juce::File& file);

    //==============================================================================
    /** The web page addresses of the Help menu. */
    static juce::URL helpPageUrl();
    static juce::URL induxorPageUrl();

    /** The about box's message. */
    static juce::String aboutMessage();

    /** Where the help is besides its web page, said when no browser can open that. */
    static juce::String helpElsewhereText();

    static constexpr int minimumWidth = 900;
    static constexpr int minimumHeight = 650;
    static constexpr int maximumWidth = 5000;
    static constexpr int maximumHeight = 5000;

    /** Why a load failed when reading the file took more memory than there was. */
    static constexpr const char* notEnoughMemoryText = "there is not enough memory to read it.";

    /** Text of the "No Data" message box. */
    static constexpr const char* noDataText = "There is no active plot. Use Start button to collect data.";

    /** Where the View menu's choices, the Pickup window's entries and the file dialogs'
        folders are kept between runs (the settings file); null keeps them for this run only.
        Applies the stored choice at once. */
    void setViewSettings (juce::PropertySet* settingsToUse);

    /** The View menu's choices as the settings file stores them, and back. */
    static juce::String viewOptionsText (bool cursorReadout, bool resonanceTable, bool phase);
    static void parseViewOptions (const juce::String& text, bool& cursorReadout, bool& resonanceTable, bool& phase);

    /** Opens the Pickup window (or brings it to the front), which derives the pickup's values
        from two of the curves. */
    void openPickupWindow();

    /** The key under which the Pickup window's predicted curve is drawn. */
    static constexpr const char* loadedCurveKey = "pickup-loaded";

    //==============================================================================
    /** Opens the Calibrate window (or brings it to the front), which measures the rig alone. */
    void openCalibrationWindow();

    /** Measures the rig through a connection: one pass of the sweep over the whole table, with
        the generator and the sweep switched on as start does. When the pass ends the generator
        stops, and the measured rig becomes the active calibration if it is usable (the
        Calibrate window says why not otherwise). */
    void startCalibration (PluginProcessor::RigConnection connection);

    /** Cancels a rig measurement that runs and stops the generator; the active calibration
        stays as it was. */
    void cancelCalibration();

    /** True from startCalibration() until its pass has ended or it was cancelled. */
    bool isCalibrating() const noexcept { return rigMeasurement.has_value(); }

    /** The rig calibration divided out of every curve; null for none. */
    const analysis::RigCalibration* getActiveCalibration() const noexcept { return activeCalibration ? &*activeCalibration : nullptr; }

    /** Why a calibration cannot be divided out of the sweep's table (one sentence); empty when
        it can. */
    juce::String calibrationProblem (const analysis::RigCalibration& calibration) const;

    /** Makes a calibration the active one: divided out of every point measured from now on and
        kept in the settings. */
    void activateCalibration (analysis::RigCalibration calibration);

    /** No calibration any more: the curves are measured as the rig gives them, and the settings
        forget it. */
    void clearCalibration();

    /** Asks where to save the active calibration and writes it. */
    void saveCalibration();

    /** Asks for a calibration file and makes it the active calibration. */
    void loadCalibration();

    /** Writes the active calibration's file; tells the user when that fails. */
    bool writeCalibrationFile (const juce::File& file);

    /** Reads a calibration file and makes it the active calibration; a file that cannot be read
        or a calibration that does not cover the sweep's table is refused with a message that
        names the file and says why, and the active calibration stays as it was. */
    bool readCalibrationFile (const juce::File& file);

    /** Gives the name of the audio device that runs, for a calibration's record of what it was
        measured with; set by the application shell, which knows the device. */
    std::function<juce::String()> audioDeviceName;

    /** Shows a warning the user must read (from the application shell). */
    void showNotice (const juce::String& title, const juce::String& message) { showMessage (juce::AlertWindow::WarningIcon, title, message); }

    /** Gives the full name of the input port when the audio device has one that nothing is
        connected to (JACK), so that the status says so; empty otherwise. Set by the
        application shell, which knows the device. */
    std::function<juce::String()> unconnectedInput;

    /** Called with (title, message) instead of showing a message box; for tests. */
    std::function<void (const juce::String&, const juce::String&)> onMessageBox;

private:
    friend class EditorCommands;
    friend class PluginEditorTest;
    friend struct EditorAccess;
    friend struct PickupEditorAccess;
    friend struct EditorProbe;

    void showMessage (juce::AlertWindow::AlertIconType icon, const juce::String& title, const juce::String& message);
    void openWebPage (const juce::URL& page, const juce::String& title, const juce::String& whereElse);
    void setUpControls();
    void setUpStatusLabel();
    void setUpStartAndClear();
    void setUpKnobs();
    void setUpGeneratorAndSweep();
    void setUpSwitches();
    void setUpCoilRows();
    void setUpSlots();
    void setUpMeters();
    void refreshLivePlot();
    void followDeviceRestarts (bool generatorRunning);
    void followDropouts (StatusLine::Facts& facts);
    void logFinishedPass();
    void showStatus (const StatusLine::Text& status);
    void setViewOption (juce::CommandID command, bool shouldShow);
    void copyLiveCurve (PlotData& destination);
    void assignSlot (int index, const juce::String& name, PlotData data, CurveKind kind = CurveKind::response);
    void rememberSlotForUndo (int index, const juce::String& action);
    void restoreSlot (int index, const juce::String& name, const juce::String& uuid, bool hidden, PlotData data,
                      CurveKind kind = CurveKind::response);
    void slotsChanged();
    bool loadCurve (int index, const juce::File& file, const analysis::NamedCurve& curve);
    std::unique_ptr<juce::DocumentWindow> makeToolWindow (const juce::String& title, juce::Component& content, std::function<void()> onClose);
    void chooseCurveToLoad (int index, const juce::File& file, std::vector<analysis::NamedCurve> curves);
    bool refuseLoad (const juce::File& file, const juce::String& why);
    juce::String proposedImageName() const;
    std::vector<PickupPanel::Curve> pickupCurves() const;
    void pickupResultsChanged();
    void captureLoadedCurve();
    void showToolWindow (juce::DocumentWindow& window);
    void followRigMeasurement();
    void finishRigMeasurement();
    void stopRigSweep();
    void applyCalibration();
    void restoreStoredCalibration();
    void showCalibrationResult (const juce::String& text);
    /** The lowest and highest table frequency the sweep measures with the range knobs as set. */
    std::pair<float, float> sweptRange() const;
    void launchSaveDialog (const juce::String& title, FileFolders::Kind kind, const juce::String& proposedName, const juce::String& extension,
                           const juce::String& patterns, std::function<bool (PluginEditor&, const juce::File&)> write);
    juce::File dialogFolder (FileFolders::Kind kind) const;
    void rememberFolder (FileFolders::Kind kind, const juce::File& file);
    bool refuseFolderName (const juce::File& chosen, const juce::File& startedIn, const juce::String& title);
    std::unique_ptr<juce::FileChooser>& replaceFileChooser (const juce::String& title, const juce::File& location,
                                                            const juce::String& pattern);

    //==============================================================================
    PluginProcessor& processor;
    const bool standalone;

    /** The live curve as the plot view draws it: the processor's latest published copy. */
    PlotData livePlot;

    juce::ApplicationCommandManager commandManager;
    EditorCommands commands {*this};
    std::unique_ptr<juce::MenuBarComponent> menuBar;
    Plotter plotter;
    juce::TooltipWindow tooltipWindow;
    juce::AudioProcessorValueTreeState& parameters;

    DynamicButton startStopButton, generatorButton, swipeButton;
    juce::TextButton clearButton;
    juce::ToggleButton sixDbToggle, induxorLoadToggle, syncDetectionToggle, fastSweepToggle;
    juce::Label statusLabel, resistanceLabel, inductanceLabel;
    RotarySliderSlot gainSlot {"gain"}, volumeSlot {"volume"}, minFrequencySlot {"min fq"}, maxFrequencySlot {"max fq"};
    juce::Slider resistanceSlider, inductanceSlider;

    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> sixDbAttachment, induxorLoadAttachment,
        syncDetectionAttachment, fastSweepAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> gainAttachment, volumeAttachment,
        minFrequencyAttachment, maxFrequencyAttachment, resistanceAttachment, inductanceAttachment;

    std::vector<std::unique_ptr<PlotSlot>> plotSlots;
    std::unique_ptr<juce::FileChooser> fileChooser;
    curvix::LookAndFeel sliderLookAndFeel;

    LevelMeterLookAndFeel meterLookAndFeel;
    LevelMeter inputMeter {(LevelMeter::MeterFlags) 0xa0};
    LevelMeter outputMeter {(LevelMeter::MeterFlags) 0x120};
    juce::Label inputMeterLabel, outputMeterLabel;

    /** Audio-input permission: 0 allowed or no permission model (Linux), 1 restricted, 2 denied,
        3 not yet decided. */
    int inputPermission = 0;

    // What the status label shows: whether a warning is up, and the dropout notice's count.
    bool showingWarning = false;
    juce::uint32 shownClipMarks = 0;
    juce::uint32 lastMeasuredAgain = 0, dropoutBaseline = 0, lastPassesCompleted = 0;
    juce::uint32 lastDropoutNotice = 0;

    juce::PropertySet* viewSettings = nullptr;
    SweepClock sweepClock;
    Plotter::SweepProgress sweepProgress;

    // Device restarts, told by the processor's preparations, and what the status says of them.
    juce::uint32 seenPreparations = 0;
    bool generatorWasRunning = false;
    juce::String restartNotice;
    juce::uint32 restartNoticeUntil = 0;
    static constexpr juce::uint32 restartNoticeMilliseconds = 5000;

    // The Pickup window and the predicted curve it may draw; the window goes before the panel.
    PickupPanel pickupPanel;
    PlotData loadedCurve;
    juce::String lastPickupLogLine;
    std::unique_ptr<juce::DocumentWindow> pickupWindow;

    // The rig calibration: the active one, why the stored one was dropped, the Calibrate window
    // and the measurement it runs (the rig passes counted before it started).
    std::optional<analysis::RigCalibration> activeCalibration;
    juce::String calibrationNotice;

    // Levels set by a probe of the device: by the Measure menu, or before a pass that starts a
    // curve while Auto Level is on.
public:
    /** Probes the device and sets the volume from what comes back (Measure > Set Levels). */
    void setLevels();

    /** Auto Level: the levels are set before every pass that starts a curve. */
    bool isAutoLevelOn() const noexcept { return autoLevel; }
    void setAutoLevel (bool shouldBeOn);

    /** What the status line says after a probe's advice was taken: the level set, and what to
        do when the bottom of the range comes back too weak. */
    static juce::String levelAdviceText (const PluginProcessor::LevelAdvice& advice, float lowestHz);

    //==============================================================================
    // The reference band: a slot's curve that the live curve is held against (see
    // PluginEditorReference.cpp).

    /** Makes a filled slot the reference: the live curve's points that lie more than
        toleranceDb from its curve show red, and the live curve's row in the resonance table
        says pass or fail. One slot at a time; the slot stays the reference while its curve is
        replaced or cleared (the band follows what it holds, an empty slot gives none). Kept in
        the settings. False, and nothing changes, for an empty slot or a tolerance that
        ReferenceSlot::usableTolerance() refuses (it is kept rounded to 0.01 dB). */
    bool useAsReference (int slotIndex, double toleranceDb);

    /** No reference band any more; the settings forget it. */
    void clearReference();

    /** The slot and the tolerance of the reference band; nothing when there is none. */
    std::optional<ReferenceSlot> getReference() const noexcept { return reference; }

    /** The menu a right-click on a slot opens: "Use as Reference…" (a filled slot only; ticked
        on the reference) and "Clear Reference" (on the reference). */
    juce::PopupMenu makeSlotMenu (int slotIndex) const;

    /** Carries out the slot menu's item (slotMenuUseAsReference, slotMenuClearReference). */
    void slotMenuItemChosen (int slotIndex, int itemId);

    /** The slot menu's items. */
    static constexpr int slotMenuUseAsReference = 1;
    static constexpr int slotMenuClearReference = 2;

    /** Called with a slot's number and a function taking the typed tolerance instead of showing
        the tolerance dialog; for tests. */
    std::function<void (int, std::function<void (const juce::String&)>)> onAskTolerance;

    //==============================================================================
    // Impedance: the mode, the reference resistor, the fixture's open and short standards, and
    // the kind of curve the live curve and the slots hold (see PluginEditorImpedance.cpp).

    /** What the live curve measures: an impedance while impedance mode is on, else a response. */
    CurveKind liveCurveKind() const noexcept;

    /** Makes the plot view show the kind of curve the live curve measures (the live curve's
        entry too); done on every tick of the view, and at once when the mode is switched. */
    void followLiveCurveKind();

    /** Asks for the reference resistor in ohms (Measure > Reference Resistor…). */
    void askReferenceResistor();

    /** Sets the reference resistor from a text as typed ("100k", "100 kΩ", "8.2 kohm"); a text
        that is no resistance from 10 Ω to 10 MΩ is refused with a message and changes nothing. */
    bool setReferenceResistor (const juce::String& typed);

    /** Called with a function taking the typed resistance instead of showing the dialog; for
        tests. */
    std::function<void (std::function<void (const juce::String&)>)> onAskReferenceResistor;

    /** Opens the "Open and Short" window (or brings it to the front) with a standard chosen. */
    void openStandardWindow (ImpedanceStandard::Kind kind);

    /** Measures one of the fixture's standards: impedance mode on, the standards switched off,
        a fresh live curve and one pass of the sweep over the range set. When the pass ends the
        generator stops, the pass's curve becomes that standard (kept in the settings), both
        standards are taken out of every impedance measured from then on, and the live curve
        starts afresh for the device. */
    void startStandardMeasurement (ImpedanceStandard::Kind kind);

    /** Cancels a standard's measurement that runs and stops the generator; the standards stay
        as they were. */
    void cancelStandardMeasurement();

    /** True from startStandardMeasurement() until its pass has ended or it was cancelled. */
    bool isMeasuringStandard() const noexcept { return standardMeasurement.has_value(); }

    /** A standard the impedance is corrected with; nothing when there is none. */
    const std::optional<ImpedanceStandard>& getImpedanceStandard (ImpedanceStandard::Kind kind) const noexcept;

    /** True while the open or the short is there. */
    bool hasImpedanceStandards() const noexcept { return openStandard.has_value() || shortStandard.has_value(); }

    /** Makes a standard one the impedance is corrected with from now on, and keeps it in the
        settings. */
    void setImpedanceStandard (ImpedanceStandard::Kind kind, ImpedanceStandard standard);

    /** No open and no short any more: impedances are measured as the fixture gives them, and
        the settings forget both. */
    void clearImpedanceStandards();

private:
    void applyImpedanceStandards();
    void restoreStoredStandards();
    void followStandardMeasurement();
    void finishStandardMeasurement();
    void stopStandardMeasurement (const juce::String& result);
    void showStandardResult (const juce::String& text);
    void addImpedanceFacts (StatusLine::Facts& facts) const;
    bool writeImpedanceSlot (int index, const juce::File& file);
    bool readImpedanceSlot (int index, const juce::File& file);

    std::optional<ImpedanceStandard> openStandard, shortStandard;
    bool openDamaged = false, shortDamaged = false;
    ImpedanceStandardPanel standardPanel;
    std::unique_ptr<juce::DocumentWindow> standardWindow;

    struct StandardMeasurement
    {
        ImpedanceStandard::Kind kind;
        juce::uint32 passesBefore = 0;
    };
    std::optional<StandardMeasurement> standardMeasurement;

    void showSlotMenu (int slotIndex);
    void askReferenceTolerance (int slotIndex);
    void updateReferenceBand();
    void restoreStoredReference();
    std::optional<ReferenceSlot> reference;

    void followLevelProbe();
    bool autoLevel = false, startAfterLevels = false;
    juce::uint32 levelProbesSeen = 0;
    juce::String levelsNotice;
    CalibrationPanel calibrationPanel;
    std::unique_ptr<juce::DocumentWindow> calibrationWindow;

    struct RigMeasurement
    {
        PluginProcessor::RigConnection connection;
        juce::uint32 passesBefore = 0;
    };
    std::optional<RigMeasurement> rigMeasurement;

    /** The slot as the last clear or load over it found it, to be put back once. */
    struct SlotChange
    {
        int index = -1;
        juce::String action, name, uuid, uuidAfter;
        bool hidden = false;
        PlotData data;
        CurveKind kind = CurveKind::response;
    };
    std::optional<SlotChange> lastSlotChange;

    juce::File sessionFile;
    bool sessionSaveFailed = false;
    WebPageOpener webPages;
    static constexpr juce::uint32 dropoutNoticeMilliseconds = 5000;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};

} // namespace curvix
