/*
 * Judges, queries, reads and writes a measuring rig's calibration. calibrationMedianDb() supplies
 * the reference level: calibrationProblem() measures each level's depth against it, and
 * calibrationCorrectionDb() returns levels relative to it. calibrationPhaseAt() interpolates the
 * rig's phase in log frequency. readCalibrationText() takes the levels from readTwoColumnText()
 * and the rate, device and latency from comment lines found by headerValue().
 * calibrationTextBody() writes those same labelled '*' lines and tab-separated columns, so its
 * output can be read back.
 */
#include "analysis/RigCalibration.h"

#include "analysis/CurveText.h"
#include "analysis/CurveTextHeader.h"
#include "analysis/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace curvix::analysis
{

namespace
{
    /** A number with a fixed count of decimals and a decimal point, whatever the locale. */
    std::string fixed (double value, int places)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "%.*f", places, value);
        std::string s (text);
        // snprintf follows the C locale, so a locale whose decimal separator is a comma would give
        // "474,9"; the replace turns that back into a point.
        std::replace (s.begin(), s.end(), ',', '.');
        return s;
    }

    std::string hertz (double hz)
    {
        // Below 100 Hz one decimal is kept and above none: 20 Hz gives "20.0 Hz", 1000.4 Hz gives
        // "1000 Hz".
        return fixed (hz, hz < 100.0 ? 1 : 0) + " Hz";
    }

    /** A range's ends are covered when the calibration reaches them within rounding. */
    constexpr double edgeTolerance = 1.0e-6;

    /** The text after a label on a header line, or nothing when no comment line carries it. */
    std::optional<std::string_view> headerValue (std::string_view text, std::string_view label)
    {
        while (! text.empty())
        {
            const auto end = text.find_first_of ("\r\n");
            auto line = trimWhiteSpace (text.substr (0, end));
            // On the last line without a line end, find_first_of gives npos, so nothing remains
            // and the loop ends after this line.
            text = end == std::string_view::npos ? std::string_view() : text.substr (end + 1);

            if (line.empty())
                continue;

            if (line.front() != '*' && line.front() != '#' && line.front() != ';')
                return std::nullopt; // the data begin: the header is over

            // The label is matched as a prefix once the comment sign and blanks are dropped: "*
            // Loop latency: 1324 samples" gives "1324 samples".
            line = trimWhiteSpace (line.substr (1));

            if (line.substr (0, label.size()) == label)
                return trimWhiteSpace (line.substr (label.size()));
        }

        return std::nullopt;
    }
} // namespace

double calibrationMedianDb (const RigCalibration& calibration)
{
    std::vector<double> levels;

    for (const auto& p : measuredPoints (calibration.points))
        levels.push_back (p.db);

    if (levels.empty())
        return std::nan ("");

    const auto middle = levels.begin() + (std::ptrdiff_t) (levels.size() / 2);
    std::nth_element (levels.begin(), middle, levels.end());

    if (levels.size() % 2 != 0)
        return *middle;

    // For an even count, nth_element leaves the upper middle at `middle` and only smaller or equal
    // values before it, so their maximum is the lower middle: levels {1, 3, 2, 5} give (2 + 3) / 2
    // = 2.5.
    return 0.5 * (*middle + *std::max_element (levels.begin(), middle));
}

std::string calibrationProblem (const RigCalibration& calibration, double lowHz, double highHz)
{
    const auto measured = measuredPoints (calibration.points);

    if (measured.empty())
        return "The calibration holds no measured level.";

    const auto first = measured.front().hz, last = measured.back().hz;

    // The tolerance is relative: for a sweep from 20 Hz, a first measured point up to 20.00002 Hz
    // still counts as reaching it.
    if (first > lowHz * (1.0 + edgeTolerance) || last < highHz * (1.0 - edgeTolerance))
        return "The calibration covers " + hertz (first) + " to " + hertz (last) + ", not the sweep's " + hertz (lowHz) + " to "
               + hertz (highHz) + ".";

    const auto median = calibrationMedianDb (calibration);

    for (const auto& p : calibration.points)
    {
        // Only points inside the sweep's range are checked; unmeasured or deep points outside it
        // do not refuse the calibration.
        if (! isUsableFrequency (p.hz) || p.hz < lowHz * (1.0 - edgeTolerance) || p.hz > highHz * (1.0 + edgeTolerance))
            continue;

        if (! isUsableLevel (p.db))
            return "The calibration has no level at " + hertz (p.hz) + ": it was not measured there.";

        // With a median of -10 dB, a point at -51 dB lies 41 dB down and is refused.
        if (p.db < median - maxCalibrationDepthDb)
            return "The calibration's level at " + hertz (p.hz) + " lies " + fixed (median - p.db, 1)
                   + " dB below its median: too little came back there to divide by. Check the connection and calibrate again.";
    }

    return {};
}

std::optional<double> calibrationCorrectionDb (const RigCalibration& calibration, double hz)
{
    const auto level = levelAt (calibration.points, hz);
    const auto median = calibrationMedianDb (calibration);

    if (! level || ! std::isfinite (median))
        return std::nullopt;

    // Subtracting the median means only the calibration's shape is divided out, not its absolute
    // level.
    return *level - median;
}

std::optional<double> calibrationPhaseAt (const RigCalibration& calibration, double hz)
{
    if (! isUsableFrequency (hz))
        return std::nullopt;

    const CurvePoint* below = nullptr;

    // The points are taken as ascending: `below` tracks the last usable point under hz, and the
    // first usable point above it ends the search.
    for (const auto& p : calibration.points)
    {
        if (! isUsableFrequency (p.hz) || ! isUsableLevel (p.db))
            continue;

        if (p.hz == hz)
            return std::isfinite (p.phase) ? std::optional<double> (p.phase) : std::nullopt;

        if (p.hz < hz)
        {
            below = &p;
            continue;
        }

        // Neighbours whose phases differ by half a turn or more are not interpolated, and neither
        // is a frequency below the first usable point.
        if (below == nullptr || ! std::isfinite (below->phase) || ! std::isfinite (p.phase) || std::abs (p.phase - below->phase) >= 180.0)
            return std::nullopt;

        // t is the position in log frequency: between 100 Hz and 1000 Hz, 316.2 Hz gives t ≈ 0.5.
        const auto t = std::log (hz / below->hz) / std::log (p.hz / below->hz);
        return below->phase + t * (p.phase - below->phase);
    }

    return std::nullopt;
}

CalibrationReadResult readCalibrationText (std::string_view text, const std::string& fallbackName)
{
    CalibrationReadResult result;
    auto read = readTwoColumnText (text, fallbackName);

    if (! read.error.empty())
    {
        result.error = read.error;
        return result;
    }

    RigCalibration calibration;
    const auto headerName = curveTextHeaderName (text);
    // A header name of "(no name)" counts as no name, so the file's fallback name is used instead.
    calibration.name = headerName.empty() || headerName == "(no name)" ? fallbackName : headerName;
    calibration.points = std::move (read.curves.front().points);

    if (const auto line = headerValue (text, calibrationHeaderLabel))
    {
        const auto rate = readLeadingNumber (*line);

        if (rate.found && std::isfinite (rate.value) && rate.value > 0.0)
            calibration.sampleRate = rate.value;

        // Everything after the first comma is the device: "48000 Hz, Interface" gives rate 48000
        // and device "Interface".
        const auto comma = line->find (',');

        if (comma != std::string_view::npos)
            calibration.device = std::string (trimWhiteSpace (line->substr (comma + 1)));
    }

    if (const auto line = headerValue (text, latencyHeaderLabel))
    {
        const auto latency = readLeadingNumber (*line);

        // A latency that is not positive, or is 1e7 samples or more, is ignored and leaves
        // latencySamples at 0 (unknown).
        if (latency.found && std::isfinite (latency.value) && latency.value > 0.0 && latency.value < 1.0e7)
            calibration.latencySamples = latency.value;
    }

    // A file whose phases are all 0 carries none (a curve text file written without them).
    if (std::all_of (calibration.points.begin(), calibration.points.end(), [] (const CurvePoint& p)
                     { return ! std::isfinite (p.phase) || p.phase == 0.0; }))
        for (auto& p : calibration.points)
            p.phase = std::nan ("");

    result.calibration = std::move (calibration);
    return result;
}

std::string calibrationTextBody (const RigCalibration& calibration)
{
    const auto oneLine = [] (std::string s)
    {
        std::replace (s.begin(), s.end(), '\r', ' ');
        std::replace (s.begin(), s.end(), '\n', ' ');
        return s;
    };

    // oneLine() keeps a device name containing line breaks from splitting the header line, which
    // would end the header early for headerValue().
    std::string text = "* " + std::string (calibrationHeaderLabel) + " "
                       + (calibration.sampleRate > 0.0 ? fixed (calibration.sampleRate, 0) + " Hz" : std::string ("unknown rate"))
                       + (calibration.device.empty() ? std::string() : ", " + oneLine (calibration.device)) + "\r\n";

    if (calibration.latencySamples > 0.0)
        text += "* " + std::string (latencyHeaderLabel) + " " + fixed (calibration.latencySamples, 0) + " samples\r\n";

    const auto measured = measuredPoints (calibration.points);

    if (! measured.empty())
        text += "* " + std::to_string (measured.size()) + " points measured from " + fixed (measured.front().hz, 2) + " Hz to "
                + fixed (measured.back().hz, 2) + " Hz, levels in dB of the rig alone\r\n";

    text += "* Frequency (Hz)\tLevel (dB)\tPhase (degrees)\r\n";

    for (const auto& p : measured)
        text += fixed (p.hz, 2) + "\t" + fixed (p.db, 4) + "\t" + (std::isfinite (p.phase) ? fixed (p.phase, 3) : std::string ("0")) + "\r\n";

    return text;
}

} // namespace curvix::analysis
