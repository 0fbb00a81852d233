#pragma once

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace curvix::analysis
{

/** One point of a measured frequency response: a test frequency and the level measured there.

    A NaN level is a gap: nothing was measured at that frequency (yet).
*/
struct CurvePoint
{
    /** The test frequency, in Hz. */
    double hz = 0.0;

    /** The level in dB (relative to any fixed reference); NaN when not measured. */
    double db = 0.0;

    /** The phase in degrees where the curve carries one; NaN otherwise. */
    double phase = std::numeric_limits<double>::quiet_NaN();
};

/** A curve with the name it was stored or exported under (possibly empty). */
struct NamedCurve
{
    /** The curve's name: a plot's name, a column title or a file name. */
    std::string name;

    /** The points, in ascending frequency; NaN levels are gaps. */
    std::vector<CurvePoint> points;
};

/** The lowest frequency the analysis takes part in, in Hz: anything lower is not a measurement. */
constexpr double minimumUsableHz = 1.0e-3;

/** The highest frequency the analysis takes part in, in Hz. */
constexpr double maximumUsableHz = 1.0e9;

/** The largest level magnitude, in dB, that counts as measured: a level beyond it is a fault
    of whatever produced it, not a response. */
constexpr double maximumUsableDb = 1000.0;

/** True when the frequency is finite and within [minimumUsableHz, maximumUsableHz]. */
bool isUsableFrequency (double hz) noexcept;

/** True when the level is finite and within +-maximumUsableDb. */
bool isUsableLevel (double db) noexcept;

/** The measured points that can take part in an analysis, in their order: a usable frequency
    (see isUsableFrequency()), a usable level (see isUsableLevel()), and a frequency above that
    of the previous point kept. Gaps, absurd values and points out of frequency order (a
    repeated frequency, or one below its predecessor) are left out.
*/
std::vector<CurvePoint> measuredPoints (const std::vector<CurvePoint>& points);

/** The level at a frequency, interpolated linearly in log frequency between the two measured
    points that bracket it (the level of a point itself when the frequency is one of them).

    Points whose frequency is unusable or out of order are passed over, as measuredPoints()
    does; gaps are kept. Returns nothing outside the measured range, when a bracketing point
    is a gap (or has an absurd level), or for an unusable frequency.
*/
std::optional<double> levelAt (const std::vector<CurvePoint>& points, double hz);

/** The application's sweep frequencies: 40 Hz, then 40 x 10^(i / pointsPerDecade) rounded to
    whole hertz (halves away from zero), as long as that is at most 20000 Hz. With 100 points
    per decade these are the 270 frequencies from 40 Hz to 19591 Hz.

    A density at which rounding would repeat a frequency keeps it once; a density below 1 or
    above 10000 gives no frequencies.
*/
std::vector<double> sweepTableFrequencies (int pointsPerDecade = 100);

} // namespace curvix::analysis
