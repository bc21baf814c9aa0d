#include "support/UntrustedXml.h"

#include <pugixml.hpp>

#include <algorithm>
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
    return static_cast<std::size_t>(std::find(utf8Bytes, utf8Bytes + numBytes, '\0') - utf8Bytes);
}

int countAttributes(const pugi::xml_node& element)
{
    int count = 0;
    for (auto attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute())
        if (++count > UntrustedXml::maximumAttributesPerElement)
            break;
    return count;
}

// The element and everything below it within the limits; depth counts the element itself. The
// recursion stops one level past the limit, however deep the parsed tree goes.
bool isWithinLimits(const pugi::xml_node& element, int depth)
{
    if (depth > UntrustedXml::maximumElementDepth ||
        countAttributes(element) > UntrustedXml::maximumAttributesPerElement)
        return false;
    for (auto child = element.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && !isWithinLimits(child, depth + 1))
            return false;
    return true;
}

// The one document element, when the text parses and stays within the limits.
pugi::xml_node loadDocument(const char* utf8Bytes, std::size_t numBytes, pugi::xml_document& document)
{
    numBytes = textLength(utf8Bytes, numBytes);
    // The strings built from the document trust their UTF-8.
    if (numBytes == 0 || numBytes > UntrustedXml::maximumTextBytes ||
        !juce::CharPointer_UTF8::isValidString(utf8Bytes, static_cast<int>(numBytes)))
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
    return root && isWithinLimits(root, 1) ? root : pugi::xml_node();
}

juce::String toString(const pugi::char_t* utf8Text)
{
    return juce::String(juce::CharPointer_UTF8(utf8Text));
}

// Children are collected and prepended last to first: appending walks JUCE's child list every time.
std::unique_ptr<juce::XmlElement> createElement(const pugi::xml_node& node)
{
    auto element = std::make_unique<juce::XmlElement>(toString(node.name()));
    for (auto attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute())
        element->setAttribute(juce::Identifier(toString(attribute.name())), toString(attribute.value()));

    std::vector<std::unique_ptr<juce::XmlElement>> children;
    for (auto child = node.first_child(); child; child = child.next_sibling())
    {
        if (child.type() == pugi::node_element)
            children.push_back(createElement(child));
        else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            children.emplace_back(juce::XmlElement::createTextElement(toString(child.value())));
    }
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        element->prependChildElement(child->release());
    return element;
}
} // namespace

namespace UntrustedXml
{
bool isSafeToParse(const char* utf8Bytes, std::size_t numBytes)
{
    pugi::xml_document document;
    return loadDocument(utf8Bytes, numBytes, document);
}

std::unique_ptr<juce::XmlElement> parse(const char* utf8Bytes, std::size_t numBytes)
{
    pugi::xml_document document;
    const auto root = loadDocument(utf8Bytes, numBytes, document);
    if (!root)
        return {};
    return createElement(root);
}
} // namespace UntrustedXml
