#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace curvix
{

/** What XML text from outside the program (a plot file, the settings file) may hold before it
    is refused.

    A plot file nests three levels ("plot", "data", "pt") with three attributes to a point, a
    stored state two; these limits leave plenty of room and still bound what a hostile file can
    make the reader build: element names and attribute names are kept by the framework in a
    process-wide pool that never shrinks.
*/
struct XmlLimits
{
    /** The longest text, in bytes of UTF-8: 4 MiB. */
    size_t maxBytes = 4 * 1024 * 1024;

    /** The deepest element nesting. */
    int maxDepth = 32;

    /** The most attributes one element may have. */
    int maxAttributesPerElement = 64;

    /** The most different attribute names in one document. */
    int maxAttributeNames = 256;
};

/** Parses XML text with expat into an element tree, or gives null.

    Refused: a document type declaration (its entities can make a parser read other files or
    expand without end), any entity but the five predefined ones and character references,
    anything the limits exclude, and anything that is not well-formed XML. Control characters
    other than white space, which XML does not allow but earlier writers let through, are read
    as spaces. The text is taken as it is given, whatever encoding its XML declaration names
    (decoding is the caller's). Text between elements is kept as text elements unless it is
    only white space.
*/
std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, const XmlLimits& limits = {});

/** Reads an element tree from the binary frame that juce::AudioProcessor::copyXmlToBinary
    writes (the magic number 0x21324356 and the text's length as little-endian 32-bit words,
    then the text), as juce::AudioProcessor::getXmlFromBinary does, but safely: null unless the
    text is valid UTF-8 and parseXml() accepts it. Meant for the processor state kept in the
    settings file.
*/
std::unique_ptr<juce::XmlElement> parseXmlFromBinary (const void* data, int sizeInBytes);

} // namespace curvix
