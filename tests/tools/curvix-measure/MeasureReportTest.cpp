// What curvix-measure prints: the analysis keys of curvix-analyse, the run's figures and the
// verdict, checked against curves whose answer is known.

#include "MeasureReport.h"

#include "JsonReader.h"
#include "analysis/ModelCurves.h"

#include <gtest/gtest.h>

#include <cmath>

namespace curvix::measure
{
namespace
{
    using analysis::CurvePoint;
    using analyse::testing::readJson;

    // Steps by the factor 10^(1 / perDecade) from low up to high; the 1.0001 slack keeps the last
    // point, which rounding can leave a hair above high. From 100 Hz to 20 kHz at 100 per decade
    // that is log10 (200) = 2.301 decades, so 231 points, as the text test expects.
    std::vector<double> logFrequencies (double low, double high, int perDecade)
    {
        std::vector<double> f;

        for (double hz = low; hz <= high * 1.0001; hz *= std::pow (10.0, 1.0 / perDecade))
            f.push_back (hz);

        return f;
    }

    // Samples the model resonance at hz with quality q over those 231 points from 100 Hz to 20
    // kHz.
    std::vector<CurvePoint> resonance (double hz, double q)
    {
        return analysis::testing::sampleCurve (analysis::testing::Resonance {hz, q, 0.0, 0.0}, logFrequencies (100.0, 20000.0, 100));
    }

    /** A curve with one point raised: where the verdict must find its worst deviation. */
    std::vector<CurvePoint> raisedAt (std::vector<CurvePoint> points, size_t index, double db)
    {
        // The curve is taken by value, so the caller's copy stays unraised; index must lie inside
        // the curve, since it is not checked.
        points[index].db += db;
        return points;
    }

    // Point 150 sits at 100 * 10^1.5, about 3162 Hz, near but not at the 4 kHz peak.
    TEST (MeasureVerdict, FindsTheOnePointOutsideTheBandAndTheResonanceDifferences)
    {
        const auto good = resonance (4000.0, 3.0);
        // Raising one point by 0.3 dB makes that point the only difference from the reference.
        const auto raised = raisedAt (good, 150, 0.3);

        // A tolerance of 0.5 dB holds the 0.3 dB raise and 0.2 dB does not; worstDb and worstHz
        // must name the raised point in both.
        const auto within = judgeAgainstReference (raised, good, 0.5, std::nullopt);
        EXPECT_TRUE (within.problem.empty());
        EXPECT_TRUE (within.passed);
        EXPECT_NEAR (within.worstDb, 0.3, 1.0e-9);
        EXPECT_DOUBLE_EQ (within.worstHz, good[150].hz);

        const auto outside = judgeAgainstReference (raised, good, 0.2, std::nullopt);
        EXPECT_FALSE (outside.passed);

        // A pickup of another resonance: the differences are measured minus reference.
        const auto other = judgeAgainstReference (resonance (3800.0, 2.5), good, 1.0, std::nullopt);
        EXPECT_FALSE (other.passed);
        ASSERT_TRUE (other.peakDifferenceHz && other.qDifference);
        // The expected difference comes from the true peaks of both model resonances, measured
        // minus reference; the 5 Hz allowance leaves room for the peak being found on the sampled
        // curve.
        EXPECT_NEAR (*other.peakDifferenceHz, analysis::testing::findTruePeak ({3800.0, 2.5}, 100.0, 20000.0)->hz - analysis::testing::findTruePeak ({4000.0, 3.0}, 100.0, 20000.0)->hz, 5.0);
        // Measured Q 2.5 minus reference Q 3.0 gives -0.5.
        EXPECT_NEAR (*other.qDifference, -0.5, 0.05);
    }

    TEST (MeasureReport, JsonHasTheAnalyserKeysThenTheRunAndTheVerdict)
    {
        MeasuredRun run;
        run.file = "pickup 7.curvix";
        run.curveName = "pickup 7";
        run.points = raisedAt (resonance (4000.0, 3.0), 150, 0.3);
        run.audioSeconds = 21.5;
        run.dropouts = 4;
        run.pointsMeasuredAgain = 2;
        // A tolerance of 0.2 dB against the 0.3 dB raise makes this verdict a failure, so passed
        // is written as false.
        run.verdict = judgeAgainstReference (run.points, resonance (4000.0, 3.0), 0.2, std::nullopt);

        const auto json = readJson (formatRunJson (run));
        ASSERT_TRUE (json.has_value());
        // The 14 analysis keys come first in curvix-analyse's order, then the run's 3 figures,
        // then the verdict's 7.
        EXPECT_EQ (json->keys(), (std::vector<std::string> {"file", "curve", "points", "peakHz", "peakDb", "plateauDb", "peakHeightDb", "lowEdgeHz", "highEdgeHz", "bandwidthHz", "f0Hz", "q", "slope", "fitResidualDb",
                                                            "audioSeconds", "dropouts", "pointsMeasuredAgain", "passed", "worstDb", "worstHz", "pointsCompared", "toleranceDb", "peakDifferenceHz", "qDifference"}));
        EXPECT_EQ (json->find ("file")->string, "pickup 7.curvix");
        EXPECT_EQ (json->find ("points")->number, (double) run.points.size());
        EXPECT_NEAR (json->find ("f0Hz")->number, 4000.0, 5.0); // the raised point pulls the fit a little
        EXPECT_EQ (json->find ("audioSeconds")->number, 21.5);
        EXPECT_EQ (json->find ("dropouts")->number, 4.0);
        EXPECT_EQ (json->find ("pointsMeasuredAgain")->number, 2.0);
        EXPECT_EQ (json->find ("passed")->kind, analyse::testing::JsonValue::Kind::boolean);
        EXPECT_FALSE (json->find ("passed")->boolean);
        EXPECT_NEAR (json->find ("worstDb")->number, 0.3, 1.0e-6);
        EXPECT_NEAR (json->find ("worstHz")->number, run.points[150].hz, 1.0e-3);
        EXPECT_EQ (json->find ("toleranceDb")->number, 0.2);
        // The reference is the same resonance, so the Q difference is close to zero.
        EXPECT_NEAR (json->find ("qDifference")->number, 0.0, 0.01);

        // Without a verdict, the verdict's keys are not there at all; against limits there is
        // no tolerance and no reference resonance to compare with.
        run.verdict.reset();
        // 24 keys less the verdict's 7 (passed through qDifference) leaves 17.
        EXPECT_EQ (readJson (formatRunJson (run))->keys().size(), 17u);

        // Limits far wider than the curve at both ends, so the curve is inside them and the
        // verdict passes.
        analysis::LimitCurve band {{100.0, 20000.0}, {-100.0, -100.0}, {30.0, 30.0}};
        run.verdict = judgeAgainstLimits (run.points, band, std::nullopt);
        const auto limits = readJson (formatRunJson (run));
        EXPECT_TRUE (limits->find ("passed")->boolean);
        EXPECT_EQ (limits->find ("toleranceDb")->kind, analyse::testing::JsonValue::Kind::null);
        EXPECT_EQ (limits->find ("peakDifferenceHz")->kind, analyse::testing::JsonValue::Kind::null);
    }

    TEST (MeasureReport, TextSaysWhatWasWrittenAndTheVerdict)
    {
        MeasuredRun run;
        run.file = "p.txt";
        run.points = raisedAt (resonance (4000.0, 3.0), 150, 0.3);
        run.audioSeconds = 21.04;
        run.passes = 2;
        run.verdict = judgeAgainstReference (run.points, resonance (4000.0, 3.0), 0.5, std::nullopt);

        const auto text = formatRunText (run);
        // The 231 points, the 2 passes and 21.04 s shown to one decimal as 21.0 make up the first
        // line up to the peak figures.
        EXPECT_EQ (text.substr (0, text.find (", peak")), "wrote p.txt: 231 points (2 passes averaged) in 21.0 s of audio");
        EXPECT_NE (text.find ("\npass: worst deviation 0.300 dB at 3.16 kHz (tolerance 0.5 dB)\n"), std::string::npos) << text;

        // The measured point at 100 Hz and a reference spanning 5 to 6 kHz share no frequency, so
        // nothing can be compared and the text reports no verdict.
        run.verdict = judgeAgainstReference ({{100.0, 0.0}}, {{5000.0, 0.0}, {6000.0, 0.0}}, 0.5, std::nullopt);
        EXPECT_NE (formatRunText (run).find ("\nno verdict: "), std::string::npos);
    }
} // namespace
} // namespace curvix::measure
