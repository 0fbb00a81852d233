/*
 * Builds the TAB-separated export table from copied curves and writes it to a file. The points of
 * every curve are sorted into a frequency-keyed std::map, where findOrCreateRow() merges
 * frequencies within csvRowTolerance into one row that holds one level per column. buildCsv() then
 * prints the rows in ascending order, and writeCsv() passes the text to replaceFileContent().
 */
#include "plots/CsvExport.h"

#include "plots/PlotFile.h"

#include <cmath>
#include <map>

namespace curvix
{

namespace
{
    /** The rows of the table by frequency; each holds one level per column, NaN for none. */
    using Rows = std::map<double, std::vector<float>>;

    bool sharesRow (double rowFrequency, double frequency) noexcept
    {
        // Equality first: two equal infinities are the same row, although their difference
        // is not a number.
        return rowFrequency == frequency || std::abs (rowFrequency - frequency) < csvRowTolerance;
    }

    /** The row for a frequency: the nearest existing row closer than the tolerance, or a new
        one standing for this frequency.
    */
    std::vector<float>& findOrCreateRow (Rows& rows, double frequency, size_t numColumns)
    {
        auto nearest = rows.end();

        // Only rows keyed within the tolerance on either side can match, so the scan starts at the
        // lower bound of frequency minus the tolerance and stops past frequency plus the
        // tolerance. Example: with rows at 100.0 and 100.0008, a point at 100.0005 lies 0.0005 and
        // 0.0003 away from them, so it joins the second.
        for (auto row = rows.lower_bound (frequency - csvRowTolerance);
             row != rows.end() && row->first <= frequency + csvRowTolerance;
             ++row)
        {
            if (! sharesRow (row->first, frequency))
                continue;

            if (nearest == rows.end() || std::abs (row->first - frequency) < std::abs (nearest->first - frequency))
                nearest = row;
        }

        if (nearest != rows.end())
            return nearest->second;

        // A new row keeps the point's own frequency as its key and starts with NaN in every
        // column, which prints as an empty cell.
        return rows.emplace (frequency, std::vector<float> (numColumns, std::numeric_limits<float>::quiet_NaN()))
            .first->second;
    }
} // namespace

//==============================================================================
juce::String csvColumnTitle (const juce::String& name)
{
    return name.replaceCharacters ("\t\r\n", "   ");
}

std::vector<CsvCurve> collectCsvCurves (const PlotData& liveCurve,
                                        const std::array<CsvSlotRecord, numCsvSlots>& slots)
{
    std::vector<CsvCurve> curves;

    if (liveCurve.hasData())
        curves.push_back ({"DUT", liveCurve});

    for (const auto& slot : slots)
        if (! slot.empty && slot.data != nullptr)
            curves.push_back ({csvColumnTitle (slot.name), *slot.data});

    return curves;
}

juce::String buildCsv (const std::vector<CsvCurve>& curves)
{
    const auto numColumns = curves.size();
    Rows rows;

    for (size_t column = 0; column < numColumns; ++column)
    {
        for (const auto& point : curves[column].data.points)
        {
            if (std::isnan (point.db) || std::isnan (point.frequency))
                continue;

            // A row's key stays the first frequency that made it, and a later point of the same
            // column in that row overwrites the earlier level.
            findOrCreateRow (rows, static_cast<double> (point.frequency), numColumns)[column] = point.db;
        }
    }

    juce::MemoryOutputStream text;
    text << "Frequency, (Hz)";

    for (const auto& curve : curves)
        text << "\t" << csvColumnTitle (curve.title);

    text << "\r\n";

    for (const auto& [frequency, levels] : rows)
    {
        text << juce::String (frequency, 2);

        for (const auto level : levels)
        {
            text << "\t";

            if (! std::isnan (level))
                text << juce::String (static_cast<double> (level), 4);
        }

        text << "\r\n";
    }

    return text.toUTF8();
}

juce::Result writeCsv (const juce::File& file, const std::vector<CsvCurve>& curves)
{
    const auto text = buildCsv (curves);

    const auto writeText = [&text] (juce::OutputStream& out)
    {
        return out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    };

    return replaceFileContent (file, "CSV file", writeText);
}

} // namespace curvix
