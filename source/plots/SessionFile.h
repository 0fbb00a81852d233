#pragma once

#include "plots/PlotData.h"

#include <juce_core/juce_core.h>

#include <array>

namespace curvix
{

/**
    The curves of a running Curvix, as they are kept between runs: the four slots (curve,
    name, identity and whether it is hidden) and the live curve.

    The file lies beside the settings file (~/.Curvix/Curvix.session) and is XML: a "session"
    element (attribute "version", 1) holding a "live" element and one "slot" element per filled
    slot (attributes "index", 0 to 3, and "hidden", 0 or 1), each with one "plot" element in
    the layout of a plot file. Unlike a loaded plot file, every point comes back exactly as it
    was kept, its level in dB included, and a slot keeps its uuid.

    An impedance curve (the live one or a slot's) has the attribute "kind" with the value
    "impedance" on its "live" or "slot" element, and each of its measured points keeps its
    phase in degrees in a "phase" attribute; a response has neither, so that sessions from
    before impedance curves read as responses, and a response is kept as it always was.
*/
struct Session
{
    /** The number of slots a session keeps. */
    static constexpr int numSlots = 4;

    /** One slot's record. */
    struct Slot
    {
        bool filled = false;
        juce::String name, uuid;
        bool hidden = false;
        PlotData data;
        CurveKind kind = CurveKind::response;
    };

    std::array<Slot, numSlots> slots;

    /** The live curve: the sweep table's points, unmeasured ones included; no data when the
        live curve had none. */
    PlotData live;

    /** What the live curve holds. */
    CurveKind liveKind = CurveKind::response;
};

/** The name of the session file, in the settings folder. */
constexpr const char* sessionFileName = "Curvix.session";

/** The text of a session file. */
juce::String createSessionText (const Session& session);

/** Writes a session file the way plot files are written: to a temporary file beside it, moved
    into place only when complete, so that a failed write leaves the previous session as it
    was. The result says why a write failed. */
juce::Result writeSessionFile (const juce::File& file, const Session& session);

/** What reading a session file gave. */
struct SessionRead
{
    enum class Status
    {
        missing,  ///< no file: the first run, or the curves were never kept
        read,     ///< the session is in `session`
        damaged   ///< a file is there but is no session Curvix can use; `problem` says why
    };

    Status status = Status::missing;
    Session session;
    juce::String problem;
};

/** Reads a session file. A missing file gives an empty session and status missing; anything
    that is not a whole session this version of Curvix wrote (no XML, another root, a newer
    version, a slot index out of range or given twice, a kind other than "impedance", a point
    without a frequency or out of frequency order, more points than a plot file may hold) gives an empty session and status
    damaged: a session is restored whole or not at all. */
SessionRead readSessionFile (const juce::File& file);

/** As readSessionFile(), from the file's text. */
SessionRead readSessionText (const juce::String& text);

/** Keeps a damaged session file beside the settings under another name (Curvix.session.damaged,
    replacing an older one), so that nothing of it is lost when the next session is written.
    Returns where it went, or no file if it could not be moved. */
juce::File keepDamagedSessionFile (const juce::File& file);

} // namespace curvix
