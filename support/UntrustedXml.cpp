#include "support/UntrustedXml.h"

#include "support/XmlMarkupCheck.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace
{
// The text ends at its first zero byte, as it does for JUCE's strings (the session blob's text is
// followed by one).
std::size_t textLength(const char* utf8Bytes, std::size_t numBytes)
{
    return static_cast<std::size_t>(std::find(utf8Bytes, utf8Bytes + numBytes, '\0') - utf8Bytes);
}
} // namespace

namespace UntrustedXml
{
bool isSafeToParse(const char* utf8Bytes, std::size_t numBytes)
{
    numBytes = textLength(utf8Bytes, numBytes);
    // JUCE's strings trust their UTF-8: a broken sequence near the end would make the reader run
    // past the text. The validity check takes an int length.
    if (numBytes > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return false;
    if (numBytes > 0 && !juce::CharPointer_UTF8::isValidString(utf8Bytes, static_cast<int>(numBytes)))
        return false;
    return XmlMarkupCheck::isWellFormed(std::string_view(utf8Bytes, numBytes), maximumElementDepth);
}

std::unique_ptr<juce::XmlElement> parse(const char* utf8Bytes, std::size_t numBytes)
{
    numBytes = textLength(utf8Bytes, numBytes);
    if (!isSafeToParse(utf8Bytes, numBytes))
        return {};
    return juce::parseXML(juce::String::fromUTF8(utf8Bytes, static_cast<int>(numBytes)));
}
} // namespace UntrustedXml
