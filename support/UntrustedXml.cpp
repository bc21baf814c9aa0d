#include "support/UntrustedXml.h"

#include <pugixml.hpp>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Comments, processing instructions and the XML declaration are skipped while parsing; a document
// type is kept as a node only so that it can be refused.
constexpr unsigned int parseOptions =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_doctype;

// The text ends at its first zero byte, as it does for JUCE's strings (the session blob's text is
// followed by one).
std::size_t textLength(const char* utf8Bytes, std::size_t numBytes)
{
    const auto* end = static_cast<const char*>(std::memchr(utf8Bytes, 0, numBytes));
    return end != nullptr ? static_cast<std::size_t>(end - utf8Bytes) : numBytes;
}

// Strict UTF-8: no overlong forms, surrogates or values past U+10FFFF. JUCE's strings size their
// storage by decoding and then copy the bytes, so bytes that decode short would overrun it. Runs of
// ASCII, which is all JUCE's writer produces, are checked eight bytes at a time.
bool isValidUtf8(const char* text, std::size_t numBytes)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t position = 0;
    while (position < numBytes)
    {
        std::uint64_t word = 0;
        if (position + sizeof(word) <= numBytes)
        {
            std::memcpy(&word, bytes + position, sizeof(word));
            if ((word & 0x8080808080808080ull) == 0)
            {
                position += sizeof(word);
                continue;
            }
        }
        const unsigned char lead = bytes[position];
        if (lead < 0x80)
        {
            ++position;
            continue;
        }
        std::size_t continuations = 0;
        std::uint32_t value = 0, smallest = 0;
        if (lead >= 0xc2 && lead <= 0xdf)
            continuations = 1, value = lead & 0x1fu, smallest = 0x80;
        else if (lead >= 0xe0 && lead <= 0xef)
            continuations = 2, value = lead & 0x0fu, smallest = 0x800;
        else if (lead >= 0xf0 && lead <= 0xf4)
            continuations = 3, value = lead & 0x07u, smallest = 0x10000;
        else
            return false;
        if (numBytes - position <= continuations)
            return false;
        for (std::size_t index = 1; index <= continuations; ++index)
        {
            const unsigned char next = bytes[position + index];
            if ((next & 0xc0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3fu);
        }
        if (value < smallest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;
        position += continuations + 1;
    }
    return true;
}

// The one document element, when the text parses.
pugi::xml_node loadDocument(const char* utf8Bytes, std::size_t numBytes, pugi::xml_document& document)
{
    numBytes = textLength(utf8Bytes, numBytes);
    if (numBytes == 0 || numBytes > UntrustedXml::maximumTextBytes || !isValidUtf8(utf8Bytes, numBytes))
        return {};
    if (!document.load_buffer(utf8Bytes, numBytes, parseOptions, pugi::encoding_utf8))
        return {};

    // pugixml accepts several top-level elements and never expands the entities a document type
    // declares, but a document type has no place in anything this plug-in writes.
    pugi::xml_node root;
    for (auto node = document.first_child(); node; node = node.next_sibling())
    {
        if (node.type() == pugi::node_doctype || (node.type() == pugi::node_element && root))
            return {};
        if (node.type() == pugi::node_element)
            root = node;
    }
    return root;
}

// pugixml writes every character number as UTF-8 bytes, even one that is no character (past
// U+10FFFF, or so large that its bytes decode to zero): values and text, where such numbers are
// replaced, are checked again before JUCE copies them.
bool isValidText(const pugi::char_t* utf8Text)
{
    return isValidUtf8(utf8Text, std::strlen(utf8Text));
}

juce::String toString(const pugi::char_t* utf8Text)
{
    return juce::String(juce::CharPointer_UTF8(utf8Text));
}

// Elements of one kind repeat the same few names thousands of times, and JUCE's string pool looks
// each name up under a lock: the names met last are compared first. The cache is small, so a
// document of ever new names costs a few comparisons more per name, not more.
class NameCache
{
public:
    juce::Identifier get(const char* name)
    {
        for (const auto& known : names)
            if (std::strcmp(known.getCharPointer().getAddress(), name) == 0)
                return known;
        juce::Identifier identifier(name);
        if (names.size() < capacity)
            names.push_back(identifier);
        else
            names[replaceNext++ % capacity] = identifier;
        return identifier;
    }

private:
    static constexpr std::size_t capacity = 16;
    std::vector<juce::Identifier> names;
    std::size_t replaceNext = 0;
};

// The nodes that become elements of JUCE's tree: elements, and texts that do not start with the
// end of the string (see readElement).
bool isKeptAsElement(const pugi::xml_node& node)
{
    return node.type() == pugi::node_element ||
           ((node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) && *node.value() != 0);
}

// Walks the element and everything below it, refusing it past the limits, and builds the JUCE
// element into built when that is given. Depth counts the element itself, so the recursion stops
// one level past the limit however deep the parsed tree goes. Children are built last to first and
// prepended, because appending walks JUCE's child list every time.
bool readElement(const pugi::xml_node& node, int depth, NameCache* names,
                 std::unique_ptr<juce::XmlElement>* built)
{
    if (depth > UntrustedXml::maximumElementDepth)
        return false;
    std::unique_ptr<juce::XmlElement> element;
    if (built != nullptr)
        element = std::make_unique<juce::XmlElement>(names->get(node.name()));

    int attributeCount = 0;
    for (auto attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute())
    {
        if (++attributeCount > UntrustedXml::maximumAttributesPerElement || !isValidText(attribute.value()))
            return false;
        if (element != nullptr)
            element->setAttribute(names->get(attribute.name()), toString(attribute.value()));
    }

    for (auto child = node.last_child(); child; child = child.previous_sibling())
    {
        if (child.type() == pugi::node_element)
        {
            std::unique_ptr<juce::XmlElement> childElement;
            if (!readElement(child, depth + 1, names, element != nullptr ? &childElement : nullptr))
                return false;
            if (element != nullptr)
                element->prependChildElement(childElement.release());
        }
        else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
        {
            if (!isValidText(child.value()))
                return false;
            // A text that began with the character number zero ends there; it would write as nothing.
            if (element != nullptr && *child.value() != 0)
                element->prependChildElement(juce::XmlElement::createTextElement(toString(child.value())));
        }
    }
    if (built != nullptr)
        *built = std::move(element);
    return true;
}
} // namespace

namespace UntrustedXml
{
bool isSafeToParse(const char* utf8Bytes, std::size_t numBytes)
{
    pugi::xml_document document;
    const auto root = loadDocument(utf8Bytes, numBytes, document);
    return root && readElement(root, 1, nullptr, nullptr);
}

Document::Document() : document(std::make_unique<pugi::xml_document>()) {}

Document::~Document() = default;

std::unique_ptr<Document> parseDocument(const char* utf8Bytes, std::size_t numBytes)
{
    std::unique_ptr<Document> parsed(new Document());
    const auto root = loadDocument(utf8Bytes, numBytes, *parsed->document);
    if (!root || !readElement(root, 1, nullptr, nullptr))
        return {};
    parsed->root = root.internal_object();
    return parsed;
}

bool Node::hasTagName(const juce::Identifier& type) const
{
    const pugi::xml_node parsed(node);
    if (parsed.type() != pugi::node_element)
        return false;
    const char* name = parsed.name();
    return std::strcmp(name, type.getCharPointer().getAddress()) == 0 ||
           toString(name).equalsIgnoreCase(type.toString());
}

const char* Node::findAttribute(const juce::Identifier& name) const noexcept
{
    const char* value = nullptr;
    const char* wanted = name.getCharPointer().getAddress();
    for (auto attribute = pugi::xml_node(node).first_attribute(); attribute;
         attribute = attribute.next_attribute())
        if (std::strcmp(attribute.name(), wanted) == 0)
            value = attribute.value();
    return value;
}

Node Node::firstChild() const noexcept
{
    auto child = pugi::xml_node(node).first_child();
    while (child && !isKeptAsElement(child))
        child = child.next_sibling();
    return Node(child.internal_object());
}

Node Node::nextSibling() const noexcept
{
    auto sibling = pugi::xml_node(node).next_sibling();
    while (sibling && !isKeptAsElement(sibling))
        sibling = sibling.next_sibling();
    return Node(sibling.internal_object());
}

std::unique_ptr<juce::XmlElement> parse(const char* utf8Bytes, std::size_t numBytes)
{
    pugi::xml_document document;
    const auto root = loadDocument(utf8Bytes, numBytes, document);
    NameCache names;
    std::unique_ptr<juce::XmlElement> element;
    if (!root || !readElement(root, 1, &names, &element))
        return {};
    return element;
}
} // namespace UntrustedXml
