#pragma once

#include "plots/PlotData.h"

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

namespace curvix::measure
{

/** Where curvix-measure talks to, and what stops it. */
struct MeasureIo
{
    /** The result: a line of text, or the JSON report. */
    std::ostream& out;

    /** Errors, notes, and the progress line. */
    std::ostream& err;

    /** Show a progress line (err is a terminal). */
    bool progress = false;

    /** Raised by Ctrl+C or SIGTERM: the tone fades out and nothing is written. */
    const std::atomic<bool>& stopRequested;
};

/** Runs curvix-measure on its arguments (without the program name) and returns its exit status
    (see ExitStatus). Needs no message loop of its own: it makes the framework's. */
int runMeasure (const std::vector<std::string>& arguments, MeasureIo io);

/** Several passes of one sweep as one curve: at each point the mean of the levels (linear) and of
    the phases of the passes that measured it, in dB against the curve's first point as each pass
    has it. One pass is returned as it is; passes of different tables give nothing. */
PlotData averagePasses (const std::vector<PlotData>& passes);

} // namespace curvix::measure
