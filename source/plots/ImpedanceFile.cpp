/*
 * Converts impedance curves between a slot's PlotData and the analysis library's points, writes
 * them as text, and recognises impedance files. pointsOf() takes |Z| from each point's rms.
 * seriesOf() goes the other way: it feeds |Z| to PlotData::addPoint() and sets the phase on the
 * point just appended. buildText() and write() pass pointsOf() to analysis::buildImpedanceText().
 * isImpedanceFile() reads at most headBytes of a file and hands them to isImpedanceText().
 */
#include "plots/ImpedanceFile.h"

#include "analysis/CurveText.h"
#include "analysis/CurveTextHeader.h"
#include "analysis/ImpedanceText.h"
#include "analysis/NumberText.h"
#include "plots/PlotFile.h"

#include <cctype>
#include <cmath>

namespace curvix
{

namespace
{
    // Compares byte by byte after tolower, so only single-byte letters fold. An empty word matches
    // any text.
    bool containsIgnoringCase (std::string_view text, std::string_view word)
    {
        if (text.size() < word.size())
            return false;

        for (size_t start = 0; start + word.size() <= text.size(); ++start)
        {
            size_t i = 0;

            while (i < word.size() && std::tolower ((unsigned char) text[start + i]) == std::tolower ((unsigned char) word[i]))
                ++i;

            if (i == word.size())
                return true;
        }

        return false;
    }

    bool startsWithIgnoringCase (std::string_view text, std::string_view prefix)
    {
        // Only the first prefix.size() bytes are compared, so "FREQUENCY" starts with "freq".
        return text.size() >= prefix.size() && containsIgnoringCase (text.substr (0, prefix.size()), prefix);
    }

    /** The largest part of a file that is looked at to tell its kind. */
    constexpr int headBytes = 64 * 1024;
} // namespace

std::vector<analysis::ImpedancePoint> ImpedanceFile::pointsOf (const PlotData& data)
{
    std::vector<analysis::ImpedancePoint> points;

    for (const auto& point : data.points)
        if (std::isfinite (point.db) && std::isfinite (point.rms))
            points.push_back ({(double) point.frequency, (double) point.rms, (double) point.phase});

    return points;
}

PlotData ImpedanceFile::seriesOf (const std::vector<analysis::ImpedancePoint>& points)
{
    PlotData data;
    data.reserve ((int) points.size());

    for (const auto& point : points)
    {
        const auto measured = std::isfinite (point.ohms) && point.ohms > 0.0;
        // Unmeasured points stay in as NaN, so the series keeps every frequency.
        data.addPoint ((float) point.hz, measured ? (float) point.ohms : std::numeric_limits<float>::quiet_NaN());

        // Ascending frequencies: the point just added is the last.
        if (measured && ! data.points.isEmpty())
            data.points.getReference (data.points.size() - 1).phase = (float) point.degrees;
    }

    data.currentIndex = PlotData::noCurrentIndex;
    return data;
}

juce::String ImpedanceFile::buildText (const juce::String& name, const PlotData& data, juce::Time when)
{
    const analysis::NamedImpedance curve {name.toStdString(), pointsOf (data)};
    const auto text = analysis::buildImpedanceText (curve, when.formatted ("%Y-%m-%d %H:%M:%S").toStdString(), JUCE_APPLICATION_VERSION_STRING);
    return juce::String::fromUTF8 (text.c_str(), (int) text.size());
}

juce::Result ImpedanceFile::write (const juce::File& file, const juce::String& name, const PlotData& data)
{
    const auto text = buildText (name, data, juce::Time::getCurrentTime());

    return replaceFileContent (file, "impedance file", [&text] (juce::OutputStream& out)
                               { return out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()); });
}

bool ImpedanceFile::isImpedanceText (std::string_view text)
{
    // A plot file or Curvix's CSV export (whose header names its curves) is no impedance.
    if (analysis::detectCurveFileKind (text) != analysis::CurveFileKind::twoColumnText)
        return false;

    const auto name = analysis::curveTextHeaderName (text);

    // This three-byte prefix is dropped first, so it cannot hide the first line's comment mark.
    if (text.substr (0, 3) == "\xef\xbb\xbf")
        text.remove_prefix (3);

    while (! text.empty())
    {
        const auto end = text.find_first_of ("\r\n");
        auto line = analysis::trimWhiteSpace (text.substr (0, end));
        // CR and LF each end a line, so CR LF yields an empty line, which the next check skips.
        text.remove_prefix (end == std::string_view::npos ? text.size() : end + 1);

        if (line.empty())
            continue;

        const auto first = line.front();

        // The first line of numbers ends the header.
        if (std::isdigit ((unsigned char) first) || first == '+' || first == '-' || first == '.')
            return false;

        // Only one comment mark is stripped.
        if (first == '*' || first == '#' || first == ';')
            line = analysis::trimWhiteSpace (line.substr (1));

        // The curve's name says nothing of its columns, whatever words it holds.
        const auto colon = line.find (':');

        // This skips the name line either alone or after a colon. A curve called "Freq in ohms",
        // named as "* Curve: Freq in ohms", therefore does not count.
        if (! name.empty() && (line == name || (colon != std::string_view::npos && analysis::trimWhiteSpace (line.substr (colon + 1)) == name)))
            continue;

        if (startsWithIgnoringCase (line, "freq") && (containsIgnoringCase (line, "ohm") || containsIgnoringCase (line, "impedance")))
            return true;
    }

    return false;
}

bool ImpedanceFile::isImpedanceFile (const juce::File& file)
{
    if (analysis::isImpedanceFileName (file.getFullPathName().toStdString()))
        return true;

    if (! file.existsAsFile())
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    juce::MemoryBlock head;
    in.readIntoMemoryBlock (head, headBytes);
    return isImpedanceText (std::string_view (static_cast<const char*> (head.getData()), head.getSize()));
}

} // namespace curvix
