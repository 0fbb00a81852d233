#include "analysis/CurveText.h"

#include "analysis/SiValue.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>

namespace curvix::analysis
{

namespace
{
    constexpr std::string_view utf8ByteOrderMark = "\xef\xbb\xbf";
    constexpr std::string_view csvHeader = "Frequency, (Hz)";

    std::string_view withoutByteOrderMark (std::string_view text)
    {
        if (text.substr (0, utf8ByteOrderMark.size()) == utf8ByteOrderMark)
            text.remove_prefix (utf8ByteOrderMark.size());

        return text;
    }

    /** Walks through text line by line; a line ends with LF, CR LF or a lone CR. */
    class Lines
    {
    public:
        explicit Lines (std::string_view textToRead)
            : text (textToRead)
        {
        }

        bool next (std::string_view& line)
        {
            if (position >= text.size())
                return false;

            ++number;
            const auto end = text.find_first_of ("\r\n", position);

            if (end == std::string_view::npos)
            {
                line = text.substr (position);
                position = text.size();
                return true;
            }

            line = text.substr (position, end - position);
            position = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
            return true;
        }

        /** The number of the line last returned, from 1. */
        size_t lineNumber() const noexcept { return number; }

    private:
        std::string_view text;
        size_t position = 0;
        size_t number = 0;
    };

    std::string_view trim (std::string_view s)
    {
        const auto first = s.find_first_not_of (" \t");

        if (first == std::string_view::npos)
            return {};

        return s.substr (first, s.find_last_not_of (" \t") - first + 1);
    }

    std::string quoted (std::string_view text)
    {
        constexpr size_t longest = 40;
        std::string shown (text.substr (0, longest));

        for (auto& c : shown)
            if ((unsigned char) c < 0x20)
                c = ' ';

        return "'" + shown + (text.size() > longest ? "...'" : "'");
    }

    std::string atLine (size_t line, const std::string& message)
    {
        return "line " + std::to_string (line) + ": " + message;
    }

    /** Checks one row's frequency against the limits and the previous row; empty when fine.
        A row at 0 Hz never gets here: the reader skips it. */
    std::string checkFrequency (double hz, double previousHz)
    {
        if (! (hz > 0.0) || hz > maxCurveFileHz)
            return "the frequency " + formatSiValue (hz, "Hz", 9) + " is out of range: frequencies above 0 Hz up to " + formatSiValue (maxCurveFileHz, "Hz") + " are read (a line at 0 Hz is skipped)";

        if (hz <= previousHz)
            return "the frequency " + formatSiValue (hz, "Hz", 9) + " is not above the previous one (" + formatSiValue (previousHz, "Hz", 9) + ")";

        return {};
    }

    /** Checks that `adding` more points keep the file within maxCurveFilePoints; empty when fine. */
    std::string checkRoom (size_t pointsSoFar, size_t adding)
    {
        if (pointsSoFar + adding > maxCurveFilePoints)
            return "more than " + std::to_string (maxCurveFilePoints) + " points" + (adding > 1 ? " in all its curves together" : "");

        return {};
    }

    std::string checkLevel (double db)
    {
        if (! isUsableLevel (db))
            return "the level " + formatSiValue (db, "dB") + " is beyond +-1000 dB";

        return {};
    }

    CurveReadResult failure (std::string message)
    {
        CurveReadResult result;
        result.error = std::move (message);
        return result;
    }

    CurveReadResult tooLarge()
    {
        return failure ("the text is larger than " + std::to_string (maxCurveFileBytes / (1024 * 1024)) + " MiB");
    }

    /** The fields of a line, split at every separator (runs of them when empty fields are not
        kept), into a vector that is reused from line to line. */
    void splitFields (std::string_view line, std::string_view separators, bool keepEmpty, std::vector<std::string_view>& fields)
    {
        fields.clear();
        size_t start = 0;

        for (;;)
        {
            const auto end = line.find_first_of (separators, start);
            const auto field = line.substr (start, end == std::string_view::npos ? std::string_view::npos : end - start);

            if (keepEmpty || ! field.empty())
                fields.push_back (field);

            if (end == std::string_view::npos)
                return;

            start = end + 1;
        }
    }

    //==============================================================================
    // Decimal commas. Text written under a German, French or Italian locale has "200,5" for
    // 200.5, with TABs, semicolons or spaces between the fields; text written elsewhere may
    // have commas between the fields. A comma between two digits could be either, so a file is
    // read one way only when its lines agree on it, and refused when they do not.

    /** What a comma is in a file. */
    enum class CommaRole
    {
        separator,
        decimalMark
    };

    constexpr std::string_view anySeparator = " \t,;";
    constexpr std::string_view separatorsBesideDecimalCommas = " \t;";

    bool isDigit (char c) noexcept
    {
        return c >= '0' && c <= '9';
    }

    /** A field that can be a number with a decimal comma: one comma, between two digits, and
        no point. */
    bool hasDecimalCommaShape (std::string_view field)
    {
        const auto comma = field.find (',');

        return comma != std::string_view::npos && comma > 0 && comma + 1 < field.size() && field.find (',', comma + 1) == std::string_view::npos && field.find ('.') == std::string_view::npos && isDigit (field[comma - 1]) && isDigit (field[comma + 1]);
    }

    /** A field as a number, its comma a decimal mark where the file has those. */
    std::optional<double> parseNumber (std::string_view field, CommaRole role)
    {
        if (role == CommaRole::decimalMark && hasDecimalCommaShape (field))
        {
            std::string withPoint (field);
            withPoint[field.find (',')] = '.';
            return parseDecimal (withPoint);
        }

        return parseDecimal (field);
    }

    /** What one data line says about its commas. */
    struct CommaEvidence
    {
        /** A field that only a decimal comma makes a number of. */
        bool decimalMark = false;

        /** A comma that cannot be a decimal mark, or a decimal point. */
        bool otherwise = false;
    };

    CommaEvidence commaEvidence (std::string_view line, std::vector<std::string_view>& fields)
    {
        CommaEvidence evidence;
        splitFields (line, separatorsBesideDecimalCommas, false, fields);

        // Commas alone between the numbers: separators, unless there is only one, between two
        // digits, which the rest of the file tells.
        if (fields.size() < 2)
        {
            evidence.otherwise = ! fields.empty() && fields[0].find (',') != std::string_view::npos && ! hasDecimalCommaShape (fields[0]);
            return evidence;
        }

        for (const auto field : {fields[0], fields[1]})
        {
            if (hasDecimalCommaShape (field))
                evidence.decimalMark = true;
            else if (field.find_first_of (",.") != std::string_view::npos)
                evidence.otherwise = true;
        }

        return evidence;
    }

    /** The role of the commas in a file, or why it cannot be told. */
    struct CommaDecision
    {
        CommaRole role = CommaRole::separator;
        std::string error;
    };

    /** A line that starts with a number, whatever the commas are: a data line. */
    bool isDataLine (std::string_view line, std::vector<std::string_view>& fields)
    {
        splitFields (line, anySeparator, false, fields);
        return ! fields.empty() && parseDecimal (fields[0]).has_value();
    }

    /** Reads the commas of every data line and decides what they are for the whole file. */
    CommaDecision decideCommaRole (std::string_view text)
    {
        CommaDecision decision;
        Lines lines (text);
        std::string_view line;
        std::vector<std::string_view> fields;
        size_t firstDecimalLine = 0, firstOtherLine = 0;

        while (lines.next (line))
        {
            if (line.find (',') == std::string_view::npos && line.find ('.') == std::string_view::npos)
                continue;

            if (! isDataLine (line, fields))
                continue;

            const auto evidence = commaEvidence (line, fields);
            const auto number = lines.lineNumber();

            if (evidence.decimalMark && evidence.otherwise)
            {
                decision.error = atLine (number, "a comma here could be a decimal mark or a separator: " + quoted (trim (line)));
                return decision;
            }

            if (evidence.decimalMark && firstDecimalLine == 0)
                firstDecimalLine = number;

            if (evidence.otherwise && firstOtherLine == 0)
                firstOtherLine = number;

            if (firstDecimalLine != 0 && firstOtherLine != 0)
            {
                const auto what = number == firstDecimalLine ? "a decimal comma here, but comma separators or decimal points on line "
                                                             : "comma separators or a decimal point here, but decimal commas on line ";
                decision.error = atLine (number, what + std::to_string (std::min (firstDecimalLine, firstOtherLine)) + ": whether a comma is a decimal mark or a separator cannot be told");
                return decision;
            }
        }

        decision.role = firstDecimalLine != 0 ? CommaRole::decimalMark : CommaRole::separator;
        return decision;
    }
} // namespace

CurveFileKind detectCurveFileKind (std::string_view content)
{
    if (content.size() >= 2 && ((content[0] == '\xff' && content[1] == '\xfe') || (content[0] == '\xfe' && content[1] == '\xff')))
        return CurveFileKind::plotXml;

    const auto text = withoutByteOrderMark (content);

    if (text.substr (0, csvHeader.size()) == csvHeader)
        return CurveFileKind::curvixCsv;

    const auto first = text.find_first_not_of (" \t\r\n");

    if (first != std::string_view::npos && text[first] == '<')
        return CurveFileKind::plotXml;

    return CurveFileKind::twoColumnText;
}

std::optional<double> NumberTextLine::value (size_t field) const
{
    if (field >= fields.size())
        return std::nullopt;

    return parseNumber (fields[field], decimalCommas ? CommaRole::decimalMark : CommaRole::separator);
}

std::string NumberTextLine::quoted() const
{
    return analysis::quoted (trim (text));
}

std::string forEachNumberLine (std::string_view text, const std::function<std::string (const NumberTextLine&)>& visit)
{
    const auto body = withoutByteOrderMark (text);
    const auto commas = decideCommaRole (body);

    if (! commas.error.empty())
        return commas.error;

    const auto separators = commas.role == CommaRole::decimalMark ? separatorsBesideDecimalCommas : anySeparator;
    Lines lines (body);
    std::string_view line;
    std::vector<std::string_view> fields;

    while (lines.next (line))
    {
        splitFields (line, separators, false, fields);

        // A line whose first field is not wholly a number is a header or a comment.
        if (fields.empty() || ! parseNumber (fields[0], commas.role))
            continue;

        if (auto message = visit (NumberTextLine (line, lines.lineNumber(), fields, commas.role == CommaRole::decimalMark)); ! message.empty())
            return message;
    }

    return {};
}

std::string curveFileFrequencyProblem (double hz, double previousHz)
{
    return checkFrequency (hz, previousHz);
}

CurveReadResult readTwoColumnText (std::string_view text, const std::string& name)
{
    if (text.size() > maxCurveFileBytes)
        return tooLarge();

    NamedCurve curve;
    curve.name = name;
    double previousHz = 0.0;

    const auto error = forEachNumberLine (text, [&] (const NumberTextLine& line) -> std::string
    {
        const auto hz = *line.value (0);

        // DC has no place on a logarithmic axis and says nothing about a pickup's response.
        if (hz == 0.0)
            return {};

        const auto level = line.value (1);

        if (! level)
            return atLine (line.number(), "expected a frequency and a level in dB, found " + line.quoted());

        auto problem = checkFrequency (hz, previousHz);

        if (problem.empty())
            problem = checkLevel (*level);

        if (problem.empty())
            problem = checkRoom (curve.points.size(), 1);

        if (! problem.empty())
            return atLine (line.number(), problem);

        // A third field is the phase in degrees, as measuring programs write it; anything else
        // there is not.
        const auto phase = line.value (2);
        curve.points.push_back ({hz, *level, phase && std::isfinite (*phase) && std::abs (*phase) <= 1.0e6 ? *phase : std::nan ("")});
        previousHz = hz;
        return {};
    });

    if (! error.empty())
        return failure (error);

    if (curve.points.empty())
        return failure ("no data lines (a frequency and a level in dB per line)");

    CurveReadResult result;
    result.curves.push_back (std::move (curve));
    return result;
}

CurveReadResult readCurvixCsv (std::string_view text)
{
    if (text.size() > maxCurveFileBytes)
        return tooLarge();

    Lines lines (withoutByteOrderMark (text));
    std::string_view line;

    if (! lines.next (line) || line.substr (0, csvHeader.size()) != csvHeader)
        return failure ("the first line is not the header of Curvix's export (\"Frequency, (Hz)\")");

    std::vector<std::string_view> titles, cells;
    splitFields (line, "\t", true, titles);
    const auto columns = titles.size() - 1;

    if (columns == 0)
        return failure ("the header names no curves");

    if (columns > maxCurveFileColumns)
        return failure ("the header names more than " + std::to_string (maxCurveFileColumns) + " curves");

    CurveReadResult result;

    for (size_t i = 1; i < titles.size(); ++i)
        result.curves.push_back ({std::string (titles[i]), {}});

    double previousHz = 0.0;
    size_t rows = 0;
    bool anyLevel = false;

    while (lines.next (line))
    {
        if (trim (line).empty())
            continue;

        splitFields (line, "\t", true, cells);
        const auto hz = parseDecimal (trim (cells[0]));

        if (! hz)
            return failure (atLine (lines.lineNumber(), "expected a frequency, found " + quoted (cells[0])));

        if (cells.size() > titles.size())
            return failure (atLine (lines.lineNumber(), "more cells than the header has columns"));

        if (*hz == 0.0)
            continue;

        auto problem = checkFrequency (*hz, previousHz);

        if (problem.empty())
            problem = checkRoom (rows * columns, columns);

        if (! problem.empty())
            return failure (atLine (lines.lineNumber(), problem));

        for (size_t column = 0; column < columns; ++column)
        {
            const auto cell = column + 1 < cells.size() ? trim (cells[column + 1]) : std::string_view();
            auto db = std::numeric_limits<double>::quiet_NaN();

            if (! cell.empty())
            {
                const auto level = parseDecimal (cell);

                if (! level)
                    return failure (atLine (lines.lineNumber(), "expected a level in dB, found " + quoted (cell)));

                if (auto levelProblem = checkLevel (*level); ! levelProblem.empty())
                    return failure (atLine (lines.lineNumber(), levelProblem));

                db = *level;
                anyLevel = true;
            }

            result.curves[column].points.push_back ({*hz, db});
        }

        previousHz = *hz;
        ++rows;
    }

    if (rows == 0)
        return failure ("no data lines below the header");

    if (! anyLevel)
        return failure ("no column holds a level in dB");

    return result;
}

CurveReadResult readCurveText (std::string_view text, const std::string& name)
{
    switch (detectCurveFileKind (text))
    {
        case CurveFileKind::plotXml:
            return failure ("this is a plot file (XML), which the plot-file reader reads");
        case CurveFileKind::curvixCsv:
            return readCurvixCsv (text);
        case CurveFileKind::twoColumnText:
            break;
    }

    return readTwoColumnText (text, name);
}

std::string missingLevelsError (const NamedCurve& curve)
{
    for (const auto& p : curve.points)
        if (isUsableFrequency (p.hz) && isUsableLevel (p.db))
            return {};

    return curveWithoutLevelsMessage (curve.name);
}

std::string curveWithoutLevelsMessage (const std::string& curveName)
{
    return (curveName.empty() ? std::string ("the curve") : "the curve \"" + curveName + "\"") + " holds no level in dB";
}

FileBytes readFileBytes (const std::string& path, size_t maxBytes)
{
    namespace fs = std::filesystem;
    FileBytes result;
    std::error_code error;
    const auto status = fs::status (path, error);

    if (error && error != std::errc::no_such_file_or_directory)
    {
        result.error = "cannot be looked at: " + error.message();
        return result;
    }

    if (! fs::exists (status))
    {
        result.error = "no such file";
        return result;
    }

    if (fs::is_directory (status))
    {
        result.error = "is a folder, not a file";
        return result;
    }

    if (! fs::is_regular_file (status))
    {
        result.error = "is not a plain file";
        return result;
    }

    const auto tooLargeMessage = "is larger than " + std::to_string (maxBytes) + " bytes";
    const auto size = fs::file_size (path, error);

    if (! error && size > maxBytes)
    {
        result.error = tooLargeMessage;
        return result;
    }

    std::ifstream in (path, std::ios::binary);

    if (! in)
    {
        result.error = std::string ("cannot be opened: ") + std::strerror (errno);
        return result;
    }

    // Read until the end, but never more than one byte past the limit: the file may have
    // grown since its size was taken. Room for the size taken is made at once, so that a long
    // file does not briefly take twice its size while the text grows.
    if (! error)
        result.bytes.reserve ((size_t) std::min<std::uintmax_t> (size, maxBytes) + 1);

    char buffer[65536];

    while (in && result.bytes.size() <= maxBytes)
    {
        in.read (buffer, (std::streamsize) std::min (sizeof (buffer), maxBytes + 1 - result.bytes.size()));
        result.bytes.append (buffer, (size_t) in.gcount());
    }

    if (in.bad())
        result.error = "could not be read";
    else if (result.bytes.size() > maxBytes)
        result.error = tooLargeMessage;

    if (! result.error.empty())
        result.bytes.clear();

    return result;
}

} // namespace curvix::analysis
