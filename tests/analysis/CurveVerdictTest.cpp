#include "analysis/CurveVerdict.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace curvix::analysis;

namespace
{
/** A pickup's shape: a second-order resonance at f0 with quality Q, on the sweep table, plus an
    offset (another drive level or gain). */
std::vector<CurvePoint> resonance (double f0, double q, double offsetDb = 0.0)
{
    std::vector<CurvePoint> points;

    for (const auto hz : sweepTableFrequencies())
    {
        const auto r = hz / f0;
        points.push_back ({hz, offsetDb - 10.0 * std::log10 ((1.0 - r * r) * (1.0 - r * r) + (r / q) * (r / q))});
    }

    return points;
}
} // namespace

TEST (CurveVerdict, AGoodPickupPassesWhateverItsLevelAndAnotherFails)
{
    const auto reference = resonance (4600.0, 3.0);

    // The same pickup measured 6 dB louder: the same shape.
    const auto same = compareWithReference (resonance (4600.0, 3.0, 6.0), reference, 0.05);
    EXPECT_TRUE (same.passed);
    EXPECT_LT (same.worstDb, 1.0e-9);
    EXPECT_EQ (same.pointsCompared, 270);
    EXPECT_EQ (same.problem, "");

    // 5 % more inductance: the resonance 2.4 % lower, more than half a dB off around it.
    const auto other = compareWithReference (resonance (4600.0 / std::sqrt (1.05), 3.0, 6.0), reference, 0.5);
    EXPECT_FALSE (other.passed);
    EXPECT_GT (other.worstDb, 0.8);
    EXPECT_GT (other.worstHz, 3000.0);
    EXPECT_LT (other.worstHz, 7000.0);

    // Normalised at 1 kHz instead of the first point: the same verdicts.
    EXPECT_TRUE (compareWithReference (resonance (4600.0, 3.0, -3.0), reference, 0.05, 1000.0).passed);
    EXPECT_FALSE (compareWithReference (resonance (4600.0 / std::sqrt (1.05), 3.0), reference, 0.5, 1000.0).passed);

    // A measured range wider than the reference's: only the common part counts.
    std::vector<CurvePoint> narrow (reference.begin() + 20, reference.begin() + 120);
    const auto part = compareWithReference (resonance (4600.0, 3.0, 2.0), narrow, 0.05, narrow.front().hz);
    EXPECT_TRUE (part.passed);
    EXPECT_EQ (part.pointsCompared, 100);

    // Nothing to compare: said, and no pass.
    const auto none = compareWithReference (resonance (4600.0, 3.0), narrow, 0.05);
    EXPECT_FALSE (none.passed);
    EXPECT_FALSE (none.problem.empty());
}

TEST (CurveVerdict, LimitsPassWhatLiesBetweenThem)
{
    // A band 1 dB either side of a good pickup's shape, at every table frequency, as text.
    std::string text = "* a good single coil, +-1 dB\n";

    for (const auto& point : resonance (4600.0, 6.0))
        text += std::to_string (point.hz) + " " + std::to_string (point.db - 1.0) + " " + std::to_string (point.db + 1.0) + "\n";

    std::string error;
    const auto limits = readLimitCurve (text, error);
    ASSERT_TRUE (limits) << error;
    ASSERT_EQ (limits->hz.size(), 270u);

    // The same shape 3 dB louder lies inside once normalised at its first point.
    auto measured = resonance (4600.0, 6.0, 3.0);
    const auto inside = compareWithLimits (measured, *limits);
    EXPECT_TRUE (inside.passed) << inside.worstDb << " dB at " << inside.worstHz << " Hz";
    EXPECT_EQ (inside.worstDb, 0.0);
    EXPECT_EQ (inside.pointsCompared, 270);

    // One point pushed 2.5 dB up at 2005 Hz lies 1.5 dB above the band.
    for (auto& point : measured)
        if (point.hz == 2005.0)
            point.db += 2.5;

    const auto outside = compareWithLimits (measured, *limits);
    EXPECT_FALSE (outside.passed);
    EXPECT_EQ (outside.worstHz, 2005.0);
    EXPECT_NEAR (outside.worstDb, 1.5, 0.001); // the band is not normalised: 0.0007 dB at 40 Hz
}

TEST (CurveVerdict, ABadLimitLineIsRefusedWithItsNumber)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"40 -1 1\n100 -1\n", "line 2: expected a frequency, a lower and an upper level in dB"},
        {"40 -1 1\n100 -1 one\n", "line 2: expected a frequency, a lower and an upper level in dB"},
        {"40 -1 1 7\n", "line 1: expected a frequency, a lower and an upper level in dB"},
        {"# header\n40 -1 1\n40 -1 1\n", "line 3: the frequencies must rise from line to line"},
        {"40 2 1\n", "line 1: the lower limit lies above the upper one"},
        {"40 nan 1\n", "line 1: expected a frequency, a lower and an upper level in dB"},
        {"* nothing\n\n", "no limit lines (a frequency, a lower and an upper level in dB per line)"},
    };

    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_FALSE (readLimitCurve (c.text, error)) << c.text;
        EXPECT_EQ (error, c.error) << c.text;
    }

    // Commas and semicolons between the numbers, CR LF line ends.
    std::string error;
    const auto read = readLimitCurve ("40,-1,1\r\n100;-2;2\r\n", error);
    ASSERT_TRUE (read) << error;
    EXPECT_EQ (read->upperDb, (std::vector<double> {1.0, 2.0}));
}

TEST (CurveVerdict, EachPointIsHeldAgainstTheReferenceInterpolatedInLogFrequency)
{
    const auto nan = std::nan ("");

    // A reference with a point out of order (left out), a gap at 400 Hz and an end at 1.6 kHz.
    const std::vector<CurvePoint> reference {{100.0, 0.0}, {200.0, -6.0}, {150.0, 99.0}, {400.0, nan}, {800.0, -12.0}, {1600.0, -20.0}};

    // A curve 3 dB louder, with known deviations where the reference has a level.
    const auto root2 = std::sqrt (2.0);
    const std::vector<CurvePoint> measured {
        {100.0, 3.0},                     // the normalising point: no deviation
        {100.0 * root2, 3.0 - 3.0 + 0.5}, // half way (in log frequency) from 0 to -6 dB: 0.5 dB above
        {200.0, nan},                     // a gap: not compared
        {300.0, -5.0},                    // next to the reference's gap: not compared
        {250.0, 1.0},                     // out of order: left out
        {800.0, 3.0 - 12.0 - 1.5},        // 1.5 dB below
        {800.0 * root2, 3.0 - 16.0 + 0.25},
        {3200.0, 0.0},                    // beyond the reference
    };

    const auto comparison = compareReferencePoints (measured, reference);
    ASSERT_EQ (comparison.problem, "");
    EXPECT_NEAR (comparison.offsetDb, 3.0, 1.0e-12);

    const std::optional<double> expected[] = {0.0, 0.5, std::nullopt, std::nullopt, std::nullopt, -1.5, 0.25, std::nullopt};
    ASSERT_EQ (comparison.deviationDb.size(), std::size (expected));

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        ASSERT_EQ (comparison.deviationDb[i].has_value(), expected[i].has_value()) << i;

        if (expected[i])
        {
            EXPECT_NEAR (*comparison.deviationDb[i], *expected[i], 1.0e-9) << i;
        }
    }

    // The verdict is the worst of these: 1.5 dB at 800 Hz.
    for (const auto& [tolerance, passes] : {std::pair {1.49, false}, std::pair {1.51, true}})
    {
        const auto verdict = compareWithReference (measured, reference, tolerance);
        EXPECT_EQ (verdict.passed, passes) << tolerance;
        EXPECT_NEAR (verdict.worstDb, 1.5, 1.0e-9);
        EXPECT_EQ (verdict.worstHz, 800.0);
        EXPECT_EQ (verdict.pointsCompared, 4);
    }
}

TEST (CurveVerdict, TheBisectedReferenceGivesLevelAtsNumbers)
{
    // An irregular reference (repeats, a point out of order, unusable frequencies, gaps) and a
    // curve whose frequencies fall on, between and beyond its points: every deviation as the
    // reference's levelAt() gives it, to the last bit.
    const auto nan = std::nan ("");
    std::vector<CurvePoint> reference;

    for (int i = 0; i < 400; ++i)
    {
        const auto hz = 30.0 * std::pow (1.02, i);
        reference.push_back ({hz, i % 37 == 5 ? nan : std::sin (i * 0.3) * 4.0 - i * 0.02});

        if (i % 50 == 7)
            reference.push_back ({hz, 55.0}); // a repeat

        if (i % 61 == 3)
            reference.push_back ({hz * 0.9, -70.0}); // out of order

        if (i == 100)
            reference.push_back ({nan, 0.0});
    }

    std::vector<CurvePoint> measured;

    for (int i = 0; i < 300; ++i)
        measured.push_back ({20.0 * std::pow (1.031, i), std::cos (i * 0.1)});

    measured.push_back ({reference[200].hz, 1.0}); // out of order: left out
    measured.push_back (reference.back());         // exactly on the reference's last point

    const auto normaliseHz = reference[10].hz;
    const auto comparison = compareReferencePoints (measured, reference, normaliseHz);
    ASSERT_EQ (comparison.problem, "");

    const auto own = *levelAt (measured, normaliseHz);
    const auto referenceLevel = *levelAt (reference, normaliseHz);
    const auto kept = measuredPoints (measured);
    size_t next = 0;
    int compared = 0;

    for (size_t i = 0; i < measured.size(); ++i)
    {
        const bool isKept = next < kept.size() && kept[next].hz == measured[i].hz && kept[next].db == measured[i].db;
        const auto expected = isKept ? levelAt (reference, measured[i].hz) : std::nullopt;
        next += isKept ? 1 : 0;

        ASSERT_EQ (comparison.deviationDb[i].has_value(), expected.has_value()) << i;

        if (expected)
        {
            EXPECT_EQ (*comparison.deviationDb[i], (measured[i].db - own) - (*expected - referenceLevel)) << i;
            ++compared;
        }
    }

    EXPECT_GT (compared, 150);
}
