/*
 * Turns analysis results into the analyser's output: aligned text tables and JSON. Each table
 * format is a static list of columns whose cell lambdas format one field of a row, and
 * alignedTable gathers every cell before it measures and pads the columns. The JSON formatters add
 * keys in a fixed order through JsonObject, write absent or non-finite numbers as null, and append
 * any extra key/value pairs a caller passes after the fixed keys. Names go into table cells
 * through printable and into JSON through jsonString, which escapes control characters and
 * replaces invalid UTF-8 byte by byte.
 */
#include "AnalyseReport.h"

#include "analysis/PickupValueText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

namespace curvix::analyse
{

namespace
{
    using analysis::CurveAnalysis;

    // A dash stands for both a missing value and a NaN or infinite one; otherwise the value has
    // exactly `decimals` places, e.g. 1234.5678 with 1 gives "1234.6".
    std::string fixed (std::optional<double> value, int decimals)
    {
        if (! value || ! std::isfinite (*value))
            return "-";

        char text[64];
        std::snprintf (text, sizeof (text), "%.*f", decimals, *value);
        return text;
    }

    // The member pointer picks which field of the second-order fit to read, so one helper serves
    // the f0, Q, slope and residual columns and keys; with no fit every one of them is nullopt,
    // shown as a dash or null.
    std::optional<double> fitValue (const CurveAnalysis& a, double analysis::SecondOrderFit::*member)
    {
        if (! a.fit)
            return std::nullopt;

        return (*a.fit).*member;
    }

    /** Control characters would break the table's lines. */
    std::string printable (std::string text)
    {
        // Bytes from 0x80 up are left alone, so UTF-8 names keep their characters; only ASCII
        // control bytes and DEL become spaces.
        for (auto& c : text)
            if ((unsigned char) c < 0x20 || c == 0x7f)
                c = ' ';

        return text;
    }

    /** The width a UTF-8 text takes in a terminal, one column per code point. */
    size_t displayWidth (const std::string& text)
    {
        // Counts each byte that is not a continuation byte (10xxxxxx), so a two-byte character
        // such as é counts as one column.
        return (size_t) std::count_if (text.begin(), text.end(), [] (char c)
                                       { return ((unsigned char) c & 0xc0) != 0x80; });
    }

    /** A column of a table of rows. */
    template <typename Row>
    struct Column
    {
        // The header text, which also counts toward the column's width.
        const char* title;
        // True for text columns; numbers are padded on the left so their digits line up on the
        // right.
        bool alignLeft;
        // Formats one row's cell for this column.
        std::function<std::string (const Row&)> cell;
    };

    /** The rows under a header line, each column as wide as its widest cell, two spaces
        apart; numbers aligned right. */
    template <typename Row>
    std::string alignedTable (const std::vector<Column<Row>>& columns, const std::vector<Row>& rows)
    {
        // Row 0 holds the titles, so data row r goes into cells[r + 1]; the grid is filled column
        // by column.
        std::vector<std::vector<std::string>> cells (rows.size() + 1);
        std::vector<size_t> widths;

        for (const auto& column : columns)
        {
            cells[0].push_back (column.title);

            for (size_t r = 0; r < rows.size(); ++r)
                cells[r + 1].push_back (column.cell (rows[r]));
        }

        // A column is as wide as its widest cell, title included: "peak Hz" (7) over a widest
        // value "1234.5" (6) makes the column 7 wide.
        for (size_t c = 0; c < columns.size(); ++c)
        {
            size_t width = 0;

            for (const auto& line : cells)
                width = std::max (width, displayWidth (line[c]));

            widths.push_back (width);
        }

        std::string table;

        for (const auto& line : cells)
        {
            std::string text;

            for (size_t c = 0; c < columns.size(); ++c)
            {
                // Never negative, because each width is the maximum over the column's cells.
                const std::string padding (widths[c] - displayWidth (line[c]), ' ');
                // Two spaces separate columns and none precede the first; right-aligned cells get
                // their padding in front.
                text += (c > 0 ? "  " : "") + (columns[c].alignLeft ? line[c] + padding : padding + line[c]);
            }

            // No spaces at the end of a line.
            text.erase (text.find_last_not_of (' ') + 1);
            table += text + "\n";
        }

        return table;
    }

    // Converts units while keeping absence: 4.7e-10 F times 1e12 gives 470 pF, and nullopt stays
    // nullopt so the cell shows a dash.
    std::optional<double> scaled (std::optional<double> value, double factor)
    {
        if (! value)
            return std::nullopt;

        return *value * factor;
    }

    const std::vector<Column<ImpedanceRow>>& impedanceColumns()
    {
        // Built once, on the first call; the order of the entries is the order of the table's
        // columns. The loss column shows the model's text, or a dash when there is no model.
        static const std::vector<Column<ImpedanceRow>> columns {
            {"file", true, [] (const ImpedanceRow& r)
             { return printable (r.file); }},
            {"points", false, [] (const ImpedanceRow& r)
             { return std::to_string (r.fit.pointsUsed); }},
            {"R ohm", false, [] (const ImpedanceRow& r)
             { return fixed (r.fit.dcResistanceOhm, 1); }},
            {"L H", false, [] (const ImpedanceRow& r)
             { return fixed (r.fit.inductanceH, 4); }},
            {"C pF", false, [] (const ImpedanceRow& r)
             { return fixed (scaled (r.fit.capacitanceF, 1.0e12), 1); }},
            {"loss", true, [] (const ImpedanceRow& r)
             { return r.fit.lossModel ? std::string (analysis::lossModelText (*r.fit.lossModel)) : std::string ("-"); }},
            {"Rp kohm", false, [] (const ImpedanceRow& r)
             { return fixed (scaled (r.fit.lossResistanceOhm, 1.0e-3), 1); }},
            {"alpha", false, [] (const ImpedanceRow& r)
             { return fixed (r.fit.lossExponent, 4); }},
            {"resonance Hz", false, [] (const ImpedanceRow& r)
             { return fixed (r.fit.resonanceHz, 1); }},
            {"peak kohm", false, [] (const ImpedanceRow& r)
             { return fixed (scaled (r.fit.peakOhm, 1.0e-3), 2); }},
            {"residual %", false, [] (const ImpedanceRow& r)
             { return fixed (r.fit.fitResidualPercent, 3); }},
        };

        return columns;
    }

    const std::vector<Column<CurveRow>>& tableColumns()
    {
        // An empty curve name shows as "(no name)", and a plateau estimated from the lowest point
        // is marked with a leading "~".
        static const std::vector<Column<CurveRow>> columns {
            {"file", true, [] (const CurveRow& r)
             { return printable (r.file); }},
            {"curve", true, [] (const CurveRow& r)
             { return r.curve.empty() ? std::string ("(no name)") : printable (r.curve); }},
            {"points", false, [] (const CurveRow& r)
             { return std::to_string (r.analysis.pointsUsed); }},
            {"peak Hz", false, [] (const CurveRow& r)
             { return fixed (r.analysis.peakHz, 1); }},
            {"peak dB", false, [] (const CurveRow& r)
             { return fixed (r.analysis.peakDb, 2); }},
            {"plateau dB", false, [] (const CurveRow& r)
             { return (r.analysis.plateauIsEstimate ? "~" : "") + fixed (r.analysis.plateauDb, 2); }},
            {"height dB", false, [] (const CurveRow& r)
             { return fixed (r.analysis.peakHeightDb, 2); }},
            {"-3dB low Hz", false, [] (const CurveRow& r)
             { return fixed (r.analysis.lowEdgeHz, 1); }},
            {"-3dB high Hz", false, [] (const CurveRow& r)
             { return fixed (r.analysis.highEdgeHz, 1); }},
            {"bandwidth Hz", false, [] (const CurveRow& r)
             { return fixed (r.analysis.bandwidthHz, 1); }},
            {"f0 Hz", false, [] (const CurveRow& r)
             { return fixed (fitValue (r.analysis, &analysis::SecondOrderFit::naturalHz), 1); }},
            {"Q", false, [] (const CurveRow& r)
             { return fixed (fitValue (r.analysis, &analysis::SecondOrderFit::q), 3); }},
            {"slope k", false, [] (const CurveRow& r)
             { return fixed (fitValue (r.analysis, &analysis::SecondOrderFit::slope), 3); }},
            {"residual dB", false, [] (const CurveRow& r)
             { return fixed (fitValue (r.analysis, &analysis::SecondOrderFit::residualDb), 3); }},
        };

        return columns;
    }

    /** Writes the members of one JSON object in the order they are added. */
    class JsonObject
    {
    public:
        // The key is escaped here, but jsonValue must already be JSON text and goes in as it is;
        // the first call opens the brace. A repeated key is simply written again.
        JsonObject& add (const char* key, const std::string& jsonValue)
        {
            text += (text.empty() ? "{" : ", ") + jsonString (key) + ": " + jsonValue;
            return *this;
        }

        // An object with no members is still valid JSON: "{}".
        std::string finish() const { return text.empty() ? "{}" : text + "}"; }

    private:
        std::string text;
    };

    /** The length of the valid UTF-8 sequence at the start of the text, or 0. */
    size_t utf8SequenceLength (std::string_view text)
    {
        // Expects a non-empty text; jsonString only calls it while text remains. The lead byte
        // alone gives the length (0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4); a continuation
        // byte or 0xf8 and above gives 0.
        const auto first = (unsigned char) text[0];
        const size_t length = first < 0x80 ? 1 : (first >> 5) == 0x6 ? 2
                                             : (first >> 4) == 0xe   ? 3
                                             : (first >> 3) == 0x1e  ? 4
                                                                     : 0;

        // A sequence cut off by the end of the text is invalid.
        if (length == 0 || length > text.size())
            return 0;

        for (size_t i = 1; i < length; ++i)
            if (((unsigned char) text[i] & 0xc0) != 0x80)
                return 0;

        // Overlong forms, surrogates and code points beyond U+10FFFF are not UTF-8.
        const auto second = (unsigned char) (length > 1 ? text[1] : 0);

        // For example C0 AF fails as an overlong two-byte form, ED A0 80 as a surrogate, and F4 90
        // 80 80 as lying above U+10FFFF.
        if ((length == 2 && first < 0xc2) || (length == 3 && first == 0xe0 && second < 0xa0) || (length == 3 && first == 0xed && second >= 0xa0) || (length == 4 && first == 0xf0 && second < 0x90) || (length == 4 && (first > 0xf4 || (first == 0xf4 && second >= 0x90))))
            return 0;

        return length;
    }
} // namespace

std::string jsonString (std::string_view text)
{
    std::string json = "\"";

    while (! text.empty())
    {
        const auto c = (unsigned char) text[0];
        // Every ASCII byte, control bytes included, has length 1, so the escaping branches below
        // only ever see single bytes.
        const auto length = utf8SequenceLength (text);

        if (length == 0)
            json += "\\ufffd";
        else if (c == '"' || c == '\\')
            json += std::string ("\\") + (char) c;
        else if (c == '\n')
            json += "\\n";
        else if (c == '\r')
            json += "\\r";
        else if (c == '\t')
            json += "\\t";
        else if (c < 0x20 || c == 0x7f)
        {
            char escaped[8];
            std::snprintf (escaped, sizeof (escaped), "\\u%04x", c);
            json += escaped;
        }
        else
            json.append (text.data(), length);

        // At least one byte is consumed, so an invalid byte cannot stall the loop.
        text.remove_prefix (std::max<size_t> (length, 1));
    }

    return json + "\"";
}

// JSON has no NaN or infinity, so those become null. %.10g keeps ten significant digits: 4.7e-10
// stays "4.7e-10", and 1234.56789012 becomes "1234.56789".
std::string jsonNumber (std::optional<double> value)
{
    if (! value || ! std::isfinite (*value))
        return "null";

    char text[64];
    std::snprintf (text, sizeof (text), "%.10g", *value);
    return text;
}

std::string formatCurveTable (const std::vector<CurveRow>& rows)
{
    return alignedTable (tableColumns(), rows);
}

// The fixed keys come first and in the documented order; each `more` value is inserted as raw
// JSON, e.g. a number already made by jsonNumber.
std::string formatCurveJsonObject (const CurveRow& row, const std::vector<std::pair<std::string, std::string>>& more)
{
    const auto& a = row.analysis;
    JsonObject object;
    object.add ("file", jsonString (row.file))
        .add ("curve", jsonString (row.curve))
        .add ("points", std::to_string (a.pointsUsed))
        .add ("peakHz", jsonNumber (a.peakHz))
        .add ("peakDb", jsonNumber (a.peakDb))
        .add ("plateauDb", jsonNumber (a.plateauDb))
        .add ("peakHeightDb", jsonNumber (a.peakHeightDb))
        .add ("lowEdgeHz", jsonNumber (a.lowEdgeHz))
        .add ("highEdgeHz", jsonNumber (a.highEdgeHz))
        .add ("bandwidthHz", jsonNumber (a.bandwidthHz))
        .add ("f0Hz", jsonNumber (fitValue (a, &analysis::SecondOrderFit::naturalHz)))
        .add ("q", jsonNumber (fitValue (a, &analysis::SecondOrderFit::q)))
        .add ("slope", jsonNumber (fitValue (a, &analysis::SecondOrderFit::slope)))
        .add ("fitResidualDb", jsonNumber (fitValue (a, &analysis::SecondOrderFit::residualDb)));

    for (const auto& [key, value] : more)
        object.add (key.c_str(), value);

    return object.finish();
}

std::string formatCurveJson (const std::vector<CurveRow>& rows)
{
    std::string json = "[";

    // Each object goes on its own line, indented by one space; with no rows the result is "[]\n".
    for (size_t i = 0; i < rows.size(); ++i)
        json += (i > 0 ? ",\n " : "\n ") + formatCurveJsonObject (rows[i]);

    return json + (rows.empty() ? "]\n" : "\n]\n");
}

std::string formatPickupText (const PickupReport& report)
{
    // The report reader formats each quantity with its unit. Values the loaded response lacks are
    // passed in as NaN (notFound), so the formatter decides how "none" reads.
    const analysis::PickupValueText value (analysis::PickupValueText::Reader::report);
    const auto& c = report.circuit;
    const auto& loaded = report.loaded.analysis;
    const auto notFound = std::numeric_limits<double>::quiet_NaN();
    const auto curveName = [] (const std::string& name)
    { return name.empty() ? std::string ("(no name)") : "\"" + printable (name) + "\""; };

    std::string text;
    text += "pickup:              " + printable (report.pickupFile) + ", curve " + curveName (report.pickupCurve) + "\n";
    text += "with capacitor:      " + printable (report.capacitorFile) + ", curve " + curveName (report.capacitorCurve) + ", Cx " + value.capacitance (report.addedCapacitanceF) + "\n";
    text += "natural frequency:   " + value.frequency (c.naturalHz) + ", with the capacitor " + value.frequency (c.withCapacitorHz) + "\n";
    text += "inductance L:        " + value.inductance (c.inductanceH) + "\n";
    text += "capacitance C:       " + value.capacitance (c.capacitanceF) + "\n";
    // When R was not given, the line says so instead of printing the zero used in the calculation.
    text += "DC resistance R:     " + (c.resistanceAssumedZero ? std::string ("not given (R/R_L taken as 0)") : value.resistance (c.dcResistanceOhm)) + "\n";
    text += "measured with:       " + value.resistance (c.loadResistanceOhm) + " load, " + value.capacitance (c.loadCapacitanceF) + " cable\n";
    text += "Q:                   " + value.q (c.measuredQ) + " measured, " + value.q (c.lossFreeQ) + " from L, C, R and the load alone\n";
    text += "loss resistance R_p: " + value.lossResistance (c.lossResistanceOhm) + "\n";
    text += "under " + value.capacitance (report.load.cableCapacitanceF) + " cable and " + value.resistance (report.load.loadResistanceOhm) + " load:\n";
    // value_or turns the optionals of the loaded analysis into the NaN the formatter takes.
    text += "  peak:              " + value.frequency (loaded.peakHz.value_or (notFound)) + ", " + value.level (loaded.peakHeightDb.value_or (notFound)) + " over the plateau\n";
    text += "  Q:                 " + value.q (fitValue (loaded, &analysis::SecondOrderFit::q).value_or (notFound)) + "\n";
    return text;
}

std::string formatPickupJson (const PickupReport& report)
{
    const auto& c = report.circuit;
    const auto& loaded = report.loaded.analysis;

    // Built as one chained temporary. resistanceAssumedZero is written as a bare true/false
    // literal, not as a string, and the object ends with a newline of its own.
    return JsonObject()
               .add ("pickupFile", jsonString (report.pickupFile))
               .add ("pickupCurve", jsonString (report.pickupCurve))
               .add ("capacitorFile", jsonString (report.capacitorFile))
               .add ("capacitorCurve", jsonString (report.capacitorCurve))
               .add ("addedCapacitanceF", jsonNumber (report.addedCapacitanceF))
               .add ("naturalHz", jsonNumber (c.naturalHz))
               .add ("withCapacitorHz", jsonNumber (c.withCapacitorHz))
               .add ("inductanceH", jsonNumber (c.inductanceH))
               .add ("capacitanceF", jsonNumber (c.capacitanceF))
               .add ("dcResistanceOhm", jsonNumber (c.dcResistanceOhm))
               .add ("resistanceAssumedZero", c.resistanceAssumedZero ? "true" : "false")
               .add ("loadResistanceOhm", jsonNumber (c.loadResistanceOhm))
               .add ("loadCapacitanceF", jsonNumber (c.loadCapacitanceF))
               .add ("measuredQ", jsonNumber (c.measuredQ))
               .add ("lossFreeQ", jsonNumber (c.lossFreeQ))
               .add ("lossResistanceOhm", jsonNumber (c.lossResistanceOhm))
               .add ("predictCableCapacitanceF", jsonNumber (report.load.cableCapacitanceF))
               .add ("predictLoadResistanceOhm", jsonNumber (report.load.loadResistanceOhm))
               .add ("loadedPeakHz", jsonNumber (loaded.peakHz))
               .add ("loadedPeakHeightDb", jsonNumber (loaded.peakHeightDb))
               .add ("loadedQ", jsonNumber (fitValue (loaded, &analysis::SecondOrderFit::q)))
               .finish() +
           "\n";
}

// Same layout rules as the curve table, with impedance columns.
std::string formatImpedanceTable (const std::vector<ImpedanceRow>& rows)
{
    return alignedTable (impedanceColumns(), rows);
}

// Mirrors formatCurveJsonObject; lossModel is the model's text as a JSON string, or null when
// there is no model.
std::string formatImpedanceJsonObject (const ImpedanceRow& row, const std::vector<std::pair<std::string, std::string>>& more)
{
    const auto& fit = row.fit;
    JsonObject object;
    object.add ("file", jsonString (row.file))
        .add ("dcResistanceOhm", jsonNumber (fit.dcResistanceOhm))
        .add ("inductanceH", jsonNumber (fit.inductanceH))
        .add ("capacitanceF", jsonNumber (fit.capacitanceF))
        .add ("lossModel", fit.lossModel ? jsonString (analysis::lossModelText (*fit.lossModel)) : std::string ("null"))
        .add ("lossResistanceOhm", jsonNumber (fit.lossResistanceOhm))
        .add ("resonanceHz", jsonNumber (fit.resonanceHz))
        .add ("peakOhm", jsonNumber (fit.peakOhm))
        .add ("fitResidualPercent", jsonNumber (fit.fitResidualPercent));

    for (const auto& [key, value] : more)
        object.add (key.c_str(), value);

    return object.finish();
}

// Same array layout as formatCurveJson.
std::string formatImpedanceJson (const std::vector<ImpedanceRow>& rows)
{
    std::string json = "[";

    for (size_t i = 0; i < rows.size(); ++i)
        json += (i > 0 ? ",\n " : "\n ") + formatImpedanceJsonObject (rows[i]);

    return json + (rows.empty() ? "]\n" : "\n]\n");
}

} // namespace curvix::analyse
