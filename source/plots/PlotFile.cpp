#include "plots/PlotFile.h"

#include "analysis/NumberText.h"
#include "plots/XmlReader.h"

#include <cmath>
#include <cstring>
#include <vector>

#if ! JUCE_WINDOWS
# include <sys/stat.h>
#endif

namespace curvix
{

namespace
{
    /** Writes one number of a point: the float widened to double, as the framework writes
        doubles. A NaN is written as the framework writes it, nan, without handing it to the
        framework's number formatting, which converts its argument to an integer on the way
        (undefined for a NaN).
    */
    void setNumber (juce::XmlElement& element, const char* attribute, float value)
    {
        if (std::isnan (value))
            element.setAttribute (attribute, "nan");
        else
            element.setAttribute (attribute, static_cast<double> (value));
    }

    /** Narrows a number read from a file to a float the way the hardware rounds, but without
        the undefined behaviour of converting a double beyond the float range: such values
        become infinities of their sign.
    */
    float toFloat (double value) noexcept
    {
        // Halfway between the largest float and the next power of two: from here on, rounding
        // to nearest gives infinity.
        constexpr double firstToInfinity = 0x1.ffffffp127;

        if (std::abs (value) >= firstToInfinity)
            return std::signbit (value) ? -std::numeric_limits<float>::infinity()
                                        : std::numeric_limits<float>::infinity();

        return static_cast<float> (value);
    }

    /** The value of a number in a file: 0 for text that is no number, NaN for nan, an infinity
        for inf or a number beyond the range of a double. */
    double readNumber (const juce::String& text)
    {
        return analysis::readLeadingNumber (text.toRawUTF8()).value;
    }

    /** Text in the Windows-1252 encoding, the 8-bit encoding of most text that is not UTF-8: bytes
        below 0x80 and from 0xa0 on are the same code points as in Latin-1, the ones between are
        typographic characters; the five bytes Windows-1252 leaves unassigned read as themselves.
    */
    juce::String decodeWindows1252 (const char* text, int length)
    {
        static constexpr juce::juce_wchar between[32] = {
            0x20ac, 0x81, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8d, 0x017d, 0x8f,
            0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x9d, 0x017e, 0x0178};

        juce::String decoded;
        decoded.preallocateBytes ((size_t) length * 2);

        for (int i = 0; i < length; ++i)
        {
            const auto byte = static_cast<unsigned char> (text[i]);
            decoded += (byte >= 0x80 && byte < 0xa0) ? between[byte - 0x80] : static_cast<juce::juce_wchar> (byte);
        }

        return decoded;
    }

    /** True when something exists at the path and it is a plain file (not a folder, a device,
        a pipe or a socket), following symbolic links.
    */
    bool isPlainFile (const juce::File& file)
    {
#if JUCE_WINDOWS
        return file.existsAsFile();
#else
        struct stat info = {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#endif
    }

    /** How many symbolic links a save follows before it takes them for a circle (as the
        system's own limit does). */
    constexpr int maxSymbolicLinkHops = 40;

    /** Who may read and write a file that a save replaces: the new file is a new inode, made
        with the framework's default permissions, and gets the old one's instead (a private file
        stays private, a shared one stays writable for its group). */
    class PermissionKeeper
    {
    public:
        /** The permissions of the file at the path, if there is one. */
        static PermissionKeeper of (const juce::File& file)
        {
            PermissionKeeper keeper;
#if ! JUCE_WINDOWS
            keeper.known = ::stat (file.getFullPathName().toRawUTF8(), &keeper.old) == 0;
#else
            juce::ignoreUnused (file);
#endif
            return keeper;
        }

        /** Gives the file the kept permissions (and, where the system allows it, the owner and
            group); false when the permission bits could not be set. Nothing to keep is fine. */
        bool applyTo (const juce::File& file) const
        {
#if ! JUCE_WINDOWS
            if (! known)
                return true;

            const auto path = file.getFullPathName().toRawUTF8();

            // The owner first: changing it clears the set-user-ID bits, which the mode then sets
            // again. Only the superuser may give a file away, so a refusal here is no failure.
            [[maybe_unused]] const auto owned = ::chown (path, old.st_uid, old.st_gid);
            return ::chmod (path, old.st_mode & 07777) == 0;
#else
            juce::ignoreUnused (file);
            return true;
#endif
        }

    private:
        bool known = false;
#if ! JUCE_WINDOWS
        struct stat old = {};
#endif
    };

    /** The first child element tagged exactly "data" (tags are case-sensitive). */
    const juce::XmlElement* findDataElement (const juce::XmlElement& root)
    {
        for (auto* child : root.getChildIterator())
            if (child->getTagName() == PlotFileKeys::data)
                return child;

        return nullptr;
    }
} // namespace

//==============================================================================
std::unique_ptr<juce::XmlElement> createPlotXml (const juce::String& name,
                                                 const juce::String& uuid,
                                                 const PlotData& data)
{
    auto plot = std::make_unique<juce::XmlElement> (PlotFileKeys::plot);
    plot->setAttribute (PlotFileKeys::name, name.substring (0, maxPlotNameLength));
    plot->setAttribute (PlotFileKeys::uuid, uuid);

    auto* points = plot->createNewChildElement (PlotFileKeys::data);

    for (const auto& point : data.points)
    {
        auto* pt = points->createNewChildElement (PlotFileKeys::point);
        setNumber (*pt, PlotFileKeys::frequency, point.frequency);
        setNumber (*pt, PlotFileKeys::rms, point.rms);
        setNumber (*pt, PlotFileKeys::db, point.db);
    }

    return plot;
}

juce::String createPlotFileText (const juce::String& name,
                                 const juce::String& uuid,
                                 const PlotData& data)
{
    juce::MemoryOutputStream text;
    createPlotXml (name, uuid, data)->writeTo (text, juce::XmlElement::TextFormat());
    return text.toUTF8();
}

juce::Result writePlotFile (const juce::File& file,
                            const juce::String& name,
                            const juce::String& uuid,
                            const PlotData& data)
{
    // A curve loaded from a long export may hold more points than the reader takes back: such
    // a file is not written at all, rather than written and then refused at the next load.
    if (data.points.size() > maxPlotPoints)
        return juce::Result::fail ("The plot file \"" + file.getFullPathName() + "\" could not be written: the curve has " + juce::String (data.points.size()) + " points, more than a plot file holds (" + juce::String (maxPlotPoints) + "); save it as text (.txt) instead.");

    const auto xml = createPlotXml (name, uuid, data);

    const auto writeXml = [&xml] (juce::OutputStream& out)
    {
        xml->writeTo (out, juce::XmlElement::TextFormat());
        return true;
    };

    return replaceFileContent (file, "plot file", writeXml);
}

//==============================================================================
std::optional<LoadedPlot> readPlotFile (const juce::File& file)
{
    if (file == juce::File() || ! isPlainFile (file) || file.getSize() > maxPlotFileBytes)
        return {};

    juce::FileInputStream in (file);

    if (in.failedToOpen())
        return {};

    // Read at most one byte more than allowed: the file may have grown since its size was taken.
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, static_cast<ssize_t> (maxPlotFileBytes + 1));

    return readPlotFileData (bytes.getData(), bytes.getSize());
}

std::optional<LoadedPlot> readPlotFileData (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > static_cast<size_t> (maxPlotFileBytes))
        return {};

    // Plot files are UTF-8 as written, or UTF-16 with a byte-order mark, which the framework
    // decodes. The UTF-8 byte-order mark is skipped here: the framework reads past a file that
    // holds only that.
    const auto* bytes = static_cast<const unsigned char*> (data);
    const bool utf16 = numBytes >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff));

    if (utf16)
    {
        if (numBytes < 4)
            return {};

        return readPlotFileText (juce::String::createStringFromData (data, static_cast<int> (numBytes)));
    }

    const bool utf8Mark = numBytes >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf;
    const auto* text = reinterpret_cast<const char*> (bytes + (utf8Mark ? 3 : 0));
    const auto length = static_cast<int> (numBytes - (utf8Mark ? 3 : 0));

    if (length == 0)
        return {};

    if (juce::CharPointer_UTF8::isValidString (text, length))
        return readPlotFileText (juce::String::fromUTF8 (text, length));

    // Not UTF-8 and no mark says otherwise: a file written by another tool in an 8-bit encoding,
    // read as Windows-1252 (of which Latin-1's printable characters are a part).
    if (utf8Mark)
        return {};

    return readPlotFileText (decodeWindows1252 (text, length));
}

juce::String cleanPlotName (const juce::String& name)
{
    // A name is shown in a label and written back into XML and CSV: control characters other
    // than white space, and code points XML cannot carry, become spaces.
    const auto kept = name.substring (0, maxPlotNameLength);
    juce::String cleaned;
    cleaned.preallocateBytes (kept.getNumBytesAsUTF8());

    for (auto p = kept.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const bool whiteSpace = c == '\t' || c == '\n' || c == '\r';
        const bool unusable = (c < 0x20 && ! whiteSpace) || c == 0x7f || (c >= 0xd800 && c <= 0xdfff) || c == 0xfffe || c == 0xffff || c > 0x10ffff;
        cleaned += unusable ? juce::juce_wchar (' ') : c;
    }

    return cleaned;
}

std::optional<LoadedPlot> readPlotFileText (const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > static_cast<size_t> (maxPlotFileBytes))
        return {};

    const auto root = parseXml (text);

    if (root == nullptr)
        return {};

    const auto* dataElement = findDataElement (*root);

    if (dataElement == nullptr)
        return {};

    LoadedPlot plot;
    plot.name = cleanPlotName (root->getStringAttribute (PlotFileKeys::name));

    int numPoints = 0;

    for (auto* pt : dataElement->getChildIterator())
    {
        if (pt->getTagName() != PlotFileKeys::point)
            continue;

        if (++numPoints > maxPlotPoints)
            return {};

        // A missing attribute reads as an empty text, whose value is 0.
        const auto frequency = readNumber (pt->getStringAttribute (PlotFileKeys::frequency));

        if (std::isnan (frequency))
            return {};

        const auto rms = readNumber (pt->getStringAttribute (PlotFileKeys::rms));
        plot.data.addPoint (toFloat (frequency), toFloat (rms));
    }

    plot.data.currentIndex = PlotData::noCurrentIndex;
    return plot;
}

//==============================================================================
juce::File proposedPlotFile (const juce::String& name)
{
    return proposedPlotFile (name, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
}

juce::File proposedPlotFile (const juce::String& name, const juce::File& documents)
{
    if (name.isEmpty())
        return documents;

    const auto fileName = juce::File::createLegalFileName (name.replace (" ", "-"));

    // Nothing left, or only dots ("." and ".." would name the folder itself or its parent).
    if (fileName.isEmpty() || fileName.containsOnly ("."))
        return documents;

    // Joined by hand: juce::File::getChildFile takes a name beginning with "~" for a path of
    // its own, in some user's home folder.
    return juce::File (documents.getFullPathName() + juce::File::getSeparatorString() + fileName);
}

//==============================================================================
juce::Result replaceFileContent (const juce::File& target,
                                 const juce::String& what,
                                 const std::function<bool (juce::OutputStream&)>& writeContent)
{
    if (target == juce::File())
        return juce::Result::fail ("No file was chosen for the " + what + ".");

    const auto failure = [&target, &what] (const juce::String& reason)
    {
        return juce::Result::fail ("The " + what + " \"" + target.getFullPathName() + "\" could not be written: " + reason);
    };

    const auto reasonOf = [] (const juce::Result& status, const char* fallback)
    {
        const auto message = status.getErrorMessage();
        return message.isNotEmpty() ? message : juce::String (fallback);
    };

    // Through a symbolic link the file it points to is replaced, and the link stays a link.
    auto destination = target;

    for (int hops = 0; destination.isSymbolicLink(); ++hops)
    {
        if (hops == maxSymbolicLinkHops)
            return failure ("its symbolic links lead round in a circle.");

        destination = destination.getLinkedTarget();
    }

    if (destination.isDirectory())
        return failure ("it is a folder.");

    if (destination.exists() && ! isPlainFile (destination))
        return failure ("it is not a plain file.");

    const auto folder = destination.getParentDirectory();

    if (! folder.isDirectory())
        return failure ("\"" + folder.getFullPathName() + (folder.exists() ? "\" is not a folder." : "\" does not exist."));

    // The whole content is made first; what reaches the disk is then checked write by write
    // and by its final size, since a full disk or a file-size limit can cut a file short while
    // the stream still reports success after its last flush.
    juce::MemoryOutputStream content;

    if (! writeContent (content))
        return failure ("not everything could be written.");

    const auto expectedSize = (juce::int64) content.getDataSize();
    const auto keeper = PermissionKeeper::of (destination);
    juce::TemporaryFile temporary (destination, juce::TemporaryFile::useHiddenFile);

    {
        // Unbuffered: every write goes straight to the file and says whether all of it arrived.
        juce::FileOutputStream out (temporary.getFile(), 0);

        if (out.failedToOpen())
            return failure (reasonOf (out.getStatus(), "it cannot be created."));

        out.setPosition (0);
        const auto truncated = out.truncate();

        if (truncated.failed())
            return failure (reasonOf (truncated, "it cannot be emptied."));

        constexpr size_t chunk = 65536;

        for (size_t written = 0; written < content.getDataSize(); written += chunk)
        {
            const auto length = juce::jmin (chunk, content.getDataSize() - written);

            if (! out.write (juce::addBytesToPointer (content.getData(), written), length) || out.getStatus().failed())
                return failure (reasonOf (out.getStatus(), "the disk is full or the file is too large."));
        }

        out.flush();

        if (out.getStatus().failed())
            return failure (reasonOf (out.getStatus(), "writing failed."));
    }

    if (temporary.getFile().getSize() != expectedSize)
        return failure ("only part of it could be written (the disk is full or the file is too large).");

    if (! keeper.applyTo (temporary.getFile()))
        return failure ("its permissions could not be kept.");

    if (! temporary.overwriteTargetFileWithTemporary())
        return failure ("the written file could not be moved into its place.");

    return juce::Result::ok();
}

} // namespace curvix
