// Peak, plateau, -3 dB edges and the second-order fit, on curves whose answer is known: the
// model itself at the sweep frequencies (exact and with random error), hand-made curves whose
// answer follows from their construction, and curves that make no sense.

#include "analysis/CurveAnalysis.h"
#include "ModelCurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace curvix::analysis
{
namespace
{
    using testing::findTrueEdge;
    using testing::findTruePeak;
    using testing::Resonance;
    using testing::sampleCurve;

    // A quiet NaN level marks a gap in a curve; infinity serves as an absurd value.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();

    // Relative error. The truth must be non-zero, and every frequency and Q compared here is.
    double relativeError (double value, double truth) { return std::abs (value / truth - 1.0); }

    /** Every value an analysis reports, for checking that none is NaN or infinite. */
    std::vector<double> reportedValues (const CurveAnalysis& a)
    {
        std::vector<double> values;

        // Only the optional values that are present are collected; missing ones are not checked.
        for (const auto& v : {a.peakHz, a.peakDb, a.plateauDb, a.peakHeightDb, a.lowEdgeHz, a.highEdgeHz, a.bandwidthHz})
            if (v)
                values.push_back (*v);

        // The fit's five numbers are added only when a fit exists.
        if (a.fit)
            values.insert (values.end(), {a.fit->naturalHz, a.fit->q, a.fit->slope, a.fit->gainDb, a.fit->residualDb});

        return values;
    }

    /** The worst relative error found for one quantity, and where. */
    struct Worst
    {
        double error = 0.0;
        std::string where;

        // Keeps the first case of the largest error, since an equal error found later does not
        // replace it.
        void update (double e, const std::string& at)
        {
            if (e > error)
            {
                error = e;
                where = at;
            }
        }

        std::string text() const
        {
            std::ostringstream s;
            // Printed as a percentage, so an error of 0.003 reads 0.3 %.
            s << error * 100.0 << " % (" << where << ")";
            return s.str();
        }
    };

    //==============================================================================
    TEST (CurveAnalysis, FindsResonancesOfTheModelExactlyAndWithRandomError)
    {
        // The grid is 5 natural frequencies by 5 Q values by 2 slopes, 50 models. Each is analysed
        // as exact samples and again with random error.
        const auto table = sweepTableFrequencies();
        const auto lowest = table.front();
        const auto highest = table.back();
        // A fixed seed makes the noisy curves, and so their errors, the same on every run.
        std::mt19937 random (20240611);

        Worst f0Exact, qExact, peakExact, edgeExact, f0Noisy, qNoisy;
        int peaksCompared = 0, edgesCompared = 0;

        for (auto f0 : {300.0, 1000.0, 3000.0, 6000.0, 12000.0})
        {
            for (auto q : {0.7, 1.0, 2.0, 5.0, 10.0})
            {
                for (auto k : {0.0, 1.0})
                {
                    const Resonance model {f0, q, k, -20.0};
                    std::ostringstream name;
                    name << "f0 " << f0 << " Q " << q << " k " << k;
                    SCOPED_TRACE (name.str());

                    const auto exact = analyseCurve (sampleCurve (model, table));
                    ASSERT_TRUE (exact.fit.has_value());
                    EXPECT_LT (relativeError (exact.fit->naturalHz, f0), 0.003);
                    EXPECT_LT (relativeError (exact.fit->q, q), 0.02);
                    EXPECT_NEAR (exact.fit->slope, k, 0.01);
                    EXPECT_LT (exact.fit->residualDb, 0.01);
                    f0Exact.update (relativeError (exact.fit->naturalHz, f0), name.str());
                    qExact.update (relativeError (exact.fit->q, q), name.str());

                    // The model's own peak, searched over the table's range; the analysis must
                    // report a peak exactly when the model has one inside that range.
                    const auto truePeak = findTruePeak (model, lowest, highest);
                    ASSERT_EQ (exact.peakHz.has_value(), truePeak.has_value());

                    if (truePeak)
                    {
                        ++peaksCompared;
                        EXPECT_LT (relativeError (*exact.peakHz, truePeak->hz), 0.005);
                        peakExact.update (relativeError (*exact.peakHz, truePeak->hz), name.str());

                        // Each side's edge is searched from the true peak toward that end of the
                        // range, and the analysis must find an edge exactly where the model has
                        // one.
                        const std::pair<std::optional<double>, std::optional<double>> edges[] {
                            {exact.lowEdgeHz, findTrueEdge (model, *truePeak, lowest)},
                            {exact.highEdgeHz, findTrueEdge (model, *truePeak, highest)}};

                        for (const auto& [found, truth] : edges)
                        {
                            ASSERT_EQ (found.has_value(), truth.has_value());

                            if (truth)
                            {
                                ++edgesCompared;
                                EXPECT_LT (relativeError (*found, *truth), 0.005);
                                edgeExact.update (relativeError (*found, *truth), name.str());
                            }
                        }
                    }

                    // The same samples with uniform random error of bound 0.05 added; frequency
                    // and Q get wider tolerances than the exact case.
                    const auto noisy = analyseCurve (testing::withUniformError (sampleCurve (model, table), 0.05, random));
                    ASSERT_TRUE (noisy.fit.has_value());
                    EXPECT_LT (relativeError (noisy.fit->naturalHz, f0), 0.01);
                    EXPECT_LT (relativeError (noisy.fit->q, q), 0.05);
                    f0Noisy.update (relativeError (noisy.fit->naturalHz, f0), name.str());
                    qNoisy.update (relativeError (noisy.fit->q, q), name.str());
                }
            }
        }

        // The grid holds both peaks and edges to compare, or the checks above prove nothing.
        EXPECT_GT (peaksCompared, 30);
        // Of 50 models and at most 100 edges, more than 30 of each must have been compared.
        EXPECT_GT (edgesCompared, 30);

        const std::pair<const char*, const Worst*> report[] {
            {"worst_f0_error_exact", &f0Exact},
            {"worst_q_error_exact", &qExact},
            {"worst_peak_error_exact", &peakExact},
            {"worst_edge_error_exact", &edgeExact},
            {"worst_f0_error_noisy", &f0Noisy},
            {"worst_q_error_noisy", &qNoisy},
        };

        // Each worst error is written as a test property, which Google Test puts in its XML
        // report, and printed, so tolerances can be judged against the margins actually seen.
        for (const auto& [key, worst] : report)
        {
            ::testing::Test::RecordProperty (key, worst->text());
            std::cout << key << ": " << worst->text() << "\n";
        }
    }

    //==============================================================================
    struct BadCurve
    {
        const char* name;
        std::vector<CurvePoint> points;
        PeakStatus expectedStatus;
        // The number of points the analysis should accept as measured.
        int expectedPointsUsed;
    };

    // The level is 0 dB at 40 Hz, the table's first frequency, and changes by dbPerDecade each
    // decade. 20 dB per decade is about 6 dB per octave (20 · log10 2 ≈ 6.02), and -40 is about
    // -12.
    std::vector<CurvePoint> straightLine (double dbPerDecade)
    {
        std::vector<CurvePoint> points;

        for (auto hz : sweepTableFrequencies())
            points.push_back ({hz, dbPerDecade * std::log10 (hz / 40.0)});

        return points;
    }

    TEST (CurveAnalysis, CurvesWithoutAResonanceFindNothingAndReportNoNonsense)
    {
        const auto table = sweepTableFrequencies();
        // The peak lies at 30 kHz, above the table's top of 19591 Hz, so the sampled curve keeps
        // rising to its last point.
        const auto resonanceAboveTheRange = sampleCurve (Resonance {30000.0, 3.0, 0.0, 0.0}, table);
        // Absurd levels and absurd or NaN frequencies count as no point. A frequency not above the
        // last kept one is passed over, so the repeated 500 Hz and the falling sweep keep only
        // their first point. Two points still give tooFewPoints, and the full table gives 270.
        const BadCurve cases[] {
            {"no point", {}, PeakStatus::tooFewPoints, 0},
            {"one point", {{1000.0, 3.0}}, PeakStatus::tooFewPoints, 1},
            {"two points", {{1000.0, 3.0}, {2000.0, 5.0}}, PeakStatus::tooFewPoints, 2},
            {"only gaps", {{100.0, nan}, {200.0, nan}, {300.0, nan}, {400.0, nan}}, PeakStatus::tooFewPoints, 0},
            {"rising 6 dB per octave", straightLine (20.0), PeakStatus::highestAtHighEnd, 270},
            {"falling 12 dB per octave", straightLine (-40.0), PeakStatus::highestAtLowEnd, 270},
            {"flat", straightLine (0.0), PeakStatus::highestAtLowEnd, 270},
            {"resonance above the range", resonanceAboveTheRange, PeakStatus::highestAtHighEnd, 270},
            {"absurd levels", {{100.0, 1.0e30}, {200.0, -inf}, {300.0, inf}, {400.0, -1.0e30}, {500.0, nan}}, PeakStatus::tooFewPoints, 0},
            {"absurd frequencies", {{0.0, 1.0}, {-100.0, 2.0}, {inf, 3.0}, {nan, 4.0}, {-inf, 5.0}, {1.0e300, 6.0}}, PeakStatus::tooFewPoints, 0},
            {"one frequency repeated", {{500.0, 1.0}, {500.0, 9.0}, {500.0, 2.0}, {500.0, 3.0}}, PeakStatus::tooFewPoints, 1},
            {"falling frequencies", {{5000.0, 1.0}, {4000.0, 9.0}, {3000.0, 2.0}, {2000.0, 3.0}}, PeakStatus::tooFewPoints, 1},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const auto a = analyseCurve (c.points);

            EXPECT_EQ (a.peakStatus, c.expectedStatus);
            EXPECT_EQ (a.pointsUsed, c.expectedPointsUsed);
            // Whatever the status, no peak value of any kind may be reported.
            EXPECT_FALSE (a.peakHz || a.peakDb || a.plateauDb || a.peakHeightDb || a.lowEdgeHz || a.highEdgeHz || a.bandwidthHz);
            // The status's description must never read like that of a found peak.
            EXPECT_NE (describePeakStatus (a.peakStatus), describePeakStatus (PeakStatus::found));

            // Straight lines and single points leave f0 and Q undetermined; only a resonance
            // (here one just above the range) may give a fit.
            if (std::string (c.name) != "resonance above the range")
            {
                EXPECT_FALSE (a.fit.has_value());
            }

            // Every value that is reported, the fit's included, must be finite.
            for (auto v : reportedValues (a))
                EXPECT_TRUE (std::isfinite (v));
        }
    }

    TEST (CurveAnalysis, GapsAndAbsurdPointsAmongMeasuredOnesChangeNothing)
    {
        const auto clean = sampleCurve (Resonance {4500.0, 3.0, 1.0, 0.0}, sweepTableFrequencies (40));
        auto spoilt = clean;

        // Gaps next to the peak, absurd values and points out of order, spread over the curve.
        const auto peak = *analyseCurve (clean).peakHz;
        // This is the first point above the peak, so the two NaN points inserted before it lie
        // just above the peak and still in increasing order.
        const auto nextToPeak = std::find_if (spoilt.begin(), spoilt.end(), [peak] (const CurvePoint& p)
                                              { return p.hz > peak; });
        spoilt.insert (nextToPeak, {{peak * 1.001, nan}, {peak * 1.002, nan}});
        // Inserted after the tenth point: a repeat of its frequency, infinite and 1e30 levels at 1
        // and 2 Hz above it, and falling, NaN and negative frequencies. At 40 per decade, index 9
        // is 67 Hz and index 10 is 71 Hz, so even the +2 Hz point lies below the next real one.
        spoilt.insert (spoilt.begin() + 10, {{spoilt[9].hz, 50.0}, {spoilt[9].hz + 1.0, inf}, {1.0, 3.0}, {nan, 0.0}, {spoilt[9].hz + 2.0, 1.0e30}, {-5.0, 2.0}});
        // A repeat of the last frequency with a higher level goes at the end, then an infinite
        // frequency.
        spoilt.push_back ({spoilt.back().hz, 100.0});
        spoilt.push_back ({inf, 0.0});

        const auto a = analyseCurve (clean);
        const auto b = analyseCurve (spoilt);

        // Equal point counts show that every spoilt point was passed over.
        EXPECT_EQ (a.pointsUsed, b.pointsUsed);
        ASSERT_TRUE (a.peakHz && b.peakHz && a.lowEdgeHz && b.lowEdgeHz && a.fit && b.fit);
        EXPECT_DOUBLE_EQ (*a.peakHz, *b.peakHz);
        EXPECT_DOUBLE_EQ (*a.peakDb, *b.peakDb);
        EXPECT_DOUBLE_EQ (*a.plateauDb, *b.plateauDb);
        EXPECT_DOUBLE_EQ (*a.lowEdgeHz, *b.lowEdgeHz);
        EXPECT_DOUBLE_EQ (*a.highEdgeHz, *b.highEdgeHz);
        EXPECT_DOUBLE_EQ (a.fit->naturalHz, b.fit->naturalHz);
        EXPECT_DOUBLE_EQ (a.fit->q, b.fit->q);
    }

    //==============================================================================
    TEST (CurveAnalysis, PeakIsTheVertexOfTheParabolaThroughTheHighestPointAndItsNeighbours)
    {
        // Points on an exact parabola in log frequency, unevenly spaced, with a gap beside the
        // highest one: the vertex is found wherever it lies between the neighbours.
        const auto centreHz = 1234.0;
        // The level falls with the square of ln(f / 1234) from 5 dB at the vertex, so a parabola
        // through any three of its points is the curve itself.
        const auto parabola = [centreHz] (double hz)
        { return 5.0 - 3.0 * std::pow (std::log (hz / centreHz), 2.0); };

        // In the first set the highest point is 1200 Hz between 1000 and 1500 Hz, with the vertex
        // above it; in the second it is 1300 Hz between 900 and 2100 Hz, with the vertex below it.
        for (const auto& frequencies : {std::vector<double> {200.0, 1000.0, 1200.0, 1500.0, 5000.0},
                                        std::vector<double> {300.0, 900.0, 1300.0, 2100.0, 4000.0}})
        {
            std::vector<CurvePoint> points;

            for (auto hz : frequencies)
                points.push_back ({hz, parabola (hz)});

            // The NaN goes between the lower neighbour and the highest point, so that neighbour
            // has to be found across the gap.
            points.insert (points.begin() + 2, {frequencies[1] + 1.0, nan});
            const auto a = analyseCurve (points);

            ASSERT_EQ (a.peakStatus, PeakStatus::found);
            EXPECT_NEAR (*a.peakHz, centreHz, 1.0e-9 * centreHz);
            EXPECT_NEAR (*a.peakDb, 5.0, 1.0e-12);
        }
    }

    TEST (CurveAnalysis, EdgesAreInterpolatedInLogFrequencyAndBandwidthIsTheirDistance)
    {
        // A triangle in (log f, dB): 0 dB at 1 kHz, 10 dB at 2 kHz, 0 dB at 4 kHz. The peak
        // stays at 2 kHz (symmetric neighbours), so the -3 dB level 7 dB lies 70 % of the way
        // up the left side and 30 % of the way down the right side, in log frequency.
        const std::vector<CurvePoint> points {{1000.0, 0.0}, {2000.0, 10.0}, {4000.0, 0.0}};
        const auto a = analyseCurve (points);

        ASSERT_TRUE (a.lowEdgeHz && a.highEdgeHz && a.bandwidthHz);
        EXPECT_NEAR (*a.peakHz, 2000.0, 1.0e-9);
        // The edges are 1000 · 2^0.7 ≈ 1624.5 Hz and 2000 · 2^0.3 ≈ 2462.3 Hz, about 837.8 Hz
        // apart.
        EXPECT_NEAR (*a.lowEdgeHz, 1000.0 * std::pow (2.0, 0.7), 1.0e-9);
        EXPECT_NEAR (*a.highEdgeHz, 2000.0 * std::pow (2.0, 0.3), 1.0e-9);
        EXPECT_NEAR (*a.bandwidthHz, *a.highEdgeHz - *a.lowEdgeHz, 1.0e-9);
    }

    TEST (CurveAnalysis, EdgeOnOneSideOnlyWhenTheOtherSideNeverFallsThreeDb)
    {
        // Falls 10 dB below the peak, rises back to 1 dB below it: only the low edge exists.
        const std::vector<CurvePoint> points {{100.0, 0.0}, {1000.0, 10.0}, {1100.0, 9.5}, {3000.0, 9.0}};
        const auto a = analyseCurve (points);

        EXPECT_TRUE (a.lowEdgeHz.has_value());
        EXPECT_FALSE (a.highEdgeHz.has_value());
        // Bandwidth needs both edges, so one missing edge leaves it empty.
        EXPECT_FALSE (a.bandwidthHz.has_value());
    }

    TEST (CurveAnalysis, PlateauIsTheMedianUpToAnEighthOfThePeakOrAnEstimateFromTheLowestPoint)
    {
        // Four points below an eighth of the peak frequency, of which the median is the mean
        // of the middle two; then a steep resonance at 2 kHz.
        std::vector<CurvePoint> points {{100.0, 0.0}, {120.0, 10.0}, {140.0, 1.0}, {160.0, 2.0}, {1000.0, 3.0}, {2000.0, 20.0}, {4000.0, 0.0}};
        // Plateau points lie below 2000 / 8 = 250 Hz. Their levels 0, 10, 1, 2 sort to 0, 1, 2,
        // 10, giving the median (1 + 2) / 2 = 1.5; the 1 kHz point is excluded.
        const auto a = analyseCurve (points);

        ASSERT_TRUE (a.plateauDb.has_value());
        EXPECT_FALSE (a.plateauIsEstimate);
        EXPECT_DOUBLE_EQ (*a.plateauDb, 1.5);
        EXPECT_DOUBLE_EQ (*a.peakHeightDb, *a.peakDb - 1.5);

        // Starting above 250 Hz, the curve shows no plateau: its first level stands in for it.
        points.erase (points.begin(), points.begin() + 4);
        // The first point is now 1 kHz at 3 dB, above 250 Hz, so no measured plateau exists.
        const auto b = analyseCurve (points);

        ASSERT_TRUE (b.plateauDb.has_value());
        EXPECT_TRUE (b.plateauIsEstimate);
        EXPECT_DOUBLE_EQ (*b.plateauDb, 3.0);
    }

    //==============================================================================
    TEST (SecondOrderFit, ModelLevelMatchesTheCurveItWasFittedTo)
    {
        const Resonance model {5200.0, 4.0, 1.0, -12.0};
        const auto fit = fitSecondOrder (sampleCurve (model, sweepTableFrequencies()));
        ASSERT_TRUE (fit.has_value());
        // Every table point is measured, so all 270 are used.
        EXPECT_EQ (fit->pointsUsed, 270);

        // Level relative to the first point, as the curve holds it.
        for (auto hz : {40.0, 555.5, 5200.0, 7777.0, 19591.0})
            EXPECT_NEAR (fittedLevelDb (*fit, hz) - fittedLevelDb (*fit, 40.0), model.levelDb (hz) - model.levelDb (40.0), 1.0e-3) << hz;

        // A negative frequency has no level.
        EXPECT_TRUE (std::isnan (fittedLevelDb (*fit, -1.0)));
    }

    TEST (SecondOrderFit, ResidualShowsACurveThatIsNotASimpleResonance)
    {
        // Two resonances of equal height an octave apart.
        struct TwoResonances
        {
            Resonance a {2000.0, 4.0, 0.0, 0.0}, b {4000.0, 4.0, 0.0, 0.0};

            // The two resonances add as amplitudes: each level becomes linear with 10^(dB/20), and
            // the sum goes back to dB.
            double levelDb (double hz) const { return 20.0 * std::log10 (std::pow (10.0, a.levelDb (hz) / 20.0) + std::pow (10.0, b.levelDb (hz) / 20.0)); }
        };

        const auto single = fitSecondOrder (sampleCurve (Resonance {3000.0, 4.0, 0.0, 0.0}, sweepTableFrequencies()));
        const auto twin = fitSecondOrder (sampleCurve (TwoResonances {}, sweepTableFrequencies()));

        ASSERT_TRUE (single && twin);
        EXPECT_LT (single->residualDb, 0.01);
        // One resonance fits with a residual under 0.01, while two an octave apart leave more than
        // 1. The fit must still report finite numbers.
        EXPECT_GT (twin->residualDb, 1.0);
        EXPECT_TRUE (std::isfinite (twin->naturalHz) && std::isfinite (twin->q));
    }

    TEST (SecondOrderFit, NeedsFiveMeasuredPoints)
    {
        auto points = sampleCurve (Resonance {1000.0, 2.0, 0.0, 0.0}, {500.0, 800.0, 1000.0, 1200.0, 1500.0});
        EXPECT_TRUE (fitSecondOrder (points).has_value());

        // One gap leaves four measured points, one short of what the fit needs.
        points[2].db = nan;
        EXPECT_FALSE (fitSecondOrder (points).has_value());
    }
} // namespace
} // namespace curvix::analysis
