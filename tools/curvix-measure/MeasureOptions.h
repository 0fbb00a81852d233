#pragma once

#include <optional>
#include <string>
#include <vector>

namespace curvix::measure
{

/** The exit statuses of curvix-measure, as --help and README list them. */
enum ExitStatus
{
    /** Measured and written; with a verdict asked for, the curve passed. */
    exitSuccess = 0,

    /** Measured and written, and the curve lies outside the band. */
    exitFailed = 1,

    /** The command line, or a file it names (reference, limits, calibration), is not usable. */
    exitUsage = 2,

    /** The audio device: it could not be opened as asked, a JACK port does not exist, or the
        device stopped during the measurement. */
    exitDevice = 3,

    /** Nothing came back: the return stayed too weak to start a curve (the wiring, the input). */
    exitNoSignal = 4,

    /** The input clipped at some points (a point that clipped alone was measured again). */
    exitClipping = 5,

    /** Some points could not be measured: the return never settled (hum or noise far above it,
        or dropouts that kept striking). */
    exitUnsettled = 6,

    /** The result could not be written. */
    exitOutput = 7,

    /** Stopped by Ctrl+C (SIGINT) or SIGTERM: the tone faded out and nothing was written. */
    exitInterrupted = 130
};

/** What kind of file a name asks for, by its extension. */
enum class OutputKind
{
    plotFile,
    curveText,
    csv,
    impedanceText
};

/** The kind of curve file a name asks for: ".curvix" a plot file, ".txt" or ".frd" text,
    ".csv" a table, ".zma" an impedance curve (in any case); nothing for any other name. */
std::optional<OutputKind> outputKindOf (const std::string& file);

/** What is connected when a calibration is measured. */
enum class CalibrationVia
{
    loopback,
    referenceCoil
};

/** Everything the command line says. Unset values keep what the application's settings say
    (or, with --no-settings, the application's defaults). */
struct MeasureOptions
{
    bool showHelp = false, showVersion = false, json = false, noSettings = false;

    /** The curve file to write, and its kind (measuring a curve). */
    std::string outFile;
    OutputKind outKind = OutputKind::plotFile;

    /** The calibration file to write instead of a curve, and how the rig is connected. */
    std::string calibrateFile;
    CalibrationVia calibrateVia = CalibrationVia::loopback;

    /** The audio device. */
    std::optional<std::string> deviceType, input, output;
    std::optional<double> sampleRate;
    std::optional<int> blockSize;
    std::optional<std::string> connectOut, connectIn;

    /** The sweep. */
    std::optional<double> fromHz, toHz;
    std::optional<bool> sixDb, sync, fast, autoLevel, induxorLoad;
    std::optional<double> induxorOhm, induxorHenry;

    /** The output level, 0 to 1 (the window's "volume"), and the input gain in dB. */
    std::optional<double> volume, gainDb;

    /** An impedance sweep (a divider after the resistor; the second input reads the drive),
        the resistor, and the fixture's standards (.zma files; noStandards: none at all). */
    std::optional<bool> impedance;
    std::optional<double> resistorOhm;
    std::string openFile, shortFile;
    bool noStandards = false;
    std::optional<std::string> connectIn2;

    /** A calibration file to divide out (empty with noCalibration: none at all). */
    std::optional<std::string> calibrationFile;
    bool noCalibration = false;

    int passes = 1;
    std::optional<std::string> name;

    /** The verdict: against a reference curve within a tolerance, or against a band of limits. */
    std::string referenceFile, limitsFile;
    std::optional<double> toleranceDb, normaliseHz;
};

/** The outcome of reading a command line. */
struct MeasureOptionsResult
{
    /** The options; meaningful only when `error` is empty. */
    MeasureOptions options;

    /** Empty when the command line was usable, otherwise one line naming what was wrong. */
    std::string error;
};

/** Reads curvix-measure's arguments (without the program name). Values take SI multipliers and
    units where they are quantities (6.2k, 400u, 1kHz); --volume takes 0 to 1 or a level in dB
    (-12dB). Unknown options, missing or bad values, values out of the knobs' ranges, a curve
    file of an unknown kind, --out together with --calibrate, a verdict without a tolerance (or
    a tolerance without a reference), a reference together with limits, and JACK connections
    for another device type are errors. */
MeasureOptionsResult parseMeasureOptions (const std::vector<std::string>& arguments);

/** The one-line synopsis shown after a usage error. */
std::string measureUsageLine();

/** What --help prints (the man page is made from it). */
std::string measureHelpText();

} // namespace curvix::measure
