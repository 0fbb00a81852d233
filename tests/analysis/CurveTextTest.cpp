// Curves read from text: two-column exports of measuring programs and Curvix's own CSV export,
// from memory and from files.

#include "analysis/CurveText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace curvix::analysis
{
namespace
{
    void expectPoints (const NamedCurve& curve, const std::vector<std::pair<double, double>>& expected)
    {
        ASSERT_EQ (curve.points.size(), expected.size()) << curve.name;

        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ (curve.points[i].hz, expected[i].first) << curve.name << " " << i;

            if (std::isnan (expected[i].second))
            {
                EXPECT_TRUE (std::isnan (curve.points[i].db)) << curve.name << " " << i;
            }
            else
            {
                EXPECT_EQ (curve.points[i].db, expected[i].second) << curve.name << " " << i;
            }
        }
    }

    constexpr double gap = std::numeric_limits<double>::quiet_NaN();

    //==============================================================================
    TEST (TwoColumnText, ReadsTheFirstTwoNumbersOfEveryDataLineWhateverTheSeparator)
    {
        const std::pair<const char*, std::string> files[] {
            {"REW-like with comments and phase", "* Measurement data\r\n* Freq(Hz) SPL(dB) Phase(degrees)\r\n100.000, -3.5, 12.0\r\n200.000, 1.25, -4\r\n400, 2e1, 0\r\n"},
            {"tabs, LF", "Freq\tdB\n100\t-3.5\n200\t1.25\n400\t20\n"},
            {"spaces and indentation", "  100   -3.5\n\n 200 1.25  7 8 9\n400    +20\n"},
            {"semicolons, CR only", "Hz;dB\r100;-3.5\r200;1.25\r400;20\r"},
            {"byte-order mark, no final line end", "\xef\xbb\xbf"
                                                   "100 -3.5\n200 1.25\n400 20"},
            {"a header that starts with a digit-like word", "1st column Hz, 2nd dB\n100,-3.5\n200,1.25\n400,20\n"},
        };

        for (const auto& [name, text] : files)
        {
            SCOPED_TRACE (name);
            const auto result = readTwoColumnText (text, "pickup");
            ASSERT_EQ (result.error, "");
            ASSERT_EQ (result.curves.size(), 1u);
            EXPECT_EQ (result.curves[0].name, "pickup");
            expectPoints (result.curves[0], {{100.0, -3.5}, {200.0, 1.25}, {400.0, 20.0}});
        }
    }

    TEST (TwoColumnText, RefusesWhatCannotBeACurveSayingWhere)
    {
        const std::pair<std::string, const char*> files[] {
            {"", "no data lines"},
            {"* only a comment\nFreq dB\n", "no data lines"},
            {"\x01\x02\x03\xff\xfe binary", "no data lines"},
            {"100 1\n200\n", "line 2"},
            {"100 1\n200 abc\n", "line 2"},
            {"100 1\n200 nan\n", "line 2"},
            {"100 1\n200 1e999\n", "line 2"},
            {"100 1\n100 2\n", "not above the previous"},
            {"100 1\n50 2\n", "not above the previous"},
            {"0 1\n", "not between"},
            {"-100 1\n", "not between"},
            {"2000000 1\n", "not between"},
            {"100 1\n200 1001\n", "beyond"},
            {"100 1\n200 -5000\n", "beyond"},
        };

        for (const auto& [text, expected] : files)
        {
            const auto result = readTwoColumnText (text, "x");
            EXPECT_TRUE (result.curves.empty()) << text;
            EXPECT_NE (result.error.find (expected), std::string::npos) << text << " -> " << result.error;
        }
    }

    TEST (TwoColumnText, RefusesTooManyPointsAndTooMuchText)
    {
        std::string text;

        for (size_t i = 1; i <= maxCurveFilePoints + 1; ++i)
            text += std::to_string (i) + " 0\n";

        EXPECT_NE (readTwoColumnText (text, "x").error.find ("more than 20000 points"), std::string::npos);

        std::string huge (maxCurveFileBytes + 1, '*');
        EXPECT_NE (readTwoColumnText (huge, "x").error.find ("larger than"), std::string::npos);
        EXPECT_NE (readCurvixCsv (huge).error.find ("larger than"), std::string::npos);
    }

    //==============================================================================
    TEST (CurvixCsv, ReadsEveryColumnAsANamedCurveWithGaps)
    {
        // As the export writes it: the live curve, an unnamed slot and a named one.
        const std::string text = "Frequency, (Hz)\tDUT\t\tneck pickup\r\n"
                                 "40.00\t0.0000\t\t0.0000\r\n"
                                 "41.00\t0.2000\t0.0000\t\r\n"
                                 "42.00\t\t-1.5000\t3.2500\r\n";
        const auto result = readCurvixCsv (text);
        ASSERT_EQ (result.error, "");
        ASSERT_EQ (result.curves.size(), 3u);

        EXPECT_EQ (result.curves[0].name, "DUT");
        EXPECT_EQ (result.curves[1].name, "");
        EXPECT_EQ (result.curves[2].name, "neck pickup");
        expectPoints (result.curves[0], {{40.0, 0.0}, {41.0, 0.2}, {42.0, gap}});
        expectPoints (result.curves[1], {{40.0, gap}, {41.0, 0.0}, {42.0, -1.5}});
        expectPoints (result.curves[2], {{40.0, 0.0}, {41.0, gap}, {42.0, 3.25}});
    }

    TEST (CurvixCsv, AcceptsLfLineEndsAndRowsWithoutTheirTrailingEmptyCells)
    {
        const auto result = readCurvixCsv ("Frequency, (Hz)\tA\tB\n100.00\t1.0000\n200.00\t2.0000\t3.0000\n\n");
        ASSERT_EQ (result.error, "");
        expectPoints (result.curves[0], {{100.0, 1.0}, {200.0, 2.0}});
        expectPoints (result.curves[1], {{100.0, gap}, {200.0, 3.0}});
    }

    TEST (CurvixCsv, RefusesBrokenTables)
    {
        const std::pair<const char*, const char*> files[] {
            {"Frequency, (Hz)\r\n", "names no curves"},
            {"Frequency, (Hz)\tDUT\r\n", "no data lines"},
            {"Frequency, (Hz)\tDUT\r\n100.00\t1.0\t2.0\r\n", "more cells"},
            {"Frequency, (Hz)\tDUT\r\nabc\t1.0\r\n", "expected a frequency"},
            {"Frequency, (Hz)\tDUT\r\n100.00\tx\r\n", "expected a level"},
            {"Frequency, (Hz)\tDUT\r\n100.00\t1.0\r\n100.00\t2.0\r\n", "line 3"},
            {"Frequency, (Hz)\tDUT\r\n100.00\t1e5\r\n", "beyond"},
            {"Frequency, (Hz)\tDUT\r\n0.00\t1.0\r\n", "not between"},
            {"Hz\tDUT\r\n100\t1\r\n", "not the header"},
        };

        for (const auto& [text, expected] : files)
        {
            const auto result = readCurvixCsv (text);
            EXPECT_TRUE (result.curves.empty()) << text;
            EXPECT_NE (result.error.find (expected), std::string::npos) << text << " -> " << result.error;
        }
    }

    //==============================================================================
    TEST (CurveFileKind, IsToldByTheContent)
    {
        const std::pair<std::string, CurveFileKind> cases[] {
            {"<?xml version=\"1.0\"?><plot/>", CurveFileKind::plotXml},
            {"\r\n  <plot name=\"x\">", CurveFileKind::plotXml},
            {"\xef\xbb\xbf<plot/>", CurveFileKind::plotXml},
            {std::string ("\xff\xfe<\0", 4), CurveFileKind::plotXml},
            {"Frequency, (Hz)\tDUT\r\n", CurveFileKind::curvixCsv},
            {"\xef\xbb\xbf"
             "Frequency, (Hz)\tDUT\r\n",
             CurveFileKind::curvixCsv},
            {"100 1\n", CurveFileKind::twoColumnText},
            {"", CurveFileKind::twoColumnText},
            {"* Frequency, (Hz)\n", CurveFileKind::twoColumnText},
        };

        for (const auto& [text, kind] : cases)
            EXPECT_EQ (detectCurveFileKind (text), kind) << text;

        EXPECT_NE (readCurveText ("<plot/>", "x").error.find ("plot file"), std::string::npos);
        EXPECT_EQ (readCurveText ("Frequency, (Hz)\tA\tB\n1\t2\t3\n", "x").curves.size(), 2u);
        EXPECT_EQ (readCurveText ("1 2\n", "x").curves.at (0).name, "x");
    }

    //==============================================================================
    class CurveFiles : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            char pattern[] = "/tmp/curvix-curve-text.XXXXXX";
            ASSERT_NE (mkdtemp (pattern), nullptr);
            folder = pattern;
        }

        void TearDown() override { std::filesystem::remove_all (folder); }

        std::string write (const std::string& name, const std::string& content)
        {
            const auto path = folder + "/" + name;
            std::ofstream (path, std::ios::binary) << content;
            return path;
        }

        std::string folder;
    };

    TEST_F (CurveFiles, ReadsByContentAndNamesTwoColumnCurvesAfterTheFile)
    {
        const auto text = readCurveFile (write ("bridge pickup.frd", "20 1\n30 2\n"));
        ASSERT_EQ (text.error, "");
        EXPECT_EQ (text.curves.at (0).name, "bridge pickup");

        // A CSV export named like anything else is still read as one.
        const auto csv = readCurveFile (write ("export.txt", "Frequency, (Hz)\tDUT\r\n40.00\t0.0000\r\n"));
        ASSERT_EQ (csv.error, "");
        EXPECT_EQ (csv.curves.at (0).name, "DUT");
    }

    TEST_F (CurveFiles, PlotFilesGoToThePlotReaderGivenAndAreRefusedWithoutOne)
    {
        const auto plot = write ("a.curvix", "<?xml version=\"1.0\"?>\n<plot/>");
        const auto text = write ("b.txt", "1 2\n");
        std::vector<std::string> asked;
        const PlotFileReader reader = [&asked] (const std::string& path)
        {
            asked.push_back (path);
            CurveReadResult result;
            result.curves.push_back ({"from the plot reader", {}});
            return result;
        };

        EXPECT_EQ (readCurveFile (plot, reader).curves.at (0).name, "from the plot reader");
        EXPECT_EQ (readCurveFile (text, reader).curves.at (0).name, "b");
        EXPECT_EQ (asked, std::vector<std::string> {plot});
        EXPECT_NE (readCurveFile (plot).error.find ("plot file"), std::string::npos);
    }

    TEST_F (CurveFiles, SaysWhyAFileCannotBeRead)
    {
        EXPECT_EQ (readCurveFile (folder + "/missing.txt").error, "no such file");
        EXPECT_NE (readCurveFile (folder).error.find ("folder"), std::string::npos);
        EXPECT_NE (readCurveFile ("/dev/null").error.find ("not a plain file"), std::string::npos);

        const auto big = write ("big.txt", std::string (maxCurveFileBytes + 1, '1'));
        EXPECT_NE (readCurveFile (big).error.find ("larger than"), std::string::npos);

        const auto empty = write ("empty.txt", "");
        EXPECT_NE (readCurveFile (empty).error.find ("no data lines"), std::string::npos);

        if (geteuid() != 0)
        {
            const auto locked = write ("locked.txt", "1 2\n");
            std::filesystem::permissions (locked, std::filesystem::perms::none);
            EXPECT_NE (readCurveFile (locked).error.find ("cannot be opened"), std::string::npos);
        }

        // Exactly at the limit is still read.
        EXPECT_EQ (readFileBytes (write ("limit.txt", std::string (1000, 'x')), 1000).bytes.size(), 1000u);
        EXPECT_NE (readFileBytes (write ("over.txt", std::string (1001, 'x')), 1000).error.find ("larger"), std::string::npos);
    }
} // namespace
} // namespace curvix::analysis
