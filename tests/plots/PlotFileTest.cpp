/*
 * Checks the plot file format and the file writers. createPlotFileText and createPlotXml must
 * produce an exact XML text, and writePlotFile must write it through replaceFileContent.
 * readPlotFile, readPlotFileText and readPlotFileData parse it back into a LoadedPlot holding a
 * name and a PlotData with no current point. The tests cover round trips, a table of accepted and
 * refused texts, text encodings, the limits maxPlotPoints, maxPlotFileBytes, maxPlotNameLength and
 * the XmlLimits depth, and failed or short writes that must leave the old file and no temporary
 * file behind. POSIX-only tests use pipes, permission bits, symbolic links and a FileSizeLimit.
 * The last tests cover proposedPlotFile and cleanPlotName.
 */
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include "plots/CsvExport.h"
#include "plots/CurveTextFile.h"
#include "plots/ImageFile.h"
#include "plots/PlotFile.h"
#include "plots/XmlReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#if ! JUCE_WINDOWS
# include "support/FileSizeLimit.h"
# include <sys/stat.h>
# include <unistd.h>
#endif

using namespace curvix;

namespace
{
constexpr float notMeasured = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

/** A folder of its own for each test, removed afterwards. */
class PlotFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a fresh folder. The ASSERT makes the test stop here if the folder could
        // not be made.
        folder = testsupport::makeTestFolder ("curvix-plot-file-test");
        ASSERT_TRUE (folder.isDirectory());
    }

    void TearDown() override
    {
        // TearDown runs even after a failed assertion, so nothing is left over for the next test.
        folder.deleteRecursively();
    }

    /** The names in the folder, to see that no temporary file stays behind. */
    juce::StringArray namesInFolder() const
    {
        // The listing does not descend into subfolders and includes folders. It is sorted
        // case-sensitively, so two listings can be compared as they are.
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());

        names.sort (false);
        return names;
    }

    juce::File folder;
};

bool sameLevel (float a, float b)
{
    // NaN equals NaN here, which == alone would not allow.
    return (std::isnan (a) && std::isnan (b)) || a == b;
}

/** Points, measured range and levels equal; currentIndex is not compared (a copy drops it). */
void expectSameSeries (const PlotData& actual, const PlotData& expected)
{
    // Stopping on a size mismatch keeps the loop below from indexing past either series.
    ASSERT_EQ (actual.points.size(), expected.points.size());
    EXPECT_EQ (actual.firstValid, expected.firstValid);
    EXPECT_EQ (actual.lastValid, expected.lastValid);

    for (int i = 0; i < actual.points.size(); ++i)
    {
        const auto& a = actual.points.getReference (i);
        const auto& e = expected.points.getReference (i);
        EXPECT_EQ (a.frequency, e.frequency) << "point " << i;
        EXPECT_PRED2 (sameLevel, a.rms, e.rms) << "point " << i;
        EXPECT_PRED2 (sameLevel, a.db, e.db) << "point " << i;
    }
}

/** A sweep-like series: a table of unmeasured points, some of them measured afterwards. */
PlotData measuredSweep()
{
    // Builds 270 ascending frequencies from 40 Hz, each 10^(1/100) above the last. The first three
    // points and every seventh one stay unmeasured. The others get 0.01 + 0.5·sin²(0.05·i), which
    // always lies between 0.01 and 0.51 and so is always measured.
    PlotData data;

    for (int i = 0; i < 270; ++i)
    {
        const auto frequency = 40.0f * std::pow (10.0f, static_cast<float> (i) / 100.0f);
        const auto measured = i >= 3 && i % 7 != 0;
        data.addPoint (frequency, measured ? 0.01f + 0.5f * std::sin (static_cast<float> (i) * 0.05f) * std::sin (static_cast<float> (i) * 0.05f) : notMeasured);
    }

    return data;
}

juce::String wrapPoints (const juce::String& points)
{
    // The name is always "n", which is why the load table expects "n" for texts built this way.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<plot name=\"n\" uuid=\"u\"><data>" + points + "</data></plot>";
}

juce::String nested (const juce::String& tag, int depth)
{
    // Writes all the opening tags first and then all the closing tags, for example depth 2 gives
    // <x><x></x></x>.
    juce::MemoryOutputStream text;

    for (int i = 0; i < depth; ++i)
        text << "<" << tag << ">";

    for (int i = 0; i < depth; ++i)
        text << "</" << tag << ">";

    return text.toString();
}

} // namespace

//==============================================================================
TEST_F (PlotFileTest, WritesTheExactTextOfASmallPlot)
{
    PlotData data;
    data.addPoint (40.0f, notMeasured); // unmeasured: nan
    // The level of 0.1f is written as the double value of that float, with no rounding back to
    // "0.1". It is the first measured point, so its db is 0.0.
    data.addPoint (50.0f, 0.1f);        // the float widened to double, not 0.1
    data.addPoint (100.0f, 1.0f);       // ten times the reference: 20 dB

    // The name is long enough to push "uuid" onto a line of its own, and holds characters
    // that must be escaped.
    const juce::String name ("Strat \"neck\" & bridge, through the Induxor coil");
    const juce::String uuid ("0f8e5a62-3c1d-4b7a-9e2f-5d6c7b8a9f01");

    // The expected text uses CRLF line ends and a blank line after the declaration. Elements are
    // indented by two spaces, and a wrapped attribute lines up under the first one. Quotes and
    // ampersands are escaped, an unmeasured level is written as "nan", and whole numbers end in
    // ".0".
    const char* expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<plot name=\"Strat &quot;neck&quot; &amp; bridge, through the Induxor coil\"\r\n"
        "      uuid=\"0f8e5a62-3c1d-4b7a-9e2f-5d6c7b8a9f01\">\r\n"
        "  <data>\r\n"
        "    <pt f=\"40.0\" rms=\"nan\" db=\"nan\"/>\r\n"
        "    <pt f=\"50.0\" rms=\"0.1000000014901161\" db=\"0.0\"/>\r\n"
        "    <pt f=\"100.0\" rms=\"1.0\" db=\"20.0\"/>\r\n"
        "  </data>\r\n"
        "</plot>\r\n";

    // The text must match byte for byte, and the file written must hold exactly those bytes, with
    // nothing before or after them.
    EXPECT_EQ (createPlotFileText (name, uuid, data), juce::String (expected));

    const auto file = folder.getChildFile ("small.curvix");
    const auto result = writePlotFile (file, name, uuid, data);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), juce::String (expected));
    EXPECT_EQ (bytes.getSize(), std::strlen (expected));

    // The same text as the framework's own file writer gives.
    const auto viaFramework = folder.getChildFile ("framework.curvix");
    // The text must also be identical to what the XmlElement from createPlotXml writes through the
    // framework. That ties the format to the framework's own layout.
    ASSERT_TRUE (createPlotXml (name, uuid, data)->writeTo (viaFramework));
    juce::MemoryBlock frameworkBytes;
    ASSERT_TRUE (viaFramework.loadFileAsData (frameworkBytes));
    EXPECT_EQ (frameworkBytes, bytes);
}

TEST_F (PlotFileTest, EmptyNameAndEmptySeriesAreWrittenToo)
{
    // An empty series becomes a self-closing <data/>, and an empty name is still written as an
    // attribute.
    const char* expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<plot name=\"\" uuid=\"u\">\r\n"
        "  <data/>\r\n"
        "</plot>\r\n";

    EXPECT_EQ (createPlotFileText ({}, "u", PlotData()), juce::String (expected));
}

TEST_F (PlotFileTest, SavedAndLoadedPlotHasTheSameNameAndPoints)
{
    struct Case
    {
        juce::String name;
        PlotData data;
    };

    PlotData extremes;

    // Frequencies run from -infinity up to +infinity, through signed zero, a denormal and the
    // largest float. The levels range from a denormal to the largest float. The points are listed
    // in ascending order, so each one is appended, and the -5 Hz level of 0.5 is the reference.
    for (auto [frequency, rms] : std::vector<std::pair<float, float>> {
             {-infinity, notMeasured},
             {-5.0f, 0.5f},
             {-0.0f, notMeasured},
             {0.0f, 0.25f},
             {std::numeric_limits<float>::denorm_min(), 1.0e-30f},
             {1.0e-7f, std::numeric_limits<float>::max()},
             {1.2345678e5f, 3.0e-6f},
             {std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min()},
             {infinity, 0.123456789f},
         })
        extremes.addPoint (frequency, rms);

    // The third name mixes non-ASCII bytes with markup characters, a tab and a line break. All of
    // them must survive escaping on write and unescaping on read.
    const Case cases[] =
        {
            {"my pickup 1", measuredSweep()},
            {{}, PlotData()},
            {juce::String::fromUTF8 ("T\xc3\xable \xe2\x82\xac \"<&>'\ttab\r\nline"), extremes},
        };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile ("round-trip.curvix");
        // Every case writes over the same file with the same uuid.
        const auto result = writePlotFile (file, c.name, "9b1d3c57-0000-4000-8000-000000000000", c.data);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        const auto loaded = readPlotFile (file);
        ASSERT_TRUE (loaded.has_value());
        EXPECT_EQ (loaded->name, c.name);
        // A loaded plot never has a current point.
        EXPECT_EQ (loaded->data.currentIndex, -1);
        expectSameSeries (loaded->data, c.data);
    }
}

TEST_F (PlotFileTest, StoredUuidPlaysNoPart)
{
    // Files that differ only in their uuid, or lack one, load alike: the caller gives every
    // loaded plot a new uuid.
    const auto points = juce::String ("<data><pt f=\"100.0\" rms=\"0.5\"/><pt f=\"200.0\" rms=\"0.25\"/></data>");
    // A valid uuid, text that is not a uuid, and no uuid at all.
    const juce::String roots[] = {
        "<plot name=\"a\" uuid=\"0f8e5a62-3c1d-4b7a-9e2f-5d6c7b8a9f01\">",
        "<plot name=\"a\" uuid=\"not a uuid at all\">",
        "<plot name=\"a\">",
    };

    std::optional<LoadedPlot> first;

    for (const auto& root : roots)
    {
        SCOPED_TRACE (root);
        // The texts have no XML declaration, and they still load.
        const auto loaded = readPlotFileText (root + points + "</plot>");
        ASSERT_TRUE (loaded.has_value());
        EXPECT_EQ (loaded->name, "a");
        ASSERT_EQ (loaded->data.points.size(), 2);

        // Each later root is compared with the series loaded from the first root.
        if (first.has_value())
            expectSameSeries (loaded->data, first->data);
        else
            first = loaded;
    }
}

TEST_F (PlotFileTest, LoadCases)
{
    struct Point
    {
        float frequency, rms;
    };

    struct Case
    {
        const char* description;
        juce::String text;
        bool loads;
        juce::String name;
        std::vector<Point> points; // in stored order; db is checked against the first measured
    };

    // The table shows what the reader accepts. The root tag may have any name, and the points come
    // from the first direct child named exactly "data", while other children are skipped. Only
    // "pt" elements count: a missing f reads as 0 Hz, and a missing or NaN rms reads as
    // unmeasured. A NaN frequency, a malformed document, a DOCTYPE, an unknown entity, or a
    // character reference to 0 or above 0x10FFFF refuses the whole file. In the "exponents" row,
    // 1e-99999999999 reads as 0, which cannot be a level, so that point is unmeasured.
    const Case cases[] =
        {
            {"no pt gives an empty series", "<plot name=\"empty\" uuid=\"u\"><data/></plot>", true, "empty", {}},
            {"data with only text and other children", "<plot name=\"x\"><data>text<p f=\"1\"/></data></plot>", true, "x", {}},
            {"another root tag loads", "<curve name=\"other\"><data><pt f=\"100\" rms=\"0.5\" db=\"7\"/></data></curve>", true, "other", {{100.0f, 0.5f}}},
            {"a missing name is empty", "<plot><data><pt f=\"100\" rms=\"0.5\"/></data></plot>", true, {}, {{100.0f, 0.5f}}},
            {"pt without f is at 0 Hz", wrapPoints ("<pt rms=\"0.5\" db=\"0\"/><pt f=\"100\" rms=\"0.25\"/>"), true, "n", {{0.0f, 0.5f}, {100.0f, 0.25f}}},
            {"pt without rms is unmeasured", wrapPoints ("<pt f=\"50\"/><pt f=\"100\" rms=\"0.25\"/>"), true, "n", {{50.0f, notMeasured}, {100.0f, 0.25f}}},
            {"nan levels are unmeasured", wrapPoints ("<pt f=\"50\" rms=\"nan\" db=\"nan\"/><pt f=\"60\" rms=\"-nan\"/><pt f=\"100\" rms=\"1\"/>"), true, "n", {{50.0f, notMeasured}, {60.0f, notMeasured}, {100.0f, 1.0f}}},
            {"f nan abandons the load", wrapPoints ("<pt f=\"100\" rms=\"0.5\"/><pt f=\"nan\" rms=\"0.5\"/>"), false, {}, {}},
            {"f -NaN abandons the load", wrapPoints ("<pt f=\"-NaN\" rms=\"0.5\"/>"), false, {}, {}},
            {"no data element", "<plot name=\"n\"><pt f=\"100\" rms=\"0.5\"/></plot>", false, {}, {}},
            {"data is found after other children", "<plot name=\"n\"><info/><data><pt f=\"100\" rms=\"0.5\"/></data></plot>", true, "n", {{100.0f, 0.5f}}},
            {"the first data element counts", "<plot name=\"n\"><data><pt f=\"1\" rms=\"1\"/></data><data><pt f=\"2\" rms=\"1\"/></data></plot>", true, "n", {{1.0f, 1.0f}}},
            {"tags are case-sensitive", "<plot name=\"n\"><DATA><pt f=\"1\" rms=\"1\"/></DATA></plot>", false, {}, {}},
            {"other children of data are skipped", wrapPoints ("<x f=\"1\" rms=\"1\"/>some text<pt f=\"2\" rms=\"0.5\"/><!-- c --><PT f=\"3\" rms=\"1\"/>"), true, "n", {{2.0f, 0.5f}}},
            {"points out of order are sorted", wrapPoints ("<pt f=\"300\" rms=\"nan\"/><pt f=\"100\" rms=\"nan\"/><pt f=\"200\" rms=\"nan\"/>"), true, "n", {{100.0f, notMeasured}, {200.0f, notMeasured}, {300.0f, notMeasured}}},
            {"huge numbers become infinities", wrapPoints ("<pt f=\"1e300\" rms=\"1e300\"/><pt f=\"-1e300\" rms=\"0.5\"/>"), true, "n", {{-infinity, 0.5f}, {infinity, notMeasured}}},
            {"negative, zero and infinite frequencies", wrapPoints ("<pt f=\"-inf\"/><pt f=\"-20\" rms=\"0.5\"/><pt f=\"0\" rms=\"1\"/><pt f=\"inf\" rms=\"2\"/>"), true, "n", {{-infinity, notMeasured}, {-20.0f, 0.5f}, {0.0f, 1.0f}, {infinity, 2.0f}}},
            {"text that is no number reads as 0", wrapPoints ("<pt f=\"abc\" rms=\"0.5\"/>"), true, "n", {{0.0f, 0.5f}}},
            {"exponents of any length", wrapPoints ("<pt f=\"1e99999999999999\"/><pt f=\"-2.5E-000000000000000000001\" rms=\"1e-99999999999\"/><pt f=\"5e0000000000003\" rms=\"4e+0000000000000000000\"/>"), true, "n", {{-0.25f, notMeasured}, {5000.0f, 4.0f}, {infinity, notMeasured}}},
            {"entities and character references", "<plot name=\"a&amp;b &#x20AC;&#65;\"><data/></plot>", true, juce::String::fromUTF8 ("a&b \xe2\x82\xac"
                                                                                                                                       "A"),
             {}},
            {"empty text", "", false, {}, {}},
            {"not XML", "this is not a plot file", false, {}, {}},
            {"unterminated root", "<plot name=\"n\"><data>", false, {}, {}},
            {"mismatched end tag", "<plot><data></plot></data>", false, {}, {}},
            {"unquoted attribute", "<plot name=n><data/></plot>", false, {}, {}},
            {"document type", "<!DOCTYPE plot [<!ENTITY e \"&e;\">]><plot name=\"&e;\"><data/></plot>", false, {}, {}},
            {"unknown entity", "<plot name=\"&e;\"><data/></plot>", false, {}, {}},
            {"element hidden in an entity", "<plot><data>&<pt f=\"1\" rms=\"1\"/>;</data></plot>", false, {}, {}},
            {"processing instruction inside an element", "<plot><data><?p?>text</data></plot>", true, {}, {}},
            {"processing instruction closed only further on", "<?> <plot><data/></plot> ?> <r><?p?>text</r>", false, {}, {}},
            {"comment closed only further on", "<!--> <plot><data/></plot> --> <r><?p?>text</r>", false, {}, {}},
            {"comments and processing instructions where they are harmless",
             "<?xml version=\"1.0\"?><!-- a --><?pi x?>\r\n<plot name=\"c\"><!-- b --><data><![CDATA[<pt f=\"1\"/>]]><pt f=\"2\" rms=\"1\"/><!-- c --></data></plot>",
             true,
             "c",
             {{2.0f, 1.0f}}},
            {"character reference to nothing", "<plot name=\"&#0;\"><data/></plot>", false, {}, {}},
            {"character reference beyond Unicode", "<plot name=\"&#x110000;\"><data/></plot>", false, {}, {}},
        };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // Each row's text goes in as a string, with no file involved.
        const auto loaded = readPlotFileText (c.text);
        // Only texts that loaded go on to the checks on name and points.
        ASSERT_EQ (loaded.has_value(), c.loads);

        if (! c.loads)
            continue;

        EXPECT_EQ (loaded->name, c.name);
        EXPECT_EQ (loaded->data.currentIndex, -1);
        ASSERT_EQ (loaded->data.points.size(), static_cast<int> (c.points.size()));

        // The reference is the first measured level in sorted order, as PlotData keeps it.
        std::optional<float> reference;

        for (int i = 0; i < loaded->data.points.size(); ++i)
        {
            const auto& point = loaded->data.points.getReference (i);
            EXPECT_EQ (point.frequency, c.points[(size_t) i].frequency) << "point " << i;
            EXPECT_PRED2 (sameLevel, point.rms, c.points[(size_t) i].rms) << "point " << i;

            // Levels are derived anew from "rms", whatever "db" says.
            if (std::isnan (point.rms))
            {
                EXPECT_TRUE (std::isnan (point.db)) << "point " << i;
            }
            else if (! reference.has_value())
            {
                reference = point.rms;
                EXPECT_EQ (point.db, 0.0f) << "point " << i;
            }
            else
            {
                // Any db value stored in the file is ignored and worked out again from rms.
                EXPECT_FLOAT_EQ (point.db, 20.0f * std::log10 (point.rms / *reference)) << "point " << i;
            }
        }
    }
}

TEST_F (PlotFileTest, BytesAreDecodedInTheirEncoding)
{
    // The same document is tried in three byte encodings, and each must give the same name and one
    // point.
    const auto text = juce::String::fromUTF8 ("<plot name=\"\xc3\xa9t\xc3\xa9\"><data><pt f=\"100\" rms=\"0.5\"/></data></plot>");

    struct Case
    {
        const char* description;
        juce::MemoryBlock bytes;
    };

    // The standard UTF-8 byte-order mark comes in front of the UTF-8 bytes.
    juce::MemoryBlock utf8WithMark ("\xef\xbb\xbf", 3);
    utf8WithMark.append (text.toRawUTF8(), text.getNumBytesAsUTF8());

    juce::MemoryBlock utf16 ("\xff\xfe", 2);

    // Each character is appended as one 16-bit unit in the host's byte order after the FF FE mark.
    // On a little-endian host this gives little-endian UTF-16.
    for (auto c : text)
    {
        const juce::uint16 unit = static_cast<juce::uint16> (c);
        utf16.append (&unit, 2);
    }

    const Case cases[] =
        {
            {"UTF-8", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8())},
            {"UTF-8 with byte-order mark", utf8WithMark},
            {"UTF-16 little-endian with byte-order mark", utf16},
        };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // readPlotFileData works on raw bytes and has to detect the encoding itself.
        const auto loaded = readPlotFileData (c.bytes.getData(), c.bytes.getSize());
        ASSERT_TRUE (loaded.has_value());
        EXPECT_EQ (loaded->name, juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"));
        EXPECT_EQ (loaded->data.points.size(), 1);
    }

    // Written by another tool in Windows-1252 or Latin-1: the names come through.
    struct EightBit
    {
        const char* bytes;
        const char* nameUtf8;
    };

    // The first text declares ISO-8859-1. The second has no declaration and is not valid UTF-8.
    // The expected UTF-8 names show which characters the bytes must turn into.
    const EightBit eightBit[] = {
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plot name=\"D\xe9j\xe0 vu \xb0" "C\"><data><pt f=\"40\" rms=\"0.1\"/></data></plot>", "D\xc3\xa9j\xc3\xa0 vu \xc2\xb0" "C"},
        {"<plot name=\"\x93Strat\x94 \x96 \x80" "5\"><data><pt f=\"40\" rms=\"0.1\"/></data></plot>", "\xe2\x80\x9cStrat\xe2\x80\x9d \xe2\x80\x93 \xe2\x82\xac" "5"},
    };

    for (const auto& c : eightBit)
    {
        const auto loaded = readPlotFileData (c.bytes, std::strlen (c.bytes));
        ASSERT_TRUE (loaded.has_value()) << c.nameUtf8;
        EXPECT_EQ (loaded->name, juce::String::fromUTF8 (c.nameUtf8));
        EXPECT_EQ (loaded->data.points.size(), 1);
    }

    // Binary junk, including bytes that are not UTF-8, loads nothing.
    juce::MemoryBlock junk (4096);
    // The fixed seed makes the junk bytes the same on every run.
    juce::Random random (42);

    for (size_t i = 0; i < junk.getSize(); ++i)
        junk[i] = static_cast<char> (random.nextInt (256));

    EXPECT_FALSE (readPlotFileData (junk.getData(), junk.getSize()).has_value());
    // A null pointer with a size of zero loads nothing.
    EXPECT_FALSE (readPlotFileData (nullptr, 0).has_value());
}

TEST_F (PlotFileTest, LimitsOnPointsSizeAndNesting)
{
    // Builds count "pt" elements with frequencies from 1 to count, either rising or falling, where
    // every third level is "nan".
    auto pointsText = [] (int count, bool descending)
    {
        juce::MemoryOutputStream text;

        for (int i = 0; i < count; ++i)
            text << "<pt f=\"" << (descending ? count - i : i + 1) << "\" rms=\"" << (i % 3 == 0 ? "nan" : "0.5") << "\"/>";

        return text.toString();
    };

    // The most points there may be, in the order that costs most (each in front of the
    // others); one more refuses the file.
    const auto atLimit = readPlotFileText (wrapPoints (pointsText (maxPlotPoints, true)));
    // Falling frequencies make each point sort to the front. The series comes out ascending from 1
    // Hz to maxPlotPoints Hz.
    ASSERT_TRUE (atLimit.has_value());
    EXPECT_EQ (atLimit->data.points.size(), maxPlotPoints);
    EXPECT_EQ (atLimit->data.points.getFirst().frequency, 1.0f);
    EXPECT_EQ (atLimit->data.points.getLast().frequency, static_cast<float> (maxPlotPoints));
    // One point more than maxPlotPoints is refused even in cheap ascending order. The writer's own
    // file at the limit must also fit within maxPlotFileBytes.
    EXPECT_FALSE (readPlotFileText (wrapPoints (pointsText (maxPlotPoints + 1, false))).has_value());

    // The writer's own file of that many points fits in the size limit.
    EXPECT_LE (createPlotFileText ("n", "u", atLimit->data).getNumBytesAsUTF8(), static_cast<size_t> (maxPlotFileBytes));

    // Nesting: the plot's own three levels plus a side branch, up to the limit and beyond,
    // and far beyond, which would overflow the parser's stack.
    const auto withBranch = [] (int branchDepth)
    {
        // With the root at depth 1, the deepest "x" sits at depth 1 + branchDepth. So maxDepth - 1
        // reaches exactly maxDepth and loads, while one level more is refused.
        return "<plot><data><pt f=\"1\" rms=\"1\"/></data>" + nested ("x", branchDepth) + "</plot>";
    };

    const auto maxDepth = XmlLimits().maxDepth;
    EXPECT_TRUE (readPlotFileText (withBranch (maxDepth - 1)).has_value());
    EXPECT_FALSE (readPlotFileText (withBranch (maxDepth)).has_value());
    // A million nested or unclosed elements must be refused without the parser recursing that
    // deep.
    EXPECT_FALSE (readPlotFileText (nested ("plot", 1000000)).has_value());
    EXPECT_FALSE (readPlotFileText ("<plot>" + juce::String::repeatedString ("<data>", 1000000)).has_value());

    // Many different attribute names would fill the framework's global pool of names.
    juce::String manyNames ("<plot><data/><x");

    // One element with 60 attribute names, then five elements with 60 more each, gives 360
    // distinct names, which refuses the file.
    for (int i = 0; i < 60; ++i)
        manyNames << " a" << i << "=\"\"";

    manyNames << "/>";

    for (int element = 0; element < 5; ++element)
    {
        manyNames << "<y";

        for (int i = 0; i < 60; ++i)
            manyNames << " b" << element << "_" << i << "=\"\"";

        manyNames << "/>";
    }

    EXPECT_FALSE (readPlotFileText (manyNames + "</plot>").has_value());

    // Entities in one attribute value, up to a file of nothing else: read in one pass, the name
    // kept to its longest.
    const auto withName = [] (const juce::String& nameText)
    {
        return "<plot name=\"" + nameText + "\"><data/></plot>";
    };

    // Each of the 1024 references decodes to one character, so the name keeps all 1024 characters.
    const auto loadedName = readPlotFileText (withName (juce::String::repeatedString ("&#x20AC;", 1024)));
    ASSERT_TRUE (loadedName.has_value());
    EXPECT_EQ (loadedName->name.length(), 1024);
    // 800 000 references of five bytes each make a value of about 4 MB. Every reference decodes to
    // one ampersand, and only maxPlotNameLength of them are kept.
    const auto manyEntities = readPlotFileText (withName (juce::String::repeatedString ("&amp;", 800000)));
    ASSERT_TRUE (manyEntities.has_value());
    EXPECT_EQ (manyEntities->name, juce::String::repeatedString ("&", maxPlotNameLength));
}

TEST_F (PlotFileTest, ACurveLongerThanTheReaderTakesIsNotWritten)
{
    const auto target = folder.getChildFile ("linear.curvix");
    // The file gets content first, so that the refusal can be shown to leave it untouched.
    ASSERT_TRUE (target.replaceWithText ("the good old plot"));

    PlotData atLimit;

    for (int i = 1; i <= maxPlotPoints; ++i)
        atLimit.addPoint ((float) i, 0.5f);

    auto beyond = atLimit;
    beyond.addPoint ((float) maxPlotPoints + 1.0f, 0.5f);

    // The message gives the path, the point count and the limit, and suggests the text format. The
    // file is not touched.
    const auto refused = writePlotFile (target, "linear", "u", beyond);
    ASSERT_TRUE (refused.failed());
    EXPECT_EQ (refused.getErrorMessage(), "The plot file \"" + target.getFullPathName() + "\" could not be written: the curve has 20001 points, "
                                          "more than a plot file holds (20000); save it as text (.txt) instead.");
    EXPECT_EQ (target.loadFileAsString(), "the good old plot");

    ASSERT_TRUE (writePlotFile (target, "linear", "u", atLimit).wasOk());
    const auto loaded = readPlotFile (target);
    ASSERT_TRUE (loaded.has_value());
    EXPECT_EQ (loaded->data.points.size(), maxPlotPoints);
}

TEST_F (PlotFileTest, FileLimitsAndThingsThatAreNoFiles)
{
    // A valid plot padded beyond the size limit is refused; at the limit it loads.
    const auto plot = createPlotFileText ("n", "u", measuredSweep());
    // Trailing spaces after the root pad the text to exactly maxPlotFileBytes, and that file still
    // loads. The one space appended below takes it over the limit and refuses it.
    const auto padding = static_cast<int> (maxPlotFileBytes - static_cast<juce::int64> (plot.getNumBytesAsUTF8()));
    const auto atLimit = plot + juce::String::repeatedString (" ", padding);
    ASSERT_EQ (static_cast<juce::int64> (atLimit.getNumBytesAsUTF8()), maxPlotFileBytes);

    const auto file = folder.getChildFile ("big.curvix");
    // The arguments ask for no UTF-16 and no header bytes, and nullptr leaves line endings alone,
    // so the file's size equals the text's UTF-8 byte count.
    ASSERT_TRUE (file.replaceWithText (atLimit, false, false, nullptr));
    EXPECT_TRUE (readPlotFile (file).has_value());
    ASSERT_TRUE (file.appendText (" ", false, false, nullptr));
    EXPECT_FALSE (readPlotFile (file).has_value());

    // A missing file, a folder and a default File all load nothing.
    EXPECT_FALSE (readPlotFile (folder.getChildFile ("missing.curvix")).has_value());
    EXPECT_FALSE (readPlotFile (folder).has_value());
    EXPECT_FALSE (readPlotFile (juce::File()).has_value());

#if ! JUCE_WINDOWS
    // Neither an endless device nor a pipe without a writer may hang the load.
    EXPECT_FALSE (readPlotFile (juce::File ("/dev/zero")).has_value());

    // A pipe with no writer: an open or read that waited for data would never return.
    const auto pipe = folder.getChildFile ("pipe.curvix");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (readPlotFile (pipe).has_value());
#endif
}

TEST_F (PlotFileTest, WriteFailuresAreReportedAndHarmNothing)
{
    const auto aFile = folder.getChildFile ("regular");
    ASSERT_TRUE (aFile.replaceWithText ("not a folder"));
    const auto aFolder = folder.getChildFile ("chosen-folder");
    ASSERT_TRUE (aFolder.createDirectory().wasOk());

    struct Case
    {
        const char* description;
        juce::File target;
        const char* reason;
    };

    // Each case's error message must name the target path and contain the reason text.
    std::vector<Case> cases {
        {"a folder chosen as the file", aFolder, "folder"},
        {"a file inside a regular file", aFile.getChildFile ("plot.curvix"), "is not a folder"},
        {"a file in a missing folder", folder.getChildFile ("missing/plot.curvix"), "does not exist"},
    };

#if ! JUCE_WINDOWS
    const auto pipe = folder.getChildFile ("pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    // A pipe is refused as a target, not written into.
    cases.push_back ({"a pipe", pipe, "not a plain file"});
#endif

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto result = writePlotFile (c.target, "n", "u", measuredSweep());
        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.target.getFullPathName())) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << result.getErrorMessage();
    }

    EXPECT_TRUE (aFolder.isDirectory());
    EXPECT_EQ (aFile.loadFileAsString(), "not a folder");
    // A default File as the target also fails.
    EXPECT_TRUE (writePlotFile (juce::File(), "n", "u", PlotData()).failed());
#if ! JUCE_WINDOWS
    // The pipe is still a FIFO, so it was not replaced by a regular file.
    struct stat info = {};
    ASSERT_EQ (::stat (pipe.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
#endif
}

TEST_F (PlotFileTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    const auto target = folder.getChildFile ("good.curvix");
    ASSERT_TRUE (writePlotFile (target, "good", "u", measuredSweep()).wasOk());
    const auto good = target.loadFileAsString();
    const auto namesBefore = namesInFolder();

    // A write that stops half-way, as on a full disk.
    const auto result = replaceFileContent (target, "plot file", [] (juce::OutputStream& out)
                                            {
                                                // The callback writes part of a document and returns
                                                // false, which replaceFileContent must report as a
                                                // failure.
                                                out << "<?xml version=\"1.0\"?><plot";
                                                return false; });

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains (target.getFullPathName()));
    // The old content survives, and the folder holds the same names as before, so no temporary
    // file was left.
    EXPECT_EQ (target.loadFileAsString(), good);
    EXPECT_EQ (namesInFolder(), namesBefore);

    // A successful save replaces the whole content and leaves nothing beside it either.
    ASSERT_TRUE (writePlotFile (target, "short", "u", PlotData()).wasOk());
    // A short save over a long file leaves none of the old bytes at the end.
    EXPECT_EQ (target.loadFileAsString(), createPlotFileText ("short", "u", PlotData()));
    EXPECT_EQ (namesInFolder(), namesBefore);
}

#if ! JUCE_WINDOWS
/** The permission bits of a file, following links. */
mode_t permissionsOf (const juce::File& file)
{
    struct stat info = {};
    // The mask 07777 keeps the permission, setuid, setgid and sticky bits. A failed stat gives 0.
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool isSymbolicLink (const juce::File& file)
{
    struct stat info = {};
    // lstat does not follow the link, so this is true only for the link itself.
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

void makeLink (const juce::File& link, const juce::String& pointsTo)
{
    // A relative target is resolved from the folder that holds the link.
    ASSERT_EQ (::symlink (pointsTo.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
}

/** Every writer that replaces a file, each saving what it saves to the path given. */
struct Writer
{
    const char* what;
    std::function<juce::Result (const juce::File&)> write;
};

std::vector<Writer> everyWriter()
{
    // The plot file, curve text, CSV and PNG writers are all expected to replace files in the same
    // way. The tests below loop over all four.
    return {
        {"plot file", [] (const juce::File& f)
         { return writePlotFile (f, "bridge", "u", measuredSweep()); }},
        {"text", [] (const juce::File& f)
         { return writeCurveText (f, "bridge", measuredSweep()); }},
        {"CSV export", [] (const juce::File& f)
         { return writeCsv (f, {{"bridge", measuredSweep()}}); }},
        {"picture", [] (const juce::File& f)
         { return writePngFile (f, juce::Image (juce::Image::RGB, 8, 8, true)); }},
    };
}

TEST_F (PlotFileTest, AShortWriteIsReportedForBothWritersAndKeepsTheOldFile)
{
    // A real short write, as on a nearly full disk: files may grow to 4 kB at most.
    const auto plot = folder.getChildFile ("pickup.curvix");
    // The old contents of both files are short, so the short write can be told apart from them
    // afterwards.
    const auto table = folder.getChildFile ("table.csv");
    ASSERT_TRUE (plot.replaceWithText ("the good old plot"));
    ASSERT_TRUE (table.replaceWithText ("the good old table"));
    const auto namesBefore = namesInFolder();

    PlotData longCurve;
    for (int i = 0; i < 2000; ++i)
        longCurve.addPoint (40.0f + (float) i, 0.1f);

    {
        // While this object lives, files can grow to 4096 bytes at most. The 2000-point curve is
        // larger than that in both formats.
        const FileSizeLimit nearlyFullDisk (4096);
        const auto plotResult = writePlotFile (plot, "long", "u", longCurve);
        const auto tableResult = writeCsv (table, {{"long", longCurve}});
        ASSERT_TRUE (plotResult.failed()) << "both writers report the short write";
        ASSERT_TRUE (tableResult.failed());
        EXPECT_TRUE (plotResult.getErrorMessage().contains (plot.getFullPathName())) << plotResult.getErrorMessage();
        EXPECT_TRUE (tableResult.getErrorMessage().contains (table.getFullPathName())) << tableResult.getErrorMessage();
    }

    // These checks run after the limit's scope has ended.
    EXPECT_EQ (plot.loadFileAsString(), "the good old plot");
    EXPECT_EQ (table.loadFileAsString(), "the good old table");
    EXPECT_EQ (namesInFolder(), namesBefore) << "no temporary file left behind";

    // Without the limit the same content is written whole.
    ASSERT_TRUE (writePlotFile (plot, "long", "u", longCurve).wasOk());
    // The same write succeeds once the limit is gone, which shows that the limit alone caused the
    // failure.
    EXPECT_EQ (plot.loadFileAsString(), createPlotFileText ("long", "u", longCurve));
}

TEST_F (PlotFileTest, EverySaveKeepsThePermissionsTheOldFileHad)
{
    for (const auto& writer : everyWriter())
    {
        // The modes include 0400, a read-only file, and the save must still succeed over it and
        // keep that mode.
        for (const mode_t mode : {0600, 0640, 0660, 0664, 0644, 0400})
        {
            SCOPED_TRACE (std::string (writer.what) + " over a file of mode " + std::to_string (mode));
            const auto file = folder.getChildFile ("kept");
            ASSERT_TRUE (file.replaceWithText ("old"));
            ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0);

            ASSERT_TRUE (writer.write (file).wasOk());
            EXPECT_NE (file.loadFileAsString(), "old");
            EXPECT_EQ (permissionsOf (file), mode);
            ASSERT_TRUE (file.deleteFile());
        }
    }
}

TEST_F (PlotFileTest, EverySaveThroughASymbolicLinkReplacesTheFileItPointsTo)
{
    const auto curves = folder.getChildFile ("curves");
    ASSERT_TRUE (curves.createDirectory().wasOk());
    const auto real = curves.getChildFile ("bridge");
    const auto link = folder.getChildFile ("link");
    const auto chain = folder.getChildFile ("chain");
    // "link" points to the real file by a relative path, and "chain" points to "link" by an
    // absolute path, so "chain" takes two hops.
    makeLink (link, "curves/bridge");
    makeLink (chain, link.getFullPathName());

    for (const auto& writer : everyWriter())
    {
        for (const auto& through : {link, chain})
        {
            SCOPED_TRACE (juce::String (writer.what) + " through " + through.getFileName());
            ASSERT_TRUE (real.replaceWithText ("old"));
            ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0600), 0);

            ASSERT_TRUE (writer.write (through).wasOk());
            EXPECT_TRUE (isSymbolicLink (link));
            EXPECT_TRUE (isSymbolicLink (chain));
            EXPECT_NE (real.loadFileAsString(), "old");
            EXPECT_EQ (permissionsOf (real), 0600u);
            // Both links stay links, no temporary file appears beside them, and "curves" still
            // holds only the real file.
            EXPECT_EQ (namesInFolder(), juce::StringArray ("chain", "curves", "link"));
            EXPECT_EQ (curves.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
        }
    }

    // A link to a file not there yet makes the file; links in a circle are refused.
    const auto dangling = folder.getChildFile ("dangling");
    // Writing through a link whose target does not exist yet creates "curves/new" and leaves the
    // link in place.
    makeLink (dangling, "curves/new");
    ASSERT_TRUE (writePlotFile (dangling, "n", "u", measuredSweep()).wasOk());
    EXPECT_TRUE (isSymbolicLink (dangling));
    EXPECT_EQ (curves.getChildFile ("new").loadFileAsString(), createPlotFileText ("n", "u", measuredSweep()));

    // "a" points to "b" and "b" points back to "a". The write must fail with a message mentioning
    // "circle" and leave "a" as a link.
    const auto a = folder.getChildFile ("a");
    makeLink (a, "b");
    makeLink (folder.getChildFile ("b"), "a");
    const auto circle = writePlotFile (a, "n", "u", measuredSweep());
    ASSERT_TRUE (circle.failed());
    EXPECT_TRUE (circle.getErrorMessage().contains ("circle")) << circle.getErrorMessage();
    EXPECT_TRUE (isSymbolicLink (a));
}

TEST_F (PlotFileTest, AShortWriteThroughALinkKeepsTheOldFileItsLinkAndItsPermissions)
{
    const auto real = folder.getChildFile ("bridge.curvix");
    const auto link = folder.getChildFile ("link.curvix");
    ASSERT_TRUE (real.replaceWithText ("the good old plot"));
    ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0640), 0);
    makeLink (link, "bridge.curvix");

    PlotData longCurve;
    for (int i = 0; i < 2000; ++i)
        longCurve.addPoint (40.0f + (float) i, 0.1f);

    {
        const FileSizeLimit nearlyFullDisk (4096);
        EXPECT_TRUE (writePlotFile (link, "long", "u", longCurve).failed());
    }

    EXPECT_EQ (real.loadFileAsString(), "the good old plot");
    EXPECT_EQ (permissionsOf (real), 0640u);
    EXPECT_TRUE (isSymbolicLink (link));
    EXPECT_EQ (namesInFolder(), juce::StringArray ("bridge.curvix", "link.curvix"));
}
#endif

TEST_F (PlotFileTest, ProposedFileIsNamedAfterThePlotInTheDocumentsFolder)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    struct Case
    {
        juce::String name;
        juce::String expectedFileName; // empty: the documents folder itself
    };

    // Spaces become hyphens, and characters such as ":", "/", quotes and "?" are dropped. A name
    // that is empty or only dots or a slash gives the documents folder itself. "~" and an existing
    // ".curvix" stay as they are.
    const Case cases[] =
        {
            {"my pickup 1", "my-pickup-1"},
            {"", ""},
            {"Tele bridge: 7.2k/\"vintage\"?", "Tele-bridge-7.2kvintage"},
            {"  two  spaces ", "--two--spaces-"},
            {"..", ""},
            {"/", ""},
            {"~root", "~root"},
            {"pickup.curvix", "pickup.curvix"},
        };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto proposed = proposedPlotFile (c.name);

        if (c.expectedFileName.isEmpty())
        {
            EXPECT_EQ (proposed, documents);
        }
        else
        {
            EXPECT_EQ (proposed.getParentDirectory(), documents);
            EXPECT_EQ (proposed.getFileName(), c.expectedFileName);
        }
    }

    // Long names are shortened as the framework shortens file names.
    const auto longName = juce::String::repeatedString ("a", 300);
    // The result must equal what the framework's createLegalFileName gives for the same
    // 300-character name.
    EXPECT_EQ (proposedPlotFile (longName).getFileName(), juce::File::createLegalFileName (longName));
}

TEST (PlotFileNames, ControlCharactersInANameBecomeSpacesSoTheNameSurvivesSaving)
{
    // The control character from &#18; becomes a space, while the tab is kept.
    const auto loaded = readPlotFileText ("<plot name=\"neck&#18;A&#9;B\"><data><pt f=\"100\" rms=\"0.1\"/></data></plot>");
    ASSERT_TRUE (loaded.has_value());
    EXPECT_EQ (loaded->name, "neck A\tB");

    // The cleaned name survives a write and a second read unchanged.
    const auto again = readPlotFileText (createPlotFileText (loaded->name, "00000000-0000-4000-8000-000000000000", loaded->data));
    ASSERT_TRUE (again.has_value());
    EXPECT_EQ (again->name, loaded->name);
    // DEL (0x7f) also becomes a space, and non-ASCII text passes through unchanged.
    EXPECT_EQ (cleanPlotName (juce::String::charToString (0x7f) + "x"), " x");
    EXPECT_EQ (cleanPlotName (juce::CharPointer_UTF8 ("T\xc3\xable")), juce::String (juce::CharPointer_UTF8 ("T\xc3\xable")));
}

TEST (PlotFileNames, AFileOfOnlyAByteOrderMarkLoadsNothing)
{
    // A byte-order mark with nothing after it loads nothing, whichever mark it is.
    for (const auto& bytes : {juce::MemoryBlock ("\xef\xbb\xbf", 3), juce::MemoryBlock ("\xff\xfe", 2), juce::MemoryBlock ("\xfe\xff\x00", 3)})
        EXPECT_FALSE (readPlotFileData (bytes.getData(), bytes.getSize()).has_value());
}

TEST (PlotFileNames, VeryLongNamesAreShortenedAndStillLoadAgain)
{
    // 500 repeats of tab, quote, "<" and "&" make a 2000-character name that needs escaping. The
    // loaded name is its first maxPlotNameLength characters.
    const auto longName = juce::String::repeatedString ("\t\"<&", 500);
    PlotData data;
    data.addPoint (100.0f, 0.1f);

    const auto loaded = readPlotFileText (createPlotFileText (longName, "00000000-0000-4000-8000-000000000000", data));
    ASSERT_TRUE (loaded.has_value());
    EXPECT_EQ (loaded->name, longName.substring (0, maxPlotNameLength));
}
