#pragma once

// Curve files for the analyser's tests, written the way the application writes them (plot
// files and the CSV export through its own writers) and as a measuring program's two-column
// text, in a temporary folder that is removed afterwards.

#include "analysis/Curve.h"
#include "analysis/Impedance.h"

#include <string>
#include <vector>

namespace curvix::analyse::testing
{

class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    /** The path of a file in the folder. */
    std::string path (const std::string& name) const;

    /** Writes bytes to a file in the folder and returns its path. */
    std::string write (const std::string& name, const std::string& bytes) const;

    /** Writes a plot file with the application's writer; the levels become RMS values. */
    std::string writePlot (const std::string& name, const std::string& plotName, const std::vector<analysis::CurvePoint>& points) const;

    /** Writes the application's CSV export of the named curves with its own writer; NaN levels
        are left out of a curve's column. */
    std::string writeExport (const std::string& name, const std::vector<analysis::NamedCurve>& curves) const;

    /** Writes two-column text: a comment line, then "frequency, level" per point. */
    std::string writeTwoColumns (const std::string& name, const std::vector<analysis::CurvePoint>& points) const;

    /** Writes an impedance file with the writer the application uses. */
    std::string writeImpedance (const std::string& name, const analysis::NamedImpedance& curve) const;

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

private:
    std::string folder;
};

/** Text as a room-acoustics tool exports a linear measurement: "*" header lines naming the step
    and the start at 0 Hz, then "frequency level phase" per step from DC (0 Hz at -80 dB), the
    pickup of pickupCurve() with the given capacitance at each step above it. */
std::string linearExport (double capacitanceF, double stepHz, int steps);

/** A typical single-coil pickup's curve at the sweep frequencies (2.5 H, 6 k, the given
    capacitance, 1 M load), rising 6 dB per octave below its resonance as measured without the
    drive reduction. */
std::vector<analysis::CurvePoint> pickupCurve (double capacitanceF);

/** A humbucker's impedance (8.2 kohm and 4.4 H in series, 650 pF across, a loss resistance
    across the inductance unless it is 0) at the sweep frequencies up to the highest given. */
std::vector<analysis::ImpedancePoint> humbuckerImpedance (double lossResistanceOhm, double highestHz = 20000.0);

} // namespace curvix::analyse::testing
