#include "engine/sfz/SfzFrameReading.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace
{
// JUCE hands integer audio on left-justified in 32 bits and float audio as its bit pattern.
template <typename Value> Value convertValue(int raw) noexcept
{
    if constexpr (std::is_same_v<Value, std::int16_t>)
    {
        return static_cast<std::int16_t>(raw >> 16);
    }
    else if constexpr (std::is_same_v<Value, std::int32_t>)
    {
        return raw;
    }
    else
    {
        float value;
        std::memcpy(&value, &raw, sizeof(value));
        // One NaN or infinity would poison the whole mix downstream.
        return std::isfinite(value) ? value : 0.0f;
    }
}

template <typename Value>
void storeBlock(const int* source, Value* destination, int count, bool reversed) noexcept
{
    if (reversed)
        for (int i = 0; i < count; ++i)
            destination[i] = convertValue<Value>(source[count - 1 - i]);
    else
        for (int i = 0; i < count; ++i)
            destination[i] = convertValue<Value>(source[i]);
}
} // namespace

SfzSampleWidth sfzSampleWidthFor(const juce::AudioFormatReader& reader) noexcept
{
    if (reader.usesFloatingPointData)
        return SfzSampleWidth::float32;
    return reader.bitsPerSample <= 16 ? SfzSampleWidth::int16 : SfzSampleWidth::int32;
}

bool readSfzFrames(juce::AudioFormatReader& reader, juce::int64 fileFrame, int count, bool reversed,
                   const SfzFrameDestination& destination, SfzFrameScratch& scratch)
{
    return visitSfzSampleWidth(
        destination.width,
        [&](auto* tag)
        {
            using Value = std::remove_pointer_t<decltype(tag)>;
            for (int done = 0; done < count;)
            {
                const int block = juce::jmin(SfzFrameScratch::blockFrames, count - done);
                // Reversed, the destination's first block comes from the end of the stretch.
                const juce::int64 start = reversed ? fileFrame + count - done - block : fileFrame + done;
                int* blockChannels[2] = {scratch.channel(0), scratch.channel(1)};
                if (!reader.read(blockChannels, destination.channels, start, block, false))
                    return false;
                for (int channel = 0; channel < destination.channels; ++channel)
                    storeBlock(blockChannels[channel],
                               static_cast<Value*>(destination.channelData[channel]) + done, block, reversed);
                done += block;
            }
            return true;
        });
}
