#include "plugin/SessionStateBlob.h"

#include <juce_audio_processors/juce_audio_processors.h>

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
    return UntrustedXml::isSafeToParse(xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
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

    const int textBytes = juce::jmin(sizeInBytes - headerSize, storedLength);
    return UntrustedXml::parse(bytes + headerSize, static_cast<std::size_t>(textBytes));
}
} // namespace SessionStateBlob
