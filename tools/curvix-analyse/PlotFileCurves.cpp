/*
 * Reads one plot file through the application's reader and returns it as a single named curve, or
 * as an error listing the kinds of file that cannot be loaded.
 */
#include "PlotFileCurves.h"

#include "plots/PlotFile.h"

#include <filesystem>

namespace curvix::analyse
{

analysis::CurveReadResult readPlotFileCurves (const std::string& path)
{
    analysis::CurveReadResult result;

    // The framework's files want absolute paths; the command line may give relative ones.
    std::error_code error;
    // The non-throwing overload: a path that cannot be made absolute yields the same error as an
    // unreadable file.
    const auto absolute = std::filesystem::absolute (path, error);
    const auto plot = error ? std::nullopt : readPlotFile (juce::File (juce::String::fromUTF8 (absolute.string().c_str())));

    if (! plot)
    {
        result.error = "not a plot file that can be loaded (damaged or not plain XML, no data, more than " + std::to_string (maxPlotPoints) + " points or larger than " + std::to_string (maxPlotFileBytes / (1024 * 1024)) + " MiB)";
        return result;
    }

    analysis::NamedCurve curve;
    curve.name = plot->name.toStdString();

    curve.points = curvePoints (plot->data);

    result.curves.push_back (std::move (curve));
    return result;
}

} // namespace curvix::analyse
