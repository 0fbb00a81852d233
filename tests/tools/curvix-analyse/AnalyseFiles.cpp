/*
 * Writes curve files for the analyser tests into a temporary folder of their own, some through the
 * application's own writers (plot file, CSV export, impedance text) and some as plain text, and
 * computes the model curves they hold. TemporaryFolder makes a unique directory with mkdtemp when
 * constructed and deletes it with everything in it when destroyed; it cannot be copied, so the
 * directory is removed only once. Each writer builds its path with path(), writes the file and
 * returns that path for the test to pass to the analyser. pickupCurve and humbuckerImpedance
 * sample sweepTableFrequencies(), while linearExport steps evenly up from 0 Hz.
 */
#include "AnalyseFiles.h"

#include "analysis/ImpedanceText.h"
#include "analysis/ModelCurves.h"
#include "plots/CsvExport.h"
#include "plots/PlotFile.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace curvix::analyse::testing
{

namespace
{
    // Paths are std::string in UTF-8, so they are converted explicitly for the application's
    // writers.
    juce::File toFile (const std::string& path) { return juce::File (juce::String::fromUTF8 (path.c_str())); }

    /** The points as a plot's series: the level in dB as an RMS level relative to 0.01. */
    PlotData toPlotData (const std::vector<analysis::CurvePoint>& points)
    {
        // A level in dB becomes an RMS value of 0.01 * 10^(dB / 20): 0 dB gives 0.01, +20 dB gives
        // 0.1 and -20 dB gives 0.001. A NaN level stays NaN in the float series rather than going
        // through pow.
        PlotData data;

        for (const auto& p : points)
            data.addPoint ((float) p.hz, std::isnan (p.db) ? std::nanf ("") : (float) (0.01 * std::pow (10.0, p.db / 20.0)));

        return data;
    }
} // namespace

TemporaryFolder::TemporaryFolder()
{
    // mkdtemp replaces the trailing XXXXXX in place, so the template has to be a writable char
    // array and not a string literal.
    char pattern[] = "/tmp/curvix-analyse-test.XXXXXX";

    // Throwing here stops the fixture from ever running a test without a folder to write into.
    if (mkdtemp (pattern) == nullptr)
        throw std::runtime_error ("no temporary folder");

    folder = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // The error_code overload is used so the destructor cannot throw, even when the removal goes
    // wrong.
    std::error_code ignored;
    std::filesystem::remove_all (folder, ignored);
}

std::string TemporaryFolder::path (const std::string& name) const { return folder + "/" + name; }

std::string TemporaryFolder::write (const std::string& name, const std::string& bytes) const
{
    // The temporary stream is flushed and closed at the end of this statement, before the path is
    // handed back. Binary mode keeps CR LF pairs and raw bytes exactly as given.
    std::ofstream (path (name), std::ios::binary) << bytes;
    return path (name);
}

std::string TemporaryFolder::writePlot (const std::string& name, const std::string& plotName, const std::vector<analysis::CurvePoint>& points) const
{
    // The plot name is stored inside the file; the analyser reports it as the curve's name (see
    // the "bridge" case in the command tests).
    if (writePlotFile (toFile (path (name)), juce::String::fromUTF8 (plotName.c_str()), "uuid", toPlotData (points)).failed())
        throw std::runtime_error ("plot file not written");

    return path (name);
}

std::string TemporaryFolder::writeExport (const std::string& name, const std::vector<analysis::NamedCurve>& curves) const
{
    std::vector<CsvCurve> columns;

    for (const auto& c : curves)
        columns.push_back ({juce::String::fromUTF8 (c.name.c_str()), toPlotData (c.points)});

    if (writeCsv (toFile (path (name)), columns).failed())
        throw std::runtime_error ("export not written");

    return path (name);
}

std::string TemporaryFolder::writeTwoColumns (const std::string& name, const std::vector<analysis::CurvePoint>& points) const
{
    // Each point becomes "frequency, level, 0.0": 100 Hz at -3.25 dB is written as "100.000,
    // -3.250000, 0.0". The "*" header line comes first.
    std::string text = "* Freq(Hz), SPL(dB), Phase(degrees)\r\n";

    for (const auto& p : points)
    {
        char line[96];
        std::snprintf (line, sizeof (line), "%.3f, %.6f, 0.0\r\n", p.hz, p.db);
        text += line;
    }

    return write (name, text);
}

std::string TemporaryFolder::writeImpedance (const std::string& name, const analysis::NamedImpedance& curve) const
{
    return write (name, analysis::buildImpedanceText (curve, "2026-12-13 20:15:07", "1.2.305"));
}

std::vector<analysis::ImpedancePoint> humbuckerImpedance (double lossResistanceOhm, double highestHz)
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    std::vector<analysis::ImpedancePoint> points;

    // The break stops the curve at the first frequency above highestHz, so every lower frequency
    // is kept on the assumption that the list rises.
    for (auto hz : analysis::sweepTableFrequencies())
    {
        if (hz > highestHz)
            break;

        // The coil is jωL with L = 4.4 H. A loss resistance R in parallel turns it into jωL·R /
        // (jωL + R); with R = 0 the pure inductance is kept.
        std::complex<double> coil (0.0, twoPi * hz * 4.4);

        if (lossResistanceOhm > 0.0)
            coil = coil * lossResistanceOhm / (coil + lossResistanceOhm);

        // The 8200 Ω winding resistance is in series with the coil, and 650 pF lies across both: Z
        // = 1 / (jωC + 1 / (R + Z_coil)). The phase is then converted from radians to degrees.
        const auto z = 1.0 / (std::complex<double> (0.0, twoPi * hz * 650.0e-12) + 1.0 / (8200.0 + coil));
        points.push_back ({hz, std::abs (z), std::arg (z) * 360.0 / twoPi});
    }

    return points;
}

std::string linearExport (double capacitanceF, double stepHz, int steps)
{
    analysis::testing::Circuit pickup;
    pickup.capacitanceF = capacitanceF;
    pickup.slope = 1.0;

    // std::to_string writes six decimals, so a step of 0.1 appears as "0.100000 Hz".
    std::string text = "* Measurement data\n* Frequency Step: " + std::to_string (stepHz) + " Hz\n* Start Frequency: 0.000\n" + "* Freq(Hz) SPL(dB) Phase(degrees)\n";
    // About 32 bytes per line is reserved up front, so 100 000 steps do not regrow the string over
    // and over.
    text.reserve ((size_t) steps * 32);

    // Runs steps + 1 lines from 0 Hz to steps * stepHz. The 0 Hz line is written as -80 dB because
    // the circuit's level is only taken above DC.
    for (int i = 0; i <= steps; ++i)
    {
        char line[96];
        std::snprintf (line, sizeof (line), "%.6f %.4f 0.0000\n", i * stepHz, i == 0 ? -80.0 : pickup.levelDb (i * stepHz));
        text += line;
    }

    return text;
}

std::vector<analysis::CurvePoint> pickupCurve (double capacitanceF)
{
    // The same circuit as linearExport, with only the capacitance changed; slope 1.0 is the value
    // the command tests expect back.
    analysis::testing::Circuit pickup;
    pickup.capacitanceF = capacitanceF;
    pickup.slope = 1.0;
    return analysis::testing::sampleCurve (pickup, analysis::sweepTableFrequencies());
}

} // namespace curvix::analyse::testing
