// Curves read from text: two-column exports of measuring programs and Curvix's own CSV export,
// from memory and from files.

#include "analysis/CurveText.h"

#include "analysis/CurveAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace curvix::analysis
{
namespace
{
    // Checks a curve against expected (hz, dB) pairs with exact equality, so a reader must produce
    // the very doubles the literals parse to; a NaN in the expected list stands for a gap and is
    // checked with isnan, because NaN never compares equal to itself.
    void expectPoints (const NamedCurve& curve, const std::vector<std::pair<double, double>>& expected)
    {
        // ASSERT returns from this helper only, not from the calling test, and keeps the loop
        // below from indexing past the end of a shorter curve.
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

    // The level the CSV reader leaves where a cell is empty, as
    // ReadsEveryColumnAsANamedCurveWithGaps shows.
    constexpr double gap = std::numeric_limits<double>::quiet_NaN();

    //==============================================================================
    TEST (TwoColumnText, ReadsTheFirstTwoNumbersOfEveryDataLineWhateverTheSeparator)
    {
        // Every text holds the same three points behind different separators; words without
        // numbers are skipped, and columns after the second (phase, or "7 8 9") are ignored. "2e1"
        // and "+20" both read as 20, so exponents and a plus sign are accepted.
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
            // Names the case in every failure, including those raised inside expectPoints, which
            // only knows the curve's name, and that is "pickup" for all cases.
            SCOPED_TRACE (name);
            // Two-column text carries no curve name, so the second argument becomes the name, as
            // the next lines check.
            const auto result = readTwoColumnText (text, "pickup");
            ASSERT_EQ (result.error, "");
            ASSERT_EQ (result.curves.size(), 1u);
            EXPECT_EQ (result.curves[0].name, "pickup");
            expectPoints (result.curves[0], {{100.0, -3.5}, {200.0, 1.25}, {400.0, 20.0}});
        }
    }

    TEST (TwoColumnText, RefusesWhatCannotBeACurveSayingWhere)
    {
        // Each error is found as a substring, so messages may carry more detail. "0 1" gives "no
        // data lines" rather than a range error: a 0 Hz line is dropped, while -100 Hz is refused.
        // "1e999" overflows a double and is refused like "nan".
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
            {"-100 1\n", "out of range: frequencies above 0 Hz up to 1MHz are read"},
            {"2000000 1\n", "out of range"},
            {"0 1\n", "no data lines"},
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

        // Frequencies step by 0.01 Hz: to_string(100 + i % 100).substr(1) gives two digits with a
        // leading zero, e.g. i = 5 gives "105" then "05", so "0.05"; i = 150 gives "1.50". All
        // rise strictly, and the last of maxCurveFilePoints + 1 lines is the one refused.
        for (size_t i = 1; i <= maxCurveFilePoints + 1; ++i)
            text += std::to_string (i / 100) + "." + std::to_string (100 + i % 100).substr (1) + " 0\n";

        const auto tooMany = readTwoColumnText (text, "x");
        EXPECT_TRUE (tooMany.curves.empty());
        // The message fixes maxCurveFilePoints at 1048576 and names the first line past it.
        EXPECT_EQ (tooMany.error, "line 1048577: more than 1048576 points");

        // A single line of asterisks would parse as a comment and give "no data lines", so only a
        // size check run before parsing can yield "larger than".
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
        // An empty header title still makes a column: curves[1] has the name "". An empty cell,
        // including the one left by a trailing tab, becomes a gap.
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
        // The first data row has fewer cells than the header names, so B gets a gap there; the
        // final blank line is skipped rather than refused.
        const auto result = readCurvixCsv ("Frequency, (Hz)\tA\tB\n100.00\t1.0000\n200.00\t2.0000\t3.0000\n\n");
        ASSERT_EQ (result.error, "");
        expectPoints (result.curves[0], {{100.0, 1.0}, {200.0, 2.0}});
        expectPoints (result.curves[1], {{100.0, gap}, {200.0, 3.0}});
    }

    TEST (CurvixCsv, RefusesBrokenTables)
    {
        // A row with more cells than the header is refused, but fewer are allowed (see above). A
        // table whose only column has no level is refused as a whole; compare
        // AColumnWithoutLevelsIsNamedForRefusal, where another column has levels. A first cell
        // other than "Frequency, (Hz)" makes the text "not the header".
        const std::pair<const char*, const char*> files[] {
            {"Frequency, (Hz)\r\n", "names no curves"},
            {"Frequency, (Hz)\tDUT\r\n", "no data lines"},
            {"Frequency, (Hz)\tDUT\r\n100.00\t1.0\t2.0\r\n", "more cells"},
            {"Frequency, (Hz)\tDUT\r\nabc\t1.0\r\n", "expected a frequency"},
            {"Frequency, (Hz)\tDUT\r\n100.00\tx\r\n", "expected a level"},
            {"Frequency, (Hz)\tDUT\r\n100.00\t1.0\r\n100.00\t2.0\r\n", "line 3"},
            {"Frequency, (Hz)\tDUT\r\n100.00\t1e5\r\n", "beyond"},
            {"Frequency, (Hz)\tDUT\r\n-1.00\t1.0\r\n", "out of range"},
            {"Frequency, (Hz)\tDUT\r\n0.00\t1.0\r\n", "no data lines below the header"},
            {"Frequency, (Hz)\tonly\r\n100.00\t\r\n200.00\t\r\n", "no column holds a level in dB"},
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
    // Text from other locales and long exports, written here as other tools write them.

    /** A number with the given decimals, as printf writes it. */
    std::string fixed (double value, int decimals)
    {
        char buffer[64];
        // printf uses the C locale the program starts in, so the decimal mark written here is a
        // point.
        std::snprintf (buffer, sizeof (buffer), "%.*f", decimals, value);
        return buffer;
    }

    /** The same, with the decimal comma of a German, French or Italian locale. */
    std::string withDecimalComma (double value, int decimals)
    {
        auto text = fixed (value, decimals);
        // fixed writes no grouping, so the only point is the decimal one: 200.5 with 3 decimals
        // gives "200.500", then "200,500".
        std::replace (text.begin(), text.end(), '.', ',');
        return text;
    }

    /** A pickup's level in dB: a resonance at 4.6 kHz with a Q of 3. */
    double pickupDb (double hz)
    {
        const auto x = hz / 4600.0;
        // Minus ten times log10 of a second-order low-pass's squared magnitude: 0 dB well below
        // 4.6 kHz, and at x = 1 the term is (1/3)^2, so +9.54 dB; the maximum lies at x = sqrt(1 -
        // 1/(2·3²)), about 4470 Hz.
        return -10.0 * std::log10 ((1.0 - x * x) * (1.0 - x * x) + (x / 3.0) * (x / 3.0));
    }

    /** Log-spaced frequencies from 20 Hz to 20 kHz, 96 to the octave. */
    std::vector<double> logSpacedFrequencies()
    {
        std::vector<double> frequencies;

        // 20·2^(i/96) ≤ 20000 holds up to i = 956, since 96·log2(1000) is about 956.7, so the list
        // has 957 frequencies.
        for (int i = 0; 20.0 * std::pow (2.0, i / 96.0) <= 20000.0; ++i)
            frequencies.push_back (20.0 * std::pow (2.0, i / 96.0));

        return frequencies;
    }

    TEST (TwoColumnText, ReadsDecimalCommasAsTheNumbersTheyMean)
    {
        // The separators here (tab, semicolon, spaces) leave the comma only one reading, a decimal
        // mark: "200,5" is 200.5.
        const std::pair<const char*, std::string> files[] {
            {"TAB", "Frequenz (Hz)\tPegel (dB)\tPhase (Grad)\r\n200,5\t-3,25\t12,0\r\n400\t0,5\t-4,75\r\n1000,25\t2\t0\r\n"},
            {"semicolon", "Frequenz;Pegel;Phase\r\n200,5;-3,25;12,0\r\n400;0,5;-4,75\r\n1000,25;2;0\r\n"},
            {"spaces", "* Fr\xc3\xa9quence (Hz)  Niveau (dB)\n  200,5   -3,25   12,0\n  400   0,5  -4,75\n 1000,25  2  0\n"},
            {"semicolons with spaces", "200,5 ; -3,25\n400 ; 0,5\n1000,25 ; 2\n"},
        };

        for (const auto& [name, text] : files)
        {
            SCOPED_TRACE (name);
            const auto result = readTwoColumnText (text, "steg");
            ASSERT_EQ (result.error, "");
            expectPoints (result.curves.at (0), {{200.5, -3.25}, {400.0, 0.5}, {1000.25, 2.0}});
        }
    }

    TEST (TwoColumnText, AGermanExportReadsAsTheSameExportWithDecimalPoints)
    {
        // As a measuring program writes it under a German locale: a header of comments, then
        // frequency, level and phase between semicolons, three decimals after a comma.
        std::string german = "* Messung: Tonabnehmer Steg\r\n* Datum: 12.03.2024 14:05\r\n* Frequenz (Hz);Pegel (dB);Phase (Grad)\r\n";
        std::string english = "* Frequency (Hz)\tLevel (dB)\tPhase (degrees)\r\n";

        for (const auto hz : logSpacedFrequencies())
        {
            const auto phase = -90.0 * hz / 20000.0;
            // Same values, same decimals: the reader must turn "4470,402" and "4470.402" into the
            // same double for the exact comparison at the end.
            german += withDecimalComma (hz, 3) + ";" + withDecimalComma (pickupDb (hz), 3) + ";" + withDecimalComma (phase, 2) + "\r\n";
            english += fixed (hz, 3) + "\t" + fixed (pickupDb (hz), 3) + "\t" + fixed (phase, 2) + "\r\n";
        }

        const auto fromGerman = readTwoColumnText (german, "steg");
        const auto fromEnglish = readTwoColumnText (english, "steg");
        ASSERT_EQ (fromGerman.error, "");
        ASSERT_EQ (fromEnglish.error, "");
        ASSERT_EQ (fromGerman.curves.at (0).points.size(), logSpacedFrequencies().size());

        std::vector<std::pair<double, double>> expected;

        for (const auto& p : fromEnglish.curves.at (0).points)
            expected.emplace_back (p.hz, p.db);

        expectPoints (fromGerman.curves.at (0), expected);
    }

    TEST (TwoColumnText, RefusesCommasThatCouldBeEitherNamingTheLine)
    {
        const std::pair<std::string, const char*> files[] {
            {"Frequenz;Pegel\n200,5;-3,25\n400.5;-1.5\n", "line 3: comma separators or a decimal point here, but decimal commas on line 2"},
            {"# Hz, dB\n100.0, -3.5\n200,5\t-3,25\n", "line 3: a decimal comma here, but comma separators or decimal points on line 2"},
            {"200,5\t-3.25\n", "line 1: a comma here could be a decimal mark or a separator"},
            {"1.000,5;-3,25\n", "line 1: a comma here could be a decimal mark or a separator"},
            {"1,000\t-3.5\n", "line 1: a comma here could be a decimal mark or a separator"},
            {"100,5\n200,5;-3,25\n", "line 1: expected a frequency and a level"},
        };

        for (const auto& [text, expected] : files)
        {
            SCOPED_TRACE (text);
            const auto result = readTwoColumnText (text, "x");
            EXPECT_TRUE (result.curves.empty());
            // The message must start with the expected text, so the line number comes first.
            EXPECT_EQ (result.error.find (expected), 0u) << result.error;
        }
    }

    TEST (TwoColumnText, CommaAndSpaceExportsAndHeaderlessFrdFilesReadAsBefore)
    {
        // A log-spaced export with "#" header lines and a comma and a space between the fields,
        // and the same points as a headerless .frd file.
        std::string exported = "# Pickup response\n# Smoothing: none\n# Frequency (Hz), Magnitude (dB), Phase (degrees)\n";
        std::string frd;
        std::vector<std::pair<double, double>> expected;

        for (const auto hz : logSpacedFrequencies())
        {
            const auto hzText = fixed (hz, 6);
            const auto dbText = fixed (pickupDb (hz), 3);
            exported += hzText + ", " + dbText + ", " + fixed (-hz / 300.0, 2) + "\n";
            frd += hzText + " " + dbText + " " + fixed (-hz / 300.0, 2) + "\r\n";
            // The expected values are parsed from the very text written, so they are what an exact
            // parse of six and three decimals gives.
            expected.emplace_back (std::stod (hzText), std::stod (dbText));
        }

        for (const auto& text : {exported, frd})
        {
            const auto result = readTwoColumnText (text, "x");
            ASSERT_EQ (result.error, "");
            expectPoints (result.curves.at (0), expected);
        }
    }

    TEST (TwoColumnText, ALinearExportFromDcLoadsWithoutItsDcLineAndIsAnalysed)
    {
        // Lines for 0 to 24000 Hz at 1 Hz steps; the 0 Hz line is dropped, leaving 24000 points
        // that start at 1 Hz.
        std::string text = "* Measurement data\n* Frequency Step: 1.0 Hz\n* Start Frequency: 0.000\n* Freq(Hz) SPL(dB) Phase(degrees)\n";

        for (int hz = 0; hz <= 24000; ++hz)
            text += fixed (hz, 6) + " " + fixed (hz == 0 ? -80.0 : pickupDb (hz), 3) + " 0.0000\n";

        const auto result = readTwoColumnText (text, "linear");
        ASSERT_EQ (result.error, "");
        const auto& points = result.curves.at (0).points;
        ASSERT_EQ (points.size(), 24000u);
        EXPECT_EQ (points.front().hz, 1.0);
        EXPECT_EQ (points.back().hz, 24000.0);

        const auto analysis = analyseCurve (points);
        EXPECT_EQ (analysis.pointsUsed, 24000);
        ASSERT_TRUE (analysis.peakHz.has_value());
        // The levels' rounding to 0.001 dB flattens the broad top over some hertz.
        EXPECT_NEAR (*analysis.peakHz, 4600.0 * std::sqrt (1.0 - 1.0 / 18.0), 20.0);
        ASSERT_TRUE (analysis.fit.has_value());
        EXPECT_NEAR (analysis.fit->naturalHz, 4600.0, 1.0);
        EXPECT_NEAR (analysis.fit->q, 3.0, 0.01);
    }

    TEST (TwoColumnText, AMillionPointExportLoadsAndIsAnalysedAtEveryPoint)
    {
        // 0.02 Hz steps from DC to 20 kHz: a million points and their DC line, some 25 MB.
        constexpr int steps = 1000000;
        std::string text = "* Frequency Step: 0.02 Hz\n* Start Frequency: 0.000\n";
        // Each line is about 20 to 25 characters; reserving up front avoids repeated reallocation
        // while a million lines are appended.
        text.reserve ((size_t) steps * 26);

        for (int i = 0; i <= steps; ++i)
            text += fixed (i * 0.02, 2) + "\t" + fixed (i == 0 ? -80.0 : pickupDb (i * 0.02), 4) + "\t0\n";

        const auto result = readTwoColumnText (text, "fine");
        ASSERT_EQ (result.error, "");
        const auto& points = result.curves.at (0).points;
        ASSERT_EQ (points.size(), (size_t) steps);
        EXPECT_EQ (points.back().hz, 20000.0);

        const auto analysis = analyseCurve (points);
        // pointsUsed equal to the point count shows analyseCurve thins out none of them.
        EXPECT_EQ (analysis.pointsUsed, steps);
        ASSERT_TRUE (analysis.fit.has_value());
        EXPECT_NEAR (analysis.fit->naturalHz, 4600.0, 1.0);
    }

    //==============================================================================
    TEST (CurvixCsv, BoundsTheCellsOfATableNotOnlyItsRows)
    {
        // A file of some 200 kB that would ask for gigabytes: a header of 100 000 empty titles,
        // then 20 000 rows.
        std::string wide = "Frequency, (Hz)" + std::string (100000, '\t') + "\r\n";

        for (int row = 1; row <= 20000; ++row)
            wide += std::to_string (row) + "\r\n";

        // 100000 tabs give 100000 empty titles after the first cell; the header alone is refused
        // before any row is stored. The 256 in the message is maxCurveFileColumns.
        EXPECT_EQ (readCurvixCsv (wide).error, "the header names more than 256 curves");

        // Within the columns, the cells: 256 curves of 4096 rows are exactly 2^20 points.
        std::string table = "Frequency, (Hz)";

        // Titles c0 to c255. Each row gives a level only to the first column, yet every column
        // still gets a point (a gap) per row, so the count is columns × rows: 256 × 4096 =
        // 1048576, just within the limit.
        for (size_t column = 0; column < maxCurveFileColumns; ++column)
            table += "\tc" + std::to_string (column);

        table += "\r\n";

        for (int row = 1; row <= 4096; ++row)
            table += std::to_string (row) + "\t1\r\n";

        const auto atLimit = readCurvixCsv (table);
        ASSERT_EQ (atLimit.error, "");
        EXPECT_EQ (atLimit.curves.size(), maxCurveFileColumns);
        EXPECT_EQ (atLimit.curves.back().points.size(), 4096u);

        table += "4097\t1\r\n";
        const auto beyond = readCurvixCsv (table);
        EXPECT_TRUE (beyond.curves.empty());
        EXPECT_EQ (beyond.error, "line 4098: more than 1048576 points in all its curves together");
    }

    TEST (CurvixCsv, AColumnWithoutLevelsIsNamedForRefusal)
    {
        // The table is read although "only" holds no level, because DUT does; it falls to
        // missingLevelsError to refuse such a curve one at a time.
        const auto result = readCurvixCsv ("Frequency, (Hz)\tDUT\tonly\r\n100.00\t0.0000\t\r\n200.00\t1.0000\t\r\n");
        ASSERT_EQ (result.error, "");
        ASSERT_EQ (result.curves.size(), 2u);
        EXPECT_EQ (missingLevelsError (result.curves[0]), "");
        EXPECT_EQ (missingLevelsError (result.curves[1]), "the curve \"only\" holds no level in dB");

        // Without a name the message names none. Points at 0 or -5 Hz, or at 5000 dB, do not count
        // as a level, while one usable point beside a gap is enough.
        EXPECT_EQ (missingLevelsError ({"", {}}), "the curve holds no level in dB");
        EXPECT_EQ (missingLevelsError ({"dc", {{0.0, 1.0}, {-5.0, 2.0}}}), "the curve \"dc\" holds no level in dB");
        EXPECT_EQ (missingLevelsError ({"absurd", {{100.0, 5000.0}}}), "the curve \"absurd\" holds no level in dB");
        EXPECT_EQ (missingLevelsError ({"one", {{100.0, gap}, {200.0, -1.0}}}), "");
    }

    //==============================================================================
    TEST (CurveFileKind, IsToldByTheContent)
    {
        // Leading blanks and a byte-order mark are passed over before "<". The four-byte case is
        // built with an explicit length because it holds a NUL, where a plain string literal would
        // stop. Empty text and a commented CSV header fall to two-column text, whose reader then
        // reports them.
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

        // readCurveText picks the reader by detectCurveFileKind: a plot file is refused here with
        // a message, a CSV table gives one curve per column, and plain text takes the given name.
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
            // mkdtemp replaces the X's in place and creates the folder; an ASSERT failing in SetUp
            // skips the test body.
            ASSERT_NE (mkdtemp (pattern), nullptr);
            folder = pattern;
        }

        // Runs after every test, failed or not, so no files are left behind.
        void TearDown() override { std::filesystem::remove_all (folder); }

        std::string write (const std::string& name, const std::string& content)
        {
            const auto path = folder + "/" + name;
            // The temporary stream is flushed and closed at the end of this statement, so the file
            // is complete before its path is returned.
            std::ofstream (path, std::ios::binary) << content;
            return path;
        }

        std::string folder;
    };

    TEST_F (CurveFiles, SaysWhyAFileCannotBeRead)
    {
        // A missing path, a folder and a device each get their own message.
        EXPECT_EQ (readFileBytes (folder + "/missing.txt").error, "no such file");
        EXPECT_NE (readFileBytes (folder).error.find ("folder"), std::string::npos);
        EXPECT_NE (readFileBytes ("/dev/null").error.find ("not a plain file"), std::string::npos);

        const auto big = write ("big.txt", std::string (maxCurveFileBytes + 1, '1'));
        EXPECT_NE (readFileBytes (big).error.find ("larger than"), std::string::npos);

        const auto empty = write ("empty.txt", "");
        // An empty file is read as zero bytes without error; the refusal comes from the text
        // reader.
        EXPECT_NE (readCurveText (readFileBytes (empty).bytes, "empty").error.find ("no data lines"), std::string::npos);

        // Root opens files whatever their permission bits, so the check only holds for other
        // users.
        if (geteuid() != 0)
        {
            const auto locked = write ("locked.txt", "1 2\n");
            std::filesystem::permissions (locked, std::filesystem::perms::none);
            EXPECT_NE (readFileBytes (locked).error.find ("cannot be opened"), std::string::npos);
        }

        // Exactly at the limit is still read.
        EXPECT_EQ (readFileBytes (write ("limit.txt", std::string (1000, 'x')), 1000).bytes.size(), 1000u);
        // With a limit of 1000, a 1000-byte file is read and a 1001-byte one refused: the limit is
        // inclusive.
        EXPECT_NE (readFileBytes (write ("over.txt", std::string (1001, 'x')), 1000).error.find ("larger"), std::string::npos);
    }
    TEST (NumberTextLines, VisitsTheDataLinesWithTheirNumbersUntilOneIsRefused)
    {
        const std::string text = "* header\r\nFreq;Ohm\r\n\r\n100;8200,5;-3,25;x\r\n200,5;9100\r\n300;1;2\r\n";
        std::vector<std::string> seen;

        const auto message = forEachNumberLine (text, [&] (const NumberTextLine& line) -> std::string
        {
            // The line number counts every line of the text, not only the data lines.
            std::string values = std::to_string (line.number()) + ":" + std::to_string (line.fieldCount());

            // "x" counts as a field but has no value, and indexes beyond the field count give none
            // either, shown as "-".
            for (size_t i = 0; i < 4; ++i)
                values += " " + (line.value (i) ? std::to_string (*line.value (i)) : std::string ("-"));

            seen.push_back (values);
            return line.number() == 5 ? "stop at " + line.quoted() : std::string();
        });

        EXPECT_EQ (seen, (std::vector<std::string> {"4:4 100.000000 8200.500000 -3.250000 -", "5:2 200.500000 9100.000000 - -"}));
        EXPECT_EQ (message, "stop at '200,5;9100'");

        // Commas that cannot be told apart refuse the text before a line is visited.
        bool visited = false;
        EXPECT_NE (forEachNumberLine ("1,5 2,5\n1.5, 2\n", [&] (const NumberTextLine&) { visited = true; return std::string(); }), "");
        EXPECT_FALSE (visited);
    }
} // namespace
} // namespace curvix::analysis
