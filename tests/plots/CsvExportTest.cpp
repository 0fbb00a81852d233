/*
 * Tests the CSV export. collectCsvCurves picks which curves become columns and copies their data.
 * buildCsv turns those columns into tab-separated text with one row per frequency, and writeCsv
 * puts that text into a file. Helpers build series either from raw rms readings or from dB levels
 * taken as they stand, and a fixture gives each test a fresh folder that is deleted afterwards.
 * Expected texts are built line by line, and table-driven tests run each case under SCOPED_TRACE
 * so a failure names its case.
 */
#include <gtest/gtest.h>

#include "plots/CsvExport.h"
#include "support/TestFolder.h"

#include <cmath>
#include <utility>
#include <vector>

using namespace curvix;

namespace
{
// NaN marks a point with no reading; the expectations show that such points give empty cells or no
// row at all.
constexpr float notMeasured = std::numeric_limits<float>::quiet_NaN();

/** A series built the way the processor and the plot-file reader build one. */
PlotData measured (std::initializer_list<std::pair<float, float>> frequencyAndRms)
{
    PlotData data;

    for (auto [frequency, rms] : frequencyAndRms)
        data.addPoint (frequency, rms);

    return data;
}

/** A series with the given levels in dB as they stand, for the formatting and row rules. */
PlotData withLevels (std::initializer_list<std::pair<float, float>> frequencyAndDb)
{
    PlotData data;

    // A non-NaN level gets an rms of 1.0 only so the point counts as measured; the export prints
    // the dB value in the third field.
    for (auto [frequency, db] : frequencyAndDb)
        data.points.add ({frequency, std::isnan (db) ? notMeasured : 1.0f, db});

    return data;
}

// Ends every line, the last one included, with CRLF, which is the line ending the export writes.
juce::String lines (std::initializer_list<const char*> textLines)
{
    juce::String text;

    for (auto* line : textLines)
        text << line << "\r\n";

    return text;
}

// Heading of the frequency column; tests append a tab and each column title to it.
const juce::String header ("Frequency, (Hz)");

class CsvExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets its own folder, so the file-count checks see only that test's files.
        folder = testsupport::makeTestFolder ("curvix-csv-export-test");
        ASSERT_TRUE (folder.isDirectory());
    }

    void TearDown() override
    {
        // Removes the folder together with everything the test wrote into it.
        folder.deleteRecursively();
    }

    int numFilesInFolder() const
    {
        return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories);
    }

    juce::File folder;
};
} // namespace

//==============================================================================
TEST_F (CsvExportTest, NothingToExportGivesTheHeaderAndOneLineEnd)
{
    // A live curve that is only the unmeasured sweep table, and slots that are empty (one of
    // them with a stale name and series, which an empty slot must not export).
    PlotData table;

    // Sweep frequencies with no readings: a live curve like this has no data and must give no
    // column.
    for (auto f : {40.0f, 50.0f, 63.0f})
        table.addPoint (f, notMeasured);

    const auto stale = measured ({{100.0f, 0.5f}});
    std::array<CsvSlotRecord, numCsvSlots> slots {};
    // The first flag marks the slot empty, so its leftover name and series are ignored.
    slots[2] = {true, false, "old", &stale};

    const auto curves = collectCsvCurves (table, slots);
    EXPECT_TRUE (curves.empty());
    // With no columns the text is the header alone with its line end: 15 characters plus CRLF, the
    // 17 bytes checked below.
    EXPECT_EQ (buildCsv (curves), "Frequency, (Hz)\r\n");

    const auto file = folder.getChildFile ("empty.csv");
    const auto result = writeCsv (file, curves);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes, juce::MemoryBlock ("Frequency, (Hz)\r\n", 17));
}

TEST_F (CsvExportTest, LiveCurveAndANamedSlot)
{
    const auto live = measured ({{100.0f, 0.5f}, {200.0f, 0.25f}, {300.0f, notMeasured}});
    const auto reference = measured ({{100.0f, 1.0f}, {150.0f, 0.5f}, {200.0f, 2.0f}});

    std::array<CsvSlotRecord, numCsvSlots> slots {};
    slots[1] = {false, false, "reference", &reference};

    // Levels are in dB against each series' first point: 0.25 after 0.5 gives 20·log10(0.5) =
    // -6.0206, and 2.0 after 1.0 gives +6.0206. 150 Hz exists only in the reference, so its live
    // cell is empty. The live 300 Hz point has no reading, so there is no 300 Hz row.
    const auto expected = lines ({
        "Frequency, (Hz)\tDUT\treference",
        "100.00\t0.0000\t0.0000",
        "150.00\t\t-6.0206",
        "200.00\t-6.0206\t6.0206",
    });

    const auto curves = collectCsvCurves (live, slots);
    EXPECT_EQ (buildCsv (curves), expected);

    const auto file = folder.getChildFile ("export.csv");
    ASSERT_TRUE (writeCsv (file, curves).wasOk());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), expected);
    // Comparing the byte count with the UTF-8 length checks that the file holds exactly the text
    // and nothing more.
    EXPECT_EQ (bytes.getSize(), expected.getNumBytesAsUTF8());
}

TEST_F (CsvExportTest, ColumnsAreTheLiveCurveWithDataThenEveryFilledSlot)
{
    const auto live = measured ({{100.0f, 0.5f}});
    const auto unmeasuredLive = measured ({{100.0f, notMeasured}});
    const auto a = measured ({{200.0f, 0.5f}});
    const auto b = measured ({{300.0f, 0.5f}, {400.0f, 0.25f}});

    struct Case
    {
        const char* description;
        const PlotData* live;
        std::array<CsvSlotRecord, numCsvSlots> slots;
        std::vector<juce::String> titles;
        std::vector<int> numPoints;
    };

    // In a slot record the first flag skips the slot, while the second (hidden) still exports it.
    // The live curve becomes a "DUT" column only when it has a measured point. In a name, a tab, a
    // CR and an LF each become one space, so "line\r\nend" turns into "line  end". An empty name
    // stays empty.
    const Case cases[] =
        {
            {"hidden and shown slots alike, no live data", &unmeasuredLive, {{{true, false, {}, nullptr}, {false, true, "hidden one", &a}, {true, false, {}, nullptr}, {false, false, "shown one", &b}}}, {"hidden one", "shown one"}, {1, 2}},
            {"live curve and every slot", &live, {{{false, false, "a", &a}, {false, true, "", &b}, {false, false, "tab\there", &a}, {false, false, "line\r\nend", &b}}}, {"DUT", "a", "", "tab here", "line  end"}, {1, 1, 2, 1, 2}},
            {"live curve alone", &live, {}, {"DUT"}, {1}},
            {"a slot marked empty is skipped whatever it points to", &live, {{{true, false, "gone", &a}}}, {"DUT"}, {1}},
        };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto curves = collectCsvCurves (*c.live, c.slots);
        ASSERT_EQ (curves.size(), c.titles.size());

        for (size_t i = 0; i < curves.size(); ++i)
        {
            EXPECT_EQ (curves[i].title, c.titles[i]) << "column " << i;
            EXPECT_EQ (curves[i].data.points.size(), c.numPoints[i]) << "column " << i;
        }
    }

    // A hidden slot's points make rows like any other's.
    std::array<CsvSlotRecord, numCsvSlots> hiddenOnly {};
    hiddenOnly[3] = {false, true, "hidden", &b};
    EXPECT_EQ (buildCsv (collectCsvCurves (unmeasuredLive, hiddenOnly)),
               lines ({"Frequency, (Hz)\thidden", "300.00\t0.0000", "400.00\t-6.0206"}));

    // The export works on copies: changing the source afterwards changes nothing.
    auto changing = measured ({{100.0f, 0.5f}});
    std::array<CsvSlotRecord, numCsvSlots> one {};
    one[0] = {false, false, "x", &changing};
    // The temporary PlotData used as the live curve has no points, so only the slot's column
    // appears.
    const auto copied = collectCsvCurves (PlotData(), one);
    // Growing the source after collecting must leave the collected copy at one point.
    changing.addPoint (200.0f, 0.5f);
    ASSERT_EQ (copied.size(), 1u);
    EXPECT_EQ (copied[0].data.points.size(), 1);
}

TEST_F (CsvExportTest, FrequenciesCloserThanAThousandthOfAHertzShareARow)
{
    struct Case
    {
        const char* description;
        PlotData first, second;
        juce::String body;
    };

    // Points within 0.001 Hz of a row's first frequency join that row. So 1000.0008 joins 1000,
    // and a's later 2.0 replaces 1.0 in that cell. 1000.0016 is 0.0016 from 1000, so it opens a
    // new row, still printed as 1000.00. Just over 0.001 apart likewise gives two rows that print
    // alike.
    const Case cases[] =
        {
            {"0.0004 Hz apart", withLevels ({{1000.0004f, 1.0f}}), withLevels ({{1000.0f, 2.0f}}), lines ({"1000.00\t1.0000\t2.0000"})},
            {"equal", withLevels ({{40.0f, 1.0f}}), withLevels ({{40.0f, 2.0f}}), lines ({"40.00\t1.0000\t2.0000"})},
            {"1 Hz apart", withLevels ({{1000.0f, 1.0f}}), withLevels ({{1001.0f, 2.0f}}), lines ({"1000.00\t1.0000\t", "1001.00\t\t2.0000"})},
            {"just over 0.001 Hz apart", withLevels ({{1000.0f, 1.0f}}), withLevels ({{1000.0011f, 2.0f}}), lines ({"1000.00\t1.0000\t", "1000.00\t\t2.0000"})},
            {"rows ascend whatever the column order", withLevels ({{2000.0f, 1.0f}}), withLevels ({{100.0f, 2.0f}}), lines ({"100.00\t\t2.0000", "2000.00\t1.0000\t"})},
            {"the first frequency stands for the row", withLevels ({{1000.0f, 1.0f}, {1000.0008f, 2.0f}, {1000.0016f, 3.0f}}), withLevels ({{1000.0016f, 4.0f}}),
             lines ({"1000.00\t2.0000\t", "1000.00\t3.0000\t4.0000"})},
        };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const std::vector<CsvCurve> curves {{"a", c.first}, {"b", c.second}};
        EXPECT_EQ (buildCsv (curves), header + "\ta\tb\r\n" + c.body);
    }
}

TEST_F (CsvExportTest, NumbersAndEmptyCells)
{
    // A NaN level at 50 Hz gives no row there, since no column has a value, and the point with a
    // NaN frequency is dropped. Frequencies print with two decimals and levels with four, so
    // 12.345678 becomes 12.3457 and -0.00001 keeps its sign as -0.0000.
    const std::vector<CsvCurve> curves {
        {"levels", withLevels ({{40.0f, -3.25f}, {50.0f, notMeasured}, {notMeasured, 5.0f}, {19591.9f, 12.345678f}, {20000.0f, -0.00001f}})},
        {"other", withLevels ({{63.0f, 0.0f}, {20000.0f, 120.0f}})},
    };

    EXPECT_EQ (buildCsv (curves), lines ({
                                      "Frequency, (Hz)\tlevels\tother",
                                      "40.00\t-3.2500\t",
                                      "63.00\t\t0.0000",
                                      "19591.90\t12.3457\t",
                                      "20000.00\t-0.0000\t120.0000",
                                  }));
}

TEST_F (CsvExportTest, ExportReplacesTheWholeOfAnExistingFile)
{
    const auto file = folder.getChildFile ("existing.csv");
    // 2000 lines of old text, far longer than the new output, so any leftover tail would show in
    // the comparison below.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old content\n", 2000)));

    const std::vector<CsvCurve> curves {{"DUT", measured ({{100.0f, 0.5f}})}};
    const auto result = writeCsv (file, curves);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    EXPECT_EQ (file.loadFileAsString(), lines ({"Frequency, (Hz)\tDUT", "100.00\t0.0000"}));
    // The one remaining child must be the exported file itself.
    EXPECT_EQ (numFilesInFolder(), 1) << "a temporary file stayed behind";
}

TEST_F (CsvExportTest, WriteFailuresAreReported)
{
    const auto aFile = folder.getChildFile ("regular.csv");
    ASSERT_TRUE (aFile.replaceWithText ("keep"));
    const auto aFolder = folder.getChildFile ("chosen.csv");
    ASSERT_TRUE (aFolder.createDirectory().wasOk());

    // Three targets that cannot be written: a path that is a folder, a path under a regular file,
    // and a path in a folder that doesn't exist.
    const juce::File targets[] = {aFolder, aFile.getChildFile ("export.csv"), folder.getChildFile ("missing/export.csv")};
    const std::vector<CsvCurve> curves {{"DUT", measured ({{100.0f, 0.5f}})}};

    for (const auto& target : targets)
    {
        SCOPED_TRACE (target.getFullPathName());
        const auto result = writeCsv (target, curves);
        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains ("CSV file")) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (target.getFullPathName())) << result.getErrorMessage();
    }

    EXPECT_TRUE (aFolder.isDirectory());
    EXPECT_EQ (aFile.loadFileAsString(), "keep");
    // Only the regular file and the chosen folder remain, so the failed writes left nothing else
    // behind.
    EXPECT_EQ (numFilesInFolder(), 2);
}
