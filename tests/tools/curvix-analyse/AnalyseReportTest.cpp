// The analyser's output: the table's layout, the JSON's shape, keys, nulls and escapes.

#include "AnalyseReport.h"
#include "JsonReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <sstream>

namespace curvix::analyse
{
namespace
{
    using testing::JsonValue;
    using testing::readJson;

    // The exact keys, in order, of every curve object. keys() keeps the order of the members, so
    // the comparison also fails if two keys are swapped.
    const std::vector<std::string> curveKeys {"file", "curve", "points", "peakHz", "peakDb", "plateauDb", "peakHeightDb",
                                              "lowEdgeHz", "highEdgeHz", "bandwidthHz", "f0Hz", "q", "slope", "fitResidualDb"};

    /** An analysis with every value found, each one different. */
    analysis::CurveAnalysis fullAnalysis()
    {
        // Every value differs from the others, so a JSON key wired to the wrong field fails the
        // test.
        analysis::CurveAnalysis a;
        a.pointsUsed = 240;
        a.peakStatus = analysis::PeakStatus::found;
        a.peakHz = 4712.345678;
        a.peakDb = 21.5;
        a.plateauDb = -0.25;
        a.peakHeightDb = 21.75;
        a.lowEdgeHz = 4400.5;
        a.highEdgeHz = 5000.25;
        a.bandwidthHz = 599.75;
        // Built by position, so the order of SecondOrderFit's fields decides which number lands
        // where. The tests read the fields back by name through a.fit.
        a.fit = analysis::SecondOrderFit {4700.125, 6.5, 1.0, -3.0, 0.0125, 236};
        return a;
    }

    // Splits on newlines with getline. A trailing newline does not add an empty last line, and a
    // last line without a newline is still kept.
    std::vector<std::string> lines (const std::string& text)
    {
        std::vector<std::string> result;
        std::istringstream in (text);

        for (std::string line; std::getline (in, line);)
            result.push_back (line);

        return result;
    }

    TEST (CurveJson, OneObjectPerCurveWithExactlyTheKeysInOrderAndNullWhereNothingWasFound)
    {
        // NaN and infinity must print as null, while the other values of the same analysis stay
        // numbers.
        auto withNonsense = fullAnalysis();
        withNonsense.peakHz = std::numeric_limits<double>::quiet_NaN();
        withNonsense.bandwidthHz = std::numeric_limits<double>::infinity();

        // Three rows: one with everything found, one default-built with an empty curve name, and
        // one holding non-finite values.
        const std::vector<CurveRow> rows {{"a.txt", "bridge", fullAnalysis()}, {"b.csv", "", analysis::CurveAnalysis {}}, {"c", "x", withNonsense}};
        const auto json = readJson (formatCurveJson (rows));
        // If the parse fails, the raw output is shown.
        ASSERT_TRUE (json.has_value()) << formatCurveJson (rows);
        ASSERT_EQ (json->kind, JsonValue::Kind::array);
        ASSERT_EQ (json->elements.size(), 3u);

        for (const auto& object : json->elements)
            EXPECT_EQ (object.keys(), curveKeys);

        const auto& full = json->elements[0];
        EXPECT_EQ (full.find ("file")->string, "a.txt");
        EXPECT_EQ (full.find ("curve")->string, "bridge");
        EXPECT_EQ (full.find ("points")->number, 240.0);

        const auto a = fullAnalysis();
        // The expected values come from a fresh fullAnalysis(), so editing that function keeps
        // this test in step.
        const std::pair<const char*, double> numbers[] {
            {"peakHz", *a.peakHz}, {"peakDb", *a.peakDb}, {"plateauDb", *a.plateauDb}, {"peakHeightDb", *a.peakHeightDb}, {"lowEdgeHz", *a.lowEdgeHz}, {"highEdgeHz", *a.highEdgeHz}, {"bandwidthHz", *a.bandwidthHz}, {"f0Hz", a.fit->naturalHz}, {"q", a.fit->q}, {"slope", a.fit->slope}, {"fitResidualDb", a.fit->residualDb}};

        for (const auto& [key, value] : numbers)
        {
            ASSERT_EQ (full.find (key)->kind, JsonValue::Kind::number) << key;
            // The tolerance is relative. For peakHz 4712.345678 it is about 4.7e-6, so the printed
            // number must keep roughly ten significant digits.
            EXPECT_NEAR (full.find (key)->number, value, std::abs (value) * 1.0e-9) << key;
        }

        // Nothing found: every value null but the names and the count.
        for (const auto& key : curveKeys)
        {
            // A default analysis still has a name and a point count. Every other key must print as
            // null, not 0.
            const auto kind = json->elements[1].find (key)->kind;

            // file and curve are strings, points is a number, and everything else is null.
            const auto expected = key == "file" || key == "curve" ? JsonValue::Kind::string
                                  : key == "points"               ? JsonValue::Kind::number
                                                                  : JsonValue::Kind::null;
            EXPECT_EQ (kind, expected) << key;
        }

        EXPECT_EQ (json->elements[2].find ("peakHz")->kind, JsonValue::Kind::null);
        EXPECT_EQ (json->elements[2].find ("bandwidthHz")->kind, JsonValue::Kind::null);
        // A non-finite value only turns its own key into null.
        EXPECT_EQ (json->elements[2].find ("peakDb")->kind, JsonValue::Kind::number);
    }

    TEST (CurveJson, NoCurvesIsAnEmptyArray)
    {
        // No rows still give valid JSON: an empty array, not empty text.
        const auto json = readJson (formatCurveJson ({}));
        ASSERT_TRUE (json.has_value());
        EXPECT_EQ (json->kind, JsonValue::Kind::array);
        EXPECT_TRUE (json->elements.empty());
    }

    TEST (CurveJson, StringsAreEscapedAndAlwaysValidUtf8)
    {
        const std::pair<std::string, std::string> cases[] {
            {"plain", "\"plain\""},
            {"say \"hi\"", "\"say \\\"hi\\\"\""},
            {"C:\\pickups\\a.txt", "\"C:\\\\pickups\\\\a.txt\""},
            {"two\nlines\r\tand tab", "\"two\\nlines\\r\\tand tab\""},
            {std::string ("nul\0bell\x07", 9), "\"nul\\u0000bell\\u0007\""},
            {"Stra\xc3\x9f"
             "e \xe2\x84\xa6",
             "\"Stra\xc3\x9f"
             "e \xe2\x84\xa6\""},
            {"latin-1 \xe9t\xe9", "\"latin-1 \\ufffdt\\ufffd\""},
            {"cut \xe2\x84", "\"cut \\ufffd\\ufffd\""},
            {"overlong \xc0\xaf", "\"overlong \\ufffd\\ufffd\""},
            {"surrogate \xed\xa0\x80", "\"surrogate \\ufffd\\ufffd\\ufffd\""},
        };

        for (const auto& [text, expected] : cases)
        {
            EXPECT_EQ (jsonString (text), expected);
            // readJson refuses raw bytes below 0x20, so this also proves that no control byte was
            // left unescaped.
            EXPECT_TRUE (readJson (jsonString (text)).has_value()) << expected;
        }

        // A missing value and a non-finite value both print as null. A finite value prints in its
        // short form, so 2.5e-10 stays as written.
        EXPECT_EQ (jsonNumber (std::nullopt), "null");
        EXPECT_EQ (jsonNumber (-std::numeric_limits<double>::infinity()), "null");
        EXPECT_EQ (jsonNumber (2.5e-10), "2.5e-10");
    }

    //==============================================================================
    TEST (CurveTable, AlignsAHeaderAndOneLinePerCurveWithDashesForWhatWasNotFound)
    {
        // The table marks an estimated plateau with a leading ~, as the check on row three shows.
        auto estimated = fullAnalysis();
        estimated.plateauIsEstimate = true;
        // The third name holds a two-byte character and a tab, which test column widths and the
        // handling of tabs.
        const std::vector<CurveRow> rows {{"first-file.txt", "bridge", fullAnalysis()},
                                          {"b.csv", "", analysis::CurveAnalysis {}},
                                          {"c.curvix", "n\xc3\xa4he\tzwei", estimated}};
        const auto table = lines (formatCurveTable (rows));

        // One header line plus one line for each of the three rows.
        ASSERT_EQ (table.size(), 4u);
        EXPECT_EQ (table[0].rfind ("file", 0), 0u);

        for (const auto* title : {"curve", "points", "peak Hz", "peak dB", "plateau dB", "height dB", "-3dB low Hz", "-3dB high Hz", "bandwidth Hz", "f0 Hz", "Q", "slope k", "residual dB"})
            EXPECT_NE (table[0].find (title), std::string::npos) << title;

        // Right-aligned numbers: every line ends at the same column (the one non-ASCII
        // character of the third name counts once).
        EXPECT_EQ (table[1].size(), table[0].size());
        // size() counts bytes. Row three is one byte longer than the header, yet ends in the same
        // column, so padding must count characters, not bytes.
        EXPECT_EQ (table[2].size(), table[0].size());
        EXPECT_EQ (table[3].size(), table[0].size() + 1);

        // Eleven values not found, each a dash; the name stands in for an empty one.
        std::istringstream cells (table[2]);
        // Splitting on whitespace turns each lone dash into its own word.
        std::vector<std::string> words {std::istream_iterator<std::string> (cells), {}};
        // 11 is every value column after points, from peak Hz to residual dB. points still shows a
        // number when nothing was found.
        EXPECT_EQ (std::count (words.begin(), words.end(), "-"), 11);
        EXPECT_NE (table[2].find ("(no name)"), std::string::npos);

        // 4712.345678 Hz prints with one decimal as 4712.3, and Q 6.5 prints with three decimals
        // as 6.500.
        EXPECT_NE (table[1].find ("4712.3"), std::string::npos);
        EXPECT_NE (table[1].find ("6.500"), std::string::npos);
        EXPECT_NE (table[3].find ("~-0.25"), std::string::npos);
        // The tab in the curve name must not reach the table, where it would break the alignment
        // of the columns.
        EXPECT_EQ (table[3].find ('\t'), std::string::npos);
    }

    //==============================================================================
    PickupReport pickupReport (std::optional<double> lossOhm)
    {
        // r.load keeps its default. The text test expects it to print as 470pF cable and 111.1kohm
        // load.
        PickupReport r;
        r.pickupFile = "p.txt";
        r.pickupCurve = "p";
        r.capacitorFile = "c.txt";
        r.capacitorCurve = "c";
        r.addedCapacitanceF = 1.0e-9;
        r.circuit.inductanceH = 2.5;
        r.circuit.capacitanceF = 120.0e-12;
        r.circuit.lossResistanceOhm = lossOhm;
        r.loaded = analysis::predictLoadedResponse (r.circuit, r.load);
        return r;
    }

    TEST (PickupJson, HoldsTheValuesWithNullForNoLoss)
    {
        // Runs once with no loss resistance and once with 250 kohm.
        for (const auto& loss : {std::optional<double> {}, std::optional<double> {250.0e3}})
        {
            const auto json = readJson (formatPickupJson (pickupReport (loss)));
            ASSERT_TRUE (json.has_value());
            ASSERT_EQ (json->kind, JsonValue::Kind::object);

            for (const auto* key : {"inductanceH", "capacitanceF", "loadedPeakHz", "loadedPeakHeightDb", "loadedQ", "naturalHz", "withCapacitorHz"})
            {
                ASSERT_NE (json->find (key), nullptr) << key;
                EXPECT_EQ (json->find (key)->kind, JsonValue::Kind::number) << key;
            }

            EXPECT_DOUBLE_EQ (json->find ("inductanceH")->number, 2.5);
            // resistanceAssumedZero is a boolean whether or not a loss was given.
            EXPECT_EQ (json->find ("resistanceAssumedZero")->kind, JsonValue::Kind::boolean);
            ASSERT_NE (json->find ("lossResistanceOhm"), nullptr);

            EXPECT_EQ (json->find ("lossResistanceOhm")->kind, loss ? JsonValue::Kind::number : JsonValue::Kind::null);
            // readJson leaves number at 0.0 for a null, so value_or (0.0) matches in both cases.
            EXPECT_EQ (json->find ("lossResistanceOhm")->number, loss.value_or (0.0));
        }
    }

    TEST (PickupText, NamesTheValuesWithTheirUnits)
    {
        // Values print with SI prefixes and no space: 2.5 gives 2.5H, 120e-12 gives 120pF, 250e3
        // gives 250kohm and 1e-9 gives 1nF.
        const auto text = formatPickupText (pickupReport (250.0e3));

        for (const auto* expected : {"2.5H", "120pF", "250kohm", "1nF", "p.txt", "c.txt", "470pF cable", "111.1kohm load"})
            EXPECT_NE (text.find (expected), std::string::npos) << expected << "\n"
                                                                << text;

        // With no loss resistance the text says none.
        EXPECT_NE (formatPickupText (pickupReport (std::nullopt)).find ("none"), std::string::npos);
    }

    //==============================================================================
    /** Three fits: every value with a parallel loss, a falling inductance, and one that found
        only R and L. */
    std::vector<ImpedanceRow> impedanceRows()
    {
        // Every field is set, each to a different number, with a parallel-resistance loss.
        analysis::ImpedanceFit full;
        full.dcResistanceOhm = 8200.26;
        full.inductanceH = 4.4125;
        full.capacitanceF = 650.5e-12;
        full.lossModel = analysis::ImpedanceLossModel::parallelResistance;
        full.lossResistanceOhm = 300.5e3;
        full.resonanceHz = 2961.26;
        full.peakOhm = 227.126e3;
        full.fitResidualPercent = 0.125;
        full.pointsUsed = 270;

        // A copy of full with its loss model swapped. Loss resistance is cleared and an exponent
        // is set instead.
        auto falling = full;
        falling.lossModel = analysis::ImpedanceLossModel::fallingInductance;
        falling.lossResistanceOhm.reset();
        falling.lossExponent = 0.0525;

        // Only resistance, inductance, residual and point count are set, so the other fields stay
        // empty.
        analysis::ImpedanceFit partial;
        partial.dcResistanceOhm = 6000.0;
        partial.inductanceH = 2.5;
        partial.fitResidualPercent = 0.5;
        partial.pointsUsed = 120;

        // The second file name holds a two-byte character, for the width check in the table test.
        return {{"neck.zma", full}, {"b\xc3\xa4r.zma", falling}, {"short.zma", partial}};
    }

    TEST (ImpedanceJson, OneObjectPerFileWithExactlyTheKeysInOrderAndNullWhereNothingWasFound)
    {
        const auto json = readJson (formatImpedanceJson (impedanceRows()));
        ASSERT_TRUE (json.has_value()) << formatImpedanceJson (impedanceRows());
        ASSERT_EQ (json->elements.size(), 3u);

        // lossExponent and pointsUsed have no key here, although the table shows them as alpha and
        // points.
        const std::vector<std::string> keys {"file", "dcResistanceOhm", "inductanceH", "capacitanceF", "lossModel", "lossResistanceOhm",
                                             "resonanceHz", "peakOhm", "fitResidualPercent"};

        for (const auto& object : json->elements)
            EXPECT_EQ (object.keys(), keys);

        const auto& full = json->elements[0];
        EXPECT_EQ (full.find ("file")->string, "neck.zma");
        // The loss model prints as words, not as the enum's name.
        EXPECT_EQ (full.find ("lossModel")->string, "parallel resistance");

        const std::pair<const char*, double> numbers[] {{"dcResistanceOhm", 8200.26}, {"inductanceH", 4.4125}, {"capacitanceF", 650.5e-12}, {"lossResistanceOhm", 300.5e3}, {"resonanceHz", 2961.26}, {"peakOhm", 227.126e3}, {"fitResidualPercent", 0.125}};

        for (const auto& [key, value] : numbers)
        {
            ASSERT_EQ (full.find (key)->kind, JsonValue::Kind::number) << key;
            EXPECT_NEAR (full.find (key)->number, value, value * 1.0e-9) << key;
        }

        EXPECT_EQ (json->elements[1].find ("file")->string, "b\xc3\xa4r.zma");
        EXPECT_EQ (json->elements[1].find ("lossModel")->string, "falling inductance");
        EXPECT_EQ (json->elements[1].find ("lossResistanceOhm")->kind, JsonValue::Kind::null);

        // The partial fit's missing values print as null. Its inductance is still a number.
        for (const auto* key : {"capacitanceF", "lossModel", "lossResistanceOhm", "resonanceHz", "peakOhm"})
            EXPECT_EQ (json->elements[2].find (key)->kind, JsonValue::Kind::null) << key;

        EXPECT_EQ (json->elements[2].find ("inductanceH")->number, 2.5);
        // No rows give exactly an empty array followed by a newline.
        EXPECT_EQ (formatImpedanceJson ({}), "[]\n");
    }

    TEST (ImpedanceTable, AlignsAHeaderAndOneLinePerFileWithDashesForWhatWasNotFound)
    {
        const auto table = lines (formatImpedanceTable (impedanceRows()));
        ASSERT_EQ (table.size(), 4u);
        EXPECT_EQ (table[0].rfind ("file", 0), 0u);

        for (const auto* title : {"points", "R ohm", "L H", "C pF", "loss", "Rp kohm", "alpha", "resonance Hz", "peak kohm", "residual %"})
            EXPECT_NE (table[0].find (title), std::string::npos) << title;

        // Right-aligned numbers end every line at the same column (the non-ASCII character of
        // the second file counts once).
        EXPECT_EQ (table[1].size(), table[0].size());
        // Row two is one byte longer than the header because of its two-byte character.
        EXPECT_EQ (table[2].size(), table[0].size() + 1);
        EXPECT_EQ (table[3].size(), table[0].size());

        // Values are rounded and scaled: 8200.26 ohm gives 8200.3, 650.5e-12 F gives 650.5 pF,
        // 300.5e3 ohm gives 300.5 kohm, 2961.26 Hz gives 2961.3 and 227.126e3 ohm gives 227.13
        // kohm.
        for (const auto* value : {"270", "8200.3", "4.4125", "650.5", "parallel resistance", "300.5", "2961.3", "227.13", "0.125"})
            EXPECT_NE (table[1].find (value), std::string::npos) << value << "\n" << table[1];

        EXPECT_NE (table[2].find ("falling inductance"), std::string::npos);
        EXPECT_NE (table[2].find ("0.0525"), std::string::npos);

        // R and L only: six dashes (C, loss, Rp, alpha, resonance, peak).
        std::istringstream cells (table[3]);
        std::vector<std::string> words {std::istream_iterator<std::string> (cells), {}};
        // Six dashes, while R, L, points and residual still show numbers.
        EXPECT_EQ (std::count (words.begin(), words.end(), "-"), 6);
        // 6000.0 ohm keeps one decimal.
        EXPECT_NE (table[3].find ("6000.0"), std::string::npos);
    }
} // namespace
} // namespace curvix::analyse
