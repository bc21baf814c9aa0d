// The reader for XML from outside the process (saved sessions, the library state file): hostile
// shapes are answered with the document or a refusal, never a hang or a crash, and everything
// JUCE's writer produces reads back as it was written.

#include "support/UntrustedXml.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
juce::String nested(int depth)
{
    return juce::String::repeatedString("<a>", depth) + juce::String::repeatedString("</a>", depth);
}

// The document as JUCE writes it on one line without a declaration, or "refused".
juce::String read(const juce::String& text)
{
    const auto element = UntrustedXml::parse(text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (element == nullptr)
        return "refused";
    return element->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// Twice as many element and attribute names as the reader keeps at hand, met twice each.
juce::String manyNames()
{
    juce::String text("<r>");
    for (int round = 0; round < 2; ++round)
        for (int index = 0; index < 40; ++index)
            text << "<e" << index << " n" << index << "=\"" << index << "\" m" << (39 - index) << "=\"x\"/>";
    return text + "</r>";
}

juce::String attributes(int count)
{
    juce::String text;
    for (int index = 0; index < count; ++index)
        text << " a" << index << "=\"\"";
    return text;
}
} // namespace

TEST(UntrustedXml, HostileShapesAreReadOrRefused)
{
    struct Case
    {
        const char* name;
        juce::String text;
        juce::String expected;
    };
    const int depthLimit = UntrustedXml::maximumElementDepth;
    const int attributeLimit = UntrustedXml::maximumAttributesPerElement;
    const std::vector<Case> cases{
        {"declaration, comments and instructions everywhere",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!--a--><?p x?>\n<r><!--b--><?p?><c/><?p?><!--c--></r>"
         "<!--d--><?p?>\n",
         "<r><c/></r>"},
        // A state whose text followed an instruction hung JUCE's reader.
        {"instruction before text", "<OrvalisState><?x?>b=\"1\"/></OrvalisState>",
         "<OrvalisState>b=&quot;1&quot;/&gt;</OrvalisState>"},
        {"declaration inside an element", "<r><?xml version=\"1.0\"?>x</r>", "<r>x</r>"},
        {"markup inside comments and CDATA is text",
         "<r><!-- " + nested(depthLimit + 5) + " --><![CDATA[<a><b>&x;]]></r>",
         "<r>&lt;a&gt;&lt;b&gt;&amp;x;</r>"},
        {"markup characters inside quotes", "<r a=\"/>\" b='>x' c=\"<\"><d/></r>",
         "<r a=\"/&gt;\" b=\"&gt;x\" c=\"&lt;\"><d/></r>"},
        {"references", "<r a=\"&amp;&lt;&#10;&#x41;&apos;\">&gt;&quot;</r>",
         "<r a=\"&amp;&lt;&#10;A'\">&gt;&quot;</r>"},
        // Entities other than the five predefined ones are never expanded.
        {"undeclared entity stays as written", "<r>&a;</r>", "<r>&amp;a;</r>"},
        // The character number zero ends a text or a value.
        {"character number zero", "<r a=\"x&#0;y\"><b>&#0;z</b></r>", "<r a=\"x\"><b/></r>"},
        // Numbers of no character: past U+10FFFF, a surrogate, and one whose bytes decode to zero.
        {"character number past Unicode", "<r>&#x110000;</r>", "refused"},
        {"character number of a surrogate", "<r>&#xD800;</r>", "refused"},
        {"character number decoding to zero",
         "<r a=\"&#x4000000;" + juce::String::repeatedString("z", 1000) + "\"/>", "refused"},
        {"document type", "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaa\">]><r>&a;</r>", "refused"},
        {"document type without declarations", "<!DOCTYPE r><r/>", "refused"},
        {"declaration inside an element", "<r><!ENTITY a \"b\"></r>", "refused"},
        {"unterminated comment", "<r><!-- x</r>", "refused"},
        {"unterminated comment after the root", "<r/><!-- x", "refused"},
        {"unterminated instruction", "<r><?x</r>", "refused"},
        {"unterminated declaration", "<?xml version=\"1.0\"<r/>", "refused"},
        {"unterminated CDATA", "<r><![CDATA[x</r>", "refused"},
        {"unterminated attribute", "<r attribute=\"never closed", "refused"},
        {"unclosed element", "<r>", "refused"},
        {"mismatched tags", "<a><b></a></b>", "refused"},
        {"attribute without value", "<r a=\"1\" b/>", "refused"},
        {"attributes without space between", "<r a=\"1\"b=\"2\"/>", "refused"},
        {"closing tag of another name", "<a></b>", "refused"},
        {"two roots", "<r/><r/>", "refused"},
        {"empty", "", "refused"},
        {"deepest allowed nesting", nested(depthLimit), nested(depthLimit).replace("<a></a>", "<a/>")},
        {"nesting one level too deep", nested(depthLimit + 1), "refused"},
        {"nesting far too deep", nested(100000), "refused"},
        {"most attributes allowed", "<r" + attributes(attributeLimit) + "/>",
         "<r" + attributes(attributeLimit) + "/>"},
        {"many names", manyNames(), manyNames()},
        {"too many attributes", "<r" + attributes(attributeLimit + 1) + "/>", "refused"},
    };
    for (const auto& example : cases)
        EXPECT_EQ(read(example.text), example.expected) << example.name;
}

TEST(UntrustedXml, LargeShapesAreReadWhole)
{
    const auto huge = juce::String::repeatedString("x", 16 * 1024 * 1024);
    const auto withHugeAttribute =
        UntrustedXml::parse(("<r a=\"" + huge + "\"/>").toRawUTF8(), huge.length() + 10);
    ASSERT_NE(withHugeAttribute, nullptr);
    EXPECT_EQ(withHugeAttribute->getStringAttribute("a"), huge);

    const auto siblings = "<r>" + juce::String::repeatedString("<a/><b></b>text", 200000) + "</r>";
    const auto many = UntrustedXml::parse(siblings.toRawUTF8(), siblings.getNumBytesAsUTF8());
    ASSERT_NE(many, nullptr);
    EXPECT_EQ(many->getNumChildElements(), 600000);
    EXPECT_TRUE(many->getChildElement(599999)->isTextElement());
}

TEST(UntrustedXml, TextEndsAtTheFirstZeroByteAndMustBeUtf8)
{
    const char terminated[] = "<r a=\"1\"/>\0<junk";
    EXPECT_NE(UntrustedXml::parse(terminated, sizeof(terminated)), nullptr);
    const char* written = "<r a=\"K\xc3\xa9pt \xe2\x99\xaa\">\xf0\x9f\x8e\xb9</r>";
    const auto read = UntrustedXml::parse(written, std::strlen(written));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getStringAttribute("a"),
              juce::String(juce::CharPointer_UTF8("K\xc3\xa9pt \xe2\x99\xaa")));
    EXPECT_EQ(read->getAllSubText(), juce::String(juce::CharPointer_UTF8("\xf0\x9f\x8e\xb9")));

    // A lead byte without its continuation (at the end and in the middle), a stray continuation
    // byte, an overlong zero, a surrogate and a value past U+10FFFF.
    for (const char* broken : {"<r>x\xc3</r>", "<r>x\xc3", "<r a=\"\xff\"/>", "<r>\x80</r>",
                               "<r>\xc0\x80</r>", "<r>\xed\xa0\x80</r>", "<r>\xf4\x90\x80\x80</r>"})
        EXPECT_EQ(UntrustedXml::parse(broken, std::strlen(broken)), nullptr) << broken;
}

// JUCE's writer escapes control characters and everything outside ASCII as character numbers, so
// that file names and preset names of any kind survive; a stricter XML parser would refuse some.
TEST(UntrustedXml, EverythingJuceWritesReadsBackTheSame)
{
    juce::XmlElement root("OrvalisState");
    const juce::String awkward =
        juce::String::charToString(1) + "tab\tline\n & \"quoted\" <x> 'y' " +
        juce::String(juce::CharPointer_UTF8("K\xc3\xa9pt \xe2\x99\xaa \xf0\x9f\x8e\xb9"));
    // Only attributes keep a carriage return: in text, JUCE writes it as it is, and reading makes
    // every line end a line feed.
    root.setAttribute("sf2Path", awkward + "\r\n");
    root.setAttribute("empty", "");
    auto* child = root.createNewChildElement("ImportedLibrary");
    child->setAttribute("displayName", awkward);
    child->addTextElement(awkward);
    root.createNewChildElement("PresetList");

    for (const auto& format : {juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine()})
    {
        const auto text = root.toString(format);
        const auto readBack = UntrustedXml::parse(text.toRawUTF8(), text.getNumBytesAsUTF8());
        ASSERT_NE(readBack, nullptr) << text;
        EXPECT_TRUE(readBack->isEquivalentTo(&root, false)) << readBack->toString();
    }
}
