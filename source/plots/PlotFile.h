#pragma once

#include "plots/PlotData.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>

namespace curvix
{

//==============================================================================
/** The most a plot file may hold, in bytes, before the reader refuses it: 4 MiB.

    A saved sweep of 270 points takes about 20 kB, so this leaves room for curves far longer
    than any the program measures, while a file that is plainly not a plot (a recording, a
    disk image, an endless device) is refused before it is read into memory.
*/
constexpr juce::int64 maxPlotFileBytes = 4 * 1024 * 1024;

/** The most points a plot file may hold before the reader refuses it: 20000.

    The program's sweep has 270 points; the limit keeps a loaded curve cheap to draw and to
    export, and keeps the load of a file whose points are out of frequency order (each one
    inserted in front of the others) well below a second.
*/
constexpr int maxPlotPoints = 20000;

/** The longest plot name kept, in characters: a name is a label, and a longer one written with
    every character escaped would be more than the reader takes back. */
constexpr int maxPlotNameLength = 1024;

//==============================================================================
/** The names of a plot file's elements and attributes. */
namespace PlotFileKeys
{
    inline constexpr auto plot = "plot";
    inline constexpr auto name = "name";
    inline constexpr auto uuid = "uuid";
    inline constexpr auto data = "data";
    inline constexpr auto point = "pt";
    inline constexpr auto frequency = "f";
    inline constexpr auto rms = "rms";
    inline constexpr auto db = "db";
} // namespace PlotFileKeys

/** Builds the element tree of a plot file: a "plot" element with the attributes "name" and
    "uuid", holding one "data" element with one "pt" element per point of the series.

    Each "pt" carries "f", "rms" and "db" in this order, every value the point's 32-bit float
    widened to double as juce::XmlElement::setAttribute (const juce::Identifier&, double)
    writes it; a NaN level (an unmeasured point) is written as nan. The points follow the
    series in index order, unmeasured ones included.
*/
std::unique_ptr<juce::XmlElement> createPlotXml (const juce::String& name,
                                                 const juce::String& uuid,
                                                 const PlotData& data);

/** The exact text of a plot file for the given plot, as writePlotFile() writes it: the
    element tree of createPlotXml() in juce::XmlElement's default text format (an XML
    declaration with UTF-8 encoding, CR LF line ends, indented children, attributes wrapped
    onto further lines once a line passes 60 characters).
*/
juce::String createPlotFileText (const juce::String& name,
                                 const juce::String& uuid,
                                 const PlotData& data);

/** Saves a stored curve as a plot file, replacing whatever the file held.

    The text is written to a temporary file beside the target and moved into place only once
    it is complete, so a failed save never leaves a half-written file where a good one was.
    Returns a failing result, with a message naming the file, when the file cannot be
    written: no file chosen, the path is a folder or some other thing than a plain file, the
    folder does not exist or cannot be written, the disk is full; or when the curve has more
    than maxPlotPoints points, which the reader would refuse (the message suggests text).
*/
juce::Result writePlotFile (const juce::File& file,
                            const juce::String& name,
                            const juce::String& uuid,
                            const PlotData& data);

//==============================================================================
/** What a plot file gives when it is loaded: the plot's name and its series.

    The uuid stored in the file is not part of it: a loaded plot is a new curve in the plot
    view and always gets a new uuid from the caller.
*/
struct LoadedPlot
{
    /** The root element's "name" attribute; empty when the file has none. */
    juce::String name;

    /** The points of the file's first "data" element, levels derived anew from "rms";
        no current point. */
    PlotData data;
};

/** Loads a plot file.

    The root element's tag plays no part; its first child element tagged "data" holds the
    points, one "pt" child each (other children are skipped), read in document order: "f"
    and "rms" as numbers (a missing attribute reads as 0, so a "pt" without "f" is a point at
    0 Hz), "db" ignored because every level is derived again from "rms" (see
    PlotData::addPoint). A "data" element without "pt" children gives an empty series.

    Returns nothing, so that the slot the plot was meant for stays as it was, when: nothing
    or something other than a plain file is at the path; the file is larger than
    maxPlotFileBytes; its text is not XML that parseXml() accepts (no document type, no
    entities of its own, within the nesting and attribute limits of XmlLimits); it has
    no root element or no "data" element; a "pt" has a NaN "f"; or it holds more than
    maxPlotPoints points.
*/
std::optional<LoadedPlot> readPlotFile (const juce::File& file);

/** Loads a plot file's content from memory: the same as readPlotFile() once the bytes are
    read. The bytes are decoded as UTF-8, as UTF-16 when a byte-order mark says so, and
    otherwise, when they are not valid UTF-8, as Windows-1252 (files other tools write in an
    8-bit encoding such as Latin-1).
*/
std::optional<LoadedPlot> readPlotFileData (const void* data, size_t numBytes);

/** Loads a plot file's content from its text: the same as readPlotFile() once the text is
    decoded.
*/
std::optional<LoadedPlot> readPlotFileText (const juce::String& text);

//==============================================================================
/** Where the save dialog starts for a plot of the given name: in the user's documents
    folder, the file named after the plot with every " " replaced by "-" and then made legal
    by juce::File::createLegalFileName ("my pickup 1" proposes "my-pickup-1"). An unnamed
    plot, or one whose name leaves nothing usable as a file name (only dots, say), proposes
    the documents folder itself.
*/
juce::File proposedPlotFile (const juce::String& name);

/** As proposedPlotFile (name), in the given folder instead of the documents folder. */
juce::File proposedPlotFile (const juce::String& name, const juce::File& folder);

/** A plot name as read from a file, with control characters and code points that XML cannot
    carry replaced by spaces. */
juce::String cleanPlotName (const juce::String& name);

//==============================================================================
/** Replaces the content of a file in one step, for the plot file and the CSV export.

    writeContent writes the new content to a stream and returns false if it could not make all
    of it. The content then goes to a temporary file in the target's folder, every write checked
    and the file's final size compared with the content's, and only a complete file replaces
    the target. If anything fails (no file chosen, a folder or some other thing than a plain
    file at the path, a missing or unwritable folder, a full disk, a file-size limit, a failed
    rename), the target keeps its old content, the temporary file is removed, and the result
    fails with a message that names the file and says why: what is one of the texts "plot
    file" or "CSV file", used in it.

    The new file gets the old file's permission bits (and its owner and group where the system
    allows), and a target that is a symbolic link (or a chain of them) keeps being one: the file
    it points to is replaced, in that file's folder.
*/
juce::Result replaceFileContent (const juce::File& target,
                                 const juce::String& what,
                                 const std::function<bool (juce::OutputStream&)>& writeContent);

} // namespace curvix
