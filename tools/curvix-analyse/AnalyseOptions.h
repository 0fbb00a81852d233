#pragma once

#include "analysis/PickupCircuit.h"

#include <optional>
#include <string>
#include <vector>

namespace curvix::analyse
{

/** What the analyser was asked to do. */
enum class AnalyseAction
{
    /** Analyse every curve of every file. */
    analyseCurves,

    /** Derive a pickup's values from a curve without and one with an added capacitor. */
    pickupValues,

    /** Fit a pickup's circuit to each impedance curve. */
    impedanceValues,

    /** Print the help text. */
    showHelp
};

/** The pickup mode's inputs. */
struct PickupOptions
{
    /** The curve of the pickup as it is. */
    std::string pickupFile;

    /** The curve with the capacitor across the pickup's output, and the capacitor, in farads. */
    std::string capacitorFile;
    double addedCapacitanceF = 0.0;

    /** The coil's DC resistance, in ohms, when given. */
    std::optional<double> dcResistanceOhm;

    /** The measurement's load resistance and cable capacitance. */
    double loadResistanceOhm = 1.0e6;
    double loadCapacitanceF = 0.0;

    /** The load to predict the response under. */
    analysis::PickupLoad predictLoad;
};

/** Everything the command line says. */
struct AnalyseOptions
{
    AnalyseAction action = AnalyseAction::analyseCurves;

    /** True for JSON output instead of a table. */
    bool json = false;

    /** The files to analyse (analyseCurves) or fit (impedanceValues). */
    std::vector<std::string> files;

    /** The pickup mode's inputs (pickupValues). */
    PickupOptions pickup;
};

/** The outcome of reading a command line. */
struct AnalyseOptionsResult
{
    /** The options; meaningful only when `error` is empty. */
    AnalyseOptions options;

    /** Empty when the command line was usable, otherwise one line naming what was wrong. */
    std::string error;
};

/** Reads the analyser's arguments (without the program name). Values take SI multipliers and
    units (1n, 470pF, 6.2k, 1M). Unknown options, missing or bad values, options of the pickup
    mode without --pickup, files in pickup mode, --impedance with --pickup and no files at all
    are errors. --impedance takes the files that follow it and any others alike
    (--impedance=FILE too). */
AnalyseOptionsResult parseAnalyseOptions (const std::vector<std::string>& arguments);

/** The one-line synopsis shown after a usage error. */
std::string analyseUsageLine();

/** What --help prints. */
std::string analyseHelpText();

} // namespace curvix::analyse
