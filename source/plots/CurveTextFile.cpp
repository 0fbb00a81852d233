/*
 * Writes a curve as tab-separated text. buildCurveText() builds the whole text in memory, and
 * writeCurveText() stamps it with the present time and passes it to replaceFileContent(). The
 * points are walked twice: once to count and bound the measured range for the header, and once to
 * write them. Both passes skip the same non-finite points, so the count in the header matches the
 * lines written.
 */
#include "plots/CurveTextFile.h"

#include "analysis/CurveTextHeader.h"
#include "plots/PlotFile.h"

namespace curvix
{

bool isCurveTextFileName (const juce::File& file)
{
    return file.hasFileExtension ("txt;frd");
}

juce::String buildCurveText (const juce::String& name, const PlotData& data, juce::Time when)
{
    juce::MemoryOutputStream text;
    text << juce::String::fromUTF8 (analysis::curveTextHeaderLines (name.toStdString(), when.formatted ("%Y-%m-%d %H:%M:%S").toStdString(),
                                                                    JUCE_APPLICATION_VERSION_STRING)
                                        .c_str());

    int measured = 0;
    float low = 0.0f, high = 0.0f;

    for (const auto& point : data.points)
    {
        if (! std::isfinite (point.db) || ! std::isfinite (point.frequency))
            continue;

        // The post-increment lets only the first measured point set low, while high follows every
        // measured point. Measured points at 20, 31.5 and 40 Hz give low 20 and high 40.
        if (measured++ == 0)
            low = point.frequency;

        high = point.frequency;
    }

    // A curve with nothing measured gets no range line, only the column heading.
    if (measured > 0)
        text << "* " << measured << " points measured from " << juce::String (low, 2) << " Hz to " << juce::String (high, 2)
             << " Hz, levels in dB relative to the lowest\r\n";

    text << "* Frequency (Hz)\tLevel (dB)\tPhase (degrees)\r\n";

    for (const auto& point : data.points)
    {
        // A level of -inf (nothing came back) has no place in a text other tools read.
        if (! std::isfinite (point.db) || ! std::isfinite (point.frequency))
            continue;

        text << juce::String (point.frequency, 2) << "\t" << juce::String (point.db, 4) << "\t"
             << (std::isfinite (point.phase) ? juce::String (point.phase, 3) : juce::String ("0")) << "\r\n";
    }

    return text.toUTF8();
}

juce::Result writeCurveText (const juce::File& file, const juce::String& name, const PlotData& data)
{
    const auto text = buildCurveText (name, data, juce::Time::getCurrentTime());

    return replaceFileContent (file, "text file", [&text] (juce::OutputStream& out)
                               { return out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()); });
}

} // namespace curvix
