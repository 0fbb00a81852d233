// Impedance in the window: the Measure menu's switch and reference resistor, the fixture's open
// and short measured through the processor on a simulated divider and kept in the settings,
// impedance slots through their files, the session and the export.

#include "editor/EditorProbe.h"
#include "editor/SettingsKeys.h"
#include "engine/ParameterIDs.h"
#include "pickup-model/ImpedanceDivider.h"
#include "plots/CsvExport.h"
#include "plots/ImpedanceFile.h"
#include "plots/PlotFile.h"
#include "plots/SessionFile.h"
#include "support/TestFolder.h"

#include <cmath>
#include <complex>

using namespace curvix;
using Kind = ImpedanceStandard::Kind;
using Device = curvix::sim::DeviceUnderTest;

namespace
{
// The divider's series resistor, also set as the reference-resistor parameter when the open and
// short are measured, so the measurement and the simulation agree.
constexpr double referenceOhms = 100.0e3;

/** The processor's output through a divider of a 100 kohm resistor and the device, back on both
    inputs one block later: input 1 across the device, input 2 the drive. */
struct DividerLoop
{
    // The simulated divider runs at 48 kHz, the same rate as the blocks this loop feeds the
    // processor.
    explicit DividerLoop (PluginProcessor& p)
        : processor (p)
    {
        parameters.referenceResistance = referenceOhms;
        divider.setParameters (parameters);
        divider.prepare (48000.0);
    }

    // The whole parameter set is passed again, so the divider uses the new device from the next
    // block on.
    void connect (Device device)
    {
        parameters.device = device;
        divider.setParameters (parameters);
    }

    void runBlock()
    {
        // The drive kept from the previous block becomes the two input channels, across the device
        // and the drive, written into the buffer that the processor then overwrites with its
        // output.
        divider.process (drive.data(), buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        // Channel 0 of the processor's output becomes the next block's drive, which puts the
        // one-block delay between output and inputs.
        std::copy_n (buffer.getReadPointer (0), blockSize, drive.begin());
    }

    /** Runs blocks, letting the editor look every tenth of a second, until the condition holds;
        false after maxSeconds of audio. */
    bool runUntil (PluginEditor& editor, const std::function<bool()>& condition, double maxSeconds = 120.0)
    {
        // At 512 samples per block, 120 seconds of audio is 11250 blocks.
        for (int block = 0; block < (int) (maxSeconds * 48000.0 / blockSize); ++block)
        {
            // Ten blocks of 512 samples at 48 kHz last about 0.107 seconds, the tenth of a second
            // between the editor's looks.
            if (block % 10 == 0)
                editor.timerCallback();

            // The condition is checked before each block, so one that already holds returns at
            // once without any audio being run.
            if (condition())
                return true;

            runBlock();
        }

        return false;
    }

    static constexpr int blockSize = 512;
    PluginProcessor& processor;
    sim::ImpedanceParameters parameters;
    sim::ImpedanceDivider divider;
    juce::AudioBuffer<float> buffer {2, blockSize};
    // The drive starts silent, so the first block gives the processor zero input.
    std::vector<float> drive = std::vector<float> ((size_t) blockSize, 0.0f);
};

struct EditorImpedanceTest : EditorProbeFixture
{
    // Every test here uses the fast sweep from 100 to 6000 Hz, with the fixture's settings
    // attached to the editor.
    void SetUp() override
    {
        EditorProbeFixture::SetUp();
        editor->setViewSettings (&settings);
        setParameter (ParameterIDs::fastSweep, 1.0f);
        setParameter (ParameterIDs::swipeLowFrequency, 100.0f);
        setParameter (ParameterIDs::swipeHighFrequency, 6000.0f);
    }

    void TearDown() override
    {
        EditorProbeFixture::TearDown();

        if (folder != juce::File())
            folder.deleteRecursively();
    }

    void setParameter (const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        // convertTo0to1 maps a plain value such as 6000 Hz onto the parameter's normalised range,
        // which setValueNotifyingHost expects.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // The raw value is in plain units, such as ohms, not normalised.
    float parameter (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    /** A new editor on the same processor, as the next run makes one. */
    void reopenEditor()
    {
        editor.reset();
        editor = std::make_unique<PluginEditor> (processor, processor.parameters, PluginEditor::Hosting::plugin);
        editor->onMessageBox = [this] (const juce::String& title, const juce::String& text)
        { messages.add (title + ": " + text); };
        editor->setViewSettings (&settings);
    }

    juce::String statusShown()
    {
        dispatch();
        editor->timerCallback();
        auto& label = probe().status();
        return label.isVisible() ? label.getText() : juce::String();
    }

    juce::File file (const juce::String& name)
    {
        if (folder == juce::File())
            folder = testsupport::makeTestFolder ("curvix-impedance-window");

        return folder.getChildFile (name);
    }

    /** Measures a standard through the window's Measure, with the divider connected to it. */
    void measureStandard (Kind kind, Device device)
    {
        loop.connect (device);
        probe().standards().setKind (kind);
        probe().standardsMeasure().onClick();
        // Measure must start a standard's measurement at once and switch impedance mode on for it.
        ASSERT_TRUE (editor->isMeasuringStandard());
        ASSERT_TRUE (processor.isImpedanceModeOn()) << "the standard is an impedance pass";
        // The window's result is printed if the measurement never ends within the time limit.
        ASSERT_TRUE (loop.runUntil (*editor, [this] { return ! editor->isMeasuringStandard(); })) << probe().standards().getResult();
        EXPECT_FALSE ((bool) processor.generatorOn.getValue()) << "the pass ends with the tone";
        // One more block after the pass, so the check below sees the processor after it has moved
        // past the finished pass.
        loop.runBlock();
        EXPECT_FALSE (processor.readActivePlot().hasData()) << "the device is measured on a fresh curve";
    }

    juce::PropertySet settings;
    juce::File folder;
    // Built from the base fixture's processor, which already exists because base classes are
    // constructed before members.
    DividerLoop loop {processor};
};

/** The worst relative |Z| error and phase error, degrees, of a curve's measured points against
    an exact impedance. */
std::pair<double, double> worstErrors (const std::vector<analysis::ImpedancePoint>& points, const std::function<std::complex<double> (double)>& exact)
{
    // Both start at 0, so an empty point list reports no error.
    double magnitude = 0.0, phase = 0.0;

    for (const auto& point : points)
    {
        const auto z = exact (point.hz);
        magnitude = std::max (magnitude, std::abs (point.ohms / std::abs (z) - 1.0));
        // std::remainder by 360 wraps the difference into the range -180 to 180, so readings of
        // 359 and -1 degrees count as equal.
        phase = std::max (phase, std::abs (std::remainder (point.degrees - std::arg (z) * 180.0 / juce::MathConstants<double>::pi, 360.0)));
    }

    return {magnitude, phase};
}

/** A coil of 8.2 kohm and 4.4 H with 650 pF across it, as an impedance curve's points. */
std::vector<analysis::ImpedancePoint> humbuckerPoints (const std::vector<float>& table)
{
    std::vector<analysis::ImpedancePoint> points;

    for (auto hz : table)
    {
        // The coil's resistance plus jωL, in parallel with the capacitance: Z = coil / (1 +
        // jωC·coil). At low frequency this is close to 8200 ohms.
        const auto w = juce::MathConstants<double>::twoPi * (double) hz;
        const std::complex<double> coil (8200.0, w * 4.4);
        const auto z = coil / (1.0 + std::complex<double> (0.0, w * 650.0e-12) * coil);
        points.push_back ({(double) hz, std::abs (z), std::arg (z) * 180.0 / juce::MathConstants<double>::pi});
    }

    return points;
}
} // namespace

TEST_F (EditorImpedanceTest, TheSwitchAndTheReferenceResistorAreTheParameters)
{
    auto p = probe();
    // Reads whether the command's menu entry currently shows a tick.
    const auto ticked = [this] (juce::CommandID command)
    {
        juce::ApplicationCommandInfo info (command);
        editor->getCommands().getCommandInfo (command, info);
        return (info.flags & juce::ApplicationCommandInfo::isTicked) != 0;
    };

    // The switch: the parameter, the tick, and the view showing impedances.
    for (const bool on : {true, false})
    {
        ASSERT_TRUE (p.commands().invokeDirectly (toggleImpedance, false));
        EXPECT_EQ (processor.isImpedanceModeOn(), on);
        EXPECT_EQ (ticked (toggleImpedance), on);
        EXPECT_EQ (p.plotter().getViewKind(), on ? CurveKind::impedance : CurveKind::response);
        EXPECT_EQ (p.plotter().getPlots().at (Plotter::activePlotKey).kind, on ? CurveKind::impedance : CurveKind::response);
    }

    // The resistor, typed as on the part; anything else is refused and changes nothing.
    std::function<void (const juce::String&)> answer;
    // The editor's question is caught here instead of being shown, and answer stands in for the
    // user typing a value.
    editor->onAskReferenceResistor = [&answer] (std::function<void (const juce::String&)> take) { answer = std::move (take); };

    // A refused entry leaves the value from the last accepted one, 220 ohms; values too low, too
    // high, in the wrong unit or empty are each refused with one message.
    const struct
    {
        const char* typed;
        float ohms;
        bool refused;
    } cases[] = {{"4.7k", 4700.0f, false},  {"100 k\xce\xa9", 100.0e3f, false}, {"1 Mohm", 1.0e6f, false}, {"220", 220.0f, false},
                 {"3 kV", 220.0f, true},    {"5", 220.0f, true},                {"20M", 220.0f, true},    {"", 220.0f, true}};

    for (const auto& c : cases)
    {
        messages.clear();
        ASSERT_TRUE (p.commands().invokeDirectly (setReferenceResistor, false));
        ASSERT_TRUE (answer != nullptr);
        answer (juce::String::fromUTF8 (c.typed));
        // The check is relative, so one tolerance fits values from hundreds of ohms to megohms.
        EXPECT_NEAR (parameter (ParameterIDs::impedanceReference) / c.ohms, 1.0f, 1.0e-4f) << c.typed;
        EXPECT_EQ (messages.size(), c.refused ? 1 : 0) << c.typed;
    }

    // Messages are cleared on each pass, so the one left is from the last case, the empty entry.
    EXPECT_TRUE (messages[0].startsWith ("Reference Resistor: \"\" is no resistance from 10 ")) << messages[0];
}

TEST_F (EditorImpedanceTest, OpenAndShortAreMeasuredKeptAndTakenOutOfThePickup)
{
    // The parameter matches the divider's resistor, so the correction uses the true reference
    // value.
    setParameter (ParameterIDs::impedanceReference, (float) referenceOhms);
    EXPECT_FALSE (processor.isImpedanceModeOn());

    // The open: the divider shows the inputs behind the leads, measured without any correction.
    measureStandard (Kind::open, Device::open);
    const auto& open = editor->getImpedanceStandard (Kind::open);
    ASSERT_TRUE (open.has_value()) << probe().standards().getResult();
    EXPECT_GT (open->points.size(), 150u);
    // With the ends of the leads apart, the measurement should equal what the divider itself
    // presents, within 0.2 % and 0.1 degree.
    const auto [openMagnitude, openPhase] = worstErrors (open->points, [this] (double hz) { return loop.divider.dividerImpedance (hz); });
    EXPECT_LT (openMagnitude, 0.002);
    EXPECT_LT (openPhase, 0.1);
    EXPECT_TRUE (probe().standards().getResult().startsWith ("Open measured: ")) << probe().standards().getResult();
    // Measuring a standard stores it in the settings straight away.
    EXPECT_TRUE (settings.containsKey (SettingsKeys::impedanceOpen));

    // The short: the leads, with the open switched off while it is measured.
    measureStandard (Kind::shorted, Device::shortCircuit);
    const auto& shorted = editor->getImpedanceStandard (Kind::shorted);
    ASSERT_TRUE (shorted.has_value()) << probe().standards().getResult();
    const auto [shortMagnitude, shortPhase] = worstErrors (shorted->points, [this] (double hz) { return loop.divider.dividerImpedance (hz); });
    EXPECT_LT (shortMagnitude, 0.02) << "half an ohm behind 100 kohm";
    EXPECT_TRUE (settings.containsKey (SettingsKeys::impedanceShort));

    const auto today = juce::Time::getCurrentTime().formatted ("%Y-%m-%d");
    // The status names the reference resistor and the date the open and short were measured.
    EXPECT_EQ (statusShown(), juce::String::fromUTF8 ("impedance: R_ref 100 k\xce\xa9, open and short from ") + today);

    // The next run reads both back from the settings and takes them out of the pickup: what is
    // left is the pickup as the divider realises it.
    const auto openPoints = open->points.size();
    reopenEditor();
    ASSERT_TRUE (editor->getImpedanceStandard (Kind::open).has_value());
    ASSERT_TRUE (editor->getImpedanceStandard (Kind::shorted).has_value());
    // The standards read back from the settings keep every point.
    EXPECT_EQ (editor->getImpedanceStandard (Kind::open)->points.size(), openPoints);
    EXPECT_EQ (editor->getImpedanceStandard (Kind::open)->date.substring (0, 10), today);

    loop.connect (Device::pickup);
    // Counted before the start, so runUntil waits for a new pass and not one that ended earlier.
    const auto passes = processor.getPassesCompleted();
    probe().startStop().setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (loop.runUntil (*editor, [&] { return processor.getPassesCompleted() > passes; }));
    const auto pickup = ImpedanceFile::pointsOf (processor.readLastPass());
    ASSERT_GT (pickup.size(), 150u);
    // Compared against the pickup as the divider realises it, so only the open and short
    // correction can explain any remaining error.
    const auto [magnitude, phase] = worstErrors (pickup, [this] (double hz) { return loop.divider.realisedPickupImpedance (hz); });
    std::cout << "with the window's open and short: worst |Z| error " << magnitude * 100.0 << " %, phase " << phase << " degrees\n";
    EXPECT_LT (magnitude, 0.003);
    EXPECT_LT (phase, 0.2);

    // A capture in impedance mode is an impedance slot.
    probe().startStop().setToggleState (false, juce::sendNotificationSync);
    // Captured after the sweep has stopped, while impedance mode is still on.
    editor->captureSlot (0);
    EXPECT_EQ (probe().slot (0).kind, CurveKind::impedance);
    EXPECT_EQ (probe().plotter().getPlots().at (probe().slot (0).uuid).kind, CurveKind::impedance);

    // Cleared: the settings forget both.
    ASSERT_TRUE (probe().commands().invokeDirectly (clearImpedanceStandards, false));
    EXPECT_FALSE (editor->hasImpedanceStandards());
    // Clearing removes both keys, so the next editor starts with neither standard.
    EXPECT_FALSE (settings.containsKey (SettingsKeys::impedanceOpen) || settings.containsKey (SettingsKeys::impedanceShort));
    EXPECT_EQ (statusShown(), juce::String::fromUTF8 ("impedance: R_ref 100 k\xce\xa9, no open or short"));
}

TEST_F (EditorImpedanceTest, ACancelledOrStoppedMeasurementKeepsTheStandardsAsTheyWere)
{
    loop.connect (Device::open);
    probe().standardsMeasure().onClick();
    // The divider is stopped once the first point reaches the curve, so the cancel arrives partway
    // through the pass.
    ASSERT_TRUE (loop.runUntil (*editor, [this] { return processor.readActivePlot().hasData(); }, 20.0));

    probe().standardsCancel().onClick();
    EXPECT_FALSE (editor->isMeasuringStandard());
    EXPECT_FALSE ((bool) processor.generatorOn.getValue());
    EXPECT_FALSE (editor->getImpedanceStandard (Kind::open).has_value());
    // Nothing had been measured before, so the standards stay empty.
    EXPECT_EQ (probe().standards().getResult(), "Cancelled: the open was not measured, and the standards stay as they were.");
    EXPECT_FALSE (probe().standards().isMeasuring());

    // Stopped with the start button: no pass will end, and the window says so.
    probe().standardsMeasure().onClick();
    ASSERT_TRUE (editor->isMeasuringStandard());
    loop.runBlock();
    probe().startStop().setToggleState (false, juce::sendNotificationSync);
    // The editor's timer is what notices that the sweep stopped and reports it.
    editor->timerCallback();
    EXPECT_FALSE (editor->isMeasuringStandard());
    EXPECT_EQ (probe().standards().getResult(), "The sweep stopped before the open was measured: measure again.");
    EXPECT_FALSE (settings.containsKey (SettingsKeys::impedanceOpen));
}

TEST_F (EditorImpedanceTest, ADamagedStoredStandardIsDroppedAndSaid)
{
    // A valid open in its own settings form, beside a short whose data line is not a number.
    ImpedanceStandard open;
    open.points = {{100.0, 1.0e6, -5.0}, {1000.0, 9.0e5, -30.0}};
    open.date = "2026-12-13 20:15:07";
    settings.setValue (SettingsKeys::impedanceOpen, open.settingsText (Kind::open));
    settings.setValue (SettingsKeys::impedanceShort, "* short\r\n100\tnot a number\r\n");
    setParameter (ParameterIDs::impedanceMode, 1.0f);
    setParameter (ParameterIDs::impedanceReference, 8200.0f);
    // Reopening makes the editor read both stored standards, as a new run does.
    reopenEditor();

    ASSERT_TRUE (editor->getImpedanceStandard (Kind::open).has_value());
    EXPECT_EQ (editor->getImpedanceStandard (Kind::open)->date, "2026-12-13 20:15:07");
    EXPECT_EQ (editor->getImpedanceStandard (Kind::open)->points.size(), 2u);
    EXPECT_FALSE (editor->getImpedanceStandard (Kind::shorted).has_value());
    // The damaged short is removed from the settings, while the good open is kept.
    EXPECT_FALSE (settings.containsKey (SettingsKeys::impedanceShort)) << "dropped, not read again next time";
    // The status reports the good open and the damaged short together, with no message box.
    EXPECT_EQ (statusShown(), juce::String::fromUTF8 ("impedance: R_ref 8.2 k\xce\xa9, open from 2026-12-13, the stored short was damaged and is not used"));
}

TEST_F (EditorImpedanceTest, AnImpedanceSlotGoesThroughItsFileTheSessionAndNotTheExport)
{
    const auto zma = file ("humbucker.zma");
    // A .zma file written from the exact coil points at the sweep's frequencies, for the session
    // check at the end.
    ASSERT_TRUE (ImpedanceFile::write (zma, "humbucker", ImpedanceFile::seriesOf (humbuckerPoints (processor.getSweepTable()))).wasOk());
    PlotData response;
    response.addPoint (100.0f, 0.1f);
    response.addPoint (1000.0f, 0.2f);
    const auto responseFile = file ("neck.curvix");
    ASSERT_TRUE (writePlotFile (responseFile, "neck", "u", response).wasOk());

    // Each slot takes its kind from the file it was read from: the .zma file gives an impedance,
    // the plot file a response.
    ASSERT_TRUE (editor->readSlotPlot (0, zma)) << messages.joinIntoString ("\n");
    ASSERT_TRUE (editor->readSlotPlot (1, responseFile)) << messages.joinIntoString ("\n");
    auto p = probe();
    EXPECT_EQ (p.slot (0).kind, CurveKind::impedance);
    EXPECT_EQ (p.slot (0).name, "humbucker");
    EXPECT_EQ (p.slot (1).kind, CurveKind::response);

    // Saved: .zma text of three columns, added to a name without an extension; the same text
    // under another name still loads as an impedance.
    ASSERT_TRUE (editor->writeSlotPlot (0, file ("copy")));
    // A name given without an extension gets .zma added.
    const auto saved = file ("copy.zma");
    ASSERT_TRUE (saved.existsAsFile());
    // Keeps only the lines that are neither empty nor '*' header lines, so the two files' data can
    // be compared regardless of their headers.
    const auto dataLines = [] (const juce::File& f)
    {
        juce::StringArray lines;
        lines.addLines (f.loadFileAsString());
        lines.removeEmptyStrings();
        juce::StringArray data;

        for (const auto& line : lines)
            if (! line.startsWith ("*"))
                data.add (line);

        return data;
    };
    EXPECT_EQ (dataLines (saved), dataLines (zma));
    // Frequency, magnitude and phase, separated by tabs.
    EXPECT_EQ (juce::StringArray::fromTokens (dataLines (saved)[0], "\t", {}).size(), 3);
    ASSERT_TRUE (saved.copyFileTo (file ("copy.txt")));
    // Under a .txt name the same text still loads as an impedance, so the kind comes from the
    // content.
    ASSERT_TRUE (editor->readSlotPlot (2, file ("copy.txt"))) << messages.joinIntoString ("\n");
    EXPECT_EQ (p.slot (2).kind, CurveKind::impedance);

    // The export holds responses only.
    const auto csv = file ("export.csv");
    ASSERT_TRUE (editor->writeCsvExport (csv));
    // The header names only the response slot; both impedance slots are left out of the export.
    EXPECT_TRUE (csv.loadFileAsString().startsWith ("Frequency, (Hz)\tneck\r\n")) << csv.loadFileAsString().substring (0, 80);

    // The session keeps each slot's kind and the impedance's phases.
    const auto session = readSessionText (createSessionText (editor->makeSession()));
    ASSERT_EQ (session.status, SessionRead::Status::read) << session.problem;
    reopenEditor();
    editor->restoreSlots (session.session);
    auto q = probe();
    EXPECT_EQ (q.slot (0).kind, CurveKind::impedance);
    EXPECT_EQ (q.slot (1).kind, CurveKind::response);
    EXPECT_EQ (q.slot (2).kind, CurveKind::impedance);

    const auto expected = humbuckerPoints (processor.getSweepTable());
    const auto restored = ImpedanceFile::pointsOf (*q.slot (0).data);
    ASSERT_EQ (restored.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Magnitudes are compared as a ratio within one part per million, and phases within 0.0006
        // degrees.
        EXPECT_NEAR (restored[i].ohms / expected[i].ohms, 1.0, 1.0e-6) << i;
        EXPECT_NEAR (restored[i].degrees, expected[i].degrees, 0.0006) << i;
    }

    // An impedance slot is no reference for responses.
    EXPECT_FALSE (editor->useAsReference (0, 1.0));
    EXPECT_TRUE (editor->useAsReference (1, 1.0));
}

TEST_F (EditorImpedanceTest, TheMenuOpensTheWindowWithItsStandardAndClosingItCancels)
{
    // The Open and Short window is a real window.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs an X display";

    auto p = probe();

    // Each command must open the same window already set to its standard, with the matching
    // instruction for connecting the leads.
    for (const auto& [command, kind, connect] : {std::tuple {measureImpedanceShort, Kind::shorted, "join the ends of the leads"},
                                                std::tuple {measureImpedanceOpen, Kind::open, "leave the ends of the leads apart"}})
    {
        ASSERT_TRUE (p.commands().invokeDirectly (command, false));
        ASSERT_NE (p.standardsWindow(), nullptr);
        EXPECT_TRUE (p.standardsWindow()->isVisible());
        EXPECT_EQ (p.standardsWindow()->getName(), "Open and Short");
        EXPECT_EQ (p.standards().getKind(), kind);
        EXPECT_TRUE (p.standards().getInstruction().contains (connect)) << p.standards().getInstruction();
        EXPECT_EQ (p.standards().getResult(), "No " + ImpedanceStandard::nameOf (kind) + " is taken out.");
    }

    p.standardsMeasure().onClick();
    loop.runBlock();
    ASSERT_TRUE (editor->isMeasuringStandard());
    // Closing the window while a standard is being measured cancels the measurement and stops the
    // tone.
    p.standardsWindow()->closeButtonPressed();
    EXPECT_FALSE (p.standardsWindow()->isVisible());
    EXPECT_FALSE (editor->isMeasuringStandard());
    EXPECT_FALSE ((bool) processor.generatorOn.getValue());
}
