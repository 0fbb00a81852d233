// The built curvix-analyse program: its exit statuses and which stream says what.

#include "AnalyseFiles.h"
#include "JsonReader.h"

#include "support/ProgramRun.h"

#include <gtest/gtest.h>

namespace curvix::analyse
{
namespace
{
    using testing::pickupCurve;

    class AnalyseProgram : public ::testing::Test
    {
    protected:
        /** Runs the program with the arguments, its output streams going to files, and waits. */
        ProgramRun run (const std::vector<std::string>& arguments)
        {
            // The program's path comes from CURVIX_ANALYSE_PROGRAM, which is defined outside this
            // file. The folder's path is passed as the third argument, so every run of one test
            // uses the same folder.
            return runProgram (CURVIX_ANALYSE_PROGRAM, arguments, folder.path (""));
        }

        // Holds the input files that each test writes.
        testing::TemporaryFolder folder;
    };

    TEST_F (AnalyseProgram, ExitStatusSaysWhetherEveryFileWasRead)
    {
        const auto good = folder.writePlot ("good.curvix", "good", pickupCurve (470.0e-12));
        // Only a path: nothing writes this file, so the program cannot find it.
        const auto missing = folder.path ("missing.txt");
        const auto impedance = folder.writeImpedance ("good.zma", {"good", testing::humbuckerImpedance (0.0)});
        // The second argument to humbuckerImpedance makes a file the impedance fit cannot use, as
        // the case that expects 'few.zma: nothing could be fitted' shows.
        const auto fewPoints = folder.writeImpedance ("few.zma", {"few", testing::humbuckerImpedance (0.0, 45.0)});

        struct Case
        {
            std::vector<std::string> arguments;
            int exitCode;
            bool reportOnStdout;
            // An empty string means stderr must be empty. Any other text only has to appear
            // somewhere in stderr.
            const char* onStderr;
        };

        // The table uses three statuses. 0 means every file was read. 1 means some file failed,
        // and the files that were read are still reported on stdout. 2 means a usage mistake, with
        // nothing on stdout. '--with-capacitor 1n' parses but gives 1 with 'must be below' and no
        // report, while 'lots' is refused as usage.
        const Case cases[] {
            {{good}, 0, true, ""},
            {{"--json", good}, 0, true, ""},
            {{good, missing}, 1, true, "missing.txt: no such file"},
            {{missing}, 1, true, "no such file"},
            {{}, 2, false, "Usage: curvix-analyse"},
            {{"--frobnicate", good}, 2, false, "unknown option '--frobnicate'"},
            {{"--pickup", good, "--with-capacitor", "lots", good}, 2, false, "--with-capacitor"},
            {{"--pickup", good, "--with-capacitor", "1n", good}, 1, false, "must be below"},
            {{"--help"}, 0, true, ""},
            {{"--impedance", impedance}, 0, true, ""},
            {{"--impedance", "--json", impedance, fewPoints}, 1, true, "few.zma: nothing could be fitted"},
            {{"--impedance", impedance, missing}, 1, true, "missing.txt: no such file"},
            {{"--impedance"}, 2, false, "--impedance needs a file"},
        };

        for (const auto& c : cases)
        {
            const auto result = run (c.arguments);
            // Each failure message then carries what the program wrote to stderr.
            SCOPED_TRACE (result.err);
            EXPECT_EQ (result.exitCode, c.exitCode);
            // Only checks whether stdout is empty or not. The content of the report is checked by
            // other tests.
            EXPECT_EQ (! result.out.empty(), c.reportOnStdout);

            // The first character is enough to tell the empty string from the others.
            if (*c.onStderr == '\0')
            {
                EXPECT_EQ (result.err, "");
            }
            else
            {
                EXPECT_NE (result.err.find (c.onStderr), std::string::npos);
            }
        }
    }

    TEST_F (AnalyseProgram, AMillionPointExportIsAnalysedAtEveryPoint)
    {
        // 0.02 Hz steps from DC to 20 kHz: a million points and their DC line, some 25 MB.
        const auto file = folder.write ("fine.txt", testing::linearExport (470.0e-12, 0.02, 1000000));
        // --json is used so that the point count and f0 can be read back as numbers.
        const auto result = run ({"--json", file});
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (result.err, "");
        const auto json = testing::readJson (result.out);
        ASSERT_TRUE (json.has_value()) << result.out;
        ASSERT_EQ (json->elements.size(), 1u);
        // The count must be the whole million, so the analyser used every point it was given.
        EXPECT_EQ (json->elements[0].find ("points")->number, 1000000.0);
        // 2.5 H and 470 pF with 6 kohm into 1 Mohm: sqrt (1.006 / (2.5 H x 470 pF)) / 2 pi.
        EXPECT_NEAR (json->elements[0].find ("f0Hz")->number, 4657.0, 4657.0 * 0.003);
    }

    // Without --json the program prints a table.
    TEST_F (AnalyseProgram, TableNamesTheCurveAndItsResonance)
    {
        const auto result = run ({folder.writePlot ("bridge.curvix", "bridge", pickupCurve (470.0e-12))});
        ASSERT_EQ (result.exitCode, 0) << result.err;
        // rfind starting at 0 only matches at the very start, so stdout must begin with the
        // header's file column.
        EXPECT_EQ (result.out.rfind ("file", 0), 0u);
        // The row gives the path and the curve name, separated by two spaces.
        EXPECT_NE (result.out.find ("bridge.curvix  bridge"), std::string::npos) << result.out;
    }
} // namespace
} // namespace curvix::analyse
