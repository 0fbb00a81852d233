// The rig calibration in the window: the Measure menu's entries, a measurement through the
// Calibrate window, the calibration file saved and loaded back, and the calibration kept in the
// settings from one editor to the next.

#include "editor/EditorProbe.h"
#include "editor/SettingsKeys.h"
#include "engine/ParameterIDs.h"
#include "support/TestFolder.h"

#include <algorithm>
#include <cmath>

using namespace curvix;
using analysis::RigCalibration;
using Connection = PluginProcessor::RigConnection;

namespace
{
/** A calibration at the sweep table's frequencies, its levels from a closed form. */
RigCalibration calibrationOver (const std::vector<float>& table, const std::function<double (double)>& levelDb)
{
    // The fixed name, device, date and rate let expectSameCalibration compare every field after a
    // save and a load.
    RigCalibration calibration;
    calibration.name = "Scarlett loopback";
    calibration.device = "Focusrite, USB";
    calibration.date = "2026-12-13 20:15:07";
    calibration.sampleRate = 48000.0;

    // One point per sweep-table frequency, so the calibration covers exactly the sweep's range.
    for (auto hz : table)
        calibration.points.push_back ({(double) hz, levelDb ((double) hz)});

    return calibration;
}

/** An interface: coupling capacitors at the low end, an anti-alias filter at the top, and
    levels that use every decimal a file keeps. */
double interfaceDb (double hz)
{
    // A high-pass term with a corner of 12.3456 Hz, a steep low-pass term with a corner of 21234.5
    // Hz, and a five-decimal offset. At 1000 Hz the first term is about -0.00066 dB and the second
    // is negligible, so the level is about -3.2205 dB. The extra decimals test the 0.0001 dB
    // tolerance below.
    return -10.0 * std::log10 (1.0 + std::pow (12.3456 / hz, 2.0)) - 10.0 * std::log10 (1.0 + std::pow (hz / 21234.5, 8.0)) - 3.21987;
}

// Adds settings and a temporary folder to the probe fixture, plus helpers that drive the editor's
// timer and read the status line.
struct CalibrationFixture : EditorProbeFixture
{
    void TearDown() override
    {
        EditorProbeFixture::TearDown();

        // The folder exists only after file() has first been called; a default File means there is
        // nothing to delete.
        if (folder != juce::File())
            folder.deleteRecursively();
    }

    void tick()
    {
        // Pending messages are delivered first, so the timer sees the state they leave behind.
        dispatch();
        editor->timerCallback();
    }

    /** What the status line shows after a tick; empty when it is hidden. */
    juce::String statusShown()
    {
        tick();
        auto& label = probe().status();
        // A hidden label counts as empty even if it still holds text.
        return label.isVisible() ? label.getText() : juce::String();
    }

    /** A new editor on the same processor, as the next run makes one. */
    void reopenEditor (juce::PropertySet* settingsToUse = nullptr)
    {
        // The old editor is destroyed before the new one is built on the same processor, so the
        // new one reads everything afresh.
        editor.reset();
        editor = std::make_unique<PluginEditor> (processor, processor.parameters, PluginEditor::Hosting::plugin);
        editor->onMessageBox = [this] (const juce::String& title, const juce::String& text)
        { messages.add (title + ": " + text); };
        // Defaults to the fixture's own settings when no other set is given.
        editor->setViewSettings (settingsToUse != nullptr ? settingsToUse : &settings);
    }

    juce::File file (const juce::String& name)
    {
        // The folder is made on first use, so tests that never write a file never create it.
        if (folder == juce::File())
            folder = testsupport::makeTestFolder ("curvix-calibration");

        return folder.getChildFile (name);
    }

    /** A quick sweep at a flat drive: the scripted return, the same at every frequency, is then
        a flat rig. */
    void useFastFlatSweep()
    {
        // Parameter values here are normalised: 1 turns the fast sweep on and 0 turns the
        // six-dB-per-octave drive off.
        processor.parameters.getParameter (ParameterIDs::fastSweep)->setValueNotifyingHost (1.0f);
        processor.parameters.getParameter (ParameterIDs::sixDbOctave)->setValueNotifyingHost (0.0f);
    }

    bool generatorOn() const { return (bool) processor.generatorOn.getValue(); }

    juce::PropertySet settings;
    juce::File folder;
};

// Hertz must agree within 0.005 and levels within 0.0001 dB, so a written file has to keep at
// least that many decimals for a load to pass.
void expectSameCalibration (const RigCalibration& actual, const RigCalibration& expected)
{
    EXPECT_EQ (actual.name, expected.name);
    EXPECT_EQ (actual.device, expected.device);
    EXPECT_EQ (actual.date, expected.date);
    EXPECT_EQ (actual.sampleRate, expected.sampleRate);
    // ASSERT rather than EXPECT, because the loop below indexes both lists by the expected size.
    ASSERT_EQ (actual.points.size(), expected.points.size());

    for (size_t i = 0; i < expected.points.size(); ++i)
    {
        EXPECT_NEAR (actual.points[i].hz, expected.points[i].hz, 0.005) << i;
        EXPECT_NEAR (actual.points[i].db, expected.points[i].db, 0.0001) << i;
    }
}
} // namespace

// The same sixteen entries appear in both states; only the enabled flags of Save Calibration and
// Clear Calibration change with an active calibration. Clear Open and Short stays disabled
// throughout, since no open or short is ever measured here.
TEST_F (CalibrationFixture, TheMeasureMenuOffersSaveAndClearOnlyWithACalibration)
{
    editor->setViewSettings (&settings);

    struct Items
    {
        juce::StringArray texts;
        std::vector<bool> enabled; // of the commands, in order
    };

    const auto measureMenu = [this]
    {
        Items items;
        // Index 2 is the third top-level menu, which this test reads as the Measure menu.
        const auto menu = editor->getCommands().getMenuForIndex (2, {});

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            items.texts.add (it.getItem().text);

            // Separators show up in texts as empty strings but are left out of enabled, so the
            // sixteen texts give thirteen flags.
            if (! it.getItem().isSeparator)
                items.enabled.push_back (it.getItem().isEnabled);
        }

        return items;
    };

    const auto ellipsis = [] (const char* text) { return juce::String (text) + juce::String::fromUTF8 ("\xe2\x80\xa6"); };
    const juce::StringArray texts {"Synchronous Detection", "Fast Sweep", "", ellipsis ("Calibrate"), ellipsis ("Save Calibration"),
                                   ellipsis ("Load Calibration"), "Clear Calibration", "", "Set Levels", "Auto Level", "",
                                   "Impedance", ellipsis ("Reference Resistor"), ellipsis ("Measure Open"), ellipsis ("Measure Short"),
                                   "Clear Open and Short"};

    auto items = measureMenu();
    EXPECT_EQ (items.texts, texts);
    // The fourth and sixth flags (Save Calibration and Clear Calibration) are off, and so is the
    // last (Clear Open and Short).
    EXPECT_EQ (items.enabled, (std::vector<bool> {true, true, true, false, true, false, true, true, true, true, true, true, false}));

    // Activating writes the calibration into the settings, which is why the clear below can be
    // checked through the missing key.
    editor->activateCalibration (calibrationOver (processor.getSweepTable(), interfaceDb));
    items = measureMenu();
    EXPECT_EQ (items.texts, texts);
    EXPECT_EQ (items.enabled, (std::vector<bool> {true, true, true, true, true, true, true, true, true, true, true, true, false}));

    // Cleared through its menu entry: the settings forget it, and the entries go grey again.
    ASSERT_TRUE (probe().commands().invokeDirectly (clearRigCalibration, false));
    EXPECT_EQ (editor->getActiveCalibration(), nullptr);
    // Clearing removes the key instead of storing an empty value.
    EXPECT_FALSE (settings.containsKey (SettingsKeys::rigCalibration));
    EXPECT_EQ (measureMenu().enabled, (std::vector<bool> {true, true, true, false, true, false, true, true, true, true, true, true, false}));
    // With no calibration, the status line shows nothing.
    EXPECT_EQ (statusShown(), "");
}

TEST_F (CalibrationFixture, ASavedCalibrationLoadsBackAsItWas)
{
    editor->setViewSettings (&settings);
    const auto original = calibrationOver (processor.getSweepTable(), interfaceDb);
    editor->activateCalibration (original);

    const auto saved = file ("scarlett.txt");
    // The editor's message boxes are joined into the failure text, so a refused write explains
    // itself.
    ASSERT_TRUE (editor->writeCalibrationFile (saved)) << messages.joinIntoString ("\n");

    // A curve's text file: the name, the date, the writer, then the rate and the device; CR LF
    // line ends throughout, and nothing but numbers after the header.
    const auto text = saved.loadFileAsString();
    // The version macro is a string literal that joins the adjacent literals at compile time.
    EXPECT_TRUE (text.startsWith ("* Scarlett loopback\r\n* 2026-12-13 20:15:07\r\n* Curvix " JUCE_APPLICATION_VERSION_STRING
                                  "\r\n* Calibration: 48000 Hz, Focusrite, USB\r\n"))
        << text.substring (0, 200);
    // After every CR LF pair has been removed, any CR or LF still present is a lone line end.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << "a line end that is not CR LF";
    // Point lines plus six others, of which the four checked above come first; trimEnd drops the
    // final line end so it does not count as an empty line.
    EXPECT_EQ (juce::StringArray::fromLines (text.trimEnd()).size(), (int) original.points.size() + 6);

    // Cleared first, so a calibration found after the read can only have come from the file.
    editor->clearCalibration();
    ASSERT_EQ (editor->getActiveCalibration(), nullptr);
    ASSERT_TRUE (editor->readCalibrationFile (saved)) << messages.joinIntoString ("\n");
    ASSERT_NE (editor->getActiveCalibration(), nullptr);
    expectSameCalibration (*editor->getActiveCalibration(), original);
    // The status line names the calibration that was loaded.
    EXPECT_EQ (statusShown(), "calibrated: Scarlett loopback");
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");

    // Another tool's loopback: two columns without our header. Named after the file, its rate
    // unknown, so no warning about the rate.
    const auto other = file ("rew-loopback.frd");
    // LF line ends and a '#' comment line, unlike the editor's own files, which the reader must
    // still accept.
    ASSERT_TRUE (other.replaceWithText ("# exported\n20 -3.1\n1000 0.0\n20000 -0.4\n"));
    ASSERT_TRUE (editor->readCalibrationFile (other)) << messages.joinIntoString ("\n");
    ASSERT_NE (editor->getActiveCalibration(), nullptr);
    // With no name in the file, the calibration takes the file name without its extension.
    EXPECT_EQ (editor->getActiveCalibration()->name, "rew-loopback");
    // A rate of 0 marks it as unknown, so no warning is raised about a mismatch with the running
    // rate.
    EXPECT_EQ (editor->getActiveCalibration()->sampleRate, 0.0);
    EXPECT_EQ (statusShown(), "calibrated: rew-loopback");
}

TEST_F (CalibrationFixture, AFileThatCannotServeIsRefusedAndTheActiveOneStays)
{
    editor->setViewSettings (&settings);
    const auto active = calibrationOver (processor.getSweepTable(), interfaceDb);
    editor->activateCalibration (active);
    // Kept so that each refused file can be shown to leave the stored text untouched.
    const auto stored = settings.getValue (SettingsKeys::rigCalibration);

    struct Case
    {
        const char* fileName;
        const char* content; // nullptr: no such file
        const char* reasonContains;
    };

    // An empty reasonContains always matches, so for those cases only the length check below shows
    // that a reason was given.
    const Case cases[] = {
        {"damaged.txt", "hello\nthis is no curve\n", ""},
        {"binary.frd", "\x01\x02\xff\xfe\x7f", ""},
        {"narrow.txt", "* Name: narrow\n100 0\n1000 0\n10000 0\n", "covers 100 Hz to 10000 Hz"},
        {"deep.txt", "20 0\n1000 0\n5000 -50\n20000 0\n", "5000 Hz lies 50.0 dB below its median"},
        {"gone.txt", nullptr, ""},
    };

    for (const auto& c : cases)
    {
        const auto path = file (c.fileName);

        // For the missing-file case nothing is written, so the read meets a path that does not
        // exist.
        if (c.content != nullptr)
        {
            ASSERT_TRUE (path.replaceWithData (c.content, std::strlen (c.content)));
        }

        // Cleared on each pass, so exactly one message can be counted for each file.
        messages.clear();
        EXPECT_FALSE (editor->readCalibrationFile (path)) << c.fileName;
        ASSERT_EQ (messages.size(), 1) << c.fileName;
        EXPECT_TRUE (messages[0].startsWith ("Load Failed: " + juce::String (c.fileName) + " could not be loaded: ")) << messages[0];
        EXPECT_TRUE (messages[0].contains (c.reasonContains)) << messages[0];
        // The text " could not be loaded: " is 22 characters long, so passing requires at least
        // four more characters of reason.
        EXPECT_GT (messages[0].length(), juce::String ("Load Failed: ").length() + (int) std::strlen (c.fileName) + 25) << "says why";

        ASSERT_NE (editor->getActiveCalibration(), nullptr) << c.fileName;
        expectSameCalibration (*editor->getActiveCalibration(), active);
        // A refused file leaves the stored text exactly as it was, not only the calibration held
        // in memory.
        EXPECT_EQ (settings.getValue (SettingsKeys::rigCalibration), stored) << c.fileName;
    }
}

TEST_F (CalibrationFixture, TheCalibrationLastsToTheNextEditorAndIsDividedOut)
{
    // The settings file as the application keeps it, read afresh from the disk by the next run.
    juce::PropertiesFile::Options options;
    // These options match the settings file the application keeps, so the second PropertiesFile
    // reads the same file from disk.
    options.applicationName = "Curvix";
    options.filenameSuffix = ".settings";
    const auto settingsFile = file ("Curvix.settings");
    auto settingsThisRun = std::make_unique<juce::PropertiesFile> (settingsFile, options);

    editor->setViewSettings (settingsThisRun.get());
    EXPECT_EQ (editor->getActiveCalibration(), nullptr) << "no key: no calibration";
    EXPECT_EQ (statusShown(), "");

    // A rig that rises 3 dB per octave.
    const auto rigDb = [] (double hz) { return 10.0 * std::log10 (hz / 40.0); };
    const auto calibration = calibrationOver (processor.getSweepTable(), rigDb);
    editor->activateCalibration (calibration);
    // The settings hold the calibration's full file text, starting with its header line.
    EXPECT_TRUE (settingsThisRun->getValue (SettingsKeys::rigCalibration).startsWith ("* Scarlett loopback\r\n"));
    // The editor is destroyed before the save, so anything it has put into the settings is in
    // place when they are written.
    editor.reset();
    ASSERT_TRUE (settingsThisRun->saveIfNeeded());
    // Closing this set leaves only the file on disk for the next run to read.
    settingsThisRun.reset();

    // A fresh object read from the same file, as the application does when it starts again.
    juce::PropertiesFile settingsNextRun (settingsFile, options);
    reopenEditor (&settingsNextRun);
    ASSERT_NE (editor->getActiveCalibration(), nullptr);
    expectSameCalibration (*editor->getActiveCalibration(), calibration);
    EXPECT_EQ (statusShown(), "calibrated: Scarlett loopback");
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");

    // The scripted input returns the same level at every frequency: divided by the rig, the
    // curve falls 3 dB per octave from its first point.
    measureSomePoints (6);
    // The curve the six measured points have just filled.
    const auto& live = processor.readActivePlot();
    ASSERT_TRUE (live.hasData());
    int compared = 0;

    // Each later point expects minus the rig's rise since the first valid point: with the first at
    // 40 Hz, a point at 160 Hz expects about -6.02 dB, within 0.05.
    for (int i = live.firstValid + 1; i <= live.lastValid; ++i, ++compared)
        EXPECT_NEAR (live.points[i].db, -(rigDb (live.points[i].frequency) - rigDb (live.points[live.firstValid].frequency)), 0.05) << i;

    // Six measured points leave at least five to compare after the first.
    EXPECT_GE (compared, 5);

    // Cleared, the key goes: the next editor has none.
    editor->clearCalibration();
    // The key is removed from the set the next editor reads, not only from the editor.
    EXPECT_FALSE (settingsNextRun.containsKey (SettingsKeys::rigCalibration));
    reopenEditor (&settingsNextRun);
    EXPECT_EQ (editor->getActiveCalibration(), nullptr);
    editor.reset();
}

// Damaged text is written into the settings before the editor opens, as a bad file from an earlier
// run would be.
TEST_F (CalibrationFixture, AStoredCalibrationThatCannotServeIsDroppedSayingSo)
{
    const auto& table = processor.getSweepTable();

    struct Case
    {
        juce::String stored;
        const char* reasonContains;
    };

    const Case cases[] = {
        {"hello\nno curve at all\n", ""},
        {"* Name: half\n40 0\n1000 0\n", "not the sweep's 40.0 Hz to 9819 Hz"}, // the range min fq and max fq set
    };

    for (const auto& c : cases)
    {
        settings.setValue (SettingsKeys::rigCalibration, c.stored);
        reopenEditor();
        EXPECT_EQ (editor->getActiveCalibration(), nullptr);
        // The key is removed, so the damage is reported once instead of at every start.
        EXPECT_FALSE (settings.containsKey (SettingsKeys::rigCalibration)) << "said once, not at every start";
        const auto shown = statusShown();
        EXPECT_TRUE (shown.startsWith ("The stored calibration was damaged and is not used: ")) << shown;
        EXPECT_TRUE (shown.contains (c.reasonContains)) << shown;
        // A damaged stored calibration is reported on the status line and raises no message box.
        EXPECT_TRUE (messages.isEmpty()) << "a status, not a message box";

        // Gone with the next calibration.
        editor->activateCalibration (calibrationOver (table, interfaceDb));
        // The next activated calibration replaces the damage report on the status line.
        EXPECT_EQ (statusShown(), "calibrated: Scarlett loopback");
    }
}

TEST_F (CalibrationFixture, MeasureRunsOnePassAndMakesTheRigTheCalibration)
{
    editor->setViewSettings (&settings);
    // A fixed device name, so the measured calibration's device field can be checked.
    editor->audioDeviceName = [] { return juce::String ("Test Interface"); };
    useFastFlatSweep();
    input.runBlock();
    auto p = probe();

    EXPECT_EQ (p.calibration().getConnection(), Connection::loopback);
    EXPECT_TRUE (p.calibration().getInstruction().contains ("the output straight to the input")) << p.calibration().getInstruction();
    // triggerClick posts the click asynchronously; dispatch delivers it before the instruction is
    // read.
    p.calibrationChoice (Connection::referenceCoil).triggerClick();
    dispatch();
    EXPECT_TRUE (p.calibration().getInstruction().contains ("the exciter coil driving an air-core reference coil")) << p.calibration().getInstruction();
    p.calibrationChoice (Connection::loopback).triggerClick();
    dispatch();
    // Switched back, so the measurement below runs as a loopback.
    ASSERT_EQ (p.calibration().getConnection(), Connection::loopback);

    // onClick runs the handler directly, starting the measurement synchronously.
    p.calibrationMeasure().onClick();
    EXPECT_TRUE (editor->isCalibrating());
    EXPECT_TRUE (processor.isMeasuringRig());
    EXPECT_TRUE (generatorOn());
    EXPECT_TRUE ((bool) processor.swipingOn.getValue());
    EXPECT_EQ (p.startStop().getButtonText(), "stop");
    // Measure stays disabled while a pass runs, so a second measurement cannot start on top of the
    // first.
    EXPECT_FALSE (p.calibrationMeasure().isEnabled());

    // 300 blocks in, the pass is still under way and reports which point it has reached.
    input.runBlocks (300);
    tick();
    EXPECT_TRUE (p.calibration().getResult().startsWith ("Measuring the rig: point ")) << p.calibration().getResult();

    // Blocks are run until the first rig pass is counted as complete, giving up at the stated
    // limit.
    ASSERT_TRUE (input.runUntil ([this] { return processor.getRigPassesCompleted() > 0; }, 300.0));
    tick();
    EXPECT_FALSE (editor->isCalibrating());
    EXPECT_FALSE (generatorOn());
    EXPECT_EQ (p.startStop().getButtonText(), "start");
    EXPECT_TRUE (p.calibrationMeasure().isEnabled());

    const auto* calibration = editor->getActiveCalibration();
    ASSERT_NE (calibration, nullptr) << p.calibration().getResult();
    // Named after the connection and the minute it was measured.
    const auto today = juce::Time::getCurrentTime().formatted ("%Y-%m-%d").toStdString();
    EXPECT_EQ (calibration->date.substr (0, 10), today);
    // 19 characters hold a date and a time to the second; the name keeps the first 16, which stops
    // at the minute.
    EXPECT_EQ (calibration->date.size(), 19u) << calibration->date;
    EXPECT_EQ (calibration->name, "loopback " + calibration->date.substr (0, 16));
    EXPECT_EQ (calibration->device, "Test Interface");
    EXPECT_EQ (calibration->sampleRate, 48000.0);
    ASSERT_EQ (calibration->points.size(), processor.getSweepTable().size());

    // The scripted return is the same at every frequency, and so is the rig.
    const auto [low, high] = std::minmax_element (calibration->points.begin(), calibration->points.end(),
                                                  [] (const auto& a, const auto& b) { return a.db < b.db; });
    // A flat return gives a rig flat within 0.05 dB from lowest to highest point.
    EXPECT_LT (high->db - low->db, 0.05);

    EXPECT_TRUE (settings.containsKey (SettingsKeys::rigCalibration));
    EXPECT_EQ (statusShown(), "calibrated: " + juce::String (calibration->name));
    EXPECT_TRUE (p.calibration().getResult().startsWith ("Calibrated: loopback ")) << p.calibration().getResult();
}

TEST_F (CalibrationFixture, AnUnusableRigACancelAndAStopLeaveTheCalibrationAsItWas)
{
    editor->setViewSettings (&settings);
    useFastFlatSweep();
    const auto& table = processor.getSweepTable();
    const auto active = calibrationOver (table, interfaceDb);
    editor->activateCalibration (active);
    const auto stored = settings.getValue (SettingsKeys::rigCalibration);
    auto p = probe();
    input.runBlock();

    // Every outcome below must leave the same active calibration, the same stored text, no
    // generator running and Measure enabled again.
    const auto unchanged = [&] (const char* what)
    {
        EXPECT_FALSE (editor->isCalibrating()) << what;
        EXPECT_FALSE (generatorOn()) << what;
        EXPECT_TRUE (p.calibrationMeasure().isEnabled()) << what;
        ASSERT_NE (editor->getActiveCalibration(), nullptr) << what;
        expectSameCalibration (*editor->getActiveCalibration(), active);
        EXPECT_EQ (settings.getValue (SettingsKeys::rigCalibration), stored) << what;
    };

    // Nothing comes back above 5 kHz: the loop was not connected there.
    input.level = [&table] (int index) { return table[(size_t) index] > 5000.0f ? 0.0002f : 0.1f; };
    // A return of 0.0002 against 0.1 is about 54 dB down, far enough below the median for the rig
    // to be refused.
    p.calibrationMeasure().onClick();
    ASSERT_TRUE (input.runUntil ([this] { return processor.getRigPassesCompleted() > 0; }, 300.0));
    tick();
    // The refusal is shown in the window, and the active calibration is kept.
    EXPECT_TRUE (p.calibration().getResult().startsWith ("Not calibrated: ")) << p.calibration().getResult();
    EXPECT_TRUE (p.calibration().getResult().contains ("below its median")) << p.calibration().getResult();
    unchanged ("unusable");

    // Cancelled halfway.
    input.level = [] (int) { return 0.1f; };
    // The return is flat again, so only the cancel can stop this measurement from succeeding.
    p.calibrationMeasure().onClick();
    input.runBlocks (200);
    p.calibrationCancel().onClick();
    input.runBlock();
    // Cancelling ends the rig measurement in the processor, not only in the window.
    EXPECT_FALSE (processor.isMeasuringRig());
    EXPECT_TRUE (p.calibration().getResult().startsWith ("Cancelled")) << p.calibration().getResult();
    unchanged ("cancelled");

    // Stopped from the main window: no pass will end, and the window says so.
    p.calibrationMeasure().onClick();
    input.runBlocks (200);
    // sendNotificationSync runs the start/stop button's handler immediately, stopping the sweep
    // mid-pass.
    p.startStop().setToggleState (false, juce::sendNotificationSync);
    tick();
    input.runBlock();
    EXPECT_FALSE (processor.isMeasuringRig());
    EXPECT_EQ (p.calibration().getResult(), "The sweep stopped before the rig was measured: measure again.");
    unchanged ("stopped");
    // Only the first, refused pass ever completed; the cancelled and stopped passes added none.
    EXPECT_EQ (processor.getRigPassesCompleted(), 1u);
}

TEST_F (CalibrationFixture, ClosingTheCalibrateWindowCancelsTheMeasurement)
{
    // The Calibrate window is a real window.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs an X display";

    auto p = probe();
    input.runBlock();
    // invokeDirectly with false runs the command synchronously.
    ASSERT_TRUE (p.commands().invokeDirectly (calibrateRig, false));
    ASSERT_NE (p.calibrationWindow(), nullptr);
    EXPECT_TRUE (p.calibrationWindow()->isVisible());
    EXPECT_EQ (p.calibrationWindow()->getName(), "Calibrate");
    // No calibration has been activated in this test.
    EXPECT_EQ (p.calibration().getResult(), "No calibration is active.");

    p.calibrationMeasure().onClick();
    input.runBlocks (50);
    ASSERT_TRUE (editor->isCalibrating());
    // The same call that closing the window with its close button makes.
    p.calibrationWindow()->closeButtonPressed();
    input.runBlock();
    EXPECT_FALSE (p.calibrationWindow()->isVisible());
    EXPECT_FALSE (editor->isCalibrating());
    EXPECT_FALSE (processor.isMeasuringRig());
    EXPECT_FALSE (generatorOn());
    // The measurement was cancelled, and nothing was active before it, so nothing is active now.
    EXPECT_EQ (editor->getActiveCalibration(), nullptr);

    // Cancel with nothing measuring closes the window.
    editor->openCalibrationWindow();
    EXPECT_TRUE (p.calibrationWindow()->isVisible());
    // With nothing being measured, Cancel closes the window instead of cancelling.
    p.calibrationCancel().onClick();
    EXPECT_FALSE (p.calibrationWindow()->isVisible());
}
