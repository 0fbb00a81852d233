// Reading a curve file for a slot or the analyser: what each kind of file gives, and why a file
// gives nothing.

#include "plots/CurveFileImport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace curvix
{
namespace
{
    using Refusal = CurveFileImport::Refusal;
    using Naming = CurveFileImport::TextCurveName;

    struct CurveFileImportTest : ::testing::Test
    {
        // createTempFile only picks a unique path in the temporary folder; SetUp makes a directory
        // there, so each test gets its own folder and TearDown deletes it with everything written
        // into it.
        juce::File folder = juce::File::createTempFile ("curve-import");

        void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
        void TearDown() override { folder.deleteRecursively(); }

        std::string write (const juce::String& name, const juce::String& content)
        {
            const auto file = folder.getChildFile (name);
            // With false, false and nullptr the text is written as single-byte text with no
            // byte-order mark and its line endings left as given, so the \r\n and \t cases reach
            // the reader byte for byte.
            EXPECT_TRUE (file.replaceWithText (content, false, false, nullptr));
            // EXPECT rather than ASSERT, because an ASSERT cannot leave a function that returns a
            // value; a failed write still returns the path, and the read that follows then fails
            // on its own.
            return file.getFullPathName().toStdString();
        }
    };

    TEST_F (CurveFileImportTest, APlotFileGivesItsSeriesAndTheSameCurveAsPoints)
    {
        // rms 0.1 is the reference; 1.0 is 20 dB above it, 0.01 at 200 Hz was not measured.
        const auto path = write ("neck.curvix", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                "<plot name=\"Strat neck\" uuid=\"x\"><data>"
                                                "<pt f=\"100\" rms=\"0.1\"/><pt f=\"200\" rms=\"nan\"/><pt f=\"1000\" rms=\"1\"/>"
                                                "</data></plot>\n");

        // Naming::fileName is asked for, yet the checks below find the plot's own name attribute,
        // not "neck", on both the plot and its curve.
        const auto imported = CurveFileImport::read (path, Naming::fileName);

        ASSERT_TRUE (imported.wasRead()) << imported.reason;
        // A plot file gives two things: the stored series with its raw rms values, and that series
        // turned into one curve in dB.
        ASSERT_TRUE (imported.plot.has_value());
        EXPECT_EQ (imported.plot->name, "Strat neck");
        ASSERT_EQ (imported.plot->data.points.size(), 3);
        EXPECT_EQ (imported.plot->data.points[2].rms, 1.0f);

        ASSERT_EQ (imported.curves.size(), 1u);
        const auto& curve = imported.curves.front();
        EXPECT_EQ (curve.name, "Strat neck");
        ASSERT_EQ (curve.points.size(), 3u);
        EXPECT_EQ (curve.points[0].hz, 100.0);
        // The first measured point is the reference, so 20 log10 (0.1 / 0.1) = 0 exactly.
        EXPECT_EQ (curve.points[0].db, 0.0);
        EXPECT_TRUE (std::isnan (curve.points[1].db));
        // 20 log10 (1.0 / 0.1) = 20, but 0.1 is not exact as a float, so the result misses 20 by a
        // hair and is compared with a tolerance.
        EXPECT_NEAR (curve.points[2].db, 20.0, 1.0e-5);
    }

    TEST_F (CurveFileImportTest, TextIsNamedAfterItsHeaderOnlyWhenAsked)
    {
        // A header line that names the curve, then two space-separated data lines.
        const auto named = write ("tele.txt", "* Name: Tele neck\n100 0\n1000 3.5\n");
        // No header and tab-separated, in a file whose name has a space and the .frd extension.
        const auto plain = write ("bridge pickup.frd", "100\t0\n1000\t-1\n");

        struct Case
        {
            std::string path;
            Naming naming;
            const char* name;
        };

        // The header name is used only with headerOrFileName and only when a header is there;
        // every other case takes the file name without its extension.
        const Case cases[] = {
            {named, Naming::headerOrFileName, "Tele neck"},
            {named, Naming::fileName, "tele"},
            {plain, Naming::headerOrFileName, "bridge pickup"},
            {plain, Naming::fileName, "bridge pickup"},
        };

        for (const auto& c : cases)
        {
            const auto imported = CurveFileImport::read (c.path, c.naming);
            ASSERT_TRUE (imported.wasRead()) << imported.reason;
            // Text files give curves only, never a stored plot series.
            EXPECT_FALSE (imported.plot.has_value());
            ASSERT_EQ (imported.curves.size(), 1u);
            EXPECT_EQ (imported.curves[0].name, c.name);
            ASSERT_EQ (imported.curves[0].points.size(), 2u);
            EXPECT_EQ (imported.curves[0].points[1].hz, 1000.0);
        }
    }

    TEST_F (CurveFileImportTest, ATableGivesEveryColumnInItsOrder)
    {
        // A comma inside the first heading does not split columns here, because the columns are
        // split on tabs; the bridge column's second cell is empty.
        const auto path = write ("export.csv", "Frequency, (Hz)\tDUT\tbridge\r\n100\t0\t1\r\n1000\t3\t\r\n");

        const auto imported = CurveFileImport::read (path, Naming::headerOrFileName);

        ASSERT_TRUE (imported.wasRead()) << imported.reason;
        // Each column after the frequency becomes one curve, named by its heading and kept in
        // column order.
        ASSERT_EQ (imported.curves.size(), 2u);
        EXPECT_EQ (imported.curves[0].name, "DUT");
        EXPECT_EQ (imported.curves[1].name, "bridge");
        // Table cells are read as dB as they stand, unlike the rms values of a plot file.
        EXPECT_EQ (imported.curves[0].points[1].db, 3.0);
        // The empty cell becomes a NaN gap in its place, so the second column still has a point at
        // 1000 Hz.
        EXPECT_TRUE (std::isnan (imported.curves[1].points[1].db));
    }

    TEST_F (CurveFileImportTest, ReadsByContentAndNamesTwoColumnCurvesAfterTheFile)
    {
        const auto text = CurveFileImport::read (write ("bridge pickup.frd", "20 1\n30 2\n"), Naming::fileName);
        ASSERT_EQ (text.refusal, Refusal::none) << text.reason;
        // A two-column file without a header takes the file name, minus its extension.
        EXPECT_EQ (text.curves.at (0).name, "bridge pickup");

        // A CSV export named like anything else is still read as one.
        const auto csv = CurveFileImport::read (write ("export.txt", "Frequency, (Hz)\tDUT\r\n40.00\t0.0000\r\n"), Naming::fileName);
        ASSERT_EQ (csv.refusal, Refusal::none) << csv.reason;
        // The column heading names the curve even though fileName naming was asked for.
        EXPECT_EQ (csv.curves.at (0).name, "DUT");
    }

    TEST_F (CurveFileImportTest, AFileThatCannotBeUsedGivesNoCurveAndSaysWhy)
    {
        struct Case
        {
            std::string path;
            Refusal refusal;
            const char* reasonContains;
        };

        // An empty reasonContains matches any reason, so the two plot-file cases check only the
        // kind of refusal; /dev/null exists but is a device, not a regular file.
        const Case cases[] = {
            {write ("broken.curvix", "<?xml version=\"1.0\"?>\n<plot name=\"x\"><data><pt f=\"100\""), Refusal::notAPlotFile, ""},
            {write ("no-data.curvix", "<?xml version=\"1.0\"?>\n<plot name=\"x\"/>\n"), Refusal::notAPlotFile, ""},
            {write ("words.txt", "hello\n"), Refusal::unreadableText, "no data lines"},
            {folder.getChildFile ("missing.txt").getFullPathName().toStdString(), Refusal::unreadableFile, "no such file"},
            {folder.getFullPathName().toStdString(), Refusal::unreadableFile, "folder"},
            {"/dev/null", Refusal::unreadableFile, "not a plain file"},
        };

        for (const auto& c : cases)
        {
            const auto imported = CurveFileImport::read (c.path, Naming::headerOrFileName);
            EXPECT_EQ (imported.refusal, c.refusal) << c.path;
            // find ("") always returns 0, so this check passes for any reason when nothing is
            // expected.
            EXPECT_NE (imported.reason.find (c.reasonContains), std::string::npos) << imported.reason;
            EXPECT_TRUE (imported.curves.empty());
            EXPECT_FALSE (imported.plot.has_value());
        }
    }

    TEST_F (CurveFileImportTest, RunningOutOfMemoryIsARefusal)
    {
        // The limit below acts only through the counting allocator; where that is not in place the
        // test is skipped rather than run without a limit.
        if (! AllocationCounter::isActive())
            GTEST_SKIP() << "the sanitizer owns the allocator here";

        juce::String lines;

        // Frequencies 0.1 to 10000.0 in 0.1 steps, with levels cycling 0 to 9: 100000 points.
        for (int i = 1; i <= 100000; ++i)
            lines << juce::String (0.1 * i, 1) << "\t" << juce::String (i % 10) << "\n";

        const auto path = write ("linear.txt", lines);
        // The lambda is called at once, so the AllocationLimit lives only during the read and ends
        // before the checks, which allocate themselves.
        const auto starved = [&]
        {
            // 1 << 20 = 1048576, too little for the 100000 points this file holds.
            const AllocationLimit limit (1 << 20);
            return CurveFileImport::read (path, Naming::fileName);
        }();

        EXPECT_EQ (starved.refusal, Refusal::notEnoughMemory);
        EXPECT_TRUE (starved.curves.empty());
        // Read again without a limit, the same file gives every point, so the refusal above came
        // from the limit and not from the file.
        EXPECT_EQ (CurveFileImport::read (path, Naming::fileName).curves.at (0).points.size(), 100000u);
    }
} // namespace
} // namespace curvix
