#pragma once

#include "analysis/Curve.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace curvix::analysis
{

/**
    What the measuring rig does to a curve by itself: the interface's coupling capacitors at the
    low end, its anti-alias filter at the top, and whatever else lies between the generator and
    the input. Measured once over a loopback (output straight to input) or through the exciter
    coil into an air-core reference coil, and divided out of every curve measured afterwards, so
    that two rigs give the same curve of the same pickup.

    The levels are those of the rig alone, in dB against the generator's drive at each frequency
    (any fixed reference: only their differences are divided out); the drive's own shaping and a
    reference coil's ideal response have been taken out before.
*/
struct RigCalibration
{
    /** What the window calls it: "calibrated: <name>". */
    std::string name;

    /** The device it was measured with, and when; as the file's header says (may be empty). */
    std::string device, date;

    /** The sample rate it was measured at, Hz; 0 when not known. */
    double sampleRate = 0.0;

    /** The loop's round trip its phases were measured against, samples; 0 when not known.
        Curves divided by it are measured against the same, so that the rig's phase, however
        the round trip was measured, cancels exactly. */
    double latencySamples = 0.0;

    /** Frequency, level and phase (degrees, NaN where none) of the rig, ascending; NaN levels
        are points not measured. */
    std::vector<CurvePoint> points;
};

/** The most a usable calibration's level may lie below its own median, dB: further down, the
    loop was not connected there, and dividing by it would raise noise to a curve. */
constexpr double maxCalibrationDepthDb = 40.0;

/** The median of the calibration's measured levels, dB; NaN when it has none. */
double calibrationMedianDb (const RigCalibration& calibration);

/** Empty when the calibration can be divided out of a sweep from lowHz to highHz; otherwise one
    sentence that says why not: it does not cover the range, a point in the range was not
    measured, or a level lies more than maxCalibrationDepthDb below the median (naming the
    frequency). */
std::string calibrationProblem (const RigCalibration& calibration, double lowHz, double highHz);

/** What to divide out at a frequency, dB against the calibration's median: interpolated in log
    frequency between the measured points around it. Nothing outside the measured range or for
    an unusable frequency. */
std::optional<double> calibrationCorrectionDb (const RigCalibration& calibration, double hz);

/** The rig's phase at a frequency, degrees: interpolated in log frequency between the points
    around it that carry one (nearer than half a turn apart). Nothing where it has none. */
std::optional<double> calibrationPhaseAt (const RigCalibration& calibration, double hz);

/** The header line that names the round trip: "Loop latency: 1324 samples". */
constexpr std::string_view latencyHeaderLabel = "Loop latency:";

/** The header line that says what a calibration file is, and where it was measured:
    "Calibration: 48000 Hz, <device>". */
constexpr std::string_view calibrationHeaderLabel = "Calibration:";

/** A calibration read from a file, or why none could be. */
struct CalibrationReadResult
{
    std::optional<RigCalibration> calibration;

    /** Empty when the file was read, otherwise one sentence that says what is wrong. */
    std::string error;
};

/** Reads a calibration from two- or three-column text, as Curvix writes it (see
    calibrationText()) or as another tool writes a loopback measurement: the levels as
    readTwoColumnText() reads them, the name from the header (else fallbackName), the sample
    rate and device from a "* Calibration: <rate> Hz, <device>" line and the round trip from a
    "* Loop latency: <n> samples" line when there are such lines; a third column is the phase. */
CalibrationReadResult readCalibrationText (std::string_view text, const std::string& fallbackName);

/** The body of a calibration file after its first three header lines (name, date, writer):
    the calibration line, the latency line (when known), the range line, the column titles, then
    "frequency<TAB>dB<TAB>phase" per measured point (0 for a phase not measured), with CR LF line
    ends, in the layout of a curve's text file. */
std::string calibrationTextBody (const RigCalibration& calibration);

} // namespace curvix::analysis
