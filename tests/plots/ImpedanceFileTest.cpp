// An impedance curve in a slot and in its file: the series made from points and back, the .zma
// text a slot saves, and impedance text told from response text by its column headings.

#include "analysis/ImpedanceText.h"
#include "plots/CsvExport.h"
#include "plots/CurveTextFile.h"
#include "plots/ImpedanceFile.h"

#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace curvix;

namespace
{
/** A coil of 8.2 kohm and 4.4 H: Z = R + j 2 pi f L, as |Z| and degrees. */
analysis::ImpedancePoint coilAt (double hz)
{
    // At 1000 Hz the reactance is 2 pi x 1000 x 4.4 = 27646 ohms, so |Z| = 28836.47 and the angle
    // is atan (27646 / 8200) = 73.479 degrees, the values the saved text is checked for below.
    const std::complex<double> z (8200.0, 2.0 * 3.14159265358979323846 * hz * 4.4);
    return {hz, std::abs (z), std::arg (z) * 180.0 / 3.14159265358979323846};
}
} // namespace

TEST (ImpedanceFile, ASeriesHoldsTheMagnitudeAndPhaseAndGivesThemBack)
{
    // The second point has neither magnitude nor phase: a gap inside the measured range.
    const std::vector<analysis::ImpedancePoint> points {coilAt (40.0), {100.0, std::nan (""), std::nan ("")}, coilAt (1000.0), coilAt (5000.0)};
    const auto series = ImpedanceFile::seriesOf (points);

    ASSERT_EQ (series.points.size(), 4);
    // firstValid and lastValid are the indices of the first and last measured points; a gap
    // between them changes neither.
    EXPECT_EQ (series.firstValid, 0);
    EXPECT_EQ (series.lastValid, 3);
    EXPECT_EQ (series.currentIndex, PlotData::noCurrentIndex);
    // The series keeps |Z| in rms and the angle in phase.
    EXPECT_FLOAT_EQ (series.points[2].rms, (float) points[2].ohms);
    EXPECT_FLOAT_EQ (series.points[2].phase, (float) points[2].degrees);
    // At 40 Hz, |Z| is about 8274 ohms, so the 1000 Hz point sits about 20 log10 (28836 / 8274) =
    // 10.8 dB above it.
    EXPECT_NEAR (series.points[2].db, 20.0 * std::log10 (points[2].ohms / points[0].ohms), 1.0e-4) << "dB over the first point's |Z|";
    EXPECT_TRUE (std::isnan (series.points[1].db)) << "a gap stays a gap";

    // Back: the measured points only, in their order.
    const auto back = ImpedanceFile::pointsOf (series);
    // The gap is dropped, leaving three points.
    ASSERT_EQ (back.size(), 3u);

    for (size_t i = 0; i < back.size(); ++i)
    {
        // Back index 0 matches original 0, then 1 and 2 match originals 2 and 3, stepping over the
        // gap.
        const auto& expected = points[i == 0 ? 0 : i + 1];
        EXPECT_FLOAT_EQ ((float) back[i].hz, (float) expected.hz);
        // Compared as a ratio, because the series stores |Z| as a float and values run in the tens
        // of thousands.
        EXPECT_NEAR (back[i].ohms / expected.ohms, 1.0, 1.0e-6);
        EXPECT_NEAR (back[i].degrees, expected.degrees, 1.0e-4);
    }
}

TEST (ImpedanceFile, TheSavedTextIsAnImpedanceFileThatReadsBack)
{
    const auto series = ImpedanceFile::seriesOf ({coilAt (40.0), coilAt (1000.0), coilAt (5000.0)});
    // The month argument 11 is zero-based and prints as 12; the last argument asks for local time.
    const auto text = ImpedanceFile::buildText ("neck", series, juce::Time (2026, 11, 13, 20, 15, 7, 0, true));

    // Three columns: frequency, ohms, degrees; the header a Curvix text file has.
    EXPECT_TRUE (text.startsWith ("* neck\r\n* 2026-12-13 20:15:07\r\n* Curvix " JUCE_APPLICATION_VERSION_STRING "\r\n")) << text;
    EXPECT_TRUE (text.contains ("* Frequency (Hz)\tImpedance (ohm)\tPhase (degrees)\r\n40.00\t")) << text;
    // Ohms are written with two decimals and degrees with three.
    EXPECT_TRUE (text.contains ("\r\n1000.00\t28836.47\t73.479\r\n")) << text;

    const auto read = analysis::readImpedanceText (text.toStdString(), "fallback");
    ASSERT_TRUE (read.error.empty()) << read.error;
    EXPECT_EQ (read.curve.name, "neck");
    ASSERT_EQ (read.curve.points.size(), 3u);
    // Two written decimals round |Z| by at most 0.005, so 0.01 holds.
    EXPECT_NEAR (read.curve.points[1].ohms, coilAt (1000.0).ohms, 0.01);
    EXPECT_NEAR (read.curve.points[1].degrees, coilAt (1000.0).degrees, 0.0005);

    const auto folder = testsupport::makeTestFolder ("curvix-impedance-file");
    const auto file = folder.getChildFile ("neck.zma");
    // write returns a result that is checked with wasOk before the file's content is looked at.
    ASSERT_TRUE (ImpedanceFile::write (file, "neck", series).wasOk());
    EXPECT_TRUE (file.loadFileAsString().contains ("28836.47\t73.479"));
    folder.deleteRecursively();
}

TEST (ImpedanceFile, TellsImpedanceTextByItsColumnHeadingsAlone)
{
    PlotData response;
    response.addPoint (40.0f, 0.1f);
    response.addPoint (50.0f, 0.2f);
    // The title and the CSV name mention ohms, but both texts hold levels in dB.
    const auto responseText = buildCurveText ("Frequency check into 1 Mohm", response, juce::Time (2026, 11, 13, 20, 15, 7, 0, true));
    const auto csv = buildCsv ({{"1 Mohm impedance", response}});
    const auto zma = ImpedanceFile::buildText ("Tele neck", ImpedanceFile::seriesOf ({coilAt (40.0), coilAt (50.0)}), juce::Time());

    // Impedance is found by an ohms column and a degrees column in the headings, with any
    // separator, brackets or decimal comma; titles, a dB heading, a heading after a data line, XML
    // and empty text do not count.
    const std::pair<juce::String, bool> cases[] {
        {zma, true},
        {"* Freq(Hz) Impedance(ohms) Phase(deg)\n20 6.1 2\n", true},
        {"# Frequency [Hz], |Z| [Ohm], phase [deg]\n20, 6.1, 2\n", true},
        {"Freq;Ohm;Deg\n20;6,1;2\n", true},
        // Responses: levels in dB, whatever their names and titles say of ohms.
        {responseText, false},
        {csv, false},
        {"* Name: Frequency response into 1 Mohm\n40 0\n", false},
        {"* Frequency (Hz)\tLevel (dB)\n40\t0\n", false},
        {"40\t0\n* Frequency (Hz)\tImpedance (ohm)\n50\t1\n", false},
        {"<?xml version=\"1.0\"?><plot name=\"Frequency in ohm\"><data/></plot>", false},
        {"", false},
    };

    for (const auto& [text, impedance] : cases)
        EXPECT_EQ (ImpedanceFile::isImpedanceText (text.toStdString()), impedance) << text;

    // A file: by its name, or by its content under any name.
    const auto folder = testsupport::makeTestFolder ("curvix-impedance-kind");
    // An upper-case .ZMA name makes this an impedance file whatever it holds.
    const auto named = folder.getChildFile ("anything.ZMA");
    // The .txt name says nothing, so this one is found by its content.
    const auto content = folder.getChildFile ("neck.txt");
    const auto other = folder.getChildFile ("neck-response.txt");
    ASSERT_TRUE (named.replaceWithText ("40 0\n") && content.replaceWithText (zma) && other.replaceWithText (responseText));
    EXPECT_TRUE (ImpedanceFile::isImpedanceFile (named));
    EXPECT_TRUE (ImpedanceFile::isImpedanceFile (content));
    EXPECT_FALSE (ImpedanceFile::isImpedanceFile (other));
    // A file that does not exist is not an impedance file.
    EXPECT_FALSE (ImpedanceFile::isImpedanceFile (folder.getChildFile ("missing.txt")));
    folder.deleteRecursively();
}
