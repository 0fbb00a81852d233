#include "analysis/RigCalibration.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace curvix::analysis;

namespace
{
/** A rig as interfaces are: a second-order high-pass at 30 Hz and a fourth-order low-pass at
    12 kHz (Butterworth), on a level of -20 dB; the table's frequencies. */
double interfaceDb (double hz)
{
    const auto high = std::pow (hz / 30.0, 4.0), low = std::pow (hz / 12000.0, 8.0);
    return -20.0 + 10.0 * std::log10 (high / (1.0 + high)) - 10.0 * std::log10 (1.0 + low);
}

RigCalibration interfaceCalibration()
{
    RigCalibration calibration;
    calibration.name = "Scarlett loopback";
    calibration.device = "Focusrite, USB";
    calibration.sampleRate = 48000.0;

    for (const auto hz : sweepTableFrequencies())
        calibration.points.push_back ({hz, interfaceDb (hz)});

    return calibration;
}

double nan()
{
    return std::nan ("");
}
} // namespace

TEST (RigCalibration, CorrectsByTheRigsLevelAgainstItsMedian)
{
    const auto calibration = interfaceCalibration();
    const auto median = calibrationMedianDb (calibration);

    // The median of the table's levels lies on the flat part of the interface.
    EXPECT_NEAR (median, -20.0, 0.01);

    // At a table frequency exactly, between two in log frequency, and nothing outside.
    EXPECT_DOUBLE_EQ (*calibrationCorrectionDb (calibration, 40.0), interfaceDb (40.0) - median);
    const auto between = std::sqrt (40.0 * 41.0);
    EXPECT_NEAR (*calibrationCorrectionDb (calibration, between), 0.5 * (interfaceDb (40.0) + interfaceDb (41.0)) - median, 1.0e-12);
    EXPECT_NEAR (*calibrationCorrectionDb (calibration, between), interfaceDb (between) - median, 0.002);
    EXPECT_FALSE (calibrationCorrectionDb (calibration, 39.0));
    EXPECT_FALSE (calibrationCorrectionDb (calibration, 20000.0));
    EXPECT_FALSE (calibrationCorrectionDb (RigCalibration(), 1000.0));
}

TEST (RigCalibration, AnUnusableCalibrationIsRefusedSayingWhy)
{
    const auto good = interfaceCalibration();
    EXPECT_EQ (calibrationProblem (good, 40.0, 19591.0), "");
    EXPECT_EQ (calibrationProblem (good, 100.0, 5000.0), "");

    auto gap = good;
    gap.points[50].db = nan();

    auto dead = good;
    dead.points[200].db = calibrationMedianDb (good) - 40.5;

    auto narrow = good;
    narrow.points.erase (narrow.points.begin(), narrow.points.begin() + 10);

    struct Case
    {
        const RigCalibration& calibration;
        double low, high;
        const char* problem;
    };

    const Case cases[] = {
        {gap, 40.0, 19591.0, "The calibration has no level at 126 Hz: it was not measured there."},
        {dead, 40.0, 19591.0,
         "The calibration's level at 4000 Hz lies 40.5 dB below its median: too little came back there to divide by. Check the connection and calibrate again."},
        {narrow, 40.0, 9819.0, "The calibration covers 50.0 Hz to 19591 Hz, not the sweep's 40.0 Hz to 9819 Hz."},
        {good, 20.0, 19591.0, "The calibration covers 40.0 Hz to 19591 Hz, not the sweep's 20.0 Hz to 19591 Hz."},
        {RigCalibration(), 40.0, 19591.0, "The calibration holds no measured level."},
    };

    for (const auto& c : cases)
        EXPECT_EQ (calibrationProblem (c.calibration, c.low, c.high), c.problem);

    // A gap or a dead point outside the sweep's range does not matter to it.
    EXPECT_EQ (calibrationProblem (gap, 200.0, 19591.0), "");
    EXPECT_EQ (calibrationProblem (dead, 40.0, 3000.0), "");
}

TEST (RigCalibration, ReadsBackWhatItWrites)
{
    auto calibration = interfaceCalibration();
    calibration.latencySamples = 1324.0;

    for (auto& p : calibration.points)
        p.phase = -180.0 * std::log10 (p.hz / 40.0);
    const auto text = "* Scarlett loopback\r\n* 2026-12-13 20:00:00\r\n* Curvix 1.0.0\r\n" + calibrationTextBody (calibration);

    EXPECT_NE (text.find ("* Calibration: 48000 Hz, Focusrite, USB\r\n"), std::string::npos) << text.substr (0, 300);
    EXPECT_NE (text.find ("\r\n40.00\t" ), std::string::npos);

    const auto read = readCalibrationText (text, "file name");
    ASSERT_TRUE (read.calibration) << read.error;
    EXPECT_EQ (read.calibration->name, "Scarlett loopback");
    EXPECT_EQ (read.calibration->device, "Focusrite, USB");
    EXPECT_EQ (read.calibration->sampleRate, 48000.0);
    EXPECT_EQ (read.calibration->latencySamples, 1324.0);
    ASSERT_EQ (read.calibration->points.size(), calibration.points.size());

    for (size_t i = 0; i < calibration.points.size(); ++i)
    {
        EXPECT_NEAR (read.calibration->points[i].hz, calibration.points[i].hz, 0.005);
        EXPECT_NEAR (read.calibration->points[i].db, calibration.points[i].db, 0.00005);
        EXPECT_NEAR (read.calibration->points[i].phase, calibration.points[i].phase, 0.0005);
    }

    // Between two points, the phase as the level: linear in log frequency.
    const auto between = std::sqrt (40.0 * 41.0);
    EXPECT_NEAR (*calibrationPhaseAt (calibration, between), -90.0 * std::log10 (41.0 / 40.0), 1.0e-9);
    EXPECT_FALSE (calibrationPhaseAt (interfaceCalibration(), 1000.0)) << "no phase measured";

    // Another tool's loopback: two columns, no header of ours; named after the file, rate unknown.
    const auto other = readCalibrationText ("# REW export\n20 -3.1\n1000 0.0\n20000 -0.4\n", "interface.txt");
    ASSERT_TRUE (other.calibration) << other.error;
    EXPECT_EQ (other.calibration->name, "interface.txt");
    EXPECT_EQ (other.calibration->sampleRate, 0.0);
    EXPECT_EQ (other.calibration->points.size(), 3u);
    EXPECT_EQ (other.calibration->latencySamples, 0.0);
    EXPECT_TRUE (std::isnan (other.calibration->points[0].phase));

    // Text that is no curve is refused with the reader's reason.
    const auto refused = readCalibrationText ("hello\n", "x.txt");
    EXPECT_FALSE (refused.calibration);
    EXPECT_FALSE (refused.error.empty());
}
