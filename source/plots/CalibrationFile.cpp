/*
 * Turns a RigCalibration into curve-style text and back again. buildText() joins the shared header
 * lines with the calibration body. readText() and read() both pass their bytes through
 * readBytes(). write() hands the built text to replaceFileContent(), so a failed write leaves the
 * old file in place.
 */
#include "plots/CalibrationFile.h"

#include "analysis/CurveText.h"
#include "analysis/CurveTextHeader.h"
#include "plots/PlotFile.h"

#include <new>

namespace curvix
{

namespace
{
    /** One line of a header: a name or a device never breaks it. */
    juce::String oneLine (const juce::String& s) { return s.replaceCharacters ("\r\n", "  "); }

    analysis::CalibrationReadResult readBytes (std::string_view bytes, const juce::String& fallbackName)
    {
        auto result = analysis::readCalibrationText (bytes, fallbackName.toStdString());

        // A calibration without its own date takes one from the text's header, so the date that
        // buildText() writes into the header comes back on reading.
        if (result.calibration.has_value() && result.calibration->date.empty())
            result.calibration->date = analysis::curveTextHeaderDate (bytes);

        return result;
    }
} // namespace

juce::String CalibrationFile::buildText (const analysis::RigCalibration& calibration)
{
    // Line breaks in the name or date would split a header line, so they become spaces and the
    // edges are trimmed.
    const auto name = oneLine (juce::String::fromUTF8 (calibration.name.c_str())).trim();
    const auto date = oneLine (juce::String::fromUTF8 (calibration.date.c_str())).trim();

    juce::String text;
    text << juce::String::fromUTF8 (analysis::curveTextHeaderLines (name.toStdString(), date.toStdString(), JUCE_APPLICATION_VERSION_STRING).c_str());
    text << juce::String::fromUTF8 (analysis::calibrationTextBody (calibration).c_str());
    return text;
}

analysis::CalibrationReadResult CalibrationFile::readText (const juce::String& text, const juce::String& fallbackName)
{
    return readBytes (text.toStdString(), fallbackName);
}

juce::Result CalibrationFile::write (const juce::File& file, const analysis::RigCalibration& calibration)
{
    const auto text = buildText (calibration);

    return replaceFileContent (file, "calibration file", [&text] (juce::OutputStream& out)
                               { return out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()); });
}

analysis::CalibrationReadResult CalibrationFile::read (const juce::File& file)
{
    analysis::CalibrationReadResult result;

    try
    {
        const auto bytes = analysis::readFileBytes (file.getFullPathName().toStdString());

        if (! bytes.error.empty())
        {
            result.error = bytes.error;
            return result;
        }

        return readBytes (bytes.bytes, file.getFileNameWithoutExtension());
    }
    catch (const std::bad_alloc&)
    {
        result.error = "There is not enough memory to read it.";
        return result;
    }
}

} // namespace curvix
