/*
 * Reads and writes the kept session as XML: a session root with a version, one live element, and a
 * slot element per filled slot. Each of these wraps a plot element produced by the plot-file code.
 * Writing goes through createSessionText, which adds the kind attribute and per-point phases for
 * impedance curves; writeSessionFile then hands the text to replaceFileContent. Reading goes from
 * file to bytes to UTF-8 text to XML parsed under a size limit. readSession then walks the
 * children with readKind and readCurve, and the first problem turns the whole read into a damaged
 * result that carries the reason. keepDamagedSessionFile moves such a file aside.
 */
#include "plots/SessionFile.h"

#include "analysis/NumberText.h"
#include "plots/PlotFile.h"
#include "plots/XmlReader.h"

#include <cmath>
#include <memory>
#include <optional>

namespace curvix
{

namespace
{
    /** The session's own elements and attributes; each curve in it is a plot (PlotFileKeys). */
    namespace SessionKeys
    {
        // Element and attribute names that both the writing and the reading functions use, so the
        // two sides stay in step.
        inline constexpr auto session = "session";
        inline constexpr auto version = "version";
        inline constexpr auto live = "live";
        inline constexpr auto slot = "slot";
        inline constexpr auto index = "index";
        inline constexpr auto hidden = "hidden";
        inline constexpr auto kind = "kind";
        inline constexpr auto impedance = "impedance";
        inline constexpr auto phase = "phase";
    } // namespace SessionKeys

    // Written into every session and compared on read: a higher version is refused, and a version
    // below 1, including a missing attribute read as 0, counts as none.
    constexpr int currentVersion = 1;

    /** Five curves at most, each as large as a plot file may be. */
    constexpr size_t maxSessionBytes = (size_t) (Session::numSlots + 1) * (size_t) maxPlotFileBytes;

    // Infinite values become NaN too, so every non-finite result marks an unmeasured level; a
    // finite double is narrowed to float.
    float readNumber (const juce::XmlElement& pt, const char* attribute)
    {
        // Not there, or not a number: nothing, where a plot file would read 0.
        const auto number = analysis::readLeadingNumber (pt.getStringAttribute (attribute).toRawUTF8());
        return number.found && std::isfinite (number.value) ? (float) number.value : std::numeric_limits<float>::quiet_NaN();
    }

    /** A curve as it was kept: every point's frequency and levels, in frequency order; nothing,
        with the reason in `problem`, when the element is not such a curve. */
    std::optional<PlotData> readCurve (const juce::XmlElement* plot, CurveKind kind, juce::String& problem)
    {
        // A null plot element, when the live or slot element has no plot child, is treated like a
        // missing data element.
        const auto* data = plot != nullptr ? plot->getChildByName (PlotFileKeys::data) : nullptr;

        if (data == nullptr)
        {
            problem = "a curve has no points";
            return std::nullopt;
        }

        PlotData curve;

        // Each point is checked before it is added, and the first failing check ends the read, so
        // a partial curve is never returned.
        for (auto* pt : data->getChildWithTagNameIterator (PlotFileKeys::point))
        {
            // An impedance keeps its phase; a response's lives in memory and in text files only.
            const auto phase = kind == CurveKind::impedance ? readNumber (*pt, SessionKeys::phase) : std::numeric_limits<float>::quiet_NaN();
            // Frequency, rms and dB are read for both kinds; only the phase depends on the kind.
            const PlotPoint point {readNumber (*pt, PlotFileKeys::frequency), readNumber (*pt, PlotFileKeys::rms), readNumber (*pt, PlotFileKeys::db), phase};

            // The count is checked first, so a curve already holding maxPlotPoints fails on its
            // next point. Equal frequencies pass the order check; only a decrease fails.
            if (curve.points.size() >= maxPlotPoints)
                problem = "a curve has more than " + juce::String (maxPlotPoints) + " points";
            else if (std::isnan (point.frequency))
                problem = "a point has no frequency";
            else if (! curve.points.isEmpty() && point.frequency < curve.points.getLast().frequency)
                problem = "the points are not in frequency order";

            if (problem.isNotEmpty())
                return std::nullopt;

            // A level is kept with its dB value or not at all.
            const bool measured = std::isfinite (point.rms) && std::isfinite (point.db);
            // A point with only one of rms and dB finite is stored with its frequency alone,
            // dropping that level and its phase.
            curve.points.add (measured ? point : PlotPoint {point.frequency});

            if (measured)
            {
                // min keeps the lowest measured index against the earlier value, and lastValid is
                // overwritten each time; e.g. measured points at 2, 3 and 7 leave lastValid at 7.
                curve.firstValid = std::min (curve.firstValid, curve.points.size() - 1);
                curve.lastValid = curve.points.size() - 1;
            }
        }

        return curve;
    }

    /** The kind an element's "kind" attribute gives: a response without one; nothing, with the
        reason in `problem`, for a kind this version does not know. */
    std::optional<CurveKind> readKind (const juce::XmlElement& element, juce::String& problem)
    {
        // A missing kind reads as a response, so sessions without the attribute load; any value
        // other than the impedance name is refused.
        if (! element.hasAttribute (SessionKeys::kind))
            return CurveKind::response;

        if (element.getStringAttribute (SessionKeys::kind) == SessionKeys::impedance)
            return CurveKind::impedance;

        problem = "a curve is of a kind this version of Curvix does not know";
        return std::nullopt;
    }

    /** A curve's plot element, with the kind and the phases an impedance keeps. */
    std::unique_ptr<juce::XmlElement> createCurveXml (juce::XmlElement& holder, const juce::String& name, const juce::String& uuid,
                                                      const PlotData& data, CurveKind kind)
    {
        // The plot element comes from the plot-file code, and a response's is returned unchanged.
        auto plot = createPlotXml (name, uuid, data);

        if (kind != CurveKind::impedance)
            return plot;

        // The kind goes on the holder, the live or slot element, which is where readKind looks,
        // not on the plot.
        holder.setAttribute (SessionKeys::kind, SessionKeys::impedance);

        if (auto* points = plot->getChildByName (PlotFileKeys::data))
        {
            // XML points and data points are matched by position; a phase is written only when it
            // is finite, so unmeasured points read back with NaN.
            int index = 0;

            for (auto* pt : points->getChildWithTagNameIterator (PlotFileKeys::point))
            {
                if (index < data.points.size())
                    if (const auto phase = data.points.getReference (index).phase; std::isfinite (phase))
                        pt->setAttribute (SessionKeys::phase, (double) phase);

                ++index;
            }
        }

        return plot;
    }

    /** The session an element holds; nothing, with the reason in `problem`, when it holds none. */
    std::optional<Session> readSession (const juce::XmlElement& root, juce::String& problem)
    {
        // A missing version reads as 0; the tag check still comes first, so a wrong root is
        // reported as that.
        const auto version = root.getIntAttribute (SessionKeys::version, 0);

        if (! root.hasTagName (SessionKeys::session))
            problem = "it is not a session of curves";
        else if (version > currentVersion)
            problem = "a newer version of Curvix wrote it";
        else if (version < 1)
            problem = "it has no version";

        if (problem.isNotEmpty())
            return std::nullopt;

        Session session;

        // Children other than live and slot are skipped; a second live element replaces the first
        // one's curve.
        for (auto* child : root.getChildIterator())
        {
            // plot may be null here, which readCurve reports as a curve without points.
            const auto* plot = child->getChildByName (PlotFileKeys::plot);

            if (child->hasTagName (SessionKeys::live))
            {
                const auto kind = readKind (*child, problem);
                // When readKind fails it has already set problem, and readCurve is not called.
                auto live = kind.has_value() ? readCurve (plot, *kind, problem) : std::optional<PlotData>();

                if (! live.has_value())
                    return std::nullopt;

                session.live = std::move (*live);
                session.liveKind = *kind;
            }
            else if (child->hasTagName (SessionKeys::slot))
            {
                // A missing index reads as -1 and fails the range check with the same message as a
                // duplicate.
                const auto index = child->getIntAttribute (SessionKeys::index, -1);

                if (! juce::isPositiveAndBelow (index, Session::numSlots) || session.slots[(size_t) index].filled)
                {
                    problem = "a slot's number is wrong or given twice";
                    return std::nullopt;
                }

                const auto kind = readKind (*child, problem);
                auto data = kind.has_value() ? readCurve (plot, *kind, problem) : std::optional<PlotData>();

                if (! data.has_value())
                    return std::nullopt;

                auto& slot = session.slots[(size_t) index];
                slot.filled = true;
                slot.kind = *kind;
                // These are read only after the curve read succeeded, which also means plot is not
                // null here.
                slot.hidden = child->getBoolAttribute (SessionKeys::hidden, false);
                // The name goes through cleanPlotName, while the uuid is kept as written.
                slot.name = cleanPlotName (plot->getStringAttribute (PlotFileKeys::name));
                slot.uuid = plot->getStringAttribute (PlotFileKeys::uuid);
                slot.data = std::move (*data);
            }
        }

        return session;
    }

    // The session stays default-constructed, so a failed read never returns part of a session.
    SessionRead damaged (const juce::String& why)
    {
        SessionRead result;
        result.status = SessionRead::Status::damaged;
        result.problem = why;
        return result;
    }
} // namespace

// The live element is always written, even with no points; slots are written only when filled,
// with their position as index.
juce::String createSessionText (const Session& session)
{
    juce::XmlElement root (SessionKeys::session);
    root.setAttribute (SessionKeys::version, currentVersion);
    auto* live = root.createNewChildElement (SessionKeys::live);
    // The live curve is written with an empty name and uuid.
    live->addChildElement (createCurveXml (*live, {}, {}, session.live, session.liveKind).release());

    for (int i = 0; i < Session::numSlots; ++i)
    {
        const auto& slot = session.slots[(size_t) i];

        if (! slot.filled)
            continue;

        auto* element = root.createNewChildElement (SessionKeys::slot);
        element->setAttribute (SessionKeys::index, i);
        // hidden is written as 1 or 0, which getBoolAttribute reads back.
        element->setAttribute (SessionKeys::hidden, slot.hidden ? 1 : 0);
        element->addChildElement (createCurveXml (*element, slot.name, slot.uuid, slot.data, slot.kind).release());
    }

    return root.toString();
}

juce::Result writeSessionFile (const juce::File& file, const Session& session)
{
    const auto text = createSessionText (session);

    // The whole text is built before the file is touched; the lambda writes its UTF-8 bytes and
    // returns the stream's result.
    return replaceFileContent (file, "session file", [&text] (juce::OutputStream& out)
                               { return out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()); });
}

SessionRead readSessionText (const juce::String& text)
{
    // The parser gets the same maxSessionBytes as the file-size check, so text passed in directly
    // is bounded as well.
    XmlLimits limits;
    limits.maxBytes = maxSessionBytes;
    const auto root = parseXml (text, limits);

    if (root == nullptr)
        return damaged ("it is not XML Curvix can read");

    juce::String problem;
    auto session = readSession (*root, problem);

    // readSession has left its reason in problem.
    if (! session.has_value())
        return damaged (problem);

    SessionRead result;
    result.status = SessionRead::Status::read;
    result.session = std::move (*session);
    return result;
}

SessionRead readSessionFile (const juce::File& file)
{
    // A missing path gives the default result, status missing with an empty session, while a
    // folder at the path counts as damaged.
    if (! file.exists())
        return {};

    if (! file.existsAsFile())
        return damaged ("it is not a file");

    // The size is checked before loading, so an oversized file is never read into memory.
    if (file.getSize() > (juce::int64) maxSessionBytes)
        return damaged ("it is too large");

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return damaged ("it cannot be read");

    const auto* text = static_cast<const char*> (bytes.getData());

    // Empty and non-UTF-8 content differ only in the message; both count as damaged.
    if (bytes.isEmpty() || ! juce::CharPointer_UTF8::isValidString (text, (int) bytes.getSize()))
        return damaged (bytes.isEmpty() ? "it is empty" : "it is not UTF-8 text");

    // The length is passed explicitly, so the conversion stops at the block's end.
    return readSessionText (juce::String::fromUTF8 (text, (int) bytes.getSize()));
}

juce::File keepDamagedSessionFile (const juce::File& file)
{
    // The kept name is the file's name plus ".damaged" in the same folder; if the move fails, an
    // empty File is returned and the original stays where it was.
    const auto kept = file.getSiblingFile (file.getFileName() + ".damaged");
    return file.moveFileTo (kept) ? kept : juce::File();
}

} // namespace curvix
