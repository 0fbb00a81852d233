/*
 * The plugin's editor window: it builds the buttons, knobs, meters, the four curve slots and the
 * plot view, and keeps the buttons in step with the processor's generator and sweep switches. A
 * 500 ms timer polls the processor to compose the status line and to follow device restarts,
 * dropouts, finished passes, rig calibration runs, impedance standard runs and level probes. Slot
 * edits from capture, load, clear, rename and undo end in slotsChanged(), which updates the
 * reference band, refreshes command states and writes the session file when one is set. File
 * dialogs run asynchronously behind a SafePointer, so a reply that arrives after the editor is
 * gone is dropped. Remembered folders, view options, auto level and the active calibration live in
 * the settings passed to setViewSettings(). The destructor cancels running measurements and takes
 * back everything the processor was given.
 */
#include "editor/PluginEditor.h"

#include "engine/PluginProcessor.h"
#include "engine/RigPassCalibration.h"
#include "engine/ParameterIDs.h"
#include "engine/ParameterText.h"
#include "editor/FileFolders.h"
#include "editor/SettingsKeys.h"
#include "editor/StatusLine.h"
#include "editor/ToolWindowPlacement.h"
#include "plots/CalibrationFile.h"
#include "plots/CsvExport.h"
#include "plots/CurveFileImport.h"
#include "plots/CurveTextFile.h"
#include "plots/ImageFile.h"
#include "plots/ImpedanceFile.h"
#include "analysis/CurveText.h"
#include "plots/PlotFile.h"
#include "plots/PlotUuid.h"

namespace curvix
{

namespace
{
    /** The vendor's site; both Help pages live there. */
    constexpr const char* siteHost = "curvix.example.org";

    // One colour per slot, in slot order: setUpSlots() reads entries 0 to 3, so the array needs at
    // least as many entries as slots are made.
    const juce::Colour slotColours[] = {juce::Colours::cyan, juce::Colours::lightgreen, juce::Colours::white, juce::Colours::yellow};

    /** A plain window around a tool's panel (the Pickup window, the Calibrate window); closing
        it only hides it. */
    class ToolWindow : public juce::DocumentWindow
    {
    public:
        // The panel is shown but not owned, so it outlives the window and keeps its state between
        // openings. The window takes the panel's background colour, is sized to the panel's size,
        // and cannot be resized.
        ToolWindow (const juce::String& title, juce::Component& content, std::function<void()> onCloseToUse)
            : DocumentWindow (title, content.findColour (juce::ResizableWindow::backgroundColourId), DocumentWindow::closeButton)
            , onClose (std::move (onCloseToUse))
        {
            setUsingNativeTitleBar (true);
            setContentNonOwned (&content, true);
            setResizable (false, false);
        }

        // The window is only hidden, so the next open reuses it and its panel. onClose runs
        // afterwards, for example to cancel a calibration that is still measuring.
        void closeButtonPressed() override
        {
            setVisible (false);

            if (onClose != nullptr)
                onClose();
        }

        // Escape closes the window exactly as the close button does; every other key goes to the
        // DocumentWindow's own handling.
        bool keyPressed (const juce::KeyPress& key) override
        {
            if (key != juce::KeyPress::escapeKey)
                return DocumentWindow::keyPressed (key);

            closeButtonPressed();
            return true;
        }

    private:
        std::function<void()> onClose;
    };

    // Passed to the FileFolders helpers as their test of whether a path is a folder on disk.
    bool isExistingFolder (const juce::File& file) { return file.isDirectory(); }

    // Names and messages from the analysis and file code come as UTF-8 in std::string, and this
    // keeps their non-ASCII characters intact in juce::String.
    juce::String fromUtf8 (const std::string& text) { return juce::String::fromUTF8 (text.c_str()); }

    // With detect, JUCE reports whether the process runs as a stand-alone app; an explicit
    // standalone or plugin choice from the caller is used as given.
    bool detectStandalone (PluginEditor::Hosting hosting)
    {
        if (hosting == PluginEditor::Hosting::detect)
            return juce::JUCEApplicationBase::isStandaloneApp();

        return hosting == PluginEditor::Hosting::standalone;
    }
} // namespace

//==============================================================================
PluginEditor::PluginEditor (PluginProcessor& p, juce::AudioProcessorValueTreeState& state, Hosting hosting)
    : AudioProcessorEditor (p)
    , processor (p)
    , standalone (detectStandalone (hosting))
    , parameters (state)
    , sweepClock ([this] (float hz)
                  {
                      // Chooses the integration time per point for the sweep clock: fast sweep
                      // with synchronous detection takes the short time, and otherwise the fast
                      // flag picks between the two regular times.
                      const bool fast = processor.isFastSweepOn();
                      return fast && processor.isSyncDetectionOn() ? SweepTiming::shortIntegrationSeconds (hz) : SweepTiming::integrationSeconds (hz, fast);
                  })
{
    // Seeded first, before any capture or load can ask for a slot identity.
    seedUuidGenerator();

    // Linux has no application-wide menu bar: the editor shows its own, stand-alone or not.
#if JUCE_MAC
    if (! standalone)
#endif
    {
        // The bar uses the commands object as its model. On a Mac in stand-alone mode the system
        // menu takes its place, and resized() then reserves no height for it because menuBar stays
        // null.
        menuBar = std::make_unique<juce::MenuBarComponent> (&commands);
        addAndMakeVisible (*menuBar);
    }

    // The commands object is the menu model and the first command target, so key mappings, menu
    // items and their enabled states all come from the same object.
    commands.setApplicationCommandManagerToWatch (&commandManager);
    commandManager.registerAllCommandsForTarget (&commands);
    commandManager.setFirstCommandTarget (&commands);
    // Shortcuts reach the command manager through this key listener while the editor has keyboard
    // focus.
    addKeyListener (commandManager.getKeyMappings());
    setWantsKeyboardFocus (true);

#if JUCE_MAC
    // On a Mac in stand-alone mode the commands become the system menu, with About added to the
    // application menu; the destructor hands the menu back before the commands object is
    // destroyed.
    if (standalone)
    {
        juce::PopupMenu extraAppleMenuItems;
        extraAppleMenuItems.addItem (showAbout, "About Curvix");
        juce::MenuBarModel::setMacMainMenu (&commands, &extraAppleMenuItems);
    }
#endif

    // The live curve reaches the view through a copy refreshed on the view's own timer.
    processor.copyActivePlot (livePlot);
    // The plotter's own timer drives refreshLivePlot(), so the live copy is refreshed as often as
    // the view redraws.
    plotter.onTimerTick = [this]
    { refreshLivePlot(); };
    addAndMakeVisible (plotter);

    // The live entry points at the livePlot member, which refreshLivePlot() overwrites in place,
    // so new points appear without a new setPlot() call.
    PlotEntry live;
    live.name = "DUT";
    live.colour = juce::Colours::red;
    // The sweep bounds are read once here; the entry does not follow later knob changes.
    live.lowFrequency = parameters.getRawParameterValue (ParameterIDs::swipeLowFrequency)->load();
    live.highFrequency = parameters.getRawParameterValue (ParameterIDs::swipeHighFrequency)->load();
    live.data = &livePlot;
    plotter.setPlot (Plotter::activePlotKey, live);

    // These run in order: the controls first, then the slots, then the meters, which sets their
    // stacking order among the children.
    setUpControls();
    setUpSlots();
    setUpMeters();

    // Preparations from before the editor opened are no restart it has to tell of.
    seenPreparations = processor.getPreparationCount();

    // The pickup panel reports a changed result or a request to capture its loaded curve.
    pickupPanel.onChange = [this]
    { pickupResultsChanged(); };
    pickupPanel.onCapture = [this]
    { captureLoadedCurve(); };

    // The calibration panel's measure button starts a rig pass over the chosen connection.
    calibrationPanel.onMeasure = [this] (PluginProcessor::RigConnection connection)
    { startCalibration (connection); };
    // Cancel stops a rig measurement that is running; with nothing running it only hides the
    // window.
    calibrationPanel.onCancel = [this]
    {
        if (rigMeasurement.has_value())
            cancelCalibration();
        else if (calibrationWindow != nullptr)
            calibrationWindow->setVisible (false);
    };

    standardPanel.onMeasure = [this] (ImpedanceStandard::Kind kind)
    { startStandardMeasurement (kind); };
    // The same cancel-or-hide rule holds for the impedance standards panel.
    standardPanel.onCancel = [this]
    {
        if (standardMeasurement.has_value())
            cancelStandardMeasurement();
        else if (standardWindow != nullptr)
            standardWindow->setVisible (false);
    };
    followLiveCurveKind();

    // The editor starts at its minimum size and can grow up to the maximum limits.
    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    setSize (minimumWidth, minimumHeight);

    // The timer drives the status line and every follow...() check, twice a second.
    startTimer (500);
}

PluginEditor::~PluginEditor()
{
#if JUCE_MAC
    // The system menu would otherwise keep pointing at the commands object, which this editor owns
    // and is about to destroy.
    if (standalone)
        juce::MenuBarModel::setMacMainMenu (nullptr);
#endif

    // The timer stops first, so no status tick runs while members are being torn down.
    stopTimer();
    // The pickup window is only a viewer: destroying it hides it, and the panel itself is a member
    // that stays until the editor is destroyed.
    pickupWindow.reset();

    // Closing the editor ends its calibration: a measurement that runs is cancelled, and the
    // next editor finds the active calibration in the settings, not in the processor.
    calibrationWindow.reset();
    // Cleared so that a late click cannot call into an editor that is being destroyed.
    calibrationPanel.onMeasure = nullptr;
    calibrationPanel.onCancel = nullptr;

    // The switches are written on the processor directly, not through the buttons, whose toggle
    // handlers would run more editor code.
    if (rigMeasurement.has_value())
    {
        processor.cancelRigMeasurement();
        processor.generatorOn = false;
        processor.swipingOn = false;
    }

    // The processor holds a pointer into activeCalibration (see applyCalibration()), which dies
    // with this editor, so the processor lets go of it here.
    if (activeCalibration.has_value())
        processor.setRigCalibration (nullptr);

    // Likewise the impedance standards: a measurement that runs is cancelled, and the next
    // editor takes the standards from the settings.
    standardWindow.reset();
    standardPanel.onMeasure = nullptr;
    standardPanel.onCancel = nullptr;

    // An impedance standard run is stopped by switching the tone and the sweep off.
    if (standardMeasurement.has_value())
    {
        processor.generatorOn = false;
        processor.swipingOn = false;
    }

    // Empty standards are handed over, so the processor no longer holds any from this editor.
    if (hasImpedanceStandards() || standardMeasurement.has_value())
        processor.setImpedanceStandards ({}, {});

    // Callbacks, the command target and the key listener are detached while the objects they point
    // at are still alive.
    pickupPanel.onChange = nullptr;
    plotter.onTimerTick = nullptr;
    commandManager.setFirstCommandTarget (nullptr);
    removeKeyListener (commandManager.getKeyMappings());
    commands.setApplicationCommandManagerToWatch (nullptr);

    // The slots are destroyed here, before the look-and-feel objects they may draw with.
    plotSlots.clear();

    // These components used member look-and-feel objects that are destroyed with the editor; JUCE
    // expects each component to drop its look-and-feel before that object is deleted.
    for (auto* component : std::initializer_list<juce::Component*> {&gainSlot, &volumeSlot, &minFrequencySlot, &maxFrequencySlot,
                                                                    &inputMeter, &outputMeter, &resistanceSlider, &inductanceSlider})
        component->setLookAndFeel (nullptr);

    // The Values belong to the processor, which outlives the editor, so the listeners must be
    // removed explicitly.
    processor.generatorOn.removeListener (this);
    processor.swipingOn.removeListener (this);
}

//==============================================================================
void PluginEditor::setUpControls()
{
    // In the order the controls have always been added, which is their order on top of each other.
    setUpStatusLabel();
    // The status label comes first, so the later controls lie above it.
    setUpStartAndClear();
    setUpKnobs();
    setUpGeneratorAndSweep();
    setUpSwitches();
    setUpCoilRows();
}

void PluginEditor::setUpStatusLabel()
{
    // Added hidden: showStatus() decides when it shows and what it says.
    statusLabel.setFont (juce::Font (20.0f));
    statusLabel.setColour (juce::Label::textColourId, juce::Colours::yellow);
    statusLabel.setColour (juce::Label::backgroundColourId, juce::Colours::darkgrey);
    statusLabel.setColour (juce::Label::outlineColourId, juce::Colours::black);
    statusLabel.setBorderSize (juce::BorderSize<int> (3));
    statusLabel.setJustificationType (juce::Justification::centred);
    statusLabel.setText (StatusLine::lowSignalText, juce::dontSendNotification);
    addChildComponent (statusLabel);
}

void PluginEditor::setUpStartAndClear()
{
    // Start/stop switches the generator and the sweep together; each has its own button too.
    startStopButton.offText = "start";
    startStopButton.onText = "stop";
    startStopButton.updateText();
    startStopButton.setTooltip ("Start/stop test");
    // on is the new state of the start/stop button.
    startStopButton.onToggle = [this] (bool on)
    {
        if (on)
        {
            // A tone that is already on (for example switched on by the generator button) needs
            // nothing more: the button only reflects it.
            if ((bool) processor.generatorOn.getValue())
                return;

            // A curve to be started first gets its levels, when Auto Level says so.
            if (autoLevel && ! processor.readActivePlot().hasData())
            {
                // The button stays at "stop" while the levels are probed; followLevelProbe()
                // starts the pass once the probe ends, if the button still reads "stop" then.
                startAfterLevels = true;
                setLevels();
                return;
            }

            // The restart is requested before the switches go on. The synchronous notification
            // makes each button's onToggle set its processor value right away.
            processor.requestRestart();
            generatorButton.setToggleState (true, juce::sendNotificationSync);
            swipeButton.setToggleState (true, juce::sendNotificationSync);
        }
        else
        {
            // Stopping also drops a start that was waiting for its levels.
            startAfterLevels = false;
            processor.requestRestart();
            generatorButton.setToggleState (false, juce::sendNotificationSync);
            swipeButton.setToggleState (false, juce::sendNotificationSync);
        }
    };
    addAndMakeVisible (startStopButton);

    // An editor opened while the tone already runs shows "stop" from the start, without starting
    // anything.
    if ((bool) processor.generatorOn.getValue())
        startStopButton.setToggleState (true, juce::dontSendNotification);

    clearButton.setButtonText ("clear");
    clearButton.setColour (juce::TextButton::buttonColourId, juce::Colours::darkred);
    clearButton.onClick = [this]
    {
        // After the reset request, refreshLivePlot() copies the live curve and invalidates it
        // while the reset is pending, so the curve vanishes at once even with no audio running.
        processor.requestReset();
        refreshLivePlot();
        plotter.curveChanged (Plotter::activePlotKey);
    };
    clearButton.setTooltip ("Clear current test data");
    addAndMakeVisible (clearButton);
}

void PluginEditor::setUpGeneratorAndSweep()
{
    generatorButton.offText = "start generator";
    generatorButton.onText = "stop generator";
    generatorButton.updateText();
    generatorButton.setTooltip ("Toggle generator on/off");
    // Assigning the processor's Value notifies its listeners, this editor's valueChanged() among
    // them.
    generatorButton.onToggle = [this] (bool on)
    {
        processor.generatorOn = on;

        // The start/stop control shows "stop" from the moment the tone is on, by either button.
        if (on)
            startStopButton.setToggleState (true, juce::dontSendNotification);
    };
    addAndMakeVisible (generatorButton);

    swipeButton.offText = "start swipe";
    swipeButton.onText = "pause swipe";
    swipeButton.updateText();
    swipeButton.setTooltip ("Start/pause frequency swiping");
    // The sweep button only pauses or resumes the sweep; it does not touch the tone.
    swipeButton.onToggle = [this] (bool on)
    { processor.swipingOn = on; };
    addAndMakeVisible (swipeButton);

    // Registered here and removed in the destructor; valueChanged() keeps the buttons in step with
    // changes made elsewhere.
    processor.generatorOn.addListener (this);
    processor.swipingOn.addListener (this);
}

void PluginEditor::setUpKnobs()
{
    // Holds references to the members themselves, so the loop below fills the editor's own
    // attachment pointers.
    struct KnobSetup
    {
        RotarySliderSlot& slot;
        const char* parameterID;
        const char* tooltip;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment;
    };

    const KnobSetup knobs[] = {
        {volumeSlot, ParameterIDs::outputLevel, "Test signal amplitude", volumeAttachment},
        {gainSlot, ParameterIDs::inputGain, "Input Gain", gainAttachment},
        {minFrequencySlot, ParameterIDs::swipeLowFrequency, "Swipe range low bound frequency", minFrequencyAttachment},
        {maxFrequencySlot, ParameterIDs::swipeHighFrequency, "Swipe range high bound frequency", maxFrequencyAttachment},
    };

    // Each knob gets the same rotary style, a 60 by 20 text box with no decimals, and the shared
    // slider look-and-feel.
    for (const auto& knob : knobs)
    {
        addAndMakeVisible (knob.slot);
        knob.slot.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.slot.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 20);
        knob.slot.slider.setNumDecimalPlacesToDisplay (0);
        knob.slot.setLookAndFeel (&sliderLookAndFeel);
        // The attachment keeps the slider and the parameter in step both ways for as long as the
        // attachment lives.
        knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, knob.parameterID, knob.slot.slider);
        knob.slot.slider.setTooltip (knob.tooltip);
    }
}

void PluginEditor::setUpSwitches()
{
    sixDbToggle.setButtonText ("6db/oct output reduction");
    sixDbToggle.setTooltip ("Reduces output signal at 6db/octave rate. Use when profiling magnetic guitar pickups.");
    addAndMakeVisible (sixDbToggle);
    // Each toggle is tied to its bool parameter, so its state also follows host automation and
    // preset changes.
    sixDbAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, ParameterIDs::sixDbOctave, sixDbToggle);

    induxorLoadToggle.setButtonText ("induxor load");
    induxorLoadToggle.setTooltip ("Adjusts output amplitude to ensure constant current in the induxor.");
    addAndMakeVisible (induxorLoadToggle);
    induxorLoadAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, ParameterIDs::induxorLoad, induxorLoadToggle);

    syncDetectionToggle.setButtonText ("synchronous detection");
    syncDetectionToggle.setTooltip ("Measures only the tone itself, by correlating the return with the generator's sine: mains hum, noise "
                                    "and the pickup's harmonics stay out of the curve.");
    addAndMakeVisible (syncDetectionToggle);
    syncDetectionAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, ParameterIDs::syncDetection, syncDetectionToggle);

    fastSweepToggle.setButtonText ("fast sweep");
    fastSweepToggle.setTooltip ("Integrates 10 periods (at least 20 ms) per point instead of 60 to 240 and settles to the sample: "
                                "a pass in a quarter of the time. Best with synchronous detection.");
    addAndMakeVisible (fastSweepToggle);
    fastSweepAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, ParameterIDs::fastSweep, fastSweepToggle);
}

void PluginEditor::setUpCoilRows()
{
    // The induxor's resistance and inductance, shown while its load is switched on.
    resistanceAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, ParameterIDs::induxorR, resistanceSlider);
    inductanceAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, ParameterIDs::induxorL, inductanceSlider);

    resistanceLabel.setText ("R", juce::dontSendNotification);
    // addChildComponent leaves each label and slider invisible until the first timer tick decides.
    addChildComponent (resistanceLabel);
    resistanceSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    resistanceSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 24);
    resistanceSlider.setTooltip ("DC resistance of induxor, Ohm");
    resistanceSlider.setLookAndFeel (&sliderLookAndFeel);
    addChildComponent (resistanceSlider);

    inductanceLabel.setText ("L", juce::dontSendNotification);
    addChildComponent (inductanceLabel);
    inductanceSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    inductanceSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 24);
    inductanceSlider.setTooltip ("Inductance of induxor, mH");
    inductanceSlider.setLookAndFeel (&sliderLookAndFeel);
    addChildComponent (inductanceSlider);
}

void PluginEditor::setUpSlots()
{
    // Four slots; each lambda captures its index by value, so the callback knows which slot sent
    // it.
    for (int index = 0; index < 4; ++index)
    {
        auto slot = std::make_unique<PlotSlot> (slotColours[index]);
        slot->onCapture = [this, index]
        { captureSlot (index); };
        slot->onLoad = [this, index]
        { loadPlot (index); };
        slot->onSave = [this, index]
        { savePlot (index); };
        slot->onClear = [this, index]
        { clearSlot (index); };
        slot->onMenu = [this, index]
        { showSlotMenu (index); };
        // The resonance table names the curve: a rename shows there at once.
        slot->onRename = [this, index]
        {
            // A shown curve is set again so that its new name reaches the plot and the resonance
            // table; a hidden one just keeps the name for later.
            if (! plotSlots[(size_t) index]->hidden)
                showSlotPlot (index);

            // The rename is also saved with the session.
            slotsChanged();
        };
        addAndMakeVisible (*slot);
        // plotSlots owns the slots, and their index matches slotColours, layout.slots and the
        // table order of their curves.
        plotSlots.push_back (std::move (slot));
    }
}

void PluginEditor::setUpMeters()
{
    // Transparent cell outlines and backgrounds for both meters.
    meterLookAndFeel.setColour (LevelMeter::cellOutlineColourId, juce::Colours::transparentWhite);
    meterLookAndFeel.setColour (LevelMeter::meterBackgroundColourId, juce::Colours::transparentWhite);

    inputMeter.setLookAndFeel (&meterLookAndFeel);
    outputMeter.setLookAndFeel (&meterLookAndFeel);
    // The meters read the processor's meter sources, which live as long as the processor and so
    // outlive the editor.
    inputMeter.setSource (&processor.inputMeterSource);
    outputMeter.setSource (&processor.outputMeterSource);

    for (auto* meter : {&inputMeter, &outputMeter})
    {
        addAndMakeVisible (*meter);
        meter->setRefreshRate (10);
    }

    // Labels "I" and "O", centred, in Courier at the default font height.
    for (auto [label, text] : {std::pair<juce::Label*, const char*> {&inputMeterLabel, "I"}, {&outputMeterLabel, "O"}})
    {
        label->setText (text, juce::dontSendNotification);
        label->setJustificationType (juce::Justification::centred);
        label->setFont (juce::Font ("Courier", juce::Font().getHeight(), juce::Font::plain));
        addAndMakeVisible (*label);
    }
}

//==============================================================================
void PluginEditor::paint (juce::Graphics& g)
{
    // The editor's own background, in the look-and-feel's window colour.
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void PluginEditor::resized()
{
    // EditorLayout gives every rectangle from the current size; the menu bar height counts only
    // when this editor has its own bar.
    const auto layout = EditorLayout::compute (getWidth(), getHeight(),
                                               menuBar != nullptr ? getLookAndFeel().getDefaultMenuBarHeight() : 0);

    if (menuBar != nullptr)
        menuBar->setBounds (layout.menuBar);

    plotter.setBounds (layout.plotter);
    statusLabel.setBounds (layout.statusLabel);
    inputMeter.setBounds (layout.inputMeter);
    outputMeter.setBounds (layout.outputMeter);
    inputMeterLabel.setBounds (layout.inputMeterLabel);
    outputMeterLabel.setBounds (layout.outputMeterLabel);

    // Slots are placed by index, so layout.slots needs an entry for each slot made.
    for (size_t i = 0; i < plotSlots.size(); ++i)
        plotSlots[i]->setBounds (layout.slots[i]);

    startStopButton.setBounds (layout.startStopButton);
    generatorButton.setBounds (layout.generatorButton);
    swipeButton.setBounds (layout.swipeButton);
    clearButton.setBounds (layout.clearButton);
    minFrequencySlot.setBounds (layout.minFrequencySlot);
    maxFrequencySlot.setBounds (layout.maxFrequencySlot);
    gainSlot.setBounds (layout.gainSlot);
    volumeSlot.setBounds (layout.volumeSlot);
    sixDbToggle.setBounds (layout.sixDbToggle);
    induxorLoadToggle.setBounds (layout.induxorLoadToggle);
    resistanceLabel.setBounds (layout.resistanceLabel);
    resistanceSlider.setBounds (layout.resistanceSlider);
    inductanceLabel.setBounds (layout.inductanceLabel);
    inductanceSlider.setBounds (layout.inductanceSlider);
    syncDetectionToggle.setBounds (layout.syncDetectionToggle);
    fastSweepToggle.setBounds (layout.fastSweepToggle);
}

//==============================================================================
void PluginEditor::valueChanged (juce::Value& value)
{
    // Both Values are the processor's; the buttons are set without notification, so nothing writes
    // back to the processor from here.
    if (value.refersToSameSourceAs (processor.generatorOn))
    {
        generatorButton.setToggleState ((bool) value.getValue(), juce::dontSendNotification);

        // Whoever switched the tone on (a button, or the device shell going on after a
        // re-wiring), the test runs: start/stop reads "stop".
        if ((bool) value.getValue())
            startStopButton.setToggleState (true, juce::dontSendNotification);
    }
    else if (value.refersToSameSourceAs (processor.swipingOn))
        swipeButton.setToggleState ((bool) value.getValue(), juce::dontSendNotification);
}

// Notices device restarts by a change in the processor's preparation count, polled from
// timerCallback().
void PluginEditor::followDeviceRestarts (bool generatorRunning)
{
    const auto preparations = processor.getPreparationCount();

    if (preparations != seenPreparations)
    {
        seenPreparations = preparations;

        // Example: the tone ran on the last tick and runs again after the restart, so the
        // "rewired" notice is set for restartNoticeMilliseconds.
        if (generatorRunning && generatorWasRunning)
        {
            // Ran before the restart and goes on by itself after a re-wiring: said for a few
            // seconds.
            restartNotice = StatusLine::rewiredText;
            restartNoticeUntil = juce::Time::getMillisecondCounter() + restartNoticeMilliseconds;
        }
        else if (! generatorRunning && startStopButton.getToggleState())
        {
            // Stopped by the restart: the window says so, and start/stop offers to start.
            startStopButton.setToggleState (false, juce::dontSendNotification);
            restartNotice = StatusLine::restartStoppedText;
            // A zero deadline marks the stopped notice, which is held until the tone goes on again
            // rather than for a fixed time.
            restartNoticeUntil = 0;
        }

        // Each notice set here is written to the log once.
        if (restartNotice.isNotEmpty())
            juce::Logger::writeToLog ("Status: " + restartNotice);
    }

    // Kept for the next tick, so the next restart is compared with the state 500 ms before it.
    generatorWasRunning = generatorRunning;

    // The stop is said until the tone goes on again; the going-on for a few seconds.
    const bool stoppedNotice = restartNoticeUntil == 0;

    // The stopped notice clears when the tone goes on again; the rewired notice clears when the
    // tone stops or its deadline passes.
    if (restartNotice.isNotEmpty()
        && (stoppedNotice ? generatorRunning : (! generatorRunning || juce::Time::getMillisecondCounter() > restartNoticeUntil)))
        restartNotice.clear();
}

void PluginEditor::timerCallback()
{
    // The order matters: followDropouts() updates lastMeasuredAgain before logFinishedPass() logs
    // it, and followDeviceRestarts() settles restartNotice before it is copied into the facts.
    auto facts = StatusLine::read (processor);
    followDeviceRestarts (facts.generatorRunning);
    followDropouts (facts);
    logFinishedPass();
    followRigMeasurement();
    followStandardMeasurement();
    followLevelProbe();

    // Only in stand-alone mode is a missing input permission reported, and only when
    // inputPermission lies from 1 to 3.
    facts.inputPermissionMissing = standalone && inputPermission >= 1 && inputPermission <= 3;
    // The name of the unconnected port is asked for only when there is no input channel and a
    // callback has been set.
    facts.unconnectedInputPort = facts.noInputChannel && unconnectedInput != nullptr ? unconnectedInput() : juce::String();
    facts.restartNotice = restartNotice;
    facts.tableShowsProgress = plotter.isShowingResonanceTable();
    facts.progress = sweepProgress;

    if (activeCalibration.has_value())
    {
        // A calibration with an empty name shows as "(no name)" in the status line.
        facts.calibrationName = fromUtf8 (activeCalibration->name);
        facts.calibrationName = facts.calibrationName.isNotEmpty() ? facts.calibrationName : juce::String ("(no name)");
        facts.calibrationRate = activeCalibration->sampleRate;
    }

    facts.calibrationNotice = calibrationNotice;
    facts.levelsNotice = levelsNotice;
    addImpedanceFacts (facts);
    showStatus (StatusLine::compose (facts));

    // While the load is on, the R and L rows are shown, and the two measuring switches give up
    // their places to them.
    const bool loadOn = induxorLoadToggle.getToggleState();

    for (auto* component : std::initializer_list<juce::Component*> {&resistanceSlider, &inductanceSlider, &resistanceLabel, &inductanceLabel})
        component->setVisible (loadOn);

    // The measuring switches give their rows to the coil's values (and stay in the Measure menu).
    syncDetectionToggle.setVisible (! loadOn);
    fastSweepToggle.setVisible (! loadOn);
}

void PluginEditor::followDropouts (StatusLine::Facts& facts)
{
    // Dropouts the measurement left out: said for a few seconds after each, counted from the
    // moment the generator went on.
    const auto measuredAgain = processor.getPointsMeasuredAgain();
    const auto now = juce::Time::getMillisecondCounter();

    // While the tone is off, the baseline follows the counter, so only dropouts since the tone
    // went on are counted.
    if (! facts.generatorRunning)
        dropoutBaseline = measuredAgain;

    // Each change of the counter restarts the notice time and writes a log line.
    if (measuredAgain != lastMeasuredAgain)
    {
        lastMeasuredAgain = measuredAgain;
        lastDropoutNotice = now;
        juce::Logger::writeToLog (StatusLine::dropoutText (measuredAgain - dropoutBaseline));
    }

    // Example: the counter read 7 when the tone went on and reads 10 now, so 3 points are
    // reported; the result never goes below zero.
    facts.pointsMeasuredAgain = measuredAgain > dropoutBaseline ? measuredAgain - dropoutBaseline : 0;
    // The dropout counts as recent for dropoutNoticeMilliseconds after the counter last changed.
    facts.dropoutIsRecent = now - lastDropoutNotice < dropoutNoticeMilliseconds;
}

void PluginEditor::logFinishedPass()
{
    // A line for whoever watches the terminal (and for scripted runs) each time a pass ends;
    // followDropouts() has just read the points measured again.
    if (const auto passes = processor.getPassesCompleted(); passes != lastPassesCompleted)
    {
        lastPassesCompleted = passes;
        juce::Logger::writeToLog ("Sweep pass " + juce::String (passes) + " finished in "
                                  + juce::String (processor.getLastPassSeconds(), 1) + " s of audio; "
                                  + juce::String (lastMeasuredAgain) + " points measured again after audio dropouts, "
                                  + juce::String (processor.getDropoutsSeen()) + " dropouts reported by the device");
    }
}

void PluginEditor::showStatus (const StatusLine::Text& status)
{
    // A warning keeps its first text until it goes; hidden, the label holds the text for the
    // present conditions.
    if (status.warning != showingWarning || (! status.warning && status.notice.isNotEmpty() != statusLabel.isVisible()))
    {
        statusLabel.setText (status.warningText, juce::dontSendNotification);

        // Only the moment a warning starts is logged, not each tick while it stays.
        if (status.warning && ! showingWarning)
            juce::Logger::writeToLog ("Status: " + status.warningText);

        showingWarning = status.warning;
    }

    // A notice with no warning is written every tick, so its text can change while it shows.
    if (! status.warning && status.notice.isNotEmpty())
        statusLabel.setText (status.notice, juce::dontSendNotification);

    // The label shows while there is a warning or a notice, and hides otherwise.
    statusLabel.setVisible (status.warning || status.notice.isNotEmpty());
}

void PluginEditor::refreshLivePlot()
{
    // A clear or a capture shows at once, whether or not audio runs to carry it out.
    copyLiveCurve (livePlot);
    // Runs on every copy, so the view follows the kind of the curve that is being published now.
    followLiveCurveKind();

    // The sweep counts as running only while both the tone and the sweep are on; the clock gets
    // the table, the bounds, the current point and a time in seconds.
    const bool sweeping = (bool) processor.generatorOn.getValue() && (bool) processor.swipingOn.getValue();
    sweepProgress = sweepClock.update (sweeping, processor.getSweepTable(),
                                       parameters.getRawParameterValue (ParameterIDs::swipeLowFrequency)->load(),
                                       parameters.getRawParameterValue (ParameterIDs::swipeHighFrequency)->load(),
                                       processor.currentPointIndex.load(),
                                       juce::Time::getMillisecondCounterHiRes() / 1000.0);
    plotter.setSweepProgress (sweepProgress);

    // The pickup panel is fed only while its window is open.
    if (pickupWindow != nullptr && pickupWindow->isVisible())
        pickupPanel.setCurves (pickupCurves());

    // Points whose level clipped show hollow on the live curve.
    if (const auto version = processor.getClipMarksVersion(); version != shownClipMarks)
    {
        shownClipMarks = version;
        const auto found = plotter.getPlots().find (Plotter::activePlotKey);

        if (found != plotter.getPlots().end())
        {
            // The entry is copied, given one mark per point of the sweep table, and set back under
            // the same key.
            auto entry = found->second;
            entry.hollowPoints.assign (processor.getSweepTable().size(), false);

            for (size_t i = 0; i < entry.hollowPoints.size(); ++i)
                entry.hollowPoints[i] = processor.isPointClipped ((int) i);

            plotter.setPlot (Plotter::activePlotKey, entry);
        }
    }
}

//==============================================================================
juce::String PluginEditor::viewOptionsText (bool cursorReadout, bool resonanceTable, bool phase)
{
    // Example: cursor readout and phase shown with the table hidden gives "cursorReadout phase".
    juce::StringArray names;

    if (cursorReadout)
        names.add ("cursorReadout");

    if (resonanceTable)
        names.add ("resonanceTable");

    if (phase)
        names.add ("phase");

    return names.joinIntoString (" ");
}

void PluginEditor::parseViewOptions (const juce::String& text, bool& cursorReadout, bool& resonanceTable, bool& phase)
{
    // A name that is missing reads as false and an unknown name is ignored, so an empty value
    // hides all three options.
    const auto names = juce::StringArray::fromTokens (text, " ", {});
    cursorReadout = names.contains ("cursorReadout");
    resonanceTable = names.contains ("resonanceTable");
    phase = names.contains ("phase");
}

void PluginEditor::setViewSettings (juce::PropertySet* settingsToUse)
{
    // The settings must be stored before the restores below, which read them.
    viewSettings = settingsToUse;
    pickupPanel.setSettings (settingsToUse);
    // The calibration, the reference and the standards are taken from the settings each time new
    // settings arrive.
    restoreStoredCalibration();
    restoreStoredReference();
    restoreStoredStandards();
    // Auto level is on only when the stored value is exactly "1"; with no settings it is off.
    autoLevel = viewSettings != nullptr && viewSettings->getValue (SettingsKeys::autoLevel) == "1";

    // A settings file from before the View menu has no such key: everything shows.
    if (viewSettings == nullptr || ! viewSettings->containsKey (SettingsKeys::viewOptions))
        return;

    // These defaults are overwritten by parseViewOptions(), which sets all three flags.
    bool cursorReadout = true, resonanceTable = true, phase = false;
    parseViewOptions (viewSettings->getValue (SettingsKeys::viewOptions), cursorReadout, resonanceTable, phase);
    plotter.setShowCursorReadout (cursorReadout);
    plotter.setShowResonanceTable (resonanceTable);
    plotter.setShowPhase (phase);
    // The View menu's tick marks are refreshed to the restored options.
    commandManager.commandStatusChanged();
}

void PluginEditor::setViewOption (juce::CommandID command, bool shouldShow)
{
    // Any other command changes no option, yet the current options are still stored.
    if (command == toggleCursorReadout)
        plotter.setShowCursorReadout (shouldShow);
    else if (command == toggleResonanceTable)
        plotter.setShowResonanceTable (shouldShow);
    else if (command == togglePhase)
        plotter.setShowPhase (shouldShow);

    // All three options are stored together, as one space-separated list of the ones shown.
    if (viewSettings != nullptr)
        viewSettings->setValue (SettingsKeys::viewOptions,
                                viewOptionsText (plotter.isShowingCursorReadout(), plotter.isShowingResonanceTable(), plotter.isShowingPhase()));

    commandManager.commandStatusChanged();
}

void PluginEditor::copyLiveCurve (PlotData& destination)
{
    // The published curve is copied first and then judged.
    processor.copyActivePlot (destination);

    // A clear or a capture has asked for a fresh curve that the audio thread has not started yet:
    // what is published now is already gone for the user.
    if (processor.isResetPending())
        destination.invalidate();
}

//==============================================================================
std::vector<PickupPanel::Curve> PluginEditor::pickupCurves() const
{
    std::vector<PickupPanel::Curve> curves;

    // Only filled slots that hold data are offered; impedance points are added only for impedance
    // curves, and other curves get an empty list.
    for (const auto& slot : plotSlots)
        if (! slot->empty && slot->data != nullptr && slot->data->hasData())
            curves.push_back ({slot->uuid, PlotSlot::labelText (false, slot->name), slot->colour, curvePoints (*slot->data), slot->kind,
                               slot->kind == CurveKind::impedance ? ImpedanceFile::pointsOf (*slot->data) : std::vector<analysis::ImpedancePoint>()});

    // The live curve comes last, under the plotter's active key and labelled "live".
    if (livePlot.hasData())
        curves.push_back ({Plotter::activePlotKey, "live", juce::Colours::red, curvePoints (livePlot), liveCurveKind(),
                           liveCurveKind() == CurveKind::impedance ? ImpedanceFile::pointsOf (livePlot) : std::vector<analysis::ImpedancePoint>()});

    return curves;
}

void PluginEditor::openPickupWindow()
{
    // Made once; closing it hides it and turns off the panel's display of the loaded curve.
    if (pickupWindow == nullptr)
        pickupWindow = makeToolWindow ("Pickup", pickupPanel, [this]
                                       { pickupPanel.setShowingLoadedCurve (false); });

    // The panel gets the current curves before it shows, and refreshLivePlot() keeps feeding them
    // while it stays open.
    pickupPanel.setCurves (pickupCurves());

    // Beside the main window, so that the curves it reads from stay in sight.
    showToolWindow (*pickupWindow);
    // Runs once at opening, so the loaded curve and the log line match the panel right away.
    pickupResultsChanged();
}

void PluginEditor::pickupResultsChanged()
{
    const auto& response = pickupPanel.getLoadedResponse();
    const auto* pickup = pickupPanel.getPickupCurve();

    // The loaded curve is drawn only when the panel asks for it, has a loaded response and has a
    // pickup curve; otherwise it is removed from the plot.
    if (pickupPanel.isShowingLoadedCurve() && response.has_value() && pickup != nullptr)
    {
        loadedCurve = curveFromLevels (response->curve);
        PlotEntry entry;
        entry.name = pickup->name + " loaded";
        entry.colour = pickup->colour;
        entry.data = &loadedCurve;
        entry.dashed = true;
        // Its table row comes after all slot rows, since the slots use the orders 0 to 3.
        entry.tableOrder = (int) plotSlots.size();

        // The frequency bounds come from the first and last valid points; a curve with no data
        // keeps the entry's defaults.
        if (loadedCurve.hasData())
        {
            entry.lowFrequency = loadedCurve.points[loadedCurve.firstValid].frequency;
            entry.highFrequency = loadedCurve.points[loadedCurve.lastValid].frequency;
        }

        plotter.setPlot (loadedCurveKey, entry);
        plotter.curveChanged (loadedCurveKey);
    }
    else
    {
        plotter.removePlot (loadedCurveKey);
    }

    // The values go to the log when they settle on new ones, not at every point of a sweep.
    const auto line = pickupPanel.getResultLogLine();
    const bool sweeping = (bool) processor.generatorOn.getValue() && (bool) processor.swipingOn.getValue();

    // Logged only when the line is new, no sweep runs and the Pickup window is open, so a sweep
    // does not fill the log with changing values.
    if (line.isNotEmpty() && line != lastPickupLogLine && ! sweeping && pickupWindow != nullptr && pickupWindow->isVisible())
    {
        lastPickupLogLine = line;
        juce::Logger::writeToLog ("Pickup values: " + line);
    }
}

void PluginEditor::captureLoadedCurve()
{
    const auto& response = pickupPanel.getLoadedResponse();
    const auto* pickup = pickupPanel.getPickupCurve();

    if (! response.has_value() || pickup == nullptr)
        return;

    // The loaded curve goes into the first empty slot, in slot order, and the panel's curve list
    // is refreshed to include it.
    for (size_t index = 0; index < plotSlots.size(); ++index)
    {
        auto& slot = *plotSlots[index];

        if (! slot.empty)
            continue;

        assignSlot ((int) index, pickup->name + " loaded", curveFromLevels (response->curve));
        pickupPanel.setCurves (pickupCurves());
        return;
    }

    // With all four slots full, nothing is replaced and the user is told to clear one.
    showMessage (juce::AlertWindow::InfoIcon, "No Free Slot", "Clear a slot to capture the loaded curve into it.");
}

std::unique_ptr<juce::DocumentWindow> PluginEditor::makeToolWindow (const juce::String& title, juce::Component& content,
                                                                    std::function<void()> onClose)
{
    // Every tool window is a ToolWindow, which hides on close instead of being deleted.
    return std::make_unique<ToolWindow> (title, content, std::move (onClose));
}

void PluginEditor::showToolWindow (juce::DocumentWindow& window)
{
    // The position is set only when the window becomes visible, so a window the user moved stays
    // where it is while it remains open.
    if (! window.isVisible())
    {
        // Beside the main window, so that the curves stay in sight.
        const auto* main = getTopLevelComponent();
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto* display = displays.getDisplayForRect (main->getScreenBounds());
        // It is placed within the user area of the display that holds the main window, or within
        // the main window's bounds when no display is found.
        const auto area = display != nullptr ? display->userArea : main->getScreenBounds();
        window.setBounds (placeToolWindow (main->getScreenBounds(), plotter.getScreenBounds(), {window.getWidth(), window.getHeight()}, area));
        window.setVisible (true);
    }

    // Raised in either case, so opening an already visible window brings it to the front.
    window.toFront (true);
}

//==============================================================================
void PluginEditor::openCalibrationWindow()
{
    // Closing the window while the rig is measured cancels the measurement.
    if (calibrationWindow == nullptr)
        calibrationWindow = makeToolWindow ("Calibrate", calibrationPanel, [this]
                                            {
                                                if (rigMeasurement.has_value())
                                                    cancelCalibration();
                                            });

    // While a measurement runs, the panel keeps its progress text rather than the active
    // calibration's name.
    if (! rigMeasurement.has_value())
        calibrationPanel.setResult (activeCalibration.has_value() ? "Active now: " + fromUtf8 (activeCalibration->name) + "."
                                                                  : juce::String ("No calibration is active."));

    showToolWindow (*calibrationWindow);
}

void PluginEditor::startCalibration (PluginProcessor::RigConnection connection)
{
    // A second measure request while one runs is ignored.
    if (rigMeasurement.has_value())
        return;

    // The processor's rig pass count is stored now; followRigMeasurement() treats any later change
    // in it as the end of this pass.
    rigMeasurement = RigMeasurement {connection, processor.getRigPassesCompleted()};
    processor.measureRig (connection);

    // On as start switches it on; each button acts only if it was off.
    startStopButton.setToggleState (true, juce::sendNotificationSync);
    generatorButton.setToggleState (true, juce::sendNotificationSync);
    swipeButton.setToggleState (true, juce::sendNotificationSync);

    calibrationPanel.setMeasuring (true);
    // The result text names the connection that is being measured.
    showCalibrationResult ("Measuring the rig" + juce::String (connection == PluginProcessor::RigConnection::loopback ? " over the loopback" : " through the reference coil")
                           + juce::String::fromUTF8 ("\xe2\x80\xa6"));
}

void PluginEditor::cancelCalibration()
{
    // Does nothing when no measurement runs, so the panel's cancel and the window's close can both
    // call it.
    if (! rigMeasurement.has_value())
        return;

    // The processor drops the rig measurement first, then the editor's record of it goes and the
    // sweep stops.
    processor.cancelRigMeasurement();
    rigMeasurement.reset();
    stopRigSweep();
    calibrationPanel.setMeasuring (false);
    showCalibrationResult ("Cancelled: the rig was not measured, and the calibration stays as it was.");
}

void PluginEditor::stopRigSweep()
{
    // As the stop button stops it, also when only the generator's own button shows it on.
    startStopButton.setToggleState (true, juce::dontSendNotification);
    startStopButton.setToggleState (false, juce::sendNotificationSync);
}

void PluginEditor::followRigMeasurement()
{
    // Called every timer tick; returns at once when no rig measurement runs.
    if (! rigMeasurement.has_value())
        return;

    // A completed pass is checked before the stopped sweep, so a pass that ended and then stopped
    // the sweep still counts as done.
    if (processor.getRigPassesCompleted() != rigMeasurement->passesBefore)
    {
        finishRigMeasurement();
        return;
    }

    // A stopped tone or a paused sweep means no pass will end, so the measurement is given up and
    // the user is asked to measure again.
    if (! (bool) processor.generatorOn.getValue() || ! (bool) processor.swipingOn.getValue())
    {
        // Stopped or paused by the user or by a device restart: no pass will end.
        processor.cancelRigMeasurement();
        rigMeasurement.reset();
        stopRigSweep();
        calibrationPanel.setMeasuring (false);
        showCalibrationResult ("The sweep stopped before the rig was measured: measure again.");
        return;
    }

    const auto& table = processor.getSweepTable();
    const auto index = processor.currentPointIndex.load();

    // Progress shows as a 1-based point number, and only while the current index lies inside the
    // sweep table.
    if (juce::isPositiveAndBelow (index, (int) table.size()))
        calibrationPanel.setResult ("Measuring the rig: point " + juce::String (index + 1) + " of " + juce::String ((int) table.size())
                                    + juce::String::fromUTF8 ("\xe2\x80\xa6"));
}

void PluginEditor::finishRigMeasurement()
{
    // The connection is read before the optional is reset, since reset destroys it.
    const auto connection = rigMeasurement->connection;
    rigMeasurement.reset();
    stopRigSweep();
    calibrationPanel.setMeasuring (false);

    // The calibration is built from the finished rig pass, the sample rate, the pass latency, the
    // device name (empty when no callback is set) and the current time.
    auto calibration = makeRigPassCalibration (processor.readRigPass(), connection, processor.getSampleRate(), processor.getRigPassLatency(),
                                               audioDeviceName != nullptr ? audioDeviceName() : juce::String(), juce::Time::getCurrentTime());

    // A calibration that fails the check is thrown away and the one that was active stays.
    if (const auto problem = calibrationProblem (calibration); problem.isNotEmpty())
    {
        showCalibrationResult ("Not calibrated: " + problem + " The active calibration stays as it was.");
        return;
    }

    activateCalibration (std::move (calibration));
    showCalibrationResult ("Calibrated: " + fromUtf8 (activeCalibration->name)
                           + ". The rig is divided out of every curve measured from now on.");
}

void PluginEditor::showCalibrationResult (const juce::String& text)
{
    calibrationPanel.setResult (text);
    juce::Logger::writeToLog ("Calibration: " + text);
}

juce::String PluginEditor::calibrationProblem (const analysis::RigCalibration& calibration) const
{
    // An empty sweep table gives nothing to judge the calibration against.
    if (processor.getSweepTable().empty())
        return "There is no sweep to calibrate.";

    // Judged over the range the sweep measures: an interface's anti-alias filter may lie 40 dB
    // down at the top of the table, far above a pickup's range, and still divide out cleanly
    // below it.
    const auto [first, last] = sweptRange();
    // The check covers only the swept range, from its first to its last frequency, not the whole
    // table.
    return fromUtf8 (analysis::calibrationProblem (calibration, (double) first, (double) last));
}

std::pair<float, float> PluginEditor::sweptRange() const
{
    // The processor gives the lowest and highest frequency that the sweep measures, in that order.
    return processor.sweptRange();
}

void PluginEditor::activateCalibration (analysis::RigCalibration calibration)
{
    // A new calibration replaces any old one and clears a notice about a damaged stored
    // calibration.
    activeCalibration = std::move (calibration);
    calibrationNotice.clear();
    applyCalibration();

    // Stored as text in the settings, so the next editor finds it in restoreStoredCalibration().
    if (viewSettings != nullptr)
        viewSettings->setValue (SettingsKeys::rigCalibration, CalibrationFile::buildText (*activeCalibration));

    juce::Logger::writeToLog ("Rig calibration active: " + fromUtf8 (activeCalibration->name));
}

void PluginEditor::clearCalibration()
{
    // Read before the reset, so the log line is written only when a calibration was really active.
    const bool wasActive = activeCalibration.has_value();
    activeCalibration.reset();
    calibrationNotice.clear();
    applyCalibration();

    // The stored copy goes too, so the next editor starts without a calibration.
    if (viewSettings != nullptr)
        viewSettings->removeValue (SettingsKeys::rigCalibration);

    if (wasActive)
        juce::Logger::writeToLog ("Rig calibration cleared");
}

void PluginEditor::applyCalibration()
{
    // The processor gets a pointer into activeCalibration, so the processor must be told again
    // whenever the optional changes or goes away.
    processor.setRigCalibration (activeCalibration.has_value() ? &*activeCalibration : nullptr);
    // Refreshes the menu items that depend on whether a calibration is active.
    commandManager.commandStatusChanged();
}

void PluginEditor::restoreStoredCalibration()
{
    // Without settings, the calibration state is left as it is.
    if (viewSettings == nullptr)
        return;

    calibrationNotice.clear();

    // No stored calibration means none is active.
    if (! viewSettings->containsKey (SettingsKeys::rigCalibration))
    {
        activeCalibration.reset();
        applyCalibration();
        return;
    }

    auto read = CalibrationFile::readText (viewSettings->getValue (SettingsKeys::rigCalibration), "calibration");
    auto problem = fromUtf8 (read.error);

    // A calibration that reads cleanly is still checked against the current sweep, as a loaded one
    // is.
    if (problem.isEmpty())
        problem = calibrationProblem (*read.calibration);

    if (problem.isNotEmpty())
    {
        // Dropped, so that the next start does not say it again.
        activeCalibration.reset();
        viewSettings->removeValue (SettingsKeys::rigCalibration);
        // The notice reaches the status line through timerCallback() until a calibration is
        // activated or cleared.
        calibrationNotice = "The stored calibration was damaged and is not used: " + problem;
        juce::Logger::writeToLog (calibrationNotice);
    }
    else
    {
        activeCalibration = std::move (read.calibration);
    }

    applyCalibration();
}

void PluginEditor::saveCalibration()
{
    // With nothing active, nothing is saved and no dialog opens.
    if (! activeCalibration.has_value())
        return;

    // The dialog proposes the calibration's name with a .txt extension, in the folder where
    // calibrations last went.
    launchSaveDialog ("Save Calibration", FileFolders::Kind::calibration, fromUtf8 (activeCalibration->name), "txt", "*.txt;*.frd",
                      [] (PluginEditor& editor, const juce::File& file)
                      { return editor.writeCalibrationFile (file); });
}

bool PluginEditor::writeCalibrationFile (const juce::File& file)
{
    if (! activeCalibration.has_value())
        return false;

    // A failed write is shown to the user, and only a success lets the caller remember the folder.
    const auto result = CalibrationFile::write (file, *activeCalibration);

    if (result.failed())
        showMessage (juce::AlertWindow::WarningIcon, "Save Failed", result.getErrorMessage());

    return result.wasOk();
}

void PluginEditor::loadCalibration()
{
    const auto chooserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    // The chooser answers later, after the editor may have closed; the SafePointer reads as null
    // then and the answer is dropped.
    juce::Component::SafePointer<PluginEditor> safeThis (this);
    replaceFileChooser ("Load Calibration", dialogFolder (FileFolders::Kind::calibration), "*.txt;*.frd")
        ->launchAsync (chooserFlags, [safeThis] (const juce::FileChooser& chooser)
                       {
                           const auto file = chooser.getResult();

                           // A cancelled dialog gives an empty File; a path that does not exist is
                           // ignored as well.
                           if (safeThis == nullptr || file == juce::File() || ! file.exists())
                               return;

                           // The folder is remembered only when the file became the active
                           // calibration.
                           if (safeThis->readCalibrationFile (file))
                               safeThis->rememberFolder (FileFolders::Kind::calibration, file); });
}

bool PluginEditor::readCalibrationFile (const juce::File& file)
{
    auto read = CalibrationFile::read (file);

    // A read error and a failing check are both refused with a message, and the active calibration
    // stays unchanged.
    if (! read.error.empty())
        return refuseLoad (file, fromUtf8 (read.error));

    if (const auto problem = calibrationProblem (*read.calibration); problem.isNotEmpty())
        return refuseLoad (file, problem);

    activateCalibration (std::move (*read.calibration));
    return true;
}

//==============================================================================
void PluginEditor::showMessage (juce::AlertWindow::AlertIconType icon, const juce::String& title, const juce::String& message)
{
    // When the hook is set, it receives the title and the message instead of an alert window, and
    // the icon is not passed on.
    if (onMessageBox != nullptr)
    {
        onMessageBox (title, message);
        return;
    }

    // The alert is asynchronous, with this editor as its parent component.
    juce::AlertWindow::showMessageBoxAsync (icon, title, message, {}, this);
}

void PluginEditor::captureSlot (int index)
{
    auto& slot = *plotSlots[(size_t) index];

    // A slot has three states: empty takes a copy of the live curve, hidden shows its curve again,
    // and shown hides its curve.
    if (slot.empty)
    {
        auto copy = std::make_unique<PlotData>();
        // The copy goes through copyLiveCurve(), so a curve whose reset is still pending counts as
        // empty.
        copyLiveCurve (*copy);

        if (! copy->hasData())
        {
            showMessage (juce::AlertWindow::InfoIcon, "No Data", noDataText);
            return;
        }

        copy->currentIndex = -1;
        // The slot takes ownership of the copy with an empty name and a new identity, and the
        // curve keeps the live curve's kind.
        slot.assign ({}, generateUuid(), copy.release(), liveCurveKind());
        // After a capture the live curve starts over, and it is refreshed at once so the captured
        // points leave the live trace.
        processor.requestReset();
        refreshLivePlot();
        plotter.curveChanged (Plotter::activePlotKey);
        showSlotPlot (index);
    }
    else if (slot.hidden)
    {
        slot.hidden = false;
        showSlotPlot (index);
    }
    else
    {
        // Hiding removes the curve from the plot but keeps its data in the slot.
        slot.hidden = true;
        plotter.removePlot (slot.uuid);
    }

    // A click has already flipped the button; a call from code flips it here, so that the
    // button reads "show" exactly while the curve is hidden.
    if (! slot.empty)
        slot.captureButton.setToggleState (slot.hidden, juce::dontSendNotification);

    // Every case ends here, so each capture, show or hide is saved with the session.
    slotsChanged();
}

void PluginEditor::clearSlot (int index)
{
    auto& slot = *plotSlots[(size_t) index];

    // Clearing an empty slot does nothing and leaves the previous undo record in place.
    if (slot.empty)
        return;

    // The record is made while the slot still holds its curve, so Undo can put it back.
    rememberSlotForUndo (index, "Clear");

    // A shown curve is taken off the plot before the slot drops its data, which the plot entry
    // points at.
    if (! slot.hidden)
    {
        slot.hidden = true;
        plotter.removePlot (slot.uuid);
    }

    slot.clear();
    slotsChanged();
}

void PluginEditor::showSlotPlot (int index)
{
    auto& slot = *plotSlots[(size_t) index];

    // A slot without data has nothing to draw.
    if (slot.data == nullptr)
        return;

    PlotEntry entry;
    entry.name = slot.name;
    entry.colour = slot.colour;
    entry.data = slot.data.get();
    // The slot index is the curve's row in the resonance table.
    entry.tableOrder = index;
    entry.kind = slot.kind;

    // The frequency bounds come from the first and last valid points; a curve with no data keeps
    // the entry's defaults.
    if (slot.data->hasData())
    {
        entry.lowFrequency = slot.data->points[slot.data->firstValid].frequency;
        entry.highFrequency = slot.data->points[slot.data->lastValid].frequency;
    }

    // Keyed by the slot's identity, so hiding or clearing removes exactly this curve.
    plotter.setPlot (slot.uuid, entry);
}

//==============================================================================
std::unique_ptr<juce::FileChooser>& PluginEditor::replaceFileChooser (const juce::String& title, const juce::File& location,
                                                                      const juce::String& pattern)
{
    // Replacing the member destroys any earlier chooser, so only the latest dialog is kept alive.
    fileChooser = std::make_unique<juce::FileChooser> (title, location, pattern);
    return fileChooser;
}

void PluginEditor::savePlot (int index)
{
    auto& slot = *plotSlots[(size_t) index];

    // An empty slot has nothing to save, so no dialog opens.
    if (slot.empty || slot.data == nullptr)
        return;

    const auto chooserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::canSelectDirectories | juce::FileBrowserComponent::warnAboutOverwriting;

    const auto folder = dialogFolder (FileFolders::Kind::plot);
    const auto impedance = slot.kind == CurveKind::impedance;
    const auto proposed = proposedPlotFile (slot.name, folder);
    juce::Component::SafePointer<PluginEditor> safeThis (this);
    // An impedance curve is offered as .zma unless the proposal is only the folder itself; other
    // curves keep the proposed name and offer the plot and text formats.
    replaceFileChooser ("Save As", impedance && proposed != folder ? proposed.withFileExtension ("zma") : proposed,
                        impedance ? "*.zma" : "*.curvix;*.txt;*.frd")
        ->launchAsync (chooserFlags, [safeThis, index, folder] (const juce::FileChooser& chooser)
                       {
                           const auto file = chooser.getResult();

                           // A cancelled dialog, a closed editor, or a name that is only the start
                           // folder's ends it; the last case is reported to the user.
                           if (safeThis == nullptr || file == juce::File() || safeThis->refuseFolderName (file, folder, "Save Failed"))
                               return;

                           // The folder is remembered only after a successful write.
                           if (safeThis->writeSlotPlot (index, file))
                               safeThis->rememberFolder (FileFolders::Kind::plot, file); });
}

bool PluginEditor::writeSlotPlot (int index, const juce::File& file)
{
    auto& slot = *plotSlots[(size_t) index];

    // The slot may have been cleared while the dialog was open; then nothing is written.
    if (slot.empty || slot.data == nullptr)
        return false;

    // Impedance curves have their own writer.
    if (slot.kind == CurveKind::impedance)
        return writeImpedanceSlot (index, file);

    // A name ending in .txt or .frd asks for text that other tools read; anything else is a
    // plot file.
    const auto result = isCurveTextFileName (file) ? writeCurveText (file, slot.name, *slot.data)
                                                   : writePlotFile (file, slot.name, slot.uuid, *slot.data);

    // A failed write is shown to the user and returns false, so the folder is not remembered.
    if (result.failed())
        showMessage (juce::AlertWindow::WarningIcon, "Save Failed", result.getErrorMessage());

    return result.wasOk();
}

void PluginEditor::loadPlot (int index)
{
    const auto chooserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::canSelectDirectories;

    juce::Component::SafePointer<PluginEditor> safeThis (this);
    // One chooser accepts every readable format; readSlotPlot() decides by the file how to read
    // it.
    replaceFileChooser ("Load Plot", dialogFolder (FileFolders::Kind::plot), "*.curvix;*.txt;*.frd;*.csv;*.zma")
        ->launchAsync (chooserFlags, [safeThis, index] (const juce::FileChooser& chooser)
                       {
                           const auto file = chooser.getResult();

                           // A cancelled dialog, a closed editor or a missing file leaves the slot
                           // untouched.
                           if (safeThis == nullptr || file == juce::File() || ! file.exists())
                               return;

                           // The folder is remembered when the read succeeds; with several curves
                           // that means the choice menu has opened.
                           if (safeThis->readSlotPlot (index, file))
                               safeThis->rememberFolder (FileFolders::Kind::plot, file); });
}

bool PluginEditor::readSlotPlot (int index, const juce::File& file)
{
    // Running out of memory while reading (a file at the readers' bounds on a small machine) is
    // a refusal like any other: the slot keeps its curve.
    try
    {
        // An impedance file, by its name or its column headings, gives an impedance.
        if (ImpedanceFile::isImpedanceFile (file))
            return readImpedanceSlot (index, file);

        // A text file's curve is named as its header names it, else after the file.
        auto imported = CurveFileImport::read (file.getFullPathName().toStdString(), CurveFileImport::TextCurveName::headerOrFileName);

        // Every refusal ends the load with a message, and the slot keeps what it had.
        switch (imported.refusal)
        {
            case CurveFileImport::Refusal::none:
                break;
            case CurveFileImport::Refusal::notAPlotFile:
                return refuseLoad (file, "it is not a plot file Curvix can read.");
            case CurveFileImport::Refusal::notEnoughMemory:
                return refuseLoad (file, notEnoughMemoryText);
            case CurveFileImport::Refusal::unreadableFile:
            case CurveFileImport::Refusal::unreadableText:
                return refuseLoad (file, juce::String (imported.reason));
        }

        if (imported.plot.has_value())
        {
            // A plot file with no level at all is refused rather than emptying the slot.
            if (! imported.plot->data.hasData())
                return refuseLoad (file, juce::String (analysis::curveWithoutLevelsMessage (imported.plot->name.toStdString())));

            assignSlot (index, imported.plot->name, std::move (imported.plot->data));
            return true;
        }

        // A single curve loads at once; with more, the user picks one, and this returns true
        // before the choice is made.
        if (imported.curves.size() == 1)
            return loadCurve (index, file, imported.curves.front());

        chooseCurveToLoad (index, file, std::move (imported.curves));
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return refuseLoad (file, notEnoughMemoryText);
    }
}

void PluginEditor::chooseCurveToLoad (int index, const juce::File& file, std::vector<analysis::NamedCurve> curves)
{
    // A table of several curves: the user says which one.
    juce::StringArray names;

    // Curves without a name are listed as "(no name)".
    for (const auto& curve : curves)
        names.add (curve.name.empty() ? juce::String ("(no name)") : juce::String (curve.name));

    juce::Component::SafePointer<PluginEditor> safeThis (this);
    // The lambda owns the curves, so they stay alive until the choice arrives, however long that
    // takes.
    auto choose = [safeThis, index, file, curves = std::move (curves)] (int chosen)
    {
        // A dismissed menu or a choice out of range loads nothing.
        if (safeThis != nullptr && juce::isPositiveAndBelow (chosen, (int) curves.size()))
            safeThis->loadCurve (index, file, curves[(size_t) chosen]);
    };

    // When the hook is set, it receives the names and the loader instead of the popup menu.
    if (onChooseCurve != nullptr)
    {
        onChooseCurve (names, std::move (choose));
        return;
    }

    juce::PopupMenu menu;
    menu.addSectionHeader ("Load which curve?");

    // Menu IDs start at 1 because 0 means the menu was dismissed; that 0 becomes -1 below and is
    // rejected by the range check.
    for (int i = 0; i < names.size(); ++i)
        menu.addItem (i + 1, names[i]);

    // The menu opens at the slot's load button.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&plotSlots[(size_t) index]->loadButton),
                        [choose = std::move (choose)] (int result)
                        { choose (result - 1); });
}

bool PluginEditor::loadCurve (int index, const juce::File& file, const analysis::NamedCurve& curve)
{
    try
    {
        // Building the curve can run out of memory, which is caught below and refused like any
        // other failed load.
        auto data = curveFromLevels (curve.points);

        // A curve without a single level would empty the slot it replaced.
        if (! data.hasData())
            return refuseLoad (file, juce::String (analysis::curveWithoutLevelsMessage (curve.name)));

        // A blank or whitespace-only curve name falls back to the file name without its extension.
        const auto name = juce::String (curve.name).trim();
        assignSlot (index, name.isNotEmpty() ? name : file.getFileNameWithoutExtension(), std::move (data));
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return refuseLoad (file, notEnoughMemoryText);
    }
}

bool PluginEditor::refuseLoad (const juce::File& file, const juce::String& why)
{
    showMessage (juce::AlertWindow::WarningIcon, "Load Failed", file.getFileName() + " could not be loaded: " + why);
    // Always returns false, so callers can refuse and return in one statement.
    return false;
}

void PluginEditor::assignSlot (int index, const juce::String& name, PlotData data, CurveKind kind)
{
    auto& slot = *plotSlots[(size_t) index];
    // Only replacing a curve makes an undo record; a load into an empty slot cannot be undone.
    const bool replacing = ! slot.empty;

    if (replacing)
        rememberSlotForUndo (index, "Load");

    // The loaded curve always gets a new identity and is shown.
    restoreSlot (index, name, generateUuid(), false, std::move (data), kind);

    // Records the new identity, so the undo stays offered only while this curve sits in the slot.
    if (replacing && lastSlotChange.has_value())
        lastSlotChange->uuidAfter = slot.uuid;

    slotsChanged();
}

// Puts a curve into a slot, replacing whatever it held; used for loads, undo and session restores.
void PluginEditor::restoreSlot (int index, const juce::String& name, const juce::String& uuid, bool hidden, PlotData data, CurveKind kind)
{
    auto& slot = *plotSlots[(size_t) index];

    // Made before the old curve goes: running out of memory here leaves the slot as it was.
    auto series = std::make_unique<PlotData> (std::move (data));
    // An empty identity, as from an old session, gets a new one.
    const auto identity = uuid.isNotEmpty() ? uuid : generateUuid();

    if (! slot.empty)
    {
        // A shown curve leaves the plot before the slot drops the data that the plot entry points
        // at.
        if (! slot.hidden)
        {
            slot.hidden = true;
            plotter.removePlot (slot.uuid);
        }

        slot.clear();
    }

    series->currentIndex = -1;
    slot.assign (name, identity, series.release(), kind);
    slot.hidden = hidden;
    // The capture button shows "show" exactly while the curve is hidden.
    slot.captureButton.setToggleState (hidden, juce::dontSendNotification);

    if (! hidden)
        showSlotPlot (index);
}

//==============================================================================
void PluginEditor::rememberSlotForUndo (int index, const juce::String& action)
{
    const auto& slot = *plotSlots[(size_t) index];
    // Copies the slot's name, identity, visibility, kind and a full copy of its data; the identity
    // after the change starts empty, which stands for a cleared slot until assignSlot() fills it
    // in.
    lastSlotChange = SlotChange {index, action, slot.name, slot.uuid, {}, slot.hidden, slot.data != nullptr ? *slot.data : PlotData(), slot.kind};
    // The Undo menu item's text and enabled state follow this record.
    commandManager.commandStatusChanged();
}

juce::String PluginEditor::undoableSlotChange() const
{
    if (! lastSlotChange.has_value())
        return {};

    // Only while the slot holds what the change left: an empty slot after a clear, the loaded
    // curve after a load. Anything put there since is not to be thrown away.
    const auto& slot = *plotSlots[(size_t) lastSlotChange->index];

    // Example: after a clear, the slot must still be empty; after a load, it must still hold the
    // loaded curve's identity. Anything else put there since makes the record stale.
    if (slot.empty != lastSlotChange->uuidAfter.isEmpty() || slot.uuid != lastSlotChange->uuidAfter)
        return {};

    // Slot numbers show 1-based: index 0 gives "Undo Clear of Slot 1".
    return "Undo " + lastSlotChange->action + " of Slot " + juce::String (lastSlotChange->index + 1);
}

bool PluginEditor::undoSlotChange()
{
    // Refuses a stale record, so Undo cannot throw away a curve put there since.
    if (undoableSlotChange().isEmpty())
        return false;

    // The record is taken out before the restore, so a second Undo finds nothing to repeat.
    auto change = std::move (*lastSlotChange);
    lastSlotChange.reset();
    restoreSlot (change.index, change.name, change.uuid, change.hidden, std::move (change.data), change.kind);
    commandManager.commandStatusChanged();
    slotsChanged();
    return true;
}

//==============================================================================
Session PluginEditor::makeSession()
{
    Session session;

    // Bounded by both the session's slot count and the slots that exist.
    for (int i = 0; i < Session::numSlots && i < (int) plotSlots.size(); ++i)
    {
        const auto& slot = *plotSlots[(size_t) i];

        // Unfilled slots stay at the session's defaults, so they restore as empty.
        if (slot.empty || slot.data == nullptr)
            continue;

        auto& kept = session.slots[(size_t) i];
        kept.filled = true;
        kept.name = slot.name;
        kept.uuid = slot.uuid;
        kept.hidden = slot.hidden;
        kept.data = *slot.data;
        kept.kind = slot.kind;
    }

    // The live curve is saved as the user sees it: invalidated while a reset is pending.
    copyLiveCurve (session.live);
    session.liveKind = liveCurveKind();
    return session;
}

void PluginEditor::restoreSlots (const Session& session)
{
    for (int i = 0; i < Session::numSlots && i < (int) plotSlots.size(); ++i)
    {
        const auto& kept = session.slots[(size_t) i];

        // Only filled entries are restored; a slot whose session entry is unfilled keeps what it
        // holds.
        if (kept.filled)
            restoreSlot (i, kept.name, kept.uuid, kept.hidden, kept.data, kept.kind);
    }

    // Called once after all slots are restored, not once per slot.
    updateReferenceBand();
}

void PluginEditor::setSessionFile (const juce::File& file)
{
    sessionFile = file;
}

bool PluginEditor::saveSession()
{
    // With no session file set, nothing is written.
    if (sessionFile == juce::File())
        return false;

    const auto result = writeSessionFile (sessionFile, makeSession());

    if (result.failed())
    {
        juce::Logger::writeToLog ("The curves could not be kept: " + result.getErrorMessage());

        // Said once, not at every change while the folder stays unwritable.
        if (! std::exchange (sessionSaveFailed, true))
            showMessage (juce::AlertWindow::WarningIcon, "Curves Not Kept",
                         result.getErrorMessage() + "\nThe slots will be empty when Curvix starts again; save the curves you need.");
    }
    else
    {
        sessionSaveFailed = false;
    }

    return result.wasOk();
}

void PluginEditor::slotsChanged()
{
    updateReferenceBand();
    commandManager.commandStatusChanged();

    // Every slot change writes the whole session at once, when a session file is set.
    if (sessionFile != juce::File())
        saveSession();
}

//==============================================================================
juce::String PluginEditor::proposedImageName() const
{
    // The live curve wins; otherwise the first shown slot with a name; otherwise "curves".
    if (livePlot.hasData())
        return "DUT";

    for (const auto& slot : plotSlots)
        if (! slot->empty && ! slot->hidden && slot->name.isNotEmpty())
            return slot->name;

    return "curves";
}

void PluginEditor::saveImage()
{
    // The image is proposed with a .png extension.
    launchSaveDialog ("Save Image", FileFolders::Kind::image, proposedImageName(), "png", "*.png", [] (PluginEditor& editor, const juce::File& file)
                      { return editor.writeImage (file); });
}

void PluginEditor::launchSaveDialog (const juce::String& title, FileFolders::Kind kind, const juce::String& proposedName,
                                     const juce::String& extension, const juce::String& patterns,
                                     std::function<bool (PluginEditor&, const juce::File&)> write)
{
    // Starts where the last file of its kind went; a name that is only a folder's is refused.
    const auto chooserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::canSelectDirectories | juce::FileBrowserComponent::warnAboutOverwriting;
    const auto folder = dialogFolder (kind);
    const auto proposed = proposedPlotFile (proposedName, folder);

    juce::Component::SafePointer<PluginEditor> safeThis (this);
    // A proposal that is only the folder gets no extension added.
    replaceFileChooser (title, proposed == folder ? proposed : proposed.withFileExtension (extension), patterns)
        ->launchAsync (chooserFlags, [safeThis, folder, kind, write = std::move (write)] (const juce::FileChooser& chooser)
                       {
                           const auto file = chooser.getResult();

                           // The write callback runs only for a real file name, and the folder is
                           // remembered only when it succeeds.
                           if (safeThis == nullptr || file == juce::File() || safeThis->refuseFolderName (file, folder, "Save Failed"))
                               return;

                           if (write (*safeThis, file))
                               safeThis->rememberFolder (kind, file); });
}

juce::File PluginEditor::dialogFolder (FileFolders::Kind kind) const
{
    // The remembered folder is used when it exists; otherwise FileFolders falls back to the
    // documents folder or the home folder.
    const auto remembered = viewSettings != nullptr ? viewSettings->getValue (FileFolders::settingsKey (kind)) : juce::String();
    return FileFolders::startFolder (remembered, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                     juce::File::getSpecialLocation (juce::File::userHomeDirectory), isExistingFolder);
}

void PluginEditor::rememberFolder (FileFolders::Kind kind, const juce::File& file)
{
    // Stores the chosen file's parent folder, so the next dialog of the same kind starts there.
    if (viewSettings != nullptr)
        viewSettings->setValue (FileFolders::settingsKey (kind), file.getParentDirectory().getFullPathName());
}

bool PluginEditor::refuseFolderName (const juce::File& chosen, const juce::File& startedIn, const juce::String& title)
{
    // A name that is only the folder the dialog started in is refused with a message and returns
    // true.
    if (! FileFolders::namesOnlyAFolder (chosen, startedIn, isExistingFolder))
        return false;

    showMessage (juce::AlertWindow::WarningIcon, title, FileFolders::folderNameMessage (chosen));
    return true;
}

bool PluginEditor::writeImage (const juce::File& file)
{
    // The plot is rendered at scale 2.
    const auto result = writePngFile (file, plotter.createImage (2.0f));

    if (result.failed())
        showMessage (juce::AlertWindow::WarningIcon, "Save Failed", result.getErrorMessage());

    return result.wasOk();
}

void PluginEditor::exportFile (std::function<void()> onDone)
{
    // Flags that allow folders to be picked, so refuseFolderName() can turn a folder-only name
    // away with a message.
    const auto chooserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::canSelectDirectories | juce::FileBrowserComponent::warnAboutOverwriting;

    const auto folder = dialogFolder (FileFolders::Kind::table);
    juce::Component::SafePointer<PluginEditor> safeThis (this);
    replaceFileChooser ("CSV Export", folder, "*.csv")
        ->launchAsync (chooserFlags, [safeThis, folder, onDone = std::move (onDone)] (const juce::FileChooser& chooser)
                       {
                           const auto file = chooser.getResult();

                           if (safeThis != nullptr && file != juce::File() && ! safeThis->refuseFolderName (file, folder, "Export Failed")
                               && safeThis->writeCsvExport (file))
                               safeThis->rememberFolder (FileFolders::Kind::table, file);

                           // onDone runs on every outcome, including a cancelled dialog, a closed
                           // editor and a failed export.
                           if (onDone != nullptr)
                               onDone(); });
}

bool PluginEditor::writeCsvExport (const juce::File& file)
{
    // The table holds levels in dB: responses only, never an impedance.
    PlotData live;

    // A live impedance curve is left out, so the table gets an empty live curve.
    if (liveCurveKind() == CurveKind::response)
        copyLiveCurve (live);

    std::array<CsvSlotRecord, numCsvSlots> slots {};

    for (size_t i = 0; i < slots.size(); ++i)
        if (const auto* slot = plotSlots[i].get())
            slots[i] = {slot->empty || slot->data == nullptr || slot->kind != CurveKind::response, slot->hidden, slot->name, slot->data.get()};

    // The export is built from the live curve and these slot records.
    const auto result = writeCsv (file, collectCsvCurves (live, slots));

    if (result.failed())
        showMessage (juce::AlertWindow::WarningIcon, "Export Failed", result.getErrorMessage());

    return result.wasOk();
}

//==============================================================================
juce::URL PluginEditor::helpPageUrl()
{
    // Both help pages are built over https from the siteHost constant.
    return juce::URL ("https://" + juce::String (siteHost) + "/help");
}

juce::URL PluginEditor::induxorPageUrl()
{
    return juce::URL ("https://" + juce::String (siteHost) + "/product/induxor");
}

void PluginEditor::openWebPage (const juce::URL& page, const juce::String& title, const juce::String& whereElse)
{
    juce::Component::SafePointer<PluginEditor> safeThis (this);
    // The fallback message runs only when no browser can be opened, and only if the editor still
    // exists.
    webPages.open (page, [safeThis, title, whereElse]
                   {
                       if (safeThis != nullptr)
                           safeThis->showMessage (juce::AlertWindow::InfoIcon, title, "No web browser could be opened. " + whereElse);
                   });
}

juce::String PluginEditor::helpElsewhereText()
{
    // Installed, the guide lies in the documentation folder beside the program's own folder.
    const auto guide = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                           .getParentDirectory()
                           .getParentDirectory()
                           .getChildFile ("share/doc/curvix/README.md");

    // The found guide's full path is given when it exists; otherwise the message names where it
    // usually lies.
    return "The help is at " + helpPageUrl().toString (false) + ", and in the guide that comes with Curvix, README.md"
           + (guide.existsAsFile() ? " (" + guide.getFullPathName() + ")." : " (in its source folder, or /usr/share/doc/curvix when installed).");
}

juce::String PluginEditor::aboutMessage()
{
    // The version comes from the build's JUCE application version string.
    return "Version " + juce::String (JUCE_APPLICATION_VERSION_STRING) + "\nFrequency response of magnetic pickups, measured.";
}

//==============================================================================
void PluginEditor::setLevels()
{
    // A probe already running is not started again.
    if (processor.isProbingLevels())
        return;

    // The count is stored before the probe starts, so followLevelProbe() notices exactly when this
    // probe completes.
    levelProbesSeen = processor.getLevelProbesCompleted();
    processor.probeLevels();
    levelsNotice = juce::String::fromUTF8 ("Setting the levels\xe2\x80\xa6");
    juce::Logger::writeToLog ("Levels: probing the device");
}

void PluginEditor::setAutoLevel (bool shouldBeOn)
{
    // Stored as "1" or "0", which is what setViewSettings() reads back.
    autoLevel = shouldBeOn;

    if (viewSettings != nullptr)
        viewSettings->setValue (SettingsKeys::autoLevel, shouldBeOn ? "1" : "0");

    commandManager.commandStatusChanged();
}

void PluginEditor::followLevelProbe()
{
    const auto completed = processor.getLevelProbesCompleted();

    // Returns until a probe has completed since the last look and no probe runs.
    if (completed == levelProbesSeen || processor.isProbingLevels())
        return;

    levelProbesSeen = completed;
    const auto advice = processor.getLevelAdvice();

    // The volume parameter takes the advice through its 0..1 mapping and notifies the host, so the
    // knob and the host both see the new value.
    if (advice.valid)
        if (auto* volume = processor.parameters.getParameter (ParameterIDs::outputLevel))
            volume->setValueNotifyingHost (volume->convertTo0to1 (advice.volume));

    // The advice is judged at the lowest swept frequency.
    levelsNotice = levelAdviceText (advice, sweptRange().first);
    juce::Logger::writeToLog ("Levels: " + levelsNotice);

    // Start the pass that waited for its levels, unless the user stopped meanwhile.
    if (std::exchange (startAfterLevels, false) && startStopButton.getToggleState() && advice.valid)
    {
        processor.requestRestart();
        generatorButton.setToggleState (true, juce::sendNotificationSync);
        swipeButton.setToggleState (true, juce::sendNotificationSync);
    }
    else if (! advice.valid)
    {
        // With no advice, start/stop falls back to showing whether the tone actually runs.
        startStopButton.setToggleState ((bool) processor.generatorOn.getValue(), juce::dontSendNotification);
    }
}

juce::String PluginEditor::levelAdviceText (const PluginProcessor::LevelAdvice& advice, float lowestHz)
{
    if (! advice.valid)
        return "Set Levels: nothing came back. Check the connections and the input.";

    // The volume is shown in dB with -100 dB as the floor for a zero gain; a volume of 0.5 shows
    // as about -6.0 dB.
    auto text = "Levels set: volume " + juce::String (juce::Decibels::gainToDecibels (advice.volume, -100.0f), 1) + " dB, the strongest return "
                + juce::String (advice.strongestDb, 1) + " dBFS at " + FrequencyScale::formatFrequency (advice.strongestHz) + ".";
    const auto where = FrequencyScale::formatFrequency (lowestHz);

    // Too weak to start takes priority over little headroom above the noise; a return that passes
    // both checks adds no hint.
    if (advice.lowestDb < juce::Decibels::gainToDecibels (PluginProcessor::minimumStartLevel))
        text << " At " << where << " the return is too weak to start a curve: switch on the 6 dB/oct reduction or raise \"gain\".";
    else if (advice.lowestAboveNoiseDb < PluginProcessor::wantedHeadroomDb)
        text << " At " << where << " the return lies only " << juce::String (juce::roundToInt (advice.lowestAboveNoiseDb))
             << " dB above the noise: raise \"gain\" or switch on synchronous detection.";

    return text;
}

} // namespace curvix
