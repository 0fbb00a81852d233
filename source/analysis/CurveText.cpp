#include "analysis/CurveText.h"

#include "analysis/SiValue.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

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

    /** Checks one row's frequency against the limits and the previous row; empty when fine. */
    std::string checkFrequency (double hz, double previousHz, size_t pointsSoFar)
    {
        if (! (hz > 0.0) || hz > maxCurveFileHz)
            return "the frequency " + formatSiValue (hz, "Hz") + " is not between 0 Hz and " + formatSiValue (maxCurveFileHz, "Hz");

        if (hz <= previousHz)
            return "the frequency " + formatSiValue (hz, "Hz", 9) + " is not above the previous one (" + formatSiValue (previousHz, "Hz", 9) + ")";

        if (pointsSoFar >= maxCurveFilePoints)
            return "more than " + std::to_string (maxCurveFilePoints) + " points";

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

    /** The fields of a two-column line: runs of separators split it. */
    std::vector<std::string_view> splitFields (std::string_view line, std::string_view separators, bool keepEmpty)
    {
        std::vector<std::string_view> fields;
        size_t start = 0;

        for (;;)
        {
            const auto end = line.find_first_of (separators, start);
            const auto field = line.substr (start, end == std::string_view::npos ? std::string_view::npos : end - start);

            if (keepEmpty || ! field.empty())
                fields.push_back (field);

            if (end == std::string_view::npos)
                return fields;

            start = end + 1;
        }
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

CurveReadResult readTwoColumnText (std::string_view text, const std::string& name)
{
    if (text.size() > maxCurveFileBytes)
        return tooLarge();

    NamedCurve curve;
    curve.name = name;
    Lines lines (withoutByteOrderMark (text));
    std::string_view line;
    double previousHz = 0.0;

    while (lines.next (line))
    {
        const auto fields = splitFields (line, " \t,;", false);
        double hz = 0.0;

        // A line whose first field is not wholly a number is a header or a comment.
        if (fields.empty() || ! parseDecimal (fields[0]))
            continue;

        hz = *parseDecimal (fields[0]);
        const auto level = fields.size() > 1 ? parseDecimal (fields[1]) : std::nullopt;

        if (! level)
            return failure (atLine (lines.lineNumber(), "expected a frequency and a level in dB, found " + quoted (trim (line))));

        auto problem = checkFrequency (hz, previousHz, curve.points.size());

        if (problem.empty())
            problem = checkLevel (*level);

        if (! problem.empty())
            return failure (atLine (lines.lineNumber(), problem));

        curve.points.push_back ({hz, *level});
        previousHz = hz;
    }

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

    const auto titles = splitFields (line, "\t", true);
    CurveReadResult result;

    for (size_t i = 1; i < titles.size(); ++i)
        result.curves.push_back ({std::string (titles[i]), {}});

    if (result.curves.empty())
        return failure ("the header names no curves");

    double previousHz = 0.0;
    size_t rows = 0;

    while (lines.next (line))
    {
        if (trim (line).empty())
            continue;

        const auto cells = splitFields (line, "\t", true);
        const auto hz = parseDecimal (trim (cells[0]));

        if (! hz)
            return failure (atLine (lines.lineNumber(), "expected a frequency, found " + quoted (cells[0])));

        if (cells.size() > titles.size())
            return failure (atLine (lines.lineNumber(), "more cells than the header has columns"));

        if (auto problem = checkFrequency (*hz, previousHz, rows); ! problem.empty())
            return failure (atLine (lines.lineNumber(), problem));

        for (size_t column = 0; column < result.curves.size(); ++column)
        {
            const auto cell = column + 1 < cells.size() ? trim (cells[column + 1]) : std::string_view();
            auto db = std::numeric_limits<double>::quiet_NaN();

            if (! cell.empty())
            {
                const auto level = parseDecimal (cell);

                if (! level)
                    return failure (atLine (lines.lineNumber(), "expected a level in dB, found " + quoted (cell)));

                if (auto problem = checkLevel (*level); ! problem.empty())
                    return failure (atLine (lines.lineNumber(), problem));

                db = *level;
            }

            result.curves[column].points.push_back ({*hz, db});
        }

        previousHz = *hz;
        ++rows;
    }

    if (rows == 0)
        return failure ("no data lines below the header");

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
    // grown since its size was taken.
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

CurveReadResult readCurveFile (const std::string& path, const PlotFileReader& readPlotFile)
{
    auto file = readFileBytes (path);

    if (! file.error.empty())
        return failure (file.error);

    if (readPlotFile && detectCurveFileKind (file.bytes) == CurveFileKind::plotXml)
        return readPlotFile (path);

    return readCurveText (file.bytes, std::filesystem::path (path).stem().string());
}

} // namespace curvix::analysis
