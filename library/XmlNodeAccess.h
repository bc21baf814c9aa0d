#pragma once

// One reading code for every shape the library state arrives in: the library state file's parsed
// document read in place (UntrustedXml::Node: a large catalogue is read without first building a
// tree of JUCE elements), a juce::XmlElement, and a juce::ValueTree (the host session state). The
// readers are templates over the node type and reach it only through these overloads, which read
// every shape alike.

#include "library/LenientValues.h"
#include "support/UntrustedXml.h"

#include <juce_data_structures/juce_data_structures.h>

namespace XmlNodeAccess
{
// The attribute's value, or a void var when the node has no such attribute.
inline juce::var attribute(const juce::ValueTree& node, const juce::Identifier& name)
{
    return node.getProperty(name);
}

inline juce::var attribute(const juce::XmlElement& node, const juce::Identifier& name)
{
    return node.hasAttribute(name.toString()) ? juce::var(node.getStringAttribute(name.toString()))
                                              : juce::var();
}

inline juce::var attribute(const UntrustedXml::Node& node, const juce::Identifier& name)
{
    const char* value = node.findAttribute(name);
    return value != nullptr ? juce::var(juce::String(juce::CharPointer_UTF8(value))) : juce::var();
}

// The attribute's text, empty when missing: one lookup, for values whose default reads the same as
// an empty text.
inline juce::String text(const juce::ValueTree& node, const juce::Identifier& name)
{
    return node.getProperty(name).toString();
}

inline juce::String text(const juce::XmlElement& node, const juce::Identifier& name)
{
    return node.getStringAttribute(name.toString());
}

inline juce::String text(const UntrustedXml::Node& node, const juce::Identifier& name)
{
    const char* value = node.findAttribute(name);
    return value != nullptr ? juce::String(juce::CharPointer_UTF8(value)) : juce::String();
}

// The attribute as a whole number, read leniently (LenientValues::toInt), or the fallback when the
// attribute is missing.
template <typename Node> int integer(const Node& node, const juce::Identifier& name, int fallback = 0)
{
    return LenientValues::toInt(attribute(node, name), fallback);
}

inline int integer(const UntrustedXml::Node& node, const juce::Identifier& name, int fallback = 0)
{
    const char* value = node.findAttribute(name);
    return value != nullptr ? LenientValues::toInt(value) : fallback;
}

inline int countChildren(const juce::ValueTree& node)
{
    return node.getNumChildren();
}

inline int countChildren(const juce::XmlElement& node)
{
    return node.getNumChildElements();
}

inline int countChildren(const UntrustedXml::Node& node)
{
    int count = 0;
    for (auto child = node.firstChild(); child; child = child.nextSibling())
        ++count;
    return count;
}

template <typename Visit> void forEachChild(const UntrustedXml::Node& node, Visit&& visit)
{
    for (auto child = node.firstChild(); child; child = child.nextSibling())
        visit(child);
}

template <typename Visit> void forEachChild(const juce::ValueTree& node, Visit&& visit)
{
    for (const auto& child : node)
        visit(child);
}

template <typename Visit> void forEachChild(const juce::XmlElement& node, Visit&& visit)
{
    for (const auto* child : node.getChildIterator())
        visit(*child);
}

// Calls visit with the first child of that type and returns true, or returns false when there is
// none.
template <typename Visit>
bool withFirstChildOfType(const juce::ValueTree& node, const juce::Identifier& type, Visit&& visit)
{
    const auto child = node.getChildWithName(type);
    if (!child.isValid())
        return false;
    visit(child);
    return true;
}

template <typename Visit>
bool withFirstChildOfType(const juce::XmlElement& node, const juce::Identifier& type, Visit&& visit)
{
    const auto* child = node.getChildByName(type.toString());
    if (child == nullptr)
        return false;
    visit(*child);
    return true;
}

template <typename Visit>
bool withFirstChildOfType(const UntrustedXml::Node& node, const juce::Identifier& type, Visit&& visit)
{
    for (auto child = node.firstChild(); child; child = child.nextSibling())
        if (child.hasTagName(type))
        {
            visit(child);
            return true;
        }
    return false;
}

// Appends children built in order without walking the element's child list for each one, which
// would make long lists quadratic.
inline void appendChildrenInOrder(juce::XmlElement& parent,
                                  std::vector<std::unique_ptr<juce::XmlElement>> children)
{
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        parent.prependChildElement(child->release());
}
} // namespace XmlNodeAccess
