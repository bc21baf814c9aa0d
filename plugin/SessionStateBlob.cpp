#include "plugin/SessionStateBlob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

namespace
{
constexpr juce::uint32 stateMagicNumber = 0x21324356; // "VC2!" as JUCE's plug-in wrappers store it
constexpr int headerSize = 8;

bool startsWith(const char* position, const char* end, const char* prefix)
{
    const auto length = std::strlen(prefix);
    return static_cast<std::size_t>(end - position) >= length && std::memcmp(position, prefix, length) == 0;
}

// Position just past the terminator, or end when there is none.
const char* skipPast(const char* position, const char* end, const char* terminator)
{
    const auto length = std::strlen(terminator);
    for (; static_cast<std::size_t>(end - position) >= length; ++position)
        if (std::memcmp(position, terminator, length) == 0)
            return position + length;
    return end;
}
} // namespace

namespace SessionStateBlob
{
void write(const juce::XmlElement& document, juce::MemoryBlock& destination)
{
    juce::AudioProcessor::copyXmlToBinary(document, destination);
}

bool isWithinReaderLimits(const juce::String& xmlText)
{
    // Markup is ASCII, so the UTF-8 bytes can be walked directly. The walk counts nesting the way
    // the reader will see it; anything it cannot follow (an unterminated tag) the reader refuses.
    const char* position = xmlText.toRawUTF8();
    const char* const end = position + xmlText.getNumBytesAsUTF8();
    int depth = 0;

    while ((position = static_cast<const char*>(
                std::memchr(position, '<', static_cast<std::size_t>(end - position)))) != nullptr)
    {
        if (startsWith(position, end, "<!--"))
            position = skipPast(position + 4, end, "-->");
        else if (startsWith(position, end, "<![CDATA["))
            position = skipPast(position + 9, end, "]]>");
        else if (startsWith(position, end, "<?"))
            position = skipPast(position + 2, end, "?>");
        else if (startsWith(position, end, "<!"))
            return false; // a document type or other declaration
        else if (startsWith(position, end, "</"))
        {
            depth = juce::jmax(0, depth - 1);
            position = skipPast(position + 2, end, ">");
        }
        else
        {
            char quote = 0;
            const char* tagEnd = position + 1;
            for (; tagEnd < end; ++tagEnd)
            {
                if (quote != 0)
                {
                    if (*tagEnd == quote)
                        quote = 0;
                }
                else if (*tagEnd == '"' || *tagEnd == '\'')
                    quote = *tagEnd;
                else if (*tagEnd == '>')
                    break;
            }
            if (tagEnd == end)
                return true;
            if (tagEnd[-1] != '/' && ++depth > maximumElementDepth)
                return false;
            position = tagEnd + 1;
        }
        if (position >= end)
            break;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> read(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerSize)
        return {};

    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != stateMagicNumber)
        return {};
    const auto storedLength = static_cast<int>(juce::ByteOrder::littleEndianInt(bytes + 4));
    if (storedLength <= 0)
        return {};

    // JUCE's strings trust their UTF-8: a broken sequence near the end would make the XML reader
    // read past the text. The plug-in only ever writes valid UTF-8, so anything else is not a state.
    const int textBytes = juce::jmin(sizeInBytes - headerSize, storedLength);
    if (!juce::CharPointer_UTF8::isValidString(bytes + headerSize, textBytes))
        return {};
    const auto text = juce::String::fromUTF8(bytes + headerSize, textBytes);
    if (!isWithinReaderLimits(text))
        return {};
    return juce::parseXML(text);
}
} // namespace SessionStateBlob
