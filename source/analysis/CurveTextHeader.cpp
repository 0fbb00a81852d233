/*
 * Reads and writes the comment header of curve text files. commentLines() gathers the comment
 * lines before the first line of numbers, each without its mark and surrounding white space.
 * curveTextHeaderName() and curveTextHeaderDate() search those lines, and limited() caps what they
 * return. curveTextHeaderLines() writes the three-line header that curveTextHeaderName()
 * recognises by its "Curvix " line, so a written name reads back, and "(no name)" reads back as
 * empty.
 */
#include "analysis/CurveTextHeader.h"

#include "analysis/NumberText.h"

#include <cctype>
#include <vector>

namespace curvix::analysis
{

namespace
{
    bool startsWithIgnoringCase (std::string_view text, std::string_view prefix)
    {
        if (text.size() < prefix.size())
            return false;

        for (size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower ((unsigned char) text[i]) != std::tolower ((unsigned char) prefix[i]))
                return false;

        return true;
    }

    /** Cut to the length limit, never inside a UTF-8 sequence. */
    std::string limited (std::string_view name)
    {
        if (name.size() <= maxHeaderNameBytes)
            return std::string (name);

        // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut falls before a
        // character's first byte: with a two-byte character at bytes 1023 and 1024, end moves from
        // 1024 to 1023 and 1023 bytes remain.
        auto end = maxHeaderNameBytes;

        while (end > 0 && ((unsigned char) name[end] & 0xc0) == 0x80)
            --end;

        return std::string (name.substr (0, end));
    }

    /** The header's comment lines, each without its comment mark. */
    std::vector<std::string_view> commentLines (std::string_view text)
    {
        if (text.substr (0, 3) == "\xef\xbb\xbf")
            text.remove_prefix (3);

        std::vector<std::string_view> lines;

        while (! text.empty())
        {
            // Splitting at CR or LF alone reads CR LF, LF and CR ends; CR LF leaves an empty piece
            // between the two, which the empty-line check drops.
            const auto end = text.find_first_of ("\r\n");
            const auto line = trimWhiteSpace (text.substr (0, end));
            text.remove_prefix (end == std::string_view::npos ? text.size() : end + 1);

            if (line.empty())
                continue;

            // A line that is neither a comment nor a number, such as a column header, is passed
            // over without ending the header.
            const auto first = line.front();

            if (first == '*' || first == '#' || first == ';')
            {
                lines.push_back (trimWhiteSpace (line.substr (1)));
                continue;
            }

            // The first line of numbers ends the header.
            if (std::isdigit ((unsigned char) first) || first == '+' || first == '-' || first == '.')
                break;
        }

        return lines;
    }
} // namespace

std::string curveTextHeaderName (std::string_view text)
{
    const auto lines = commentLines (text);

    // A comment line labelled "Name:" or "Measurement:" (in any case) wins over the Curvix layout,
    // the first such line in the header's order.
    for (auto line : lines)
        for (std::string_view key : {"Name:", "Measurement:"})
            if (startsWithIgnoringCase (line, key))
                return limited (trimWhiteSpace (line.substr (key.size())));

    bool writtenByCurvix = false;

    for (auto line : lines)
        writtenByCurvix = writtenByCurvix || startsWithIgnoringCase (line, "Curvix ");

    // Without a "Curvix " line anywhere in the header, the first comment line may be any remark,
    // so it is not taken as a name.
    if (! writtenByCurvix || lines.empty() || lines.front() == "(no name)")
        return {};

    return limited (lines.front());
}

std::string curveTextHeaderDate (std::string_view text)
{
    const auto lines = commentLines (text);

    if (lines.size() < 2)
        return {};

    const auto date = lines[1];
    const auto digit = [&date] (size_t i) { return std::isdigit ((unsigned char) date[i]) != 0; };
    // Checks the dashes, the space and the colon at their places, and digits at both ends of the
    // year and in each later field, so "2026-12-13 20:15" passes and a remark does not.
    const bool looksLikeDate = date.size() >= 16 && digit (0) && digit (3) && date[4] == '-' && digit (5) && date[7] == '-' && digit (8)
                               && date[10] == ' ' && digit (11) && date[13] == ':' && digit (15);
    return looksLikeDate ? limited (date) : std::string();
}

std::string asOneCommentLine (std::string_view text)
{
    std::string line (text);

    for (auto& c : line)
        if (c == '\r' || c == '\n')
            c = ' ';

    return line;
}

std::string curveTextHeaderLines (std::string_view name, std::string_view date, std::string_view version)
{
    std::string lines;
    lines += "* " + (name.empty() ? std::string ("(no name)") : asOneCommentLine (name)) + "\r\n";
    lines += "* " + (date.empty() ? std::string ("(no date)") : asOneCommentLine (date)) + "\r\n";
    lines += "* Curvix " + asOneCommentLine (version) + "\r\n";
    return lines;
}

} // namespace curvix::analysis
