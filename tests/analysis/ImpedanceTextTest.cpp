// Impedance curves as text (.zma): the layout written, what is read back, what other programs'
// files are read as, and what is refused.

#include "analysis/ImpedanceText.h"

#include "analysis/Curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace curvix::analysis
{
namespace
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();

    // Splits only on CR LF, so a bare LF left inside a line fails the comparison; text after the
    // last CR LF is flagged.
    std::vector<std::string> crLfLines (const std::string& text)
    {
        std::vector<std::string> lines;
        size_t start = 0;

        for (auto end = text.find ("\r\n"); end != std::string::npos; end = text.find ("\r\n", start))
        {
            lines.push_back (text.substr (start, end - start));
            start = end + 2;
        }

        EXPECT_EQ (start, text.size()) << "text after the last CR LF";
        return lines;
    }

    TEST (ImpedanceText, HeaderThenOneLinePerMeasuredPoint)
    {
        // The newline in the name must become a space so that the name stays on one header line.
        const NamedImpedance curve {"neck\nhumbucker",
                                    {{40.0, 8203.1234567, 7.712345},
                                     {41.0, nan, 7.0}, // not measured
                                     {1000.0, 0.0512345678, -0.5},
                                     {2000.0, 123456.74, nan}, // no phase
                                     {3000.0, 12345678.9, 0.0},
                                     {19591.0, 0.0, -179.9996}}};

        const auto lines = crLfLines (buildImpedanceText (curve, "2026-12-13 20:15:07", "1.2.3", {"reference resistor 10kohm"}));
        // Frequencies take two decimals and phases three (-179.9996 gives -180.000). Magnitudes
        // take seven significant digits (8203.1234567 gives 8203.123, 0.0512345678 gives
        // 0.05123457, 12345678.9 gives 12345679), and zero is written as a plain 0. The unmeasured
        // point is dropped, leaving 5 counted, and the NaN phase leaves a line with two fields.
        const std::vector<std::string> expected {
            "* neck humbucker",
            "* 2026-12-13 20:15:07",
            "* Curvix 1.2.3",
            "* reference resistor 10kohm",
            "* 5 points measured from 40.00 Hz to 19591.00 Hz, the magnitude of the impedance in ohms and its phase in degrees",
            "* Frequency (Hz)\tImpedance (ohm)\tPhase (degrees)",
            "40.00\t8203.123\t7.712",
            "1000.00\t0.05123457\t-0.500",
            "2000.00\t123456.7",
            "3000.00\t12345679\t0.000",
            "19591.00\t0\t-180.000",
        };
        EXPECT_EQ (lines, expected);

        // Nothing measured: the header alone, "(no name)" and "(no date)" standing in.
        EXPECT_EQ (crLfLines (buildImpedanceText ({}, {}, "1.2.3")),
                   (std::vector<std::string> {"* (no name)", "* (no date)", "* Curvix 1.2.3", "* Frequency (Hz)\tImpedance (ohm)\tPhase (degrees)"}));
    }

    TEST (ImpedanceText, ReadsBackWhatItWrites)
    {
        NamedImpedance curve {"Tele bridge", {}};

        for (auto hz : sweepTableFrequencies())
            curve.points.push_back ({hz, 6000.0 + 3.0 * hz + 1.0e-3 / hz, 80.0 - 0.9 * std::log (hz) * 7.0});

        // The date and version go only into header comments; the name is read back from the
        // header.
        const auto read = readImpedanceText (buildImpedanceText (curve, "2026-12-13 20:15:07", "1.2.3"), "file name");
        ASSERT_EQ (read.error, "");
        EXPECT_EQ (read.curve.name, "Tele bridge");
        ASSERT_EQ (read.curve.points.size(), curve.points.size());

        for (size_t i = 0; i < curve.points.size(); ++i)
        {
            EXPECT_EQ (read.curve.points[i].hz, curve.points[i].hz);
            // Seven significant digits keep magnitudes within 5e-7 relative, inside the 1e-6
            // allowed; phases are within half their last printed digit, 0.0005 degrees.
            EXPECT_NEAR (read.curve.points[i].ohms, curve.points[i].ohms, curve.points[i].ohms * 1.0e-6);
            EXPECT_NEAR (read.curve.points[i].degrees, curve.points[i].degrees, 0.0005);
        }

        // Without a name in its header the curve takes the one given.
        EXPECT_EQ (readImpedanceText (buildImpedanceText ({"", curve.points}, "", "1.2.3"), "file name").curve.name, "file name");
    }

    TEST (ImpedanceText, ReadsOtherProgramsLayouts)
    {
        const std::vector<ImpedancePoint> expected {{100.0, 8200.5, 12.25}, {1000.5, 9100.0, -3.5}};

        // Besides separators, the reader must pass over a text header line such as Freq;Ohm;Deg, a
        // 0 Hz DC line and any field after the third.
        const std::pair<const char*, std::string> cases[] {
            {"spaces", "100 8200.5 12.25\n1000.5 9100 -3.5\n"},
            {"comments and blank lines", "* from a network analyser\n# another comment\n; and another\n\n100\t8200.5\t12.25\r\n\r\n1000.5\t9100\t-3.5\r\n"},
            {"semicolons, a DC line, a trailing field", "Freq;Ohm;Deg\n0;8200;0\n100;8200.5;12.25;x\n1000.5;9100;-3.5;x\n"},
            {"decimal commas", "100\t8200,5\t12,25\n1000,5\t9100\t-3,5\n"},
            {"decimal commas between semicolons", "100;8200,5;12,25\n1000,5;9100;-3,5\n"},
            {"comma separators", "100, 8200.5, 12.25\n1000.5, 9100, -3.5\n"},
            {"byte-order mark, CR line ends", "\xef\xbb\xbf" "100 8200.5 12.25\r1000.5 9100 -3.5\r"},
        };

        for (const auto& [name, text] : cases)
        {
            SCOPED_TRACE (name);
            const auto read = readImpedanceText (text, "z");
            ASSERT_EQ (read.error, "");
            EXPECT_EQ (read.curve.name, "z");
            ASSERT_EQ (read.curve.points.size(), expected.size());

            for (size_t i = 0; i < expected.size(); ++i)
            {
                // Values are compared exactly, so every layout, decimal commas included, must
                // parse to the same doubles.
                EXPECT_EQ (read.curve.points[i].hz, expected[i].hz);
                EXPECT_EQ (read.curve.points[i].ohms, expected[i].ohms);
                EXPECT_EQ (read.curve.points[i].degrees, expected[i].degrees);
            }
        }

        // Two columns: magnitudes without a phase.
        const auto magnitudes = readImpedanceText ("100 8200\n200 8300\n", "z");
        ASSERT_EQ (magnitudes.curve.points.size(), 2u);
        // A missing third column gives a NaN phase, not 0.
        EXPECT_TRUE (std::isnan (magnitudes.curve.points[1].degrees));
        EXPECT_EQ (magnitudes.curve.points[1].ohms, 8300.0);
    }

    TEST (ImpedanceText, RefusesBadLinesNamingThem)
    {
        // Frequencies must rise strictly and stay in range, magnitudes must lie from 0 to 1e12
        // ohm, phases within +-360 degrees, and one file cannot mix decimal commas with decimal
        // points; messages name the line counted from 1, header lines included.
        const std::pair<std::string, const char*> cases[] {
            {"* header\n100 8200 10\n200 ohms 5\n", "line 3: expected a frequency, a magnitude in ohms and a phase in degrees, found '200 ohms 5'"},
            {"100 8200 10\n100 8300 5\n", "line 2: the frequency 100Hz is not above the previous one"},
            {"100 8200 10\n-200 8300 5\n", "line 2: the frequency"},
            {"100 8200 10\n2e6 8300 5\n", "line 2: the frequency"},
            {"100 -8200 10\n", "line 1: the magnitude -8.2kohm is out of range"},
            {"100 2e12 10\n", "line 1: the magnitude 2e+12ohm is out of range: magnitudes from 0 to 1e12 ohm are read"},
            {"100 8200 10\n200 8300 400\n", "line 2: the phase 400 degrees is beyond +-360 degrees"},
            {"100\t8200,5\t10\n200.5\t8300\t5\n", "line 2: comma separators or a decimal point here, but decimal commas on line 1"},
            {"* just a header\n", "no data lines"},
            {"", "no data lines"},
        };

        for (const auto& [text, message] : cases)
        {
            const auto read = readImpedanceText (text, "z");
            EXPECT_NE (read.error.find (message), std::string::npos) << text << " -> " << read.error;
            // A single bad line refuses the whole text: no points are kept, not even from the good
            // lines before it.
            EXPECT_TRUE (read.curve.points.empty()) << text;
        }
    }

    TEST (ImpedanceText, ZmaNamesInAnyCase)
    {
        // Only a final .zma extension, in any letter case and with something before it, counts; a
        // name that is only .zma, in a folder or not, does not.
        const std::pair<const char*, bool> cases[] {
            {"neck.zma", true}, {"/tmp/a b/neck.ZMA", true}, {"x.Zma", true}, {"neck.zma.txt", false},
            {"neck.txt", false}, {"zma", false}, {".zma", false}, {"/tmp/.zma", false}, {"neckzma", false},
        };

        for (const auto& [name, expected] : cases)
            EXPECT_EQ (isImpedanceFileName (name), expected) << name;
    }

    TEST (ImpedanceText, FilesAreNamedAfterThemselvesWhenTheirHeaderIsNot)
    {
        // The process id makes the folder unique to this run.
        const auto folder = std::filesystem::temp_directory_path() / ("curvix-impedance-" + std::to_string (::getpid()));
        std::filesystem::create_directories (folder);
        const auto path = (folder / "Strat neck.ZMA").string();
        // The header holds a comment but no name, so the name must come from the file name without
        // its upper-case extension.
        std::ofstream (path, std::ios::binary) << "* measured elsewhere\r\n100\t6000\t8\r\n";

        const auto read = readImpedanceFile (path);
        EXPECT_EQ (read.error, "");
        EXPECT_EQ (read.curve.name, "Strat neck");
        EXPECT_EQ (read.curve.points.size(), 1u);

        EXPECT_EQ (readImpedanceFile ((folder / "missing.zma").string()).error, "no such file");
        EXPECT_EQ (readImpedanceFile (folder.string()).error, "is a folder, not a file");
        // Only EXPECT checks come before this, so the folder is removed even when one of them
        // fails.
        std::filesystem::remove_all (folder);
    }
} // namespace
} // namespace curvix::analysis
