#include "plugin/SessionStateBlob.h"

#include "plugin/XmlMarkupCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string_view>

namespace
{
constexpr juce::uint32 stateMagicNumber = 0x21324356; // "VC2!" as JUCE's plug-in wrappers store it
constexpr int headerSize = 8;
} // namespace

namespace SessionStateBlob
{
void write(const juce::XmlElement& document, juce::MemoryBlock& destination)
{
    juce::AudioProcessor::copyXmlToBinary(document, destination);
}

bool isWithinReaderLimits(const juce::String& xmlText)
{
    return XmlMarkupCheck::isWellFormed(std::string_view(xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8()),
                                        maximumElementDepth);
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
