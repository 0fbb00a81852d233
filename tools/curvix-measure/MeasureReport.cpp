/*
 * Turns measured curves into verdicts and prints a finished run. The judge functions take the
 * pass/fail part from the analysis comparisons. The reference judge adds peak and Q differences
 * from analysing both curves. Both formatters recompute the curve's analysis from the run's
 * points. They show the verdict only when the run carries one, and a non-empty problem marks it as
 * standing without a result.
 */
#include "MeasureReport.h"

#include "AnalyseReport.h"

#include "analysis/CurveAnalysis.h"

#include <cstdio>

namespace curvix::measure
{

namespace
{
    std::optional<double> fittedQ (const analysis::CurveAnalysis& a)
    {
        // Empty when the curve had no fit, so a missing Q stays missing rather than becoming zero.
        return a.fit ? std::optional<double> (a.fit->q) : std::nullopt;
    }

    std::optional<double> difference (std::optional<double> a, std::optional<double> b)
    {
        // Empty unless both sides are present; the sign is first minus second, so measured minus
        // reference at the call sites.
        return a && b ? std::optional<double> (*a - *b) : std::nullopt;
    }

    std::string number (double value, const char* format)
    {
        char text[64];
        // Output longer than 63 characters is cut short by snprintf rather than overflowing.
        std::snprintf (text, sizeof (text), format, value);
        return text;
    }

    std::string frequency (double hz)
    {
        // Switches to kHz at 1000: 2980 Hz prints "2.98 kHz", 440 Hz prints "440 Hz".
        return hz >= 1000.0 ? number (hz / 1000.0, "%.3g kHz") : number (hz, "%.4g Hz");
    }
} // namespace

Verdict judgeAgainstReference (const std::vector<analysis::CurvePoint>& measured, const std::vector<analysis::CurvePoint>& reference,
                               double toleranceDb, std::optional<double> normaliseHz)
{
    Verdict verdict;
    // Fills only the base part; the added fields keep their defaults until set below.
    static_cast<analysis::CurveVerdict&> (verdict) = analysis::compareWithReference (measured, reference, toleranceDb, normaliseHz);
    verdict.toleranceDb = toleranceDb;

    const auto ours = analysis::analyseCurve (measured);
    const auto theirs = analysis::analyseCurve (reference);
    verdict.peakDifferenceHz = difference (ours.peakHz, theirs.peakHz);
    verdict.qDifference = difference (fittedQ (ours), fittedQ (theirs));
    return verdict;
}

Verdict judgeAgainstLimits (const std::vector<analysis::CurvePoint>& measured, const analysis::LimitCurve& limits, std::optional<double> normaliseHz)
{
    Verdict verdict;
    // toleranceDb stays 0, which both formatters read as a judgement against limits.
    static_cast<analysis::CurveVerdict&> (verdict) = analysis::compareWithLimits (measured, limits, normaliseHz);
    return verdict;
}

std::string formatRunJson (const MeasuredRun& run)
{
    using analyse::jsonNumber;
    std::vector<std::pair<std::string, std::string>> more {
        {"audioSeconds", jsonNumber (run.audioSeconds)},
        {"dropouts", std::to_string (run.dropouts)},
        {"pointsMeasuredAgain", std::to_string (run.pointsMeasuredAgain)},
    };

    if (run.verdict)
    {
        const auto& v = *run.verdict;
        // A non-empty problem means the comparison gave no result, so passed and worstDb are
        // written as null.
        const bool stands = v.problem.empty();
        more.push_back ({"passed", stands ? (v.passed ? "true" : "false") : "null"});
        more.push_back ({"worstDb", jsonNumber (stands ? std::optional<double> (v.worstDb) : std::nullopt)});
        // worstHz is also null when no points were compared, as it then names no frequency.
        more.push_back ({"worstHz", jsonNumber (stands && v.pointsCompared > 0 ? std::optional<double> (v.worstHz) : std::nullopt)});
        more.push_back ({"pointsCompared", std::to_string (v.pointsCompared)});
        // A tolerance of 0 (limits) is written as null.
        more.push_back ({"toleranceDb", jsonNumber (v.toleranceDb > 0.0 ? std::optional<double> (v.toleranceDb) : std::nullopt)});
        more.push_back ({"peakDifferenceHz", jsonNumber (v.peakDifferenceHz)});
        more.push_back ({"qDifference", jsonNumber (v.qDifference)});
    }

    const analyse::CurveRow row {run.file, run.curveName, analysis::analyseCurve (run.points)};
    return analyse::formatCurveJsonObject (row, more) + "\n";
}

std::string formatRunText (const MeasuredRun& run)
{
    const auto a = analysis::analyseCurve (run.points);
    std::string text = "wrote " + run.file + ": " + std::to_string (a.pointsUsed) + " points";

    if (run.passes > 1)
        text += " (" + std::to_string (run.passes) + " passes averaged)";

    // One decimal: 12.345 s prints "12.3 s".
    text += " in " + number (run.audioSeconds, "%.1f") + " s of audio";

    if (a.peakHz && a.peakHeightDb)
        text += ", peak " + frequency (*a.peakHz) + " " + number (*a.peakHeightDb, "%+.1f dB");

    if (a.fit)
        text += ", Q " + number (a.fit->q, "%.2f");

    if (run.pointsMeasuredAgain > 0)
        text += ", " + std::to_string (run.pointsMeasuredAgain) + " points measured again after audio dropouts";

    text += "\n";

    if (run.verdict)
    {
        const auto& v = *run.verdict;

        if (! v.problem.empty())
            text += "no verdict: " + v.problem + "\n";
        else
            text += std::string (v.passed ? "pass" : "fail") + ": worst deviation " + number (v.worstDb, "%.3f dB") + " at " + frequency (v.worstHz)
                    + (v.toleranceDb > 0.0 ? " (tolerance " + number (v.toleranceDb, "%g dB") + ")" : std::string (" (outside the band)"))
                    + "\n";
    }

    return text;
}

} // namespace curvix::measure
