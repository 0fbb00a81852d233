// The two-column text a slot saves for other tools: its exact layout, and what the curve
// reader makes of it.

#include "analysis/CurveText.h"
#include "plots/CurveTextFile.h"

#include <gtest/gtest.h>

namespace curvix
{
namespace
{
    TEST (CurveTextFile, HeaderThenOneLinePerMeasuredPointAscending)
    {
        PlotData data;
        data.addPoint (40.0f, 0.5f);
        // A NaN level is a point that was not measured, and it gets no line.
        data.addPoint (41.0f, std::numeric_limits<float>::quiet_NaN()); // not measured
        data.addPoint (1234.5f, 1.0f);
        // An rms of 0 gives -inf dB, which is left out as well, so only two data lines follow.
        data.addPoint (19591.0f, 0.0f); // nothing came back: -inf dB

        // The newline in the name becomes a space in the header line; juce::Time counts months
        // from zero, so the month argument 11 prints as 12.
        const auto text = buildCurveText ("neck\nbridge", data, juce::Time (2026, 11, 13, 9, 5, 7));
        const auto lines = juce::StringArray::fromLines (text);

        EXPECT_TRUE (text.endsWith ("\r\n"));
        EXPECT_EQ (lines[0], "* neck bridge");
        EXPECT_EQ (lines[1], "* 2026-12-13 09:05:07");
        EXPECT_EQ (lines[2], "* Curvix " JUCE_APPLICATION_VERSION_STRING);
        // The count and the range cover only the points that were written: 40 Hz and 1234.5 Hz.
        EXPECT_TRUE (lines[3].startsWith ("* 2 points measured from 40.00 Hz to 1234.50 Hz")) << lines[3];
        EXPECT_EQ (lines[4], "* Frequency (Hz)\tLevel (dB)\tPhase (degrees)");
        // The first written point is the reference: 0.5 gives 0 dB, and 1.0 gives 20 log10 (2) =
        // 6.0206 dB; points added without a phase get a bare 0 in the third column.
        EXPECT_EQ (lines[5], "40.00\t0.0000\t0");
        EXPECT_EQ (lines[6], "1234.50\t6.0206\t0");
        // The text ends in \r\n, so fromLines gives an empty last entry: 5 header lines, 2 data
        // lines and 1 empty line make 8.
        EXPECT_EQ (lines[7], "");
        EXPECT_EQ (lines.size(), 8);
    }

    TEST (CurveTextFile, TheCurveReaderReadsItBack)
    {
        PlotData data;

        for (const auto hz : analysis::sweepTableFrequencies())
            data.addPoint ((float) hz, (float) (0.01 + 0.001 * std::log (hz)));

        const auto read = analysis::readCurveText (buildCurveText ({}, data, juce::Time()).toStdString(), "file");
        ASSERT_TRUE (read.error.empty()) << read.error;
        ASSERT_EQ (read.curves.size(), 1u);
        ASSERT_EQ (read.curves[0].points.size(), (size_t) data.points.size());

        for (size_t i = 0; i < read.curves[0].points.size(); ++i)
        {
            // Frequencies are written with two decimals and dB with four, so rounding moves them
            // by at most 0.005 and 0.00005.
            EXPECT_NEAR (read.curves[0].points[i].hz, data.points[(int) i].frequency, 0.005);
            EXPECT_NEAR (read.curves[0].points[i].db, data.points[(int) i].db, 0.00005);
        }
    }

    TEST (CurveTextFile, ThePhaseTravelsInTheThirdColumn)
    {
        // A curve measured with its phase (some points without one), written, read and turned
        // into a slot's curve again; a curve without any phase reads back without one.
        PlotData data;

        for (const auto hz : analysis::sweepTableFrequencies())
            data.addPoint ((float) hz, (float) (0.01 + 0.001 * std::log (hz)));

        for (int i = 0; i < data.points.size(); ++i)
            data.points.getReference (i).phase = i % 50 == 7 ? std::numeric_limits<float>::quiet_NaN() : (float) (90.0 - 0.9 * i);

        const auto text = buildCurveText ({}, data, juce::Time());
        // The first sweep point, 40 Hz, is the 0 dB reference, and its phase is written with three
        // decimals.
        EXPECT_TRUE (text.contains ("\r\n40.00\t0.0000\t90.000\r\n")) << text.substring (0, 300);

        const auto read = analysis::readCurveText (text.toStdString(), "file");
        ASSERT_TRUE (read.error.empty()) << read.error;
        // curveFromLevels turns the points read back into a slot's curve, which carries the phase.
        const auto slot = curveFromLevels (read.curves[0].points);
        ASSERT_EQ (slot.points.size(), data.points.size());

        for (int i = 0; i < data.points.size(); ++i)
        {
            const auto expected = i % 50 == 7 ? 0.0f : data.points[i].phase; // written as 0
            // Three decimals are written, so the tolerance is 0.0005.
            EXPECT_NEAR (slot.points[i].phase, expected, 0.0005) << data.points[i].frequency << " Hz";
        }

        for (auto& point : data.points)
            point.phase = std::numeric_limits<float>::quiet_NaN();

        // When every phase is NaN, each phase reads back as NaN instead of the 0 a single missing
        // phase gets.
        const auto withoutPhase = curveFromLevels (analysis::readCurveText (buildCurveText ({}, data, juce::Time()).toStdString(), "file").curves[0].points);

        for (const auto& point : withoutPhase.points)
            EXPECT_TRUE (std::isnan (point.phase));
    }

    TEST (CurveTextFile, OnlyTxtAndFrdNamesAreText)
    {
        EXPECT_TRUE (isCurveTextFileName (juce::File ("/tmp/a.txt")));
        // The extension is compared without regard to case.
        EXPECT_TRUE (isCurveTextFileName (juce::File ("/tmp/a.FRD")));
        EXPECT_FALSE (isCurveTextFileName (juce::File ("/tmp/a.curvix")));
        // A file named txt, with no extension, is not text.
        EXPECT_FALSE (isCurveTextFileName (juce::File ("/tmp/txt")));
    }
} // namespace
} // namespace curvix
