// What the status line says: as a function of the facts (a table of states and texts), and in
// the editor when a device restarts, when the input is not connected or silent, and of the
// sweep's progress while the resonance table is hidden.

#include "editor/EditorProbe.h"
#include "editor/StatusLine.h"

using namespace curvix;

namespace
{
struct StatusLineTest : EditorProbeFixture
{
    // Delivers pending messages first and then runs the editor's timer, so the status line
    // reflects changes made directly on the processor.
    void tick()
    {
        dispatch();
        editor->timerCallback();
    }

    void pressStart()
    {
        // Presses start synchronously, then runs one input block so the processor acts on the
        // switched-on generator and sweep.
        probe().startStop().setToggleState (true, juce::sendNotificationSync);
        input.runBlock();
    }
};

using Facts = StatusLine::Facts;
using Cause = PluginProcessor::UnsettledCause;

/** Facts while the tone is on, changed by one function. */
Facts running (std::function<void (Facts&)> change = {})
{
    // The base state has the tone on, a sweep running and the table showing progress, and the
    // "running, all well" case shows that it hides the line. The change runs after these defaults,
    // so a case can undo any of them.
    Facts facts;
    facts.generatorRunning = true;
    facts.sweeping = true;
    facts.tableShowsProgress = true;

    if (change != nullptr)
        change (facts);

    return facts;
}

/** The facts with a calibration active, measured at one rate, on a device at another. */
Facts calibrated (Facts facts, double calibrationRate, double deviceRate)
{
    // A rate of zero counts as unknown: the "rate not known" and "no device yet" cases show only
    // the name, never a mismatch.
    facts.calibrationName = "Scarlett loopback";
    facts.calibrationRate = calibrationRate;
    facts.deviceRate = deviceRate;
    return facts;
}
} // namespace

TEST (StatusLineText, EachStateSaysItsOwnTextMostImportantFirst)
{
    struct Case
    {
        const char* state;
        Facts facts;
        bool warning;
        const char* shown; // empty: the line is hidden
    };

    // Read together, the cases set the order of precedence. Input warnings come first (permission,
    // then unfed port, then missing channel, then silent over too low) and carry the warning flag
    // only while the tone is on. Clipping comes next, then a non-settling input, then a hum
    // excess, then recent re-measured points, then restart notices. After those come a rate
    // mismatch, progress, a levels notice, and the calibration name last. Numbers are rounded for
    // display: 1.234 dB at 6800 Hz reads "1.2 dB at 6.8 kHz", and 80.4 s reads "about 80 s".
    const Case cases[] = {
        {"nothing runs", Facts(), false, ""},
        {"running, all well", running(), false, ""},
        {"low level", running ([] (Facts& f) { f.signalTooLow = true; }), true, "Signal level is too low, please adjust volume"},
        {"silent", running ([] (Facts& f) { f.signalTooLow = f.silentInput = true; }), true, "The input is silent, check the wiring"},
        {"no channel", running ([] (Facts& f) { f.noInputChannel = true; }), true, "No input channel, please configure audio"},
        {"port unfed", running ([] (Facts& f) { f.noInputChannel = true; f.unconnectedInputPort = "Curvix:in_1"; }), true,
         "Nothing is connected to Curvix:in_1"},
        {"no permission", running ([] (Facts& f) { f.noInputChannel = f.inputPermissionMissing = true; }), true,
         "Please enable audio input for Curvix"},
        {"low level, tone off", [] { Facts f; f.signalTooLow = true; return f; }(), false, ""},
        {"warning over a notice", running ([] (Facts& f) { f.signalTooLow = f.inputClipped = true; }), true,
         "Signal level is too low, please adjust volume"},
        {"clipped over unsettled", running ([] (Facts& f) { f.inputClipped = true; f.unsettledPoints = 3; f.unsettledCause = Cause::signal; }), false,
         "Input clipped, lower volume or gain"},
        {"unsettled by hum", running ([] (Facts& f) { f.unsettledPoints = 3; f.unsettledCause = Cause::signal; f.synchronous = true; }), false,
         "The input does not settle: hum or noise much stronger than the tone. Raise the volume."},
        {"unsettled by dropouts", running ([] (Facts& f) { f.unsettledPoints = 1; f.unsettledCause = Cause::dropouts; f.worstExcess = {2.0f, 50.0f}; }), false,
         "Audio dropouts: the input does not settle. Choose a larger buffer size in the audio settings."},
        {"hum in the plain RMS", running ([] (Facts& f) { f.worstExcess = {1.234f, 6800.0f}; f.pointsMeasuredAgain = 2; f.dropoutIsRecent = true; }), false,
         "Hum or noise adds 1.2 dB at 6.8 kHz: switch on synchronous detection"},
        {"no excess when synchronous", running ([] (Facts& f) { f.synchronous = true; f.worstExcess = {1.234f, 6800.0f}; }), false, ""},
        {"one point again", running ([] (Facts& f) { f.pointsMeasuredAgain = 1; f.dropoutIsRecent = true; }), false,
         "Audio dropouts: 1 point measured again"},
        {"points again", running ([] (Facts& f) { f.pointsMeasuredAgain = 12; f.dropoutIsRecent = true; f.restartNotice = "restarted"; }), false,
         "Audio dropouts: 12 points measured again"},
        {"dropouts a while ago", running ([] (Facts& f) { f.pointsMeasuredAgain = 12; }), false, ""},
        {"re-wired", running ([] (Facts& f) { f.restartNotice = StatusLine::rewiredText; }), false, "Audio wiring changed: measuring again"},
        {"stopped by a restart", [] { Facts f; f.restartNotice = StatusLine::restartStoppedText; return f; }(), false,
         "Audio device restarted: sweep stopped"},
        {"progress, table hidden", running ([] (Facts& f) { f.tableShowsProgress = false; f.progress = {true, 12, 240, 80.4}; }), false,
         "Sweep measuring 12 of 240 points, about 80 s left"},
        {"progress, table shown", running ([] (Facts& f) { f.progress = {true, 12, 240, 80.4}; }), false, ""},
        {"paused, table hidden", running ([] (Facts& f) { f.sweeping = f.tableShowsProgress = false; f.progress = {true, 12, 240, 80.4}; }), false, ""},
        {"calibrated, idle", calibrated (Facts(), 48000.0, 48000.0), false, "calibrated: Scarlett loopback"},
        {"calibrated, running", calibrated (running(), 48000.0, 48000.0), false, "calibrated: Scarlett loopback"},
        {"calibrated, rate not known", calibrated (running(), 0.0, 48000.0), false, "calibrated: Scarlett loopback"},
        {"calibrated, no device yet", calibrated (Facts(), 44100.0, 0.0), false, "calibrated: Scarlett loopback"},
        {"calibrated at another rate", calibrated (Facts(), 44100.0, 48000.0), false,
         "Calibrated at 44100 Hz, the device runs at 48000 Hz: calibrate again"},
        {"another rate over the progress", calibrated (running ([] (Facts& f) { f.tableShowsProgress = false; f.progress = {true, 12, 240, 80.4}; }), 96000.0, 48000.0),
         false, "Calibrated at 96000 Hz, the device runs at 48000 Hz: calibrate again"},
        {"progress over the name", calibrated (running ([] (Facts& f) { f.tableShowsProgress = false; f.progress = {true, 12, 240, 80.4}; }), 48000.0, 48000.0),
         false, "Sweep measuring 12 of 240 points, about 80 s left"},
        {"clipped over another rate", calibrated (running ([] (Facts& f) { f.inputClipped = true; }), 44100.0, 48000.0), false,
         "Input clipped, lower volume or gain"},
        {"warning over the name", calibrated (running ([] (Facts& f) { f.signalTooLow = true; }), 48000.0, 48000.0), true,
         "Signal level is too low, please adjust volume"},
        {"restart over the name", calibrated ([] { Facts f; f.restartNotice = StatusLine::restartStoppedText; return f; }(), 44100.0, 48000.0), false,
         "Audio device restarted: sweep stopped"},
        {"stored calibration dropped", [] { Facts f; f.calibrationNotice = "The stored calibration was damaged and is not used: why"; return f; }(), false,
         "The stored calibration was damaged and is not used: why"},
        {"levels set, idle", calibrated ([] { Facts f; f.levelsNotice = "Levels set"; return f; }(), 48000.0, 48000.0), false, "Levels set"},
        {"levels set, pass begins", running ([] (Facts& f) { f.levelsNotice = "Levels set"; f.tableShowsProgress = false; f.progress = {true, 3, 240, 80.4}; }),
         false, "Levels set"},
        {"levels set, pass under way", running ([] (Facts& f) { f.levelsNotice = "Levels set"; f.tableShowsProgress = false; f.progress = {true, 12, 240, 80.4}; }),
         false, "Sweep measuring 12 of 240 points, about 80 s left"},
        {"restart over the levels", [] { Facts f; f.levelsNotice = "Levels set"; f.restartNotice = StatusLine::restartStoppedText; return f; }(), false,
         "Audio device restarted: sweep stopped"},
    };

    for (const auto& c : cases)
    {
        // compose depends only on the facts passed in. shown() is empty when the line is hidden.
        const auto text = StatusLine::compose (c.facts);
        EXPECT_EQ (text.warning, c.warning) << c.state;
        EXPECT_EQ (text.shown(), c.shown) << c.state;
    }
}

namespace
{
using Standard = StatusLine::Facts::Standard;
using State = Standard::State;
using Input = PluginProcessor::ImpedanceInput;

/** Facts in impedance mode behind a 100 kohm resistor, with the fixture's standards as given. */
Facts impedance (Standard open, Standard shorted, Facts facts = {})
{
    // The resistor value 100e3 is what the expected texts show as "100 k" followed by the unit.
    facts.impedanceMode = true;
    facts.referenceOhm = 100.0e3;
    facts.openStandard = open;
    facts.shortStandard = shorted;
    return facts;
}

// none has no state and no date; damaged has no date; measured is present with the given
// timestamp.
const Standard none {};
const Standard damaged {State::damaged, {}};
Standard measured (const char* date) { return {State::present, date}; }
} // namespace

TEST (StatusLineText, ImpedanceModeSaysWhatItIsMeasuredWithAndWhichInputIsMissing)
{
    struct Case
    {
        const char* state;
        Facts facts;
        bool warning;
        const char* shown;
    };

    // The expected texts carry non-ASCII bytes, so they are built as UTF-8 before being compared
    // with the composed text.
    const auto ohm = [] (const char* text) { return juce::String::fromUTF8 (text); };
    // Both standards carry timestamps on the same day, which the line merges into "open and short
    // from" that day. Only the date part is ever shown.
    const auto sameDay = impedance (measured ("2026-12-13 20:15:07"), measured ("2026-12-13 20:17:41"));

    // In impedance mode the impedance summary replaces the calibration text, even at a mismatched
    // rate. Progress still outranks it. Input problems warn only while the tone runs, and a
    // missing channel outranks them. Outside impedance mode these fields change nothing. 8200 ohm
    // reads "8.2 k".
    const Case cases[] = {
        {"both, one day", sameDay, false, "impedance: R_ref 100 k\xce\xa9, open and short from 2026-12-13"},
        {"both, two days", impedance (measured ("2026-12-13 20:15:07"), measured ("2026-12-14 09:02:00")), false,
         "impedance: R_ref 100 k\xce\xa9, open from 2026-12-13, short from 2026-12-14"},
        {"open only", impedance (measured ("2026-12-13 20:15:07"), none), false, "impedance: R_ref 100 k\xce\xa9, open from 2026-12-13, no short"},
        {"short only", impedance (none, measured ("2026-12-13 20:15:07")), false, "impedance: R_ref 100 k\xce\xa9, no open, short from 2026-12-13"},
        {"neither", impedance (none, none), false, "impedance: R_ref 100 k\xce\xa9, no open or short"},
        {"short damaged", impedance (measured ("2026-12-13 20:15:07"), damaged), false,
         "impedance: R_ref 100 k\xce\xa9, open from 2026-12-13, the stored short was damaged and is not used"},
        {"no date kept", impedance (measured (""), none), false, "impedance: R_ref 100 k\xce\xa9, open from an unknown date, no short"},
        {"another resistor", [&] { auto f = sameDay; f.referenceOhm = 8200.0; return f; }(), false,
         "impedance: R_ref 8.2 k\xce\xa9, open and short from 2026-12-13"},
        {"while sweeping", impedance (none, none, running()), false, "impedance: R_ref 100 k\xce\xa9, no open or short"},
        {"over a calibration", calibrated (sameDay, 44100.0, 48000.0), false, "impedance: R_ref 100 k\xce\xa9, open and short from 2026-12-13"},
        {"progress over it", impedance (none, none, running ([] (Facts& f) { f.tableShowsProgress = false; f.progress = {true, 12, 240, 80.4}; })), false,
         "Sweep measuring 12 of 240 points, about 80 s left"},
        {"one input", impedance (none, none, running ([] (Facts& f) { f.impedanceInput = Input::singleInput; })), true,
         "Impedance needs two inputs: the second reads the drive at the resistor"},
        {"second input silent", impedance (none, none, running ([] (Facts& f) { f.impedanceInput = Input::secondInputSilent; })), true,
         "Nothing on input 2: wire it to the output side of the resistor"},
        {"no channel first", impedance (none, none, running ([] (Facts& f) { f.impedanceInput = Input::secondInputSilent; f.noInputChannel = true; })), true,
         "No input channel, please configure audio"},
        {"input problem, tone off", impedance (none, none, [] { Facts f; f.impedanceInput = Input::singleInput; return f; }()), false,
         "impedance: R_ref 100 k\xce\xa9, no open or short"},
        {"responses ignore it", [] { Facts f = running(); f.impedanceInput = Input::singleInput; f.openStandard = measured ("2026-12-13 20:15:07"); return f; }(),
         false, ""},
    };

    for (const auto& c : cases)
    {
        const auto text = StatusLine::compose (c.facts);
        EXPECT_EQ (text.warning, c.warning) << c.state;
        EXPECT_EQ (text.shown(), ohm (c.shown)) << c.state;
    }
}

TEST_F (StatusLineTest, ADeviceRestartThatStopsTheSweepSaysSoAndStartReadsStart)
{
    input.runBlock();
    pressStart();
    tick();
    EXPECT_FALSE (probe().status().isVisible());

    // Another device, or one reopened: the preparation switches everything off.
    processor.prepareToPlay (44100.0, 256);
    tick();
    auto p = probe();
    EXPECT_EQ (p.startStop().getButtonText(), "start") << "the window shows that nothing runs";
    EXPECT_EQ (p.generator().getButtonText(), "start generator");
    EXPECT_TRUE (p.status().isVisible());
    EXPECT_EQ (p.status().getText(), "Audio device restarted: sweep stopped");

    // Said until the user starts again; start then starts.
    tick();
    EXPECT_EQ (p.status().getText(), "Audio device restarted: sweep stopped");
    p.startStop().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE ((bool) processor.generatorOn.getValue());
    EXPECT_TRUE ((bool) processor.swipingOn.getValue());
    tick();
    EXPECT_FALSE (p.status().isVisible());
}

TEST_F (StatusLineTest, ASweepThatGoesOnAfterARestartSaysSoBriefly)
{
    input.runBlock();
    pressStart();
    tick();

    // The shell switches the sweep on again after the preparation (a re-wiring).
    processor.prepareToPlay (48000.0, 512);
    processor.generatorOn = true;
    processor.swipingOn = true;
    tick();
    auto p = probe();
    EXPECT_EQ (p.startStop().getButtonText(), "stop");
    EXPECT_EQ (p.generator().getButtonText(), "stop generator");
    EXPECT_TRUE (p.status().isVisible());
    EXPECT_EQ (p.status().getText(), "Audio wiring changed: measuring again");

    // Started, and re-wired before the status looked (the wiring of a patchbay lands a moment
    // after the press): the sweep runs and start/stop says so; nothing was stopped.
    p.startStop().setToggleState (false, juce::sendNotificationSync);
    tick();
    p.startStop().setToggleState (true, juce::sendNotificationSync);
    processor.prepareToPlay (48000.0, 512);
    processor.generatorOn = true;
    processor.swipingOn = true;
    tick();
    EXPECT_EQ (p.startStop().getButtonText(), "stop");
    EXPECT_NE (p.status().getText(), "Audio device restarted: sweep stopped");

    // A restart with nothing running says nothing.
    p.startStop().setToggleState (false, juce::sendNotificationSync);
    // With both switches off, the same preparation leaves the line hidden.
    processor.prepareToPlay (48000.0, 512);
    tick();
    EXPECT_FALSE (p.status().isVisible());
    EXPECT_EQ (p.startStop().getButtonText(), "start");
}

TEST_F (StatusLineTest, AnInputPortThatNothingFeedsIsNamed)
{
    struct Case
    {
        const char* unconnectedPort; // what the shell reports; empty: a channel that is missing
        bool noInput, tooLow;
        float measured;
        const char* expected;
    };

    const Case cases[] = {
        {"Curvix:in_1", true, false, 0.0f, "Nothing is connected to Curvix:in_1"},
        {"Curvix-01:in_1", true, true, 0.0f, "Nothing is connected to Curvix-01:in_1"},
        {"", true, false, 0.0f, "No input channel, please configure audio"},
        {"", false, true, 0.0f, "The input is silent, check the wiring"},
        {"", false, true, 0.002f, "Signal level is too low, please adjust volume"},
    };

    // A prior measurement is needed for these input warnings to be shown.
    measureSomePoints(); // a measurement has been made

    for (const auto& c : cases)
    {
        const juce::String port (c.unconnectedPort);
        // The editor asks this callback which port lacks a source. An empty name falls back to the
        // plain missing-channel text.
        editor->unconnectedInput = [port] { return port; };
        // Each case first returns to idle and confirms the line is hidden, so a case cannot pass
        // on the previous case's text.
        processor.generatorOn = false;
        processor.noInputChannel = false;
        processor.signalTooLow = false;
        tick();
        ASSERT_FALSE (probe().status().isVisible()) << c.expected;

        processor.generatorOn = true;
        processor.noInputChannel = c.noInput;
        processor.signalTooLow = c.tooLow;
        // A measured level of exactly zero turns "too low" into "silent", as the last two cases
        // show (0.0 against 0.002).
        processor.measuredRms = c.measured;
        tick();
        EXPECT_TRUE (probe().status().isVisible()) << c.expected;
        EXPECT_EQ (probe().status().getText(), c.expected);
    }
}

TEST_F (StatusLineTest, WithTheTableHiddenTheProgressShowsInTheStatusLine)
{
    auto p = probe();
    input.runBlock();
    pressStart();
    // Waits, with a limit of 20, until the live curve's last valid index reaches 3, so a sweep is
    // under way before progress is read.
    ASSERT_TRUE (input.runUntil ([this] { return processor.readActivePlot().lastValid >= 3; }, 20.0));

    // The table shows the progress: the status line stays free.
    p.plotter().onTimerTick();
    tick();
    EXPECT_FALSE (p.status().isVisible());

    // Hidden through the View menu: the status line takes the progress over.
    ASSERT_TRUE (p.commands().invokeDirectly (toggleResonanceTable, false));
    // More blocks advance the sweep after the table is hidden.
    input.runBlocks (50);
    p.plotter().onTimerTick();
    tick();
    ASSERT_TRUE (p.status().isVisible());
    // Only the fixed words are checked, because the counts and the time left depend on how far the
    // sweep got.
    EXPECT_TRUE (p.status().getText().startsWith ("Sweep measuring ")) << p.status().getText();
    EXPECT_TRUE (p.status().getText().contains (" of ")) << p.status().getText();

    // With the table back: gone from the status line.
    p.commands().invokeDirectly (toggleResonanceTable, false);
    tick();
    EXPECT_FALSE (p.status().isVisible());
}

TEST (StatusLineText, TheLevelsSetSayWhatToDoWhenTheBottomIsWeak)
{
    using Advice = curvix::PluginProcessor::LevelAdvice;

    // strongestHz is fixed at 4600, which every valid text shows as "4.60 kHz".
    const auto advice = [] (bool valid, float volume, double strongest, double lowest, double aboveNoise)
    {
        Advice a;
        a.valid = valid;
        a.volume = volume;
        a.strongestDb = strongest;
        a.strongestHz = 4600.0;
        a.lowestDb = lowest;
        a.lowestAboveNoiseDb = aboveNoise;
        return a;
    };

    // Volume is shown in dB as 20·log10: 0.1 gives -20.0 and 0.02 gives about -33.98, shown as
    // -34.0. When the lowest return lies 64.4 dB above the noise, no advice is added. At 23.2 dB
    // the text advises gain or synchronous detection. At -67 dB the text says the return is too
    // weak to start a curve, despite the same 23.2 dB margin. An invalid advice says only that
    // nothing came back.
    const struct
    {
        Advice advice;
        const char* text;
    } cases[] = {
        {advice (true, 0.1f, -6.02, -25.0, 64.4), "Levels set: volume -20.0 dB, the strongest return -6.0 dBFS at 4.60 kHz."},
        {advice (true, 0.1f, -6.02, -35.0, 23.2),
         "Levels set: volume -20.0 dB, the strongest return -6.0 dBFS at 4.60 kHz. At 40 Hz the return lies only 23 dB above the noise: raise \"gain\" or switch on synchronous detection."},
        {advice (true, 0.02f, -6.02, -67.0, 23.2),
         "Levels set: volume -34.0 dB, the strongest return -6.0 dBFS at 4.60 kHz. At 40 Hz the return is too weak to start a curve: switch on the 6 dB/oct reduction or raise \"gain\"."},
        {advice (false, 0.0f, 0.0, 0.0, 0.0), "Set Levels: nothing came back. Check the connections and the input."},
    };

    for (const auto& c : cases)
        EXPECT_EQ (curvix::PluginEditor::levelAdviceText (c.advice, 40.0f), c.text);
}
