/*
 * Writes impedance curves as ".zma" text and reads them back. buildImpedanceText writes the shared
 * header, the notes, a summary line and a column heading, then one line for each point that
 * isWritten accepts. readImpedanceText hands each data line to a callback through
 * forEachNumberLine; the callback checks the frequency against the last kept one, then the
 * magnitude and the phase, before appending, and the first refusal becomes a failure result.
 * readImpedanceFile reads the bytes and passes the file's stem as the fallback name.
 */
#include "analysis/ImpedanceText.h"

#include "analysis/Curve.h"
#include "analysis/CurveText.h"
#include "analysis/CurveTextHeader.h"
#include "analysis/SiValue.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace curvix::analysis
{

namespace
{
    // Kept in lower case: isImpedanceFileName lowers only the file name's characters before
    // comparing them with these.
    constexpr std::string_view extension = ".zma";

    // The range message in readImpedanceText spells the limit as "1e12", so changing the constant
    // stops the build until that text changes too.
    static_assert (maxImpedanceFileOhm == 1.0e12, "the reader's message names the limit");

    std::string fixed (double value, int decimals)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "%.*f", decimals, value);
        return text;
    }

    /** A magnitude to 7 significant digits, without an exponent. */
    std::string ohmsText (double ohms)
    {
        if (ohms == 0.0)
            return "0";

        // Subtracting the decimal exponent from 6 leaves 7 significant digits: 6543.21 ohm has
        // floor (log10) 3 and gets 3 decimals, "6543.210". From 1e6 ohm up no decimals are
        // written, and below 1e-3 ohm the cap of 9 keeps fewer than 7 digits. Zero is handled
        // above because its log10 is minus infinity.
        const auto decimals = std::clamp (6 - (int) std::floor (std::log10 (ohms)), 0, 9);
        return fixed (ohms, decimals);
    }

    // The phase is not tested: a point with a NaN phase is still written, just without its third
    // field.
    bool isWritten (const ImpedancePoint& point)
    {
        return isUsableFrequency (point.hz) && std::isfinite (point.ohms) && point.ohms >= 0.0;
    }

    std::string atLine (size_t line, const std::string& message)
    {
        return "line " + std::to_string (line) + ": " + message;
    }

    ImpedanceReadResult failure (std::string message)
    {
        ImpedanceReadResult result;
        result.error = std::move (message);
        return result;
    }
} // namespace

bool isImpedanceFileName (std::string_view path)
{
    const auto slash = path.find_last_of ('/');
    const auto name = slash == std::string_view::npos ? path : path.substr (slash + 1);

    // At least one character must come before the extension, so "dir/.zma" is refused; only '/'
    // counts as a folder separator.
    if (name.size() <= extension.size())
        return false;

    return std::equal (extension.begin(), extension.end(), name.end() - (std::ptrdiff_t) extension.size(), [] (char a, char b)
                       { return a == std::tolower ((unsigned char) b); });
}

std::string buildImpedanceText (const NamedImpedance& curve, std::string_view date, std::string_view version, const std::vector<std::string>& notes)
{
    auto text = curveTextHeaderLines (curve.name, date, version);

    for (const auto& note : notes)
        text += "* " + asOneCommentLine (note) + "\r\n";

    // Both searches succeed whenever measured is above 0, which guards their use below. They give
    // the first and last written points in stored order, not necessarily the lowest and highest
    // frequencies.
    const auto first = std::find_if (curve.points.begin(), curve.points.end(), isWritten);
    const auto last = std::find_if (curve.points.rbegin(), curve.points.rend(), isWritten);
    const auto measured = std::count_if (curve.points.begin(), curve.points.end(), isWritten);

    if (measured > 0)
        text += "* " + std::to_string (measured) + " points measured from " + fixed (first->hz, 2) + " Hz to " + fixed (last->hz, 2)
                + " Hz, the magnitude of the impedance in ohms and its phase in degrees\r\n";

    text += "* Frequency (Hz)\tImpedance (ohm)\tPhase (degrees)\r\n";

    for (const auto& point : curve.points)
    {
        if (! isWritten (point))
            continue;

        text += fixed (point.hz, 2) + "\t" + ohmsText (point.ohms);

        if (std::isfinite (point.degrees))
            text += "\t" + fixed (point.degrees, 3);

        text += "\r\n";
    }

    return text;
}

ImpedanceReadResult readImpedanceText (std::string_view text, const std::string& fallbackName)
{
    if (text.size() > maxCurveFileBytes)
        return failure ("the text is larger than " + std::to_string (maxCurveFileBytes / (1024 * 1024)) + " MiB");

    NamedImpedance curve;
    double previousHz = 0.0;

    const auto error = forEachNumberLine (text, [&] (const NumberTextLine& line) -> std::string
    {
        const auto hz = *line.value (0);

        // DC has no place on a logarithmic axis: the fit finds the DC resistance from the curve.
        if (hz == 0.0)
            return {};

        const auto ohms = line.value (1);

        if (! ohms)
            return atLine (line.number(), "expected a frequency, a magnitude in ohms and a phase in degrees, found " + line.quoted());

        if (auto problem = curveFileFrequencyProblem (hz, previousHz); ! problem.empty())
            return atLine (line.number(), problem);

        // Written negated so that a NaN magnitude, for which every comparison is false, is refused
        // as well.
        if (! (*ohms >= 0.0 && *ohms <= maxImpedanceFileOhm))
            return atLine (line.number(), "the magnitude " + formatSiValue (*ohms, "ohm") + " is out of range: magnitudes from 0 to 1e12 ohm are read");

        const auto degrees = line.value (2);

        // A missing phase passes; a present one must lie within the limit, and NaN fails the test.
        if (degrees && ! (std::abs (*degrees) <= maxImpedanceFileDegrees))
            return atLine (line.number(), "the phase " + formatSiValue (*degrees, {}) + " degrees is beyond +-" + fixed (maxImpedanceFileDegrees, 0) + " degrees");

        // Tested before the append, so exactly maxCurveFilePoints points are kept and the line
        // after them is refused.
        if (curve.points.size() >= maxCurveFilePoints)
            return atLine (line.number(), "more than " + std::to_string (maxCurveFilePoints) + " points");

        curve.points.push_back ({hz, *ohms, degrees.value_or (std::numeric_limits<double>::quiet_NaN())});
        // Moves only when a point is kept, so skipped 0 Hz lines take no part in the ascending
        // check.
        previousHz = hz;
        return {};
    });

    if (! error.empty())
        return failure (error);

    if (curve.points.empty())
        return failure ("no data lines (a frequency, a magnitude in ohms and a phase in degrees per line)");

    const auto headerName = curveTextHeaderName (text);
    curve.name = headerName.empty() ? fallbackName : headerName;

    ImpedanceReadResult result;
    result.curve = std::move (curve);
    return result;
}

ImpedanceReadResult readImpedanceFile (const std::string& path)
{
    const auto bytes = readFileBytes (path);

    if (! bytes.error.empty())
        return failure (bytes.error);

    // The stem drops the folder and the last extension: "pickups/Neck.zma" falls back to "Neck".
    return readImpedanceText (bytes.bytes, std::filesystem::path (path).stem().string());
}

} // namespace curvix::analysis
