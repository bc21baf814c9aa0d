#pragma once

// Reading XML that came from outside this process: saved sessions from shared project files, and
// the library state file that any program (or a full disk, or a crash of another tool) may have
// left broken. JUCE's XML reader is built for documents it wrote itself: on malformed input it has
// read past the end of the text and looped without end. So the text is read by pugixml, a parser
// made for untrusted input that reads in one pass, keeps no document type and never expands an
// entity, and the juce::XmlElement the rest of the plug-in uses is built from its result.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace pugi
{
class xml_document;
struct xml_node_struct;
} // namespace pugi

namespace UntrustedXml
{
// Deeper than any document this plug-in writes by far; the element tree is built by recursion, and
// a host may call us on a thread with a small stack.
constexpr int maximumElementDepth = 64;

// Far above any state this plug-in writes (a catalogue of thousands of libraries with full preset
// lists is a few tens of MB); the parsed document takes a few times the text's size in memory.
constexpr std::size_t maximumTextBytes = 256 * 1024 * 1024;

// The elements this plug-in writes have a handful of attributes. JUCE's element looks each new
// attribute up among those before it, so an element with hundreds of thousands of them would take
// minutes to build.
constexpr int maximumAttributesPerElement = 1024;

// Any thread. Whether the UTF-8 bytes (up to their first zero byte, as in a session blob) hold one
// well-formed document the reader accepts: valid UTF-8 (character numbers included, so none past
// U+10FFFF and no surrogate), at most maximumTextBytes, no document type
// (this plug-in never writes one), elements no deeper than maximumElementDepth and with at most
// maximumAttributesPerElement attributes each. Comments and processing instructions are skipped.
bool isSafeToParse(const char* utf8Bytes, std::size_t numBytes);

// Any thread. The document element, or nullptr when isSafeToParse refuses the bytes. References to
// the five predefined entities and character numbers are replaced, any other reference is kept as
// written; text made of white space only is left out, as JUCE's reader leaves it out.
std::unique_ptr<juce::XmlElement> parse(const char* utf8Bytes, std::size_t numBytes);

// One node of a Document, read in place: what parse() would have turned into one juce::XmlElement,
// an element or a text, without building that element. Large files (a library state of a hundred
// thousand presets) are read straight into their own structures this way. Valid while its
// Document lives; a default Node is none.
class Node
{
public:
    Node() = default;
    explicit operator bool() const noexcept { return node != nullptr; }

    // As juce::XmlElement::hasTagName: letter case is ignored. A text has no tag and never matches.
    bool hasTagName(const juce::Identifier& type) const;
    // The value of the attribute with exactly this name, or nullptr when there is none. When a name
    // repeats, the last value counts, as it does in the element parse() builds.
    const char* findAttribute(const juce::Identifier& name) const noexcept;

    // The first and next child in the order parse() would have kept them: elements and texts that
    // are not empty.
    Node firstChild() const noexcept;
    Node nextSibling() const noexcept;

private:
    friend class Document;
    explicit Node(pugi::xml_node_struct* parsedNode) noexcept : node(parsedNode) {}
    pugi::xml_node_struct* node = nullptr;
};

// A parsed document that passed every check of isSafeToParse.
class Document
{
public:
    ~Document();
    Node getRoot() const noexcept { return Node(root); }

private:
    friend std::unique_ptr<Document> parseDocument(const char*, std::size_t);
    Document();
    std::unique_ptr<pugi::xml_document> document;
    pugi::xml_node_struct* root = nullptr;
};

// Any thread. The same checks and the same reading as parse(), but the document stays as it was
// parsed, to be read through Node; nullptr when parse() would refuse the bytes.
std::unique_ptr<Document> parseDocument(const char* utf8Bytes, std::size_t numBytes);
} // namespace UntrustedXml
