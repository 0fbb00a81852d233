/*
 * Reads a curve file for every caller the same way. read() loads the bytes, lets their content
 * choose the reader, and turns each failure into a Refusal, some with a reason. Plot XML goes to
 * readPlot(), which keeps the loaded plot and also lists it as one named curve. Other text goes to
 * readText(), which names the curve and passes the bytes to the curve-text readers. Running out of
 * memory anywhere on that path is returned as a refusal, not thrown.
 */
#include "plots/CurveFileImport.h"

#include "analysis/CurveTextHeader.h"

#include <filesystem>
#include <new>

namespace curvix
{

namespace
{
    CurveFileImport refused (CurveFileImport::Refusal refusal, std::string reason = {})
    {
        CurveFileImport result;
        result.refusal = refusal;
        result.reason = std::move (reason);
        return result;
    }

    CurveFileImport readPlot (const std::string& bytes)
    {
        auto loaded = readPlotFileData (bytes.data(), bytes.size());

        if (! loaded.has_value())
            return refused (CurveFileImport::Refusal::notAPlotFile);

        CurveFileImport result;
        result.curves.push_back ({loaded->name.toStdString(), curvePoints (loaded->data)});
        result.plot = std::move (loaded);
        return result;
    }

    CurveFileImport readText (const std::string& bytes, const std::string& path, CurveFileImport::TextCurveName naming)
    {
        // With fileName naming the header is never read. An empty header name also falls back to
        // the path's stem, so "data/room.frd" gives "room".
        auto name = naming == CurveFileImport::TextCurveName::headerOrFileName ? analysis::curveTextHeaderName (bytes) : std::string();

        if (name.empty())
            name = std::filesystem::path (path).stem().string();

        auto read = analysis::readCurveText (bytes, name);

        if (! read.error.empty())
            return refused (CurveFileImport::Refusal::unreadableText, std::move (read.error));

        CurveFileImport result;
        result.curves = std::move (read.curves);
        return result;
    }
} // namespace

CurveFileImport CurveFileImport::read (const std::string& path, TextCurveName naming)
{
    // A file at the readers' bounds on a small machine may take more memory than there is:
    // a refusal like any other.
    try
    {
        const auto file = analysis::readFileBytes (path);

        if (! file.error.empty())
            return refused (Refusal::unreadableFile, file.error);

        if (analysis::detectCurveFileKind (file.bytes) == analysis::CurveFileKind::plotXml)
            return readPlot (file.bytes);

        return readText (file.bytes, path, naming);
    }
    catch (const std::bad_alloc&)
    {
        return refused (Refusal::notEnoughMemory);
    }
}

} // namespace curvix
