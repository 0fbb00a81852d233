// The analyser run in-process on files written as the application and measuring programs
// write them: several kinds together, unreadable files among them, usage errors, pickup mode.

#include "AnalyseCommand.h"
#include "AnalyseFiles.h"
#include "JsonReader.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace curvix::analyse
{
namespace
{
    using testing::JsonValue;
    using testing::humbuckerImpedance;
    using testing::linearExport;
    using testing::pickupCurve;
    using testing::readJson;
    using testing::TemporaryFolder;

    // Used to turn angular frequency into hertz, both here and in the impedance resonance check.
    constexpr double twoPi = 6.283185307179586476925286766559;

    /** The natural frequency of the test pickup (2.5 H, 6 k, 1 M load) with a capacitance. */
    double naturalHz (double capacitanceF)
    {
        // f0 = sqrt((1 + R / R_L) / (L C)) / 2π, with L = 2.5 H, R = 6 kΩ and R_L = 1 MΩ. For 470
        // pF: 1.006 / 1.175e-9 = 8.56e8, whose square root is 29 260, and divided by 2π that gives
        // about 4657 Hz.
        return std::sqrt ((1.0 + 6000.0 / 1.0e6) / (2.5 * capacitanceF)) / twoPi;
    }

    // What one in-process run produced: the exit status and both captured streams, so a test can
    // check each of them exactly.
    struct Run
    {
        int status;
        std::string out, err;
    };

    Run run (const std::vector<std::string>& arguments)
    {
        // String streams take the place of the console, so what goes to stdout and what goes to
        // stderr can be compared separately.
        std::ostringstream out, err;
        const auto status = runAnalyse (arguments, out, err);
        return {status, out.str(), err.str()};
    }

    /** A file of some 200 kB that would ask for gigabytes: a header of 100 000 empty titles,
        then 20 000 rows. */
    std::string wideTable()
    {
        // The header holds "Frequency, (Hz)" and then 100 000 tabs, one empty title each. Every
        // row carries only its frequency, from "1.00" up to "20000.00".
        std::string text = "Frequency, (Hz)" + std::string (100000, '\t') + "\r\n";

        for (int row = 1; row <= 20000; ++row)
            text += std::to_string (row) + ".00\r\n";

        return text;
    }

    // Each test gets a fresh folder, which is deleted when the fixture is destroyed.
    class AnalyseCommand : public ::testing::Test
    {
    protected:
        TemporaryFolder folder;
    };

    TEST_F (AnalyseCommand, AnalysesAPlotFileAnExportAndTwoColumnTextTogether)
    {
        // Four pickups, each with its own capacitance and so its own natural frequency.
        const auto plot = folder.writePlot ("bridge.curvix", "bridge", pickupCurve (470.0e-12));
        // One export holds two curves; the second name carries quotes, to show they come through
        // unchanged.
        const auto csv = folder.writeExport ("export.csv", {{"DUT", pickupCurve (300.0e-12)}, {"neck \"vintage\"", pickupCurve (700.0e-12)}});
        const auto text = folder.writeTwoColumns ("middle.txt", pickupCurve (200.0e-12));

        // --json comes first here; the output must be one JSON array, with one object per curve.
        const auto result = run ({"--json", plot, csv, text});
        ASSERT_EQ (result.status, exitSuccess) << result.err;
        EXPECT_EQ (result.err, "");

        const auto json = readJson (result.out);
        ASSERT_TRUE (json.has_value()) << result.out;
        ASSERT_EQ (json->elements.size(), 4u);

        // The expected order is the order of the arguments, and within the export the order of its
        // columns. The two-column text has no name inside it and is expected as "middle", its file
        // name without the extension.
        const std::tuple<std::string, std::string, double> expected[] {
            {plot, "bridge", 470.0e-12}, {csv, "DUT", 300.0e-12}, {csv, "neck \"vintage\"", 700.0e-12}, {text, "middle", 200.0e-12}};

        for (size_t i = 0; i < 4; ++i)
        {
            const auto& [file, curve, capacitance] = expected[i];
            const auto& object = json->elements[i];
            SCOPED_TRACE (curve);

            EXPECT_EQ (object.find ("file")->string, file);
            EXPECT_EQ (object.find ("curve")->string, curve);
            // pickupCurve samples the sweep's 270 frequencies, so every kind of file must keep all
            // of them.
            EXPECT_EQ (object.find ("points")->number, 270.0);
            ASSERT_EQ (object.find ("f0Hz")->kind, JsonValue::Kind::number);
            // Allows 0.3 % of the expected frequency, which is about ±14 Hz for the 470 pF curve
            // (about 4657 Hz).
            EXPECT_NEAR (object.find ("f0Hz")->number, naturalHz (capacitance), naturalHz (capacitance) * 0.003);
            // pickupCurve sets slope 1.0, so the fitted slope must come back close to it.
            EXPECT_NEAR (object.find ("slope")->number, 1.0, 0.01);
        }

        // The table holds the same curves, one line each under the header.
        const auto table = run ({plot, csv, text});
        EXPECT_EQ (table.status, exitSuccess);
        // Five newlines: one header line and one line for each of the four curves.
        EXPECT_EQ (std::count (table.out.begin(), table.out.end(), '\n'), 5);

        for (const auto* name : {"bridge", "DUT", "neck \"vintage\"", "middle"})
            EXPECT_NE (table.out.find (name), std::string::npos) << name;
    }

    TEST_F (AnalyseCommand, FilesThatCannotBeReadAreNamedAndTheOthersStillAnalysed)
    {
        const auto good = folder.writeTwoColumns ("good.txt", pickupCurve (470.0e-12));
        const std::pair<std::string, const char*> bad[] {
            {folder.path ("missing.txt"), "no such file"},
            {folder.path (""), "folder"},
            {folder.write ("noise.bin", std::string ("\x00\x01\x02\xff", 4)), "no data lines"},
            {folder.write ("broken.csv", "Frequency, (Hz)\tDUT\r\n100.00\t1.0\r\n90.00\t2.0\r\n"), "line 3"},
            {folder.write ("broken.curvix", "<?xml version=\"1.0\"?>\n<plot name=\"x\"><data><pt f=\"100\""), "not a plot file"},
            {folder.write ("nested.curvix", std::string (5000, '<')), "not a plot file"},
            {folder.write ("empty-column.csv", "Frequency, (Hz)\tonly\r\n100.00\t\r\n200.00\t\r\n"), "no column holds a level in dB"},
            {folder.write ("silent.curvix", "<plot name=\"silent\"><data><pt f=\"100\" rms=\"0\"/></data></plot>"), "the curve \"silent\" holds no level in dB"},
            {folder.write ("wide.csv", wideTable()), "more than 256 curves"},
            {folder.write ("mixed-commas.txt", "Frequenz;Pegel\n200,5;-3,25\n400.5;-1.5\n"), "line 3"},
        };

        // The good file comes first, so its result is already out before any failure is reported.
        std::vector<std::string> arguments {"--json", good};

        for (const auto& [file, reason] : bad)
            arguments.push_back (file);

        const auto result = run (arguments);
        // Some files failed and others were analysed, which gives a status of its own, separate
        // from success and from usage errors.
        EXPECT_EQ (result.status, exitSomeFailed);

        for (const auto& [file, reason] : bad)
        {
            // Each error begins with the program name and the path. The search for the reason is
            // then held to that line, so a reason that appears under another file's line does not
            // count.
            const auto line = "curvix-analyse: " + file + ": ";
            const auto at = result.err.find (line);
            ASSERT_NE (at, std::string::npos) << line << "\n"
                                              << result.err;
            // When no newline follows, find returns npos, and npos - at still reaches the end of
            // the text.
            EXPECT_NE (result.err.substr (at, result.err.find ('\n', at) - at).find (reason), std::string::npos) << reason;
        }

        const auto json = readJson (result.out);
        ASSERT_TRUE (json.has_value());
        ASSERT_EQ (json->elements.size(), 1u);
        EXPECT_EQ (json->elements[0].find ("file")->string, good);
    }

    TEST_F (AnalyseCommand, AColumnWithoutLevelsIsRefusedAndTheOthersAnalysed)
    {
        // The "only" column is empty in every row, while DUT holds levels.
        const auto table = folder.write ("table.csv", "Frequency, (Hz)\tDUT\tonly\r\n100.00\t0.0000\t\r\n200.00\t3.0000\t\r\n"
                                                      "400.00\t1.0000\t\r\n800.00\t-4.0000\t\r\n");
        const auto result = run ({"--json", table});
        EXPECT_EQ (result.status, exitSomeFailed);
        // The error output must hold exactly this one line for the empty column and nothing for
        // DUT.
        EXPECT_EQ (result.err, "curvix-analyse: " + table + ": the curve \"only\" holds no level in dB\n");

        const auto json = readJson (result.out);
        ASSERT_TRUE (json.has_value()) << result.out;
        ASSERT_EQ (json->elements.size(), 1u);
        EXPECT_EQ (json->elements[0].find ("curve")->string, "DUT");

        // In pickup mode the first curve is the one taken: without levels, it is refused.
        const auto empty = folder.write ("empty-first.csv", "Frequency, (Hz)\tonly\tDUT\r\n100.00\t\t0.0000\r\n200.00\t\t1.0000\r\n");
        const auto pickup = run ({"--pickup", empty, "--with-capacitor", "1n", folder.writeTwoColumns ("c.txt", pickupCurve (1.47e-9))});
        EXPECT_EQ (pickup.status, exitSomeFailed);
        EXPECT_NE (pickup.err.find (empty + ": the curve \"only\" holds no level in dB"), std::string::npos) << pickup.err;
    }

    TEST_F (AnalyseCommand, RunningOutOfMemoryRefusesThatFileAndTheOthersAreStillAnalysed)
    {
        // The counter can only limit allocations when it owns the allocator; under a sanitizer the
        // test is skipped.
        if (! AllocationCounter::isActive())
            GTEST_SKIP() << "the sanitizer owns the allocator here";

        const auto small = folder.writeTwoColumns ("small.txt", pickupCurve (470.0e-12));
        // The large file is written before the limit takes effect; with 100 001 lines it needs far
        // more than the 1 MiB allowed.
        const auto large = folder.write ("large.txt", linearExport (470.0e-12, 0.1, 100000));
        const auto result = [&]
        {
            // The limit lives only inside the lambda, so it is lifted before the results are
            // parsed and checked.
            const AllocationLimit limit (1 << 20);
            // The large file comes before the small one, which shows that the analysis goes on
            // after memory runs out.
            return run ({"--json", large, small});
        }();

        EXPECT_EQ (result.status, exitSomeFailed);
        EXPECT_EQ (result.err, "curvix-analyse: " + large + ": not enough memory\n");
        const auto json = readJson (result.out);
        ASSERT_TRUE (json.has_value()) << result.out;
        ASSERT_EQ (json->elements.size(), 1u);
        EXPECT_EQ (json->elements[0].find ("file")->string, small);

        // With the memory there, the large one is analysed too.
        EXPECT_EQ (run ({large, small}).status, exitSuccess);
    }

    TEST_F (AnalyseCommand, LinearAndDecimalCommaExportsAreAnalysed)
    {
        // A linear export at 1 Hz from DC, 24 001 lines; the sweep's points as a German locale
        // writes them, with decimal commas between semicolons.
        const auto linear = folder.write ("linear.txt", linearExport (470.0e-12, 1.0, 24000));
        std::string german = "* Frequenz (Hz);Pegel (dB);Phase (Grad)\r\n";

        for (const auto& p : pickupCurve (300.0e-12))
        {
            char line[96];
            // Written with points, then every "." becomes ",": "1234.500;-3.250000;0,0" turns into
            // "1234,500;-3,250000;0,0".
            std::snprintf (line, sizeof (line), "%.3f;%.6f;0,0\r\n", p.hz, p.db);
            std::string text = line;
            std::replace (text.begin(), text.end(), '.', ',');
            german += text;
        }

        const auto decimalCommas = folder.write ("steg.txt", german);
        const auto result = run ({"--json", linear, decimalCommas});
        ASSERT_EQ (result.status, exitSuccess) << result.err;
        const auto json = readJson (result.out);
        ASSERT_TRUE (json.has_value()) << result.out;
        ASSERT_EQ (json->elements.size(), 2u);

        // 24 000 points are expected from the 24 001 lines, so the 0 Hz line is not counted.
        const std::pair<double, double> expected[] {{24000.0, 470.0e-12}, {270.0, 300.0e-12}};

        for (size_t i = 0; i < 2; ++i)
        {
            const auto& [points, capacitance] = expected[i];
            EXPECT_EQ (json->elements[i].find ("points")->number, points);
            EXPECT_NEAR (json->elements[i].find ("f0Hz")->number, naturalHz (capacitance), naturalHz (capacitance) * 0.003);
        }
    }

    TEST_F (AnalyseCommand, UsageErrorsPrintTheUsageAndNothingElse)
    {
        // The cases are: no arguments, an unknown option, --pickup without --with-capacitor, a
        // capacitance with an unknown suffix, and --impedance without a file. Each must give the
        // usage status, print nothing on stdout and put the usage on stderr.
        for (const auto& arguments : std::vector<std::vector<std::string>> {{}, {"--bogus", "a.txt"}, {"--pickup", "a.txt"}, {"--pickup", "a", "--with-capacitor", "1q", "b"}, {"--impedance"}})
        {
            const auto result = run (arguments);
            EXPECT_EQ (result.status, exitUsage);
            EXPECT_EQ (result.out, "");
            EXPECT_NE (result.err.find ("Usage: curvix-analyse"), std::string::npos) << result.err;
        }

        const auto help = run ({"--help"});
        EXPECT_EQ (help.status, exitSuccess);
        EXPECT_EQ (help.err, "");
        // rfind at position 0 is a "starts with" test: the help goes to stdout and begins with the
        // usage line.
        EXPECT_EQ (help.out.rfind ("Usage: curvix-analyse", 0), 0u);
    }

    //==============================================================================
    TEST_F (AnalyseCommand, ImpedanceModeFitsEveryFileWrittenAsTheApplicationWritesIt)
    {
        // A humbucker with and without a loss, one measured only below its resonance, one of
        // too few points and one that cannot be read.
        const auto lossy = folder.writeImpedance ("lossy.zma", {"bridge", humbuckerImpedance (300.0e3)});
        // This curve has an empty name and an upper-case extension.
        const auto plain = folder.writeImpedance ("plain.ZMA", {"", humbuckerImpedance (0.0)});
        // The sweep stops at 1500 Hz, below this circuit's resonance of about 2961 Hz.
        const auto low = folder.writeImpedance ("low.zma", {"low", humbuckerImpedance (0.0, 1500.0)});
        const auto few = folder.writeImpedance ("few.zma", {"few", humbuckerImpedance (0.0, 45.0)});
        const auto bad = folder.write ("bad.zma", "100\t8200\t5\r\n200\tlots\t5\r\n");

        const auto result = run ({"--impedance", "--json", lossy, plain, low, few, bad});
        EXPECT_EQ (result.status, exitSomeFailed);
        EXPECT_NE (result.err.find (few + ": nothing could be fitted: too few points"), std::string::npos) << result.err;
        EXPECT_NE (result.err.find (bad + ": line 2: expected a frequency"), std::string::npos) << result.err;
        // The curve that ends below resonance only gets a note; it is still fitted and appears in
        // the JSON.
        EXPECT_NE (result.err.find ("note: " + low + ": the curve ends below the resonance"), std::string::npos) << result.err;

        const auto json = readJson (result.out);
        ASSERT_TRUE (json.has_value()) << result.out;
        // Four objects: lossy, plain, low and few. The unreadable file is left out, but the one
        // with too few points still gets an object.
        ASSERT_EQ (json->elements.size(), 4u);

        // Written to 7 digits and 0.001 degree, the curves still give the circuit to a part in
        // ten thousand; the resonance of the loss-free one is sqrt (1 / (L C) - R^2 / L^2) / 2 pi.
        const auto number = [] (const JsonValue& object, const char* key)
        { return object.find (key)->kind == JsonValue::Kind::number ? object.find (key)->number : std::nan (""); };

        // The first three curves, low included, must give R and L to one part in ten thousand.
        for (size_t i = 0; i < 3; ++i)
        {
            const auto& object = json->elements[i];
            SCOPED_TRACE (object.find ("file")->string);
            EXPECT_NEAR (number (object, "dcResistanceOhm"), 8200.0, 8200.0 * 1.0e-4);
            EXPECT_NEAR (number (object, "inductanceH"), 4.4, 4.4 * 1.0e-4);
        }

        EXPECT_EQ (json->elements[0].find ("file")->string, lossy);
        EXPECT_EQ (json->elements[0].find ("lossModel")->string, "parallel resistance");
        EXPECT_NEAR (number (json->elements[0], "lossResistanceOhm"), 300.0e3, 300.0e3 * 1.0e-3);
        EXPECT_NEAR (number (json->elements[0], "capacitanceF"), 650.0e-12, 650.0e-12 * 1.0e-4);

        // 1 / (4.4 × 650e-12) = 3.497e8, and (8200 / 4.4)² = 3.473e6. The square root of their
        // difference is 18 606, and divided by 2π that is about 2961 Hz.
        const auto resonance = std::sqrt (1.0 / (4.4 * 650.0e-12) - std::pow (8200.0 / 4.4, 2.0)) / twoPi;
        EXPECT_EQ (json->elements[1].find ("lossModel")->string, "none");
        EXPECT_EQ (json->elements[1].find ("lossResistanceOhm")->kind, JsonValue::Kind::null);
        EXPECT_NEAR (number (json->elements[1], "resonanceHz"), resonance, resonance * 1.0e-4);
        EXPECT_LT (number (json->elements[1], "fitResidualPercent"), 0.001);

        // Ending below resonance leaves the capacitance and the resonance as null, while R and L
        // are still given.
        EXPECT_EQ (json->elements[2].find ("capacitanceF")->kind, JsonValue::Kind::null);
        EXPECT_EQ (json->elements[2].find ("resonanceHz")->kind, JsonValue::Kind::null);

        EXPECT_EQ (json->elements[3].find ("file")->string, few);
        // Too few points give an object whose values are all null, such as dcResistanceOhm here.
        EXPECT_EQ (json->elements[3].find ("dcResistanceOhm")->kind, JsonValue::Kind::null);

        // The files that can be fitted alone: status 0, the table a line each under its header.
        const auto table = run ({"--impedance", lossy, plain, low});
        EXPECT_EQ (table.status, exitSuccess) << table.err;
        EXPECT_EQ (std::count (table.out.begin(), table.out.end(), '\n'), 4);
        EXPECT_NE (table.out.find ("parallel resistance"), std::string::npos) << table.out;
    }

    //==============================================================================
    TEST_F (AnalyseCommand, PickupModeDerivesInductanceAndCapacitanceFromTwoFiles)
    {
        const auto plain = folder.writeTwoColumns ("pickup.txt", pickupCurve (120.0e-12));
        // The same pickup with 1 nF added; its plot name "with 1n" is expected back as the
        // capacitor curve's name.
        const auto loaded = folder.writePlot ("with-1n.curvix", "with 1n", pickupCurve (120.0e-12 + 1.0e-9));

        // Options may come in any order, --json last included; "1nF" and "6k" carry units.
        const auto result = run ({"--pickup", plain, "--with-capacitor", "1nF", loaded, "--dc-resistance", "6k", "--json"});
        ASSERT_EQ (result.status, exitSuccess) << result.err;

        const auto json = readJson (result.out);
        ASSERT_TRUE (json.has_value()) << result.out;
        EXPECT_NEAR (json->find ("inductanceH")->number, 2.5, 2.5 * 0.01);
        EXPECT_NEAR (json->find ("capacitanceF")->number, 120.0e-12, 120.0e-12 * 0.01);
        EXPECT_EQ (json->find ("lossResistanceOhm")->kind, JsonValue::Kind::null);
        // A DC resistance was given, so it is not taken as zero. The text run below leaves it out
        // and expects "R/R_L taken as 0".
        EXPECT_FALSE (json->find ("resistanceAssumedZero")->boolean);
        EXPECT_EQ (json->find ("pickupCurve")->string, "pickup");
        EXPECT_EQ (json->find ("capacitorCurve")->string, "with 1n");

        // Under the default load (470 pF cable, 111 k) the resonance drops well below the
        // unloaded one and flattens.
        EXPECT_LT (json->find ("loadedPeakHz")->number, 0.6 * json->find ("naturalHz")->number);
        EXPECT_LT (json->find ("loadedQ")->number, json->find ("measuredQ")->number);
        EXPECT_GT (json->find ("loadedPeakHeightDb")->number, 0.0);

        const auto text = run ({"--pickup", plain, "--with-capacitor", "1n", loaded});
        ASSERT_EQ (text.status, exitSuccess);
        EXPECT_NE (text.out.find ("R/R_L taken as 0"), std::string::npos);
        EXPECT_NE (text.out.find ("inductance L"), std::string::npos);
    }

    TEST_F (AnalyseCommand, PickupModeNamesTheCurveItTookAndRefusesNonsense)
    {
        // The export holds two curves, so pickup mode has to pick one of them.
        const auto both = folder.writeExport ("both.csv", {{"plain", pickupCurve (120.0e-12)}, {"second", pickupCurve (300.0e-12)}});
        const auto loaded = folder.writeTwoColumns ("loaded.txt", pickupCurve (1.12e-9));
        const auto flat = folder.write ("flat.txt", "100 0\n200 0\n300 0\n400 0\n500 0\n600 0\n");

        const auto first = run ({"--pickup", both, "--with-capacitor", "1n", loaded});
        EXPECT_EQ (first.status, exitSuccess);
        // Taking the first curve succeeds, but it is named on stderr.
        EXPECT_NE (first.err.find ("holds 2 curves; using the first, \"plain\""), std::string::npos) << first.err;

        // Swapping the files puts the higher-frequency curve (120 pF) in the capacitor's place.
        // The flat file's six points all sit at 0 dB. A load capacitance of 1 nF is more than the
        // pickup's own capacitance of about 120 pF.
        const std::pair<std::vector<std::string>, const char*> failures[] {
            {{"--pickup", loaded, "--with-capacitor", "1n", both}, "must be below"},
            {{"--pickup", flat, "--with-capacitor", "1n", loaded}, "no second-order fit"},
            {{"--pickup", folder.path ("gone.txt"), "--with-capacitor", "1n", loaded}, "no such file"},
            {{"--pickup", both, "--with-capacitor", "1n", loaded, "--load-capacitance", "1n"}, "leaves none for the pickup"},
        };

        for (const auto& [arguments, expected] : failures)
        {
            const auto result = run (arguments);
            EXPECT_EQ (result.status, exitSomeFailed) << expected;
            // A failure in pickup mode writes nothing to stdout.
            EXPECT_EQ (result.out, "");
            EXPECT_NE (result.err.find (expected), std::string::npos) << result.err;
        }
    }
} // namespace
} // namespace curvix::analyse
