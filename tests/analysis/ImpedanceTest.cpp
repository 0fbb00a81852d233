// Impedance from a voltage divider, the fixture's open/short correction and the interpolation
// of correction curves, each against circuits worked out here.

#include "analysis/Impedance.h"

#include "analysis/Curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace curvix::analysis
{
namespace
{
    using Complex = std::complex<double>;

    constexpr double pi = 3.14159265358979323846264338327950288;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();

    bool isNotMeasured (Complex z) { return std::isnan (z.real()) && std::isnan (z.imag()); }

    void expectClose (Complex found, Complex expected, double relative = 1.0e-12)
    {
        // The 1e-15 absolute term lets an expected value of exactly 0 pass: for expected = 0 the
        // bound is 1e-15 alone, so the short case must come back as a true zero.
        EXPECT_LE (std::abs (found - expected), relative * std::abs (expected) + 1.0e-15) << found << " vs " << expected;
    }

    /** A curve sampled from an impedance function at the frequencies. */
    std::vector<ImpedancePoint> sample (const std::function<Complex (double)>& z, const std::vector<double>& frequencies)
    {
        std::vector<ImpedancePoint> points;

        for (auto hz : frequencies)
            points.push_back ({hz, std::abs (z (hz)), std::arg (z (hz)) * 180.0 / pi});

        return points;
    }

    TEST (Impedance, PointsAndComplexNumbersConvert)
    {
        const struct
        {
            ImpedancePoint point;
            Complex z;
        } cases[] {
            {{100.0, 8200.0, 0.0}, {8200.0, 0.0}},
            {{100.0, 50.0, 90.0}, {0.0, 50.0}},
            {{100.0, 2.0, -45.0}, {std::sqrt (2.0), -std::sqrt (2.0)}},
            {{100.0, 5.0, 53.13010235415598}, {3.0, 4.0}},
            {{100.0, 3.0, 180.0}, {-3.0, 0.0}},
            {{100.0, 0.0, 0.0}, {0.0, 0.0}},
        };

        for (const auto& c : cases)
        {
            expectClose (toComplex (c.point), c.z);
            const auto back = fromComplex (c.point.hz, c.z);
            EXPECT_EQ (back.hz, c.point.hz);
            // The magnitude tolerance scales with the magnitude, so the 0 ohm case must come back
            // as exactly 0.
            EXPECT_NEAR (back.ohms, c.point.ohms, 1.0e-12 * c.point.ohms);
            // The phase is compared to 1e-12 degrees in absolute terms, so the 180 degree case
            // requires +180 back, not -180.
            EXPECT_NEAR (back.degrees, c.point.degrees, 1.0e-12);
        }

        // A NaN magnitude, a NaN phase, a negative magnitude or a NaN frequency each make a point
        // unusable, and toComplex must then give NaN in both parts.
        for (const auto& unusable : {ImpedancePoint {100.0, nan, 0.0}, ImpedancePoint {100.0, 5.0, nan}, ImpedancePoint {100.0, -5.0, 0.0}, ImpedancePoint {nan, 5.0, 0.0}})
        {
            EXPECT_FALSE (hasComplexValue (unusable));
            EXPECT_TRUE (isNotMeasured (toComplex (unusable)));
        }

        // A complex value with any non-finite part, NaN or infinite, gives NaN magnitude and phase
        // while its frequency is kept.
        for (const auto z : {Complex (nan, 1.0), Complex (1.0, std::numeric_limits<double>::infinity())})
        {
            const auto point = fromComplex (50.0, z);
            EXPECT_EQ (point.hz, 50.0);
            EXPECT_TRUE (std::isnan (point.ohms) && std::isnan (point.degrees));
        }
    }

    TEST (Impedance, TheDividerGivesTheImpedanceItDivides)
    {
        // The device and the reference resistor divide the drive: V1 = V2 Z / (Z + R_ref).
        const Complex devices[] {{8200.0, 0.0}, {8200.0, 22000.0}, {1000.0, -5000.0}, {0.5, 0.01}, {3.0e6, -1.0e5}};
        // One drive is real and unit, the other is 0.25 at 1.2 rad, so the result must not depend
        // on the drive's size or phase; with two reference resistors that makes 5 x 2 x 2 = 20
        // cases.
        const Complex drives[] {{1.0, 0.0}, std::polar (0.25, 1.2)};

        // V1 comes from the divider formula, so solving it for Z gives Z = R_ref V1 / (V2 - V1);
        // for 8200 ohm, R_ref 1000 and V2 = 1: V1 = 0.8913, and 1000 x 0.8913 / 0.1087 = 8200.
        for (const auto z : devices)
            for (const auto v2 : drives)
                for (const auto rRef : {1000.0, 100.0e3})
                    expectClose (dividerImpedance (v2 * z / (z + rRef), v2, rRef), z, 1.0e-11);

        // Each row must give a not-measured result: equal voltages (V2 - V1 is 0), a reference of
        // zero, negative or NaN ohms, or a NaN or infinite voltage.
        const struct
        {
            Complex v1, v2;
            double rRef;
        } nothing[] {
            {{0.5, 0.1}, {0.5, 0.1}, 1000.0}, // no current
            {{0.5, 0.0}, {1.0, 0.0}, 0.0},
            {{0.5, 0.0}, {1.0, 0.0}, -1000.0},
            {{0.5, 0.0}, {1.0, 0.0}, nan},
            {{nan, 0.0}, {1.0, 0.0}, 1000.0},
            {{0.5, 0.0}, {1.0, std::numeric_limits<double>::infinity()}, 1000.0},
        };

        for (const auto& c : nothing)
            EXPECT_TRUE (isNotMeasured (dividerImpedance (c.v1, c.v2, c.rRef))) << c.v1 << " " << c.v2 << " " << c.rRef;
    }

    TEST (Impedance, OpenShortCorrectionTakesTheFixtureOut)
    {
        // The fixture: leads of Zs in series, then the input's own Zi across the device. What
        // is measured is Zs + (Z_device parallel Zi); the open measures Zs + Zi, the short Zs.
        const Complex device (8200.0, 20000.0), leads (0.8, 0.3), input (1.0e6 / Complex (1.0, 0.6));
        const auto parallel = [] (Complex a, Complex b) { return a * b / (a + b); };

        const struct
        {
            // The four cases leave out the open, the short or both; a fixture part with no
            // correction is left out of what is seen, so each case has an exact answer.
            bool open, shortCircuit;
        } cases[] {{true, true}, {true, false}, {false, true}, {false, false}};

        for (const auto& c : cases)
        {
            // Without a short the leads count as 0 ohms; without an open the input is not across
            // the device.
            const auto seen = (c.shortCircuit ? leads : 0.0) + (c.open ? parallel (device, input) : device);
            // The open is what the fixture reads with nothing connected: the leads, if present,
            // plus the input.
            const auto zOpen = c.open ? std::optional<Complex> ((c.shortCircuit ? leads : 0.0) + input) : std::nullopt;
            const auto zShort = c.shortCircuit ? std::optional<Complex> (leads) : std::nullopt;
            SCOPED_TRACE (std::to_string (c.open) + " " + std::to_string (c.shortCircuit));
            // With both corrections the device follows as Z = (Zm - Zs)(Zo - Zs) / ((Zo - Zs) -
            // (Zm - Zs)), undoing first the series leads and then the parallel input.
            expectClose (correctOpenShort (seen, zOpen, zShort), device, 1.0e-11);
        }

        // A measurement equal to the short is a short; one equal to the open is no device at
        // all; an open equal to the short makes no sense; NaN stays NaN.
        EXPECT_EQ (correctOpenShort (leads, leads + input, leads), Complex (0.0, 0.0));
        EXPECT_TRUE (isNotMeasured (correctOpenShort (leads + input, leads + input, leads)));
        // Here the open equals the short, so Zo - Zs is zero.
        EXPECT_TRUE (isNotMeasured (correctOpenShort (device, leads, leads)));
        EXPECT_TRUE (isNotMeasured (correctOpenShort ({nan, nan}, input, leads)));
        // With neither correction given, a NaN measurement still comes back as not measured.
        EXPECT_TRUE (isNotMeasured (correctOpenShort ({nan, nan}, std::nullopt, std::nullopt)));
    }

    TEST (Impedance, CorrectionCurvesInterpolateExactlyForTheirCircuits)
    {
        // Opens: a resistor, a capacitor, R parallel C (an input); shorts: a resistor, R in
        // series with L (leads). Sampled at every tenth sweep frequency, asked between them.
        const auto omega = [] (double hz) { return 2.0 * pi * hz; };

        const struct
        {
            const char* name;
            std::function<Complex (double)> z;
            // The open flag chooses openImpedanceAt over shortImpedanceAt; the two treat 0 ohm
            // points differently, as the last checks show.
            bool open;
        } cases[] {
            {"open resistor", [] (double) { return Complex (1.0e6, 0.0); }, true},
            {"open capacitor", [&] (double hz) { return 1.0 / Complex (0.0, omega (hz) * 100.0e-12); }, true},
            {"open R parallel C", [&] (double hz) { return 1.0 / Complex (1.0 / 1.0e6, omega (hz) * 100.0e-12); }, true},
            {"short resistor", [] (double) { return Complex (0.4, 0.0); }, false},
            {"short R + L", [&] (double hz) { return Complex (0.4, omega (hz) * 1.0e-6); }, false},
        };

        std::vector<double> coarse;

        // Every tenth sweep frequency, starting with the first; the checks below need 40 Hz to be
        // inside this range and 39.9 Hz outside it.
        for (size_t i = 0; i < sweepTableFrequencies().size(); i += 10)
            coarse.push_back (sweepTableFrequencies()[i]);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const auto curve = sample (c.z, coarse);
            const auto at = [&] (double hz) { return c.open ? openImpedanceAt (curve, hz) : shortImpedanceAt (curve, hz); };

            for (auto hz : {40.0, 41.7, 55.5, 1000.0, 4321.0, 15000.0, coarse.back()})
            {
                const auto z = at (hz);
                ASSERT_TRUE (z.has_value()) << hz;
                // A relative tolerance of 1e-10 allows no approximation, so the interpolation must
                // follow each circuit's own frequency dependence, such as the capacitor's 1 / (j w
                // C), between coarse samples.
                expectClose (*z, c.z (hz), 1.0e-10);
            }

            // Below the first sample, above the last, at 0 Hz and at NaN there is no value rather
            // than an extrapolated one.
            for (auto hz : {39.9, coarse.back() + 1.0, 0.0, nan})
                EXPECT_FALSE (at (hz).has_value()) << hz;
        }

        // No open is 0 ohms: a bracketing point of 0 gives nothing.
        const std::vector<ImpedancePoint> shortedOpen {{100.0, 1.0e6, 0.0}, {200.0, 0.0, 0.0}};
        EXPECT_FALSE (openImpedanceAt (shortedOpen, 150.0).has_value());
        EXPECT_FALSE (openImpedanceAt (shortedOpen, 200.0).has_value());
        // The same 0 ohm point is accepted in a short curve.
        EXPECT_TRUE (shortImpedanceAt (shortedOpen, 150.0).has_value());
    }

    TEST (Impedance, ACurveIsCorrectedWithCoarserCorrectionCurves)
    {
        const auto device = [] (double hz) { return 1.0 / Complex (0.0, 2.0 * pi * hz * 650.0e-12) + 8200.0; };
        const auto input = [] (double hz) { return 1.0 / Complex (1.0e-6, 2.0 * pi * hz * 150.0e-12); };
        // The device is 8200 ohm in series with 650 pF, the input 1 Mohm parallel to 150 pF, and
        // the leads 0.3 ohm plus 0.5 uH.
        const auto leads = [] (double hz) { return Complex (0.3, 2.0 * pi * hz * 0.5e-6); };

        const auto frequencies = sweepTableFrequencies();
        std::vector<double> coarse, withinCorrections;

        // Every seventh frequency; sweep points above the last coarse one get no correction and
        // must come out as NaN.
        for (size_t i = 0; i < frequencies.size(); i += 7)
            coarse.push_back (frequencies[i]);

        const auto measured = sample ([&] (double hz) { return leads (hz) + 1.0 / (1.0 / device (hz) + 1.0 / input (hz)); }, frequencies);
        auto withGap = measured;
        // The gap at index 3 must stay a gap and not be filled from its neighbours.
        withGap[3].ohms = nan;

        // The open is the leads plus the input and the short is the leads alone, both sampled
        // coarsely and following the fixture model of the open/short test.
        const auto corrected = correctCurve (withGap, sample ([&] (double hz) { return leads (hz) + input (hz); }, coarse), sample (leads, coarse));
        ASSERT_EQ (corrected.size(), frequencies.size());

        for (size_t i = 0; i < frequencies.size(); ++i)
        {
            SCOPED_TRACE (frequencies[i]);
            EXPECT_EQ (corrected[i].hz, frequencies[i]);

            if (i == 3 || frequencies[i] > coarse.back())
            {
                EXPECT_TRUE (std::isnan (corrected[i].ohms) && std::isnan (corrected[i].degrees));
                continue;
            }

            expectClose (toComplex (corrected[i]), device (frequencies[i]), 1.0e-9);
        }

        // Without correction curves the curve stays as it was.
        const auto unchanged = correctCurve (measured, {}, {});

        for (size_t i = 0; i < frequencies.size(); ++i)
            expectClose (toComplex (unchanged[i]), toComplex (measured[i]), 1.0e-15);
    }
} // namespace
} // namespace curvix::analysis
