// curvix-measure's command line: what each form sets, and what each mistake says.

#include "MeasureOptions.h"

#include "support/ArgumentList.h"

#include <gtest/gtest.h>

#include <functional>

namespace curvix::measure
{
namespace
{
    using curvix::testing::quotedArguments;

    // Each case parses a command line and runs a check of its own on the options it produced.
    TEST (MeasureOptions, ReadsEveryOptionWithItsValue)
    {
        struct Case
        {
            std::vector<std::string> arguments;
            // Each check only looks at the fields its case sets.
            std::function<void (const MeasureOptions&)> check;
        };

        // Options are given as --name value or as --name=value. Most options are optional, so a
        // field that was not given is told apart from false.
        const Case cases[] {
            {{"--out", "p.curvix"}, [] (const MeasureOptions& o)
             {
                 EXPECT_EQ (o.outFile, "p.curvix");
                 // The extension of --out decides the kind of output: .curvix gives a plot file.
                 EXPECT_EQ (o.outKind, OutputKind::plotFile);
                 EXPECT_EQ (o.passes, 1);
                 // Nothing given: everything comes from the settings.
                 EXPECT_FALSE (o.deviceType || o.fromHz || o.toHz || o.sixDb || o.sync || o.fast || o.volume || o.gainDb || o.autoLevel || o.calibrationFile);
                 // These are plain flags, not optional values, so 'not given' is simply false.
                 EXPECT_FALSE (o.noSettings || o.json || o.noCalibration);
             }},
            {{"--out=P.TXT", "--device-type", "jack", "--input", "system", "--output=system", "--rate", "44.1k", "--block", "128",
              "--connect-out", "sim:in", "--connect-in", "sim:out"},
             [] (const MeasureOptions& o)
             {
                 // The extension is matched regardless of case, so .TXT still gives curve text.
                 // The device type is stored in upper case, and 44.1k gives 44100.
                 EXPECT_EQ (o.outKind, OutputKind::curveText);
                 EXPECT_EQ (*o.deviceType, "JACK");
                 EXPECT_EQ (*o.input, "system");
                 EXPECT_EQ (*o.output, "system");
                 EXPECT_DOUBLE_EQ (*o.sampleRate, 44100.0);
                 EXPECT_EQ (*o.blockSize, 128);
                 EXPECT_EQ (*o.connectOut, "sim:in");
                 EXPECT_EQ (*o.connectIn, "sim:out");
             }},
            {{"--out", "p.frd", "--from", "100", "--to", "12kHz", "--six-db", "--no-sync", "--fast", "--induxor", "150,0.5mH", "--volume", "-6dB",
              "--gain", "12dB", "--auto-level", "--calibration", "c.txt", "--passes", "3", "--name", "PAF neck", "--json", "--no-settings"},
             [] (const MeasureOptions& o)
             {
                 // .frd also gives curve text.
                 EXPECT_EQ (o.outKind, OutputKind::curveText);
                 EXPECT_DOUBLE_EQ (*o.fromHz, 100.0);
                 // A frequency may carry a unit: 12kHz gives 12000.
                 EXPECT_DOUBLE_EQ (*o.toHz, 12000.0);
                 EXPECT_TRUE (*o.sixDb);
                 EXPECT_FALSE (*o.sync);
                 EXPECT_TRUE (*o.fast);
                 EXPECT_TRUE (*o.induxorLoad);
                 EXPECT_DOUBLE_EQ (*o.induxorOhm, 150.0);
                 // --induxor splits at the comma into ohms and henries, and 0.5mH gives 0.5e-3.
                 EXPECT_DOUBLE_EQ (*o.induxorHenry, 0.5e-3);
                 // A level in dB is stored as an amplitude: 10^(-6/20) is about 0.501187.
                 EXPECT_NEAR (*o.volume, 0.501187, 1.0e-6);
                 // The gain stays in dB, so 12dB gives 12.
                 EXPECT_DOUBLE_EQ (*o.gainDb, 12.0);
                 EXPECT_TRUE (*o.autoLevel);
                 EXPECT_EQ (*o.calibrationFile, "c.txt");
                 EXPECT_EQ (o.passes, 3);
                 // A name with a space comes as one argument and is kept whole.
                 EXPECT_EQ (*o.name, "PAF neck");
                 EXPECT_TRUE (o.json && o.noSettings);
             }},
            {{"--out", "t.csv", "--no-six-db", "--precise", "--no-auto-level", "--no-induxor", "--no-calibration", "--volume", "0.3", "--reference", "good.curvix", "--tolerance", "0.5dB", "--normalise-at", "1k"},
             [] (const MeasureOptions& o)
             {
                 // .csv gives a table.
                 EXPECT_EQ (o.outKind, OutputKind::csv);
                 EXPECT_FALSE (*o.sixDb);
                 // --precise sets fast to false rather than leaving it unset.
                 EXPECT_FALSE (*o.fast);
                 EXPECT_FALSE (*o.autoLevel);
                 EXPECT_FALSE (*o.induxorLoad);
                 EXPECT_TRUE (o.noCalibration);
                 // A plain number is taken as an amplitude from 0 to 1.
                 EXPECT_DOUBLE_EQ (*o.volume, 0.3);
                 EXPECT_EQ (o.referenceFile, "good.curvix");
                 EXPECT_DOUBLE_EQ (*o.toleranceDb, 0.5);
                 // 1k gives 1000 Hz.
                 EXPECT_DOUBLE_EQ (*o.normaliseHz, 1000.0);
             }},
            {{"--calibrate", "rig.txt", "--via", "coil"}, [] (const MeasureOptions& o)
             {
                 // A calibration run has no --out file, and the word coil selects the reference
                 // coil.
                 EXPECT_EQ (o.calibrateFile, "rig.txt");
                 EXPECT_EQ (o.calibrateVia, CalibrationVia::referenceCoil);
                 EXPECT_TRUE (o.outFile.empty());
             }},
            {{"--out", "x.curvix", "--limits", "band.txt"}, [] (const MeasureOptions& o)
             { EXPECT_EQ (o.limitsFile, "band.txt"); }},
            {{"--out", "p.ZMA", "--impedance", "--resistor", "47k", "--open", "o.zma", "--short", "s.zma", "--connect-in2", "sim:out2"}, [] (const MeasureOptions& o)
             {
                 // .ZMA matches impedance text regardless of case, and 47k gives 47000 ohm.
                 EXPECT_EQ (o.outKind, OutputKind::impedanceText);
                 EXPECT_TRUE (*o.impedance);
                 EXPECT_DOUBLE_EQ (*o.resistorOhm, 47000.0);
                 EXPECT_EQ (o.openFile, "o.zma");
                 EXPECT_EQ (o.shortFile, "s.zma");
                 EXPECT_EQ (*o.connectIn2, "sim:out2");
             }},
            {{"--out", "p.txt", "--no-impedance", "--no-standards"}, [] (const MeasureOptions& o)
             { EXPECT_TRUE (! *o.impedance && o.noStandards); }},
            {{"--help"}, [] (const MeasureOptions& o)
             { EXPECT_TRUE (o.showHelp); }},
            {{"--version"}, [] (const MeasureOptions& o)
             { EXPECT_TRUE (o.showVersion); }},
        };

        for (const auto& c : cases)
        {
            // A failure then names the command line that caused it.
            SCOPED_TRACE (quotedArguments (c.arguments));
            const auto result = parseMeasureOptions (c.arguments);
            // ASSERT ends the test at the first failed parse, before the check reads options from
            // that parse.
            ASSERT_EQ (result.error, "");
            c.check (result.options);
        }
    }

    // Messages are compared in full, so any change to their wording must be copied here.
    TEST (MeasureOptions, EachMistakeIsNamed)
    {
        struct Case
        {
            std::vector<std::string> arguments;
            std::string error;
        };

        // Form is checked before range. '10' is a frequency out of range, while 'loud' is no
        // frequency at all. For --volume, '1.5' is out of range and '+3dB' breaks the form. For
        // --induxor, the 1 after the comma is henries, outside 100u to 300m. Rules across options,
        // such as --from below --to or options that exclude each other, have their own messages.
        const Case cases[] {
            {{}, "say where the result goes: --out FILE (a curve) or --calibrate FILE (a calibration)"},
            {{"--out", "a.wav"}, "--out a.wav: the name must end in .curvix (plot file), .txt or .frd (text), .csv (table) or .zma (impedance)"},
            {{"--out", "a.txt", "--calibrate", "c.txt"}, "--out and --calibrate exclude each other: a run measures a curve or a calibration"},
            {{"--out", "a.txt", "--frobnicate"}, "unknown option --frobnicate"},
            {{"--out", "a.txt", "stray"}, "unexpected argument 'stray': the result goes after --out or --calibrate"},
            {{"--out"}, "option --out needs a value"},
            {{"--out", "a.txt", "--json=yes"}, "option --json takes no value"},
            {{"--out", "a.txt", "--device-type", "pulse"}, "option --device-type expects JACK or ALSA, got 'pulse'"},
            {{"--out", "a.txt", "--from", "10"}, "option --from must lie between 40 and 20k, got '10'"},
            {{"--out", "a.txt", "--from", "2k", "--to", "1k"}, "--from must lie below --to"},
            {{"--out", "a.txt", "--to", "loud"}, "option --to expects a frequency such as 10k, got 'loud'"},
            {{"--out", "a.txt", "--volume", "1.5"}, "option --volume must lie between 0 and 1, got '1.5'"},
            {{"--out", "a.txt", "--volume", "+3dB"}, "option --volume expects a level from 0 to 1 or in dB up to 0dB, got '+3dB'"},
            {{"--out", "a.txt", "--gain", "30"}, "option --gain must lie between -20 and 20, got '30'"},
            {{"--out", "a.txt", "--induxor", "120"}, "option --induxor expects the exciter coil's resistance and inductance separated by a comma (such as 120,400u), got '120'"},
            {{"--out", "a.txt", "--induxor", "120,1"}, "option --induxor must lie between 100u and 300m, got '1'"},
            {{"--out", "a.txt", "--passes", "0"}, "option --passes expects a whole number from 1 to 100, got '0'"},
            {{"--out", "a.txt", "--block", "12x"}, "option --block expects a whole number from 16 to 8192, got '12x'"},
            {{"--out", "a.txt", "--reference", "g.txt"}, "--reference needs --tolerance DB"},
            {{"--out", "a.txt", "--tolerance", "1"}, "--tolerance goes with --reference FILE"},
            {{"--out", "a.txt", "--reference", "g.txt", "--tolerance", "1", "--limits", "b.txt"}, "--reference and --limits exclude each other: compare with a curve or with a band"},
            {{"--out", "a.txt", "--normalise-at", "1k"}, "--normalise-at goes with --reference or --limits"},
            {{"--calibrate", "c.txt", "--limits", "b.txt"}, "a calibration is not judged: --reference and --limits go with --out"},
            {{"--out", "a.txt", "--calibration", "c.txt", "--no-calibration"}, "--calibration and --no-calibration exclude each other"},
            {{"--out", "a.txt", "--device-type", "ALSA", "--connect-in", "sim:out"}, "--connect-out and --connect-in wire JACK ports: they need --device-type JACK"},
            {{"--calibrate", "c.txt", "--via", "air"}, "option --via expects loopback or coil, got 'air'"},
            {{"--out", "a.zma", "--impedance", "--resistor", "5"}, "option --resistor must lie between 10 and 10M, got '5'"},
            {{"--out", "a.zma", "--open", "o.zma", "--no-standards"}, "--open and --short exclude --no-standards"},
            {{"--calibrate", "c.txt", "--impedance"}, "a calibration is measured as a response: --calibrate excludes --impedance"},
            {{"--out", "a.zma", "--impedance", "--reference", "g.zma", "--tolerance", "1"}, "an impedance curve is not judged: --reference and --limits go with responses"},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (quotedArguments (c.arguments));
            // Only the error is checked here, not what the options hold.
            EXPECT_EQ (parseMeasureOptions (c.arguments).error, c.error);
        }
    }

    TEST (MeasureOptions, TheHelpListsEveryOptionAndExitStatus)
    {
        // The help text must list every option and every exit status.
        const auto help = measureHelpText();

        for (const auto* option : {"--out", "--calibrate", "--via", "--name", "--passes", "--json", "--device-type", "--input", "--output", "--rate", "--block",
                                   "--connect-out", "--connect-in", "--no-settings", "--from", "--to", "--six-db", "--induxor", "--sync", "--fast",
                                   "--volume", "--gain", "--auto-level", "--calibration", "--reference", "--tolerance", "--limits", "--normalise-at", "--version",
                                   "--impedance", "--resistor", "--open", "--short", "--no-standards", "--connect-in2"})
            EXPECT_NE (help.find (option), std::string::npos) << option;

        // Each status is searched for as a line that starts with two spaces, then the number, then
        // a space.
        for (const auto status : {exitSuccess, exitFailed, exitUsage, exitDevice, exitNoSignal, exitClipping, exitUnsettled, exitOutput, exitInterrupted})
            EXPECT_NE (help.find ("\n  " + std::to_string ((int) status) + " "), std::string::npos) << status;
    }
} // namespace
} // namespace curvix::measure
