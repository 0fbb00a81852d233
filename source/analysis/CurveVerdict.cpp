/*
 * Judges a measured curve against a reference curve or against a band of limits, after taking a
 * normalising level from the measured curve at the given frequency or at its first measured point.
 * Against a reference, compareReferencePoints() fills one deviation per measured point from
 * ReferenceLevels lookups, and judgeComparison() turns them into the worst absolute deviation and
 * a pass against a tolerance; compareWithReference() runs both in turn. Against limits,
 * readLimitCurve() parses the band and judge() keeps the worst distance outside bandAt()'s
 * interpolated band.
 */
#include "analysis/CurveVerdict.h"

#include "analysis/NumberText.h"

#include <algorithm>
#include <cmath>

namespace curvix::analysis
{

namespace
{
    /** The level a curve is normalised by: at the given frequency, or at its first measured point. */
    std::optional<double> normalisingLevel (const std::vector<CurvePoint>& points, std::optional<double> hz)
    {
        // A given frequency is read by levelAt(), which may give nothing; without one, the first
        // point measuredPoints() keeps sets the level.
        if (hz)
            return levelAt (points, *hz);

        const auto measured = measuredPoints (points);
        return measured.empty() ? std::nullopt : std::optional<double> (measured.front().db);
    }

    std::optional<double> firstMeasuredHz (const std::vector<CurvePoint>& points)
    {
        const auto measured = measuredPoints (points);
        return measured.empty() ? std::nullopt : std::optional<double> (measured.front().hz);
    }

    /** The band's lower and upper level at a frequency, interpolated in log frequency. */
    std::optional<std::pair<double, double>> bandAt (const LimitCurve& limits, double hz)
    {
        // A linear walk over the rising limit frequencies: an exact match gives that row,
        // otherwise the first row above hz and the one before it are blended by log frequency.
        // Rows at 100 Hz (lower -3 dB) and 1 kHz (lower -1 dB) give -2 dB at about 316 Hz, where t
        // is 0.5. Below the first row or above the last there is no band.
        for (size_t i = 0; i < limits.hz.size(); ++i)
        {
            if (limits.hz[i] == hz)
                return std::pair {limits.lowerDb[i], limits.upperDb[i]};

            if (limits.hz[i] > hz)
            {
                if (i == 0)
                    return std::nullopt;

                const auto t = std::log (hz / limits.hz[i - 1]) / std::log (limits.hz[i] / limits.hz[i - 1]);
                return std::pair {limits.lowerDb[i - 1] + t * (limits.lowerDb[i] - limits.lowerDb[i - 1]),
                                  limits.upperDb[i - 1] + t * (limits.upperDb[i] - limits.upperDb[i - 1])};
            }
        }

        return std::nullopt;
    }

    /** A reference curve's level at any frequency, as levelAt() gives it, found by bisection:
        the points levelAt() walks (usable frequency, above the one before; gaps kept), taken in
        place when the curve is already in that order. */
    class ReferenceLevels
    {
    public:
        // When every point already has a usable frequency above the one before, the object only
        // points into the caller's vector, which must outlive it; otherwise it copies the points
        // in walking order into kept. Points with unusable levels stay in both cases, so a gap
        // stays a gap.
        explicit ReferenceLevels (const std::vector<CurvePoint>& points)
        {
            double lastHz = 0.0;
            bool inOrder = true;

            for (const auto& p : points)
            {
                if (! isUsableFrequency (p.hz) || p.hz <= lastHz)
                {
                    inOrder = false;
                    break;
                }

                lastHz = p.hz;
            }

            if (inOrder)
            {
                walked = points.data();
                count = points.size();
                return;
            }

            lastHz = 0.0;

            for (const auto& p : points)
            {
                if (isUsableFrequency (p.hz) && p.hz > lastHz)
                {
                    kept.push_back (p);
                    lastHz = p.hz;
                }
            }

            walked = kept.data();
            count = kept.size();
        }

        std::optional<double> at (double hz) const
        {
            if (! isUsableFrequency (hz))
                return std::nullopt;

            const auto* end = walked + count;
            // The first point at or above hz; a frequency above the last point or below the first
            // has no level.
            const auto* above = std::lower_bound (walked, end, hz, [] (const CurvePoint& p, double f) { return p.hz < f; });

            if (above == end)
                return std::nullopt;

            if (above->hz == hz)
                return isUsableLevel (above->db) ? std::optional<double> (above->db) : std::nullopt;

            if (above == walked)
                return std::nullopt;

            const auto* below = above - 1;

            // Interpolation needs usable levels on both sides, so a frequency next to a gap gives
            // nothing. With 100 Hz at -2 dB and 400 Hz at 0 dB, 200 Hz gives t = 0.5 and -1 dB.
            if (! isUsableLevel (below->db) || ! isUsableLevel (above->db))
                return std::nullopt;

            // The same arithmetic as levelAt(), so that both give the same number.
            const auto t = std::log (hz / below->hz) / std::log (above->hz / below->hz);
            return below->db + t * (above->db - below->db);
        }

    private:
        std::vector<CurvePoint> kept;
        const CurvePoint* walked = nullptr;
        size_t count = 0;
    };

    // A verdict carrying only the problem; its counts, worst level and pass are left at their
    // defaults.
    CurveVerdict refused (std::string problem)
    {
        CurveVerdict verdict;
        verdict.problem = std::move (problem);
        return verdict;
    }

    // The deviation callback gets each measured point's frequency and its level less normalisedBy,
    // and returns nothing to leave the point out. The first compared point always sets the worst,
    // later ones only when larger.
    template <typename Deviation>
    CurveVerdict judge (const std::vector<CurvePoint>& measured, double normalisedBy, Deviation deviation)
    {
        CurveVerdict verdict;

        for (const auto& point : measuredPoints (measured))
        {
            const auto off = deviation (point.hz, point.db - normalisedBy);

            if (! off)
                continue;

            ++verdict.pointsCompared;

            if (*off > verdict.worstDb || verdict.pointsCompared == 1)
            {
                verdict.worstDb = *off;
                verdict.worstHz = point.hz;
            }
        }

        if (verdict.pointsCompared == 0)
            verdict.problem = "the curves have no frequency in common";

        return verdict;
    }
} // namespace

CurveVerdict compareWithReference (const std::vector<CurvePoint>& measured, const std::vector<CurvePoint>& reference, double toleranceDb,
                                   std::optional<double> normaliseHz)
{
    return judgeComparison (compareReferencePoints (measured, reference, normaliseHz), measured, toleranceDb);
}

ReferenceComparison compareReferencePoints (const std::vector<CurvePoint>& measured, const std::vector<CurvePoint>& reference,
                                            std::optional<double> normaliseHz)
{
    ReferenceComparison comparison;

    // Without a normalising frequency, the first measured point's frequency is used for both
    // curves, so the reference needs a level there too.
    if (! normaliseHz)
        normaliseHz = firstMeasuredHz (measured);

    const ReferenceLevels levels (reference);
    const auto ownLevel = normaliseHz ? normalisingLevel (measured, normaliseHz) : std::nullopt;
    const auto referenceLevel = normaliseHz ? levels.at (*normaliseHz) : std::nullopt;

    if (! ownLevel || ! referenceLevel)
    {
        comparison.problem = "no level at the normalising frequency in both curves";
        return comparison;
    }

    // offsetDb is how far the measured curve lies above the reference at the normalising
    // frequency; deviationDb gets one slot per measured point, empty where none was compared.
    comparison.offsetDb = *ownLevel - *referenceLevel;
    comparison.deviationDb.assign (measured.size(), std::nullopt);

    // The points measuredPoints() keeps, by their index in the measured curve.
    double lastHz = 0.0;
    bool anyKept = false;

    for (size_t i = 0; i < measured.size(); ++i)
    {
        const auto& point = measured[i];

        if (! isUsableFrequency (point.hz) || ! isUsableLevel (point.db) || (anyKept && point.hz <= lastHz))
            continue;

        lastHz = point.hz;
        anyKept = true;

        // Both curves are shifted to 0 dB at the normalising frequency before subtracting: with
        // own level -4 dB, reference level -6 dB, and a point at -1 dB where the reference reads
        // -2 dB, the deviation is 3 - 4 = -1 dB.
        if (const auto expected = levels.at (point.hz))
            comparison.deviationDb[i] = (point.db - *ownLevel) - (*expected - *referenceLevel);
    }

    return comparison;
}

CurveVerdict judgeComparison (const ReferenceComparison& comparison, const std::vector<CurvePoint>& measured, double toleranceDb)
{
    if (! comparison.problem.empty())
        return refused (comparison.problem);

    CurveVerdict verdict;

    for (size_t i = 0; i < comparison.deviationDb.size() && i < measured.size(); ++i)
    {
        if (! comparison.deviationDb[i])
            continue;

        const auto off = std::abs (*comparison.deviationDb[i]);
        ++verdict.pointsCompared;

        if (off > verdict.worstDb || verdict.pointsCompared == 1)
        {
            verdict.worstDb = off;
            verdict.worstHz = measured[i].hz;
        }
    }

    if (verdict.pointsCompared == 0)
        verdict.problem = "the curves have no frequency in common";

    // A NaN or infinite tolerance never passes; a worst deviation equal to the tolerance does.
    verdict.passed = verdict.problem.empty() && std::isfinite (toleranceDb) && verdict.worstDb <= toleranceDb;
    return verdict;
}

std::optional<LimitCurve> readLimitCurve (std::string_view text, std::string& error)
{
    LimitCurve limits;
    int lineNumber = 0;

    while (! text.empty())
    {
        // Lines split at LF only; every line is counted, comments and blank ones included, so
        // messages give its place in the whole text.
        const auto end = text.find_first_of ('\n');
        auto line = trimWhiteSpace (text.substr (0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr (end + 1);
        ++lineNumber;

        if (line.empty() || line.front() == '*' || line.front() == '#' || line.front() == ';')
            continue;

        double values[3] {};
        auto rest = line;

        for (auto& value : values)
        {
            // Commas, semicolons and white space all separate fields here, so a comma is never a
            // decimal mark in a limit file: "1,5" reads as two numbers.
            while (! rest.empty() && (rest.front() == ',' || rest.front() == ';' || isWhiteSpace (rest.front())))
                rest.remove_prefix (1);

            const auto number = readLeadingNumber (rest);

            if (! number.found || ! std::isfinite (number.value))
            {
                error = "line " + std::to_string (lineNumber) + ": expected a frequency, a lower and an upper level in dB";
                return std::nullopt;
            }

            value = number.value;
            rest.remove_prefix (number.length);
        }

        // A fourth field, an unusable frequency or an unusable level refuses the line with the
        // same message as a missing number.
        if (! trimWhiteSpace (rest).empty() || ! isUsableFrequency (values[0]) || ! isUsableLevel (values[1]) || ! isUsableLevel (values[2]))
        {
            error = "line " + std::to_string (lineNumber) + ": expected a frequency, a lower and an upper level in dB";
            return std::nullopt;
        }

        if (! limits.hz.empty() && values[0] <= limits.hz.back())
        {
            error = "line " + std::to_string (lineNumber) + ": the frequencies must rise from line to line";
            return std::nullopt;
        }

        if (values[1] > values[2])
        {
            error = "line " + std::to_string (lineNumber) + ": the lower limit lies above the upper one";
            return std::nullopt;
        }

        limits.hz.push_back (values[0]);
        limits.lowerDb.push_back (values[1]);
        limits.upperDb.push_back (values[2]);
    }

    if (limits.hz.empty())
    {
        error = "no limit lines (a frequency, a lower and an upper level in dB per line)";
        return std::nullopt;
    }

    return limits;
}

CurveVerdict compareWithLimits (const std::vector<CurvePoint>& measured, const LimitCurve& limits, std::optional<double> normaliseHz)
{
    // Only the measured curve is normalised; the band's levels are taken relative to that level.
    const auto ownLevel = normalisingLevel (measured, normaliseHz);

    if (! ownLevel)
        return refused ("no level at the normalising frequency in the measured curve");

    auto verdict = judge (measured, *ownLevel,
                          [&] (double hz, double db) -> std::optional<double>
                          {
                              const auto band = bandAt (limits, hz);

                              if (! band)
                                  return std::nullopt;

                              // The distance outside the band, 0 inside it: with a band of -3 to
                              // +3 dB, a normalised level of +4.5 dB is 1.5 dB out.
                              return std::max ({0.0, band->first - db, db - band->second});
                          });

    // Passes only when every compared point lies inside the band and at least one was compared.
    verdict.passed = verdict.problem.empty() && verdict.worstDb <= 0.0;
    return verdict;
}

} // namespace curvix::analysis
