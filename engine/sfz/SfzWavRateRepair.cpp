#include "engine/sfz/SfzWavRateRepair.h"

#include <array>
#include <cstring>

namespace
{
constexpr juce::uint32 repairedRate = 44100;

// Passes the source through unchanged except for a few bytes at a fixed offset.
class PatchedInputStream final : public juce::InputStream
{
public:
    PatchedInputStream(std::unique_ptr<juce::InputStream> sourceStream, juce::int64 offset,
                       const std::array<juce::uint8, 4>& bytes)
        : source(std::move(sourceStream)), patchOffset(offset), patch(bytes)
    {
    }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition(juce::int64 newPosition) override { return source->setPosition(newPosition); }

    int read(void* destBuffer, int maxBytesToRead) override
    {
        const juce::int64 start = source->getPosition();
        const int bytesRead = source->read(destBuffer, maxBytesToRead);
        if (bytesRead <= 0)
            return bytesRead;

        auto* dest = static_cast<juce::uint8*>(destBuffer);
        for (juce::int64 i = 0; i < static_cast<juce::int64>(patch.size()); ++i)
        {
            const juce::int64 at = patchOffset + i - start;
            if (at >= 0 && at < bytesRead)
                dest[at] = patch[static_cast<std::size_t>(i)];
        }
        return bytesRead;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    juce::int64 patchOffset;
    std::array<juce::uint8, 4> patch;
};

bool readTag(juce::InputStream& in, char (&tag)[4])
{
    return in.read(tag, 4) == 4;
}

bool tagIs(const char (&tag)[4], const char* expected)
{
    return std::memcmp(tag, expected, 4) == 0;
}
} // namespace

std::unique_ptr<juce::InputStream> openWavWithZeroRateRepaired(const juce::File& file)
{
    auto stream = std::make_unique<juce::FileInputStream>(file);
    if (!stream->openedOk())
        return nullptr;

    char tag[4];
    if (!readTag(*stream, tag) || !(tagIs(tag, "RIFF") || tagIs(tag, "RF64")))
        return nullptr;
    stream->readInt();
    if (!readTag(*stream, tag) || !tagIs(tag, "WAVE"))
        return nullptr;

    // Walk the chunks to the format chunk; every step moves forward by at least 8 bytes, so a
    // malformed file ends the walk at its end.
    const juce::int64 length = stream->getTotalLength();
    juce::int64 position = 12;
    while (position + 8 <= length)
    {
        if (!stream->setPosition(position) || !readTag(*stream, tag))
            return nullptr;
        const auto chunkSize = static_cast<juce::uint32>(stream->readInt());
        const juce::int64 dataStart = position + 8;

        if (tagIs(tag, "fmt "))
        {
            // Format tag (2 bytes) and channel count (2 bytes) come before the rate.
            if (chunkSize < 8 || dataStart + 8 > length)
                return nullptr;
            const juce::int64 rateOffset = dataStart + 4;
            if (!stream->setPosition(rateOffset) || stream->readInt() != 0)
                return nullptr;
            if (!stream->setPosition(0))
                return nullptr;

            const std::array<juce::uint8, 4> rateBytes{static_cast<juce::uint8>(repairedRate & 0xff),
                                                       static_cast<juce::uint8>((repairedRate >> 8) & 0xff),
                                                       static_cast<juce::uint8>((repairedRate >> 16) & 0xff),
                                                       static_cast<juce::uint8>((repairedRate >> 24) & 0xff)};
            return std::make_unique<PatchedInputStream>(std::move(stream), rateOffset, rateBytes);
        }

        position = dataStart + static_cast<juce::int64>(chunkSize) + (chunkSize & 1u);
    }
    return nullptr;
}
