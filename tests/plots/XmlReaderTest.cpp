/*
 * Tests parseXml and parseXmlFromBinary. Text from outside is accepted only when it is plain XML
 * within the limits of XmlLimits. The tree built must match what juce::XmlDocument builds from the
 * same text. Binary-framed state is read only when both its header and its text hold up. Malformed
 * and oversized inputs are gathered in tables of cases, and each case is checked only for a null
 * or non-null result.
 */
#include "plots/XmlReader.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

using namespace curvix;

namespace
{
// Builds depth opening tags followed by as many closing tags, giving one element depth levels
// deep; nested ("x", 2) gives <x><x></x></x>.
juce::String nested (const juce::String& tag, int depth)
{
    return juce::String::repeatedString ("<" + tag + ">", depth) + juce::String::repeatedString ("</" + tag + ">", depth);
}

// Builds one empty element carrying count attributes, each named by the prefix followed by its
// index; ("a", 2) gives <e a0="" a1=""/>.
juce::String elementWithAttributes (const juce::String& prefix, int count)
{
    juce::String text ("<e");

    for (int i = 0; i < count; ++i)
        text << " " << prefix << i << "=\"\"";

    return text + "/>";
}
} // namespace

TEST (XmlReader, ReadsPlainXmlAndRefusesWhatFilesFromOutsideMustNotHold)
{
    struct Case
    {
        const char* description;
        juce::String text;
        bool accepted;
    };

    // The nesting and attribute cases sit one on each side of the XmlLimits defaults, so both
    // edges of each limit are checked. The last case has five elements of 60 attributes each, 300
    // distinct names in all, and that document must be refused.
    const Case cases[] = {
        {"a plot", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<plot name=\"a &amp; b\"><data><pt f=\"1\"/></data></plot>", true},
        {"comments, CDATA and processing instructions", "<!-- a --><?pi x?><r><!-- b --><![CDATA[<x>]]><?p?>text</r>", true},
        {"another encoding declared: the text is taken as it is", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xc3\xa9\"/>", true},
        {"a document type", "<!DOCTYPE r><r/>", false},
        {"an entity that expands without end", "<!DOCTYPE r [<!ENTITY a \"&a;&a;\">]><r>&a;</r>", false},
        {"an entity naming another file", "<!DOCTYPE r [<!ENTITY f SYSTEM \"/etc/passwd\">]><r>&f;</r>", false},
        {"an entity never declared", "<r a=\"&e;\"/>", false},
        {"a character reference to nothing", "<r a=\"&#0;\"/>", false},
        {"control characters, raw and as references, as earlier writers let them through", "<r a=\"x\x01y&#18;z&#x1F;\"/>", true},
        {"a mismatched end tag", "<r><a></r></a>", false},
        {"no root", "<!-- only a comment -->", false},
        {"text after the root", "<r/>junk", false},
        {"empty", "", false},
        {"nesting at the limit", nested ("x", XmlLimits().maxDepth), true},
        {"nesting beyond it", nested ("x", XmlLimits().maxDepth + 1), false},
        {"nesting far beyond it", nested ("x", 1000000), false},
        {"attributes at the limit", elementWithAttributes ("a", XmlLimits().maxAttributesPerElement), true},
        {"one attribute more", elementWithAttributes ("a", XmlLimits().maxAttributesPerElement + 1), false},
        {"many attribute names over the document", "<r>" + elementWithAttributes ("a", 60) + elementWithAttributes ("b", 60) + elementWithAttributes ("c", 60) + elementWithAttributes ("d", 60) + elementWithAttributes ("e", 60) + "</r>", false},
    };

    // Only whether a tree comes back is checked here; its contents are compared in the next test.
    for (const auto& c : cases)
        EXPECT_EQ (parseXml (c.text) != nullptr, c.accepted) << c.description;

    // The size limit counts the bytes of UTF-8.
    XmlLimits small;
    // <r a="0123456789"/> is 19 bytes and fits under 20. Two more digits make it 21 bytes, and it
    // is refused.
    small.maxBytes = 20;
    EXPECT_NE (parseXml ("<r a=\"0123456789\"/>", small), nullptr);
    EXPECT_EQ (parseXml ("<r a=\"012345678901\"/>", small), nullptr);
}

TEST (XmlReader, BuildsTheTreeAsTheFrameworksParserWould)
{
    // The text has CR LF line ends between elements, entity references and a multi-byte UTF-8
    // sequence. Both parsers must treat all of these the same way.
    const auto text = juce::String::fromUTF8 ("<plot name=\"caf\xc3\xa9 &lt;1&gt;\" uuid=\"u\">\r\n  <data>\r\n    <pt f=\"40\" rms=\"0.1\" db=\"0\"/>\r\n"
                                              "    <pt f=\"41\" rms=\"nan\" db=\"nan\"/>\r\n  </data>\r\n  <note>some text</note>\r\n</plot>\r\n");
    const auto ours = parseXml (text);
    const auto theirs = juce::XmlDocument (text).getDocumentElement();
    ASSERT_NE (ours, nullptr);
    ASSERT_NE (theirs, nullptr);
    // With false, attributes must also come in the same order. On failure, both trees are printed
    // for comparison.
    EXPECT_TRUE (ours->isEquivalentTo (theirs.get(), false)) << ours->toString() << "\n"
                                                            << theirs->toString();
}

TEST (XmlReader, BinaryFramedStateIsReadOnlyWhenItIsSafe)
{
    // The processor state as the framework frames it: it comes back whole.
    juce::XmlElement state ("Curvix");

    // Builds a state element with three PARAM children, each with an id and a value.
    for (auto* id : {"6dbOctave", "induxorR", "outputLevel"})
    {
        auto* param = state.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", 0.25);
    }

    juce::MemoryBlock block;
    // The framework frames the XML as it does for host state, and parseXmlFromBinary must give
    // back an equivalent tree.
    juce::AudioProcessor::copyXmlToBinary (state, block);
    const auto restored = parseXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    ASSERT_NE (restored, nullptr);
    EXPECT_TRUE (restored->isEquivalentTo (&state, false));

    // The same frame around bytes the framework's reader mishandles, and broken frames.
    const auto frame = [] (const juce::MemoryBlock& text, juce::uint32 magic = 0x21324356, int extraLength = 0)
    {
        juce::MemoryOutputStream out;
        out.writeInt (static_cast<int> (magic));
        out.writeInt (static_cast<int> (text.getSize()) + extraLength);
        out.write (text.getData(), text.getSize());
        return out.getMemoryBlock();
    };

    const auto bytes = [] (const char* text)
    { return juce::MemoryBlock (text, std::strlen (text)); };

    struct Case
    {
        const char* description;
        juce::MemoryBlock block;
    };

    // Every one of these frames must give null.
    const Case cases[] = {
        {"incomplete UTF-8 character at the end", frame (bytes ("<Curvix><PARAM id=\"a\" value=\"0.6\xf8"))},
        {"invalid UTF-8 inside", frame (bytes ("<Curvix name=\"\xc3\x28\"/>"))},
        {"nesting far too deep", frame (bytes (nested ("Curvix", 100000).toRawUTF8()))},
        {"wrong magic number", frame (bytes ("<Curvix/>"), 0x21324357)},
        {"length of zero", frame (bytes ("<Curvix/>"), 0x21324356, -9)},
        {"length cut short", frame (bytes ("<Curvix/>"), 0x21324356, -3)},
        {"header alone", frame (juce::MemoryBlock())},
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseXmlFromBinary (c.block.getData(), static_cast<int> (c.block.getSize())), nullptr) << c.description;

    // A length beyond the data reads what there is, as the framework does; and text the
    // framework's own parser loops on is read once and for all.
    for (const auto& text : {"<Curvix/>", "<Curvix><?p?>text</Curvix>"})
    {
        // The header declares 1009 bytes for "<Curvix/>" but only 9 follow, and those 9 must still
        // be read.
        const auto longer = frame (bytes (text), 0x21324356, 1000);
        const auto read = parseXmlFromBinary (longer.getData(), static_cast<int> (longer.getSize()));
        ASSERT_NE (read, nullptr) << text;
        EXPECT_EQ (read->getTagName(), "Curvix");
    }

    // A null pointer must give null even when a nonzero size comes with it.
    EXPECT_EQ (parseXmlFromBinary (nullptr, 100), nullptr);
}
