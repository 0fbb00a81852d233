/*
 * Turns XML text into a juce::XmlElement tree with expat. It refuses documents that are too large,
 * nest too deep, carry too many attributes or declare a document type or entity. parseXml checks
 * the byte count and rewrites stray control characters as spaces. It then runs one expat parse
 * with a TreeBuilder attached as the callbacks' user data; the builder keeps a stack of open
 * elements and a pending text buffer, and any refusal sets its refused flag and halts the parser.
 * The tree is handed out only if the parse succeeded and nothing was refused; otherwise the
 * builder's destructor assembles and frees the partial tree. parseXmlFromBinary strips an
 * eight-byte header and passes the text on to parseXml.
 */
#include "plots/XmlReader.h"

#include <expat.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace curvix
{

namespace
{
    /** Builds the element tree while expat reads, and stops it at anything refused. */
    class TreeBuilder
    {
    public:
        // Registers itself as expat's user data, so the builder must stay alive until parsing
        // ends; parseXml keeps it in a block that closes before the parser is freed.
        TreeBuilder (XML_Parser p, const XmlLimits& l)
            : parser (p), limits (l)
        {
            XML_SetUserData (parser, this);
            XML_SetElementHandler (parser, startElement, endElement);
            XML_SetCharacterDataHandler (parser, characterData);
            XML_SetStartDoctypeDeclHandler (parser, refuseDoctype);
            XML_SetEntityDeclHandler (parser, refuseEntity);
        }

        // Closing goes innermost first. Each close hands an element its gathered children, and
        // that element was itself gathered by its parent, so closing down to the root leaves every
        // released element owned by the tree.
        ~TreeBuilder()
        {
            // A document cut short: what was gathered still goes into the tree, which then frees it.
            while (! open.empty())
            {
                close (open.back());
                open.pop_back();
            }
        }

        std::unique_ptr<juce::XmlElement> takeRoot() { return std::move (root); }

    private:
        static TreeBuilder& of (void* userData) { return *static_cast<TreeBuilder*> (userData); }

        // The stop cannot be resumed, and the flag makes every handler ignore anything expat still
        // delivers after it.
        void stop()
        {
            refused = true;
            XML_StopParser (parser, XML_FALSE);
        }

        static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
        {
            auto& self = of (userData);

            if (self.refused)
                return;

            // open.size() is the current depth: with maxDepth 32, an element opened inside 32 open
            // ones is refused.
            if ((int) self.open.size() >= self.limits.maxDepth)
            {
                self.stop();
                return;
            }

            // Text seen so far comes before this element among the parent's children, so it is
            // stored first.
            self.flushText();
            auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
            int count = 0;

            // Expat passes attributes as a null-terminated array of name, value pairs. Each name
            // joins the document-wide set before the test, so a repeated name does not count twice
            // toward maxAttributeNames. On refusal the element is not yet in the tree, and its
            // unique_ptr frees it.
            for (auto** a = attributes; *a != nullptr; a += 2)
            {
                self.attributeNames.insert (a[0]);

                if (++count > self.limits.maxAttributesPerElement || (int) self.attributeNames.size() > self.limits.maxAttributeNames)
                {
                    self.stop();
                    return;
                }

                element->setAttribute (juce::Identifier (juce::String::fromUTF8 (a[0])), juce::String::fromUTF8 (a[1]));
            }

            // Children are gathered and put in place when their parent closes: appending them one
            // by one would walk the list of those before each time.
            if (self.open.empty())
            {
                self.open.push_back ({element.get(), {}});
                self.root = std::move (element);
            }
            else
            {
                self.open.back().children.push_back (element.get());
                // The parent's list keeps only a raw pointer, and ownership passes to the parent
                // when close() attaches it.
                self.open.push_back ({element.release(), {}});
            }
        }

        static void XMLCALL endElement (void* userData, const XML_Char*)
        {
            auto& self = of (userData);

            // After a refusal nothing more is closed here; the destructor does it.
            if (self.refused || self.open.empty())
                return;

            self.flushText();
            self.close (self.open.back());
            self.open.pop_back();
        }

        static void XMLCALL characterData (void* userData, const XML_Char* text, int length)
        {
            auto& self = of (userData);

            // Expat may deliver one run of text in several pieces, so the pieces are appended
            // until the next start or end tag flushes them. Text outside the root element is
            // dropped.
            if (! self.refused && ! self.open.empty())
                self.text.append (text, (size_t) length);
        }

        static void XMLCALL refuseDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            // Any document type declaration halts the parse, even one that declares no entities.
            of (userData).stop();
        }

        static void XMLCALL refuseEntity (void* userData, const XML_Char*, int, const XML_Char*, int,
                                          const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
        {
            of (userData).stop();
        }

        struct OpenElement
        {
            juce::XmlElement* element;
            std::vector<juce::XmlElement*> children;
        };

        // Children prepended in reverse end up in document order: children gathered as A, B, C are
        // prepended C, then B, then A.
        static void close (OpenElement& open)
        {
            for (auto child = open.children.rbegin(); child != open.children.rend(); ++child)
                open.element->prependChildElement (*child);

            open.children.clear();
        }

        void flushText()
        {
            // A run that is only white space after trimming is dropped; a kept run is stored
            // untrimmed.
            if (! text.empty() && ! open.empty() && juce::String::fromUTF8 (text.data(), (int) text.size()).trim().isNotEmpty())
                open.back().children.push_back (juce::XmlElement::createTextElement (juce::String::fromUTF8 (text.data(), (int) text.size())));

            text.clear();
        }

        XML_Parser parser;
        // Held by reference, so the limits given to parseXml must outlive the builder.
        const XmlLimits& limits;
        std::unique_ptr<juce::XmlElement> root;
        std::vector<OpenElement> open;
        // Distinct attribute names across the whole document, not per element.
        std::set<std::string> attributeNames;
        std::string text;

    public:
        // parseXml reads this after the parse to tell a refusal from a success.
        bool refused = false;
    };
    /** Control characters other than white space, raw or as character references, which XML
        does not allow but earlier writers of the same files (the framework's among them) let
        through: they become spaces, as the program makes of them in a name anyway. Works on
        the UTF-8 bytes, where all of them are plain ASCII. */
    std::string withControlCharactersAsSpaces (std::string text)
    {
        // Tab, newline and carriage return are the white space XML allows, and they pass through
        // unchanged.
        const auto isControl = [] (unsigned long c)
        { return c > 0 && c < 0x20 && c != '\t' && c != '\n' && c != '\r'; };

        std::string result;
        result.reserve (text.size());

        for (size_t i = 0; i < text.size(); ++i)
        {
            const auto c = (unsigned char) text[i];

            if (isControl (c))
            {
                result += ' ';
                continue;
            }

            // "&#N;" or "&#xN;" naming such a character.
            if (c == '&' && i + 2 < text.size() && text[i + 1] == '#')
            {
                // The test i + 2 < size made text[i + 2] readable. Example: "&#x1B;" is hex with
                // digits "1B"; j stops on ';', the value 27 is a control character, and the whole
                // reference becomes one space.
                auto j = i + 2;
                const bool hex = text[j] == 'x' || text[j] == 'X';
                j += hex ? 1 : 0;
                const auto digitsStart = j;

                // At most eight digits keep the value within 32 bits, so std::stoul cannot
                // overflow.
                while (j < text.size() && j - digitsStart < 8 && (hex ? std::isxdigit ((unsigned char) text[j]) : std::isdigit ((unsigned char) text[j])))
                    ++j;

                // A reference to tab, newline or any other allowed character fails this test and
                // is copied unchanged, byte by byte.
                if (j > digitsStart && j < text.size() && text[j] == ';'
                    && isControl (std::stoul (text.substr (digitsStart, j - digitsStart), nullptr, hex ? 16 : 10)))
                {
                    result += ' ';
                    // The loop's ++i then steps past the ';'.
                    i = j;
                    continue;
                }
            }

            result += (char) c;
        }

        return result;
    }
} // namespace

std::unique_ptr<juce::XmlElement> parseXml (const juce::String& original, const XmlLimits& limits)
{
    // This is checked before the text is copied, so an oversized string is never converted.
    if (original.getNumBytesAsUTF8() > limits.maxBytes)
        return {};

    const auto text = withControlCharactersAsSpaces (original.toStdString());
    const auto numBytes = text.size();

    // Replacement never lengthens the text, since a byte stays one byte and a reference becomes
    // one space. Empty text gives null.
    if (numBytes == 0 || numBytes > limits.maxBytes)
        return {};

    // Decoded already: the declaration's encoding, if any, no longer applies.
    auto* parser = XML_ParserCreate ("UTF-8");

    if (parser == nullptr)
        return {};

    // A random salt keeps expat's hashing of names from being predictable from the document.
    XML_SetHashSalt (parser, (unsigned long) juce::Random::getSystemRandom().nextInt64());

    std::unique_ptr<juce::XmlElement> root;

    {
        TreeBuilder builder (parser, limits);
        // The whole text goes in one call marked final, so an unclosed element makes the parse
        // fail.
        const auto status = XML_Parse (parser, text.data(), (int) numBytes, XML_TRUE);

        // Both are checked because the refused flag catches a refusal however expat reports the
        // stopped parse.
        if (status == XML_STATUS_OK && ! builder.refused)
            root = builder.takeRoot();
    }

    XML_ParserFree (parser);
    return root;
}

std::unique_ptr<juce::XmlElement> parseXmlFromBinary (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;
    constexpr int headerSize = 8;

    // The header is eight bytes, the magic word and then the stored length; a buffer no longer
    // than that holds no text.
    if (data == nullptr || sizeInBytes <= headerSize || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};

    const auto storedLength = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));

    // A stored length of zero or below gives null.
    if (storedLength <= 0)
        return {};

    // Taking the shorter of the stored and available lengths keeps reading inside the buffer: a
    // 100-byte buffer that claims 500 bytes gives 92.
    const auto length = juce::jmin (sizeInBytes - headerSize, storedLength);
    const auto* text = static_cast<const char*> (data) + headerSize;

    if (! juce::CharPointer_UTF8::isValidString (text, length))
        return {};

    // The default limits apply.
    return parseXml (juce::String::fromUTF8 (text, length));
}

} // namespace curvix
