#pragma once

#include "analysis/CurveText.h"

#include <string>

namespace curvix::analyse
{

/** Reads a plot file (the application's XML format) as one named curve: the plot's name and
    its points, with unmeasured points as gaps. The only place where the analyser meets the
    application's plot-file reader. */
analysis::CurveReadResult readPlotFileCurves (const std::string& path);

} // namespace curvix::analyse
