#pragma once

#include "analysis/CurveText.h"
#include "plots/PlotFile.h"

#include <optional>
#include <string>
#include <vector>

namespace curvix
{

/**
    A curve file read for use: a slot's load in the editor and curvix-analyse both read files
    through read(), so that they take the same files and refuse the same ones.

    The kind of file is told by its content (see analysis::detectCurveFileKind()): a plot file
    (Curvix's XML), Curvix's CSV export, or two-column text as other tools write it. A file that
    cannot be used gives no curve and says why; what each caller then tells its user (a message
    box, a line on the error output) is the caller's to word.
*/
struct CurveFileImport
{
    /** Why a file gave no curves. */
    enum class Refusal
    {
        /** The file was read. */
        none,

        /** Not a plain file, missing, unreadable, or too large: `reason` says which. */
        unreadableFile,

        /** XML that the plot-file reader does not take (damaged, no data, too many points). */
        notAPlotFile,

        /** Text that the curve-text readers refuse: `reason` says why, with the line. */
        unreadableText,

        /** Reading it took more memory than there was. */
        notEnoughMemory
    };

    /** How the curve of a two-column text file is named. */
    enum class TextCurveName
    {
        /** After the file, without folder and extension. */
        fileName,

        /** As the file's comment header names it (see analysis::curveTextHeaderName()), else
            after the file. */
        headerOrFileName
    };

    /** Why nothing was read; Refusal::none when the file was. */
    Refusal refusal = Refusal::none;

    /** The reader's sentence for unreadableFile and unreadableText; empty otherwise. */
    std::string reason;

    /** A plot file's name and series exactly as the plot-file reader gives them (levels derived
        from its rms values); nothing for text. */
    std::optional<LoadedPlot> plot;

    /** The file's curves in its order: a plot file's one curve (its name, its points with
        unmeasured ones as gaps), a table's columns, or the text's one curve. A curve may hold
        no level at all: whether that refuses it is the caller's decision. */
    std::vector<analysis::NamedCurve> curves;

    /** True when the file gave its curves. */
    bool wasRead() const noexcept { return refusal == Refusal::none; }

    /** Reads the file at a path (relative paths are taken from the working folder). Throws
        nothing: running out of memory is Refusal::notEnoughMemory. */
    static CurveFileImport read (const std::string& path, TextCurveName naming);
};

} // namespace curvix
