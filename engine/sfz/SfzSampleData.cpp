#include "engine/sfz/SfzSampleData.h"

#include <cmath>
#include <type_traits>

SfzSampleData::SfzSampleData(SfzSampleWidth width, int channels, int frames, int headFrames)
    : valueWidth(width), channelCount(juce::jmax(1, channels)), frameCount(juce::jmax(0, frames)),
      headFrameCount(juce::jlimit(0, juce::jmax(0, frames), headFrames)),
      storage(new std::uint8_t[memoryBytes()])
{
}

std::size_t SfzSampleData::memoryBytes() const noexcept
{
    return static_cast<std::size_t>(channelCount) * static_cast<std::size_t>(headFrameCount) *
           static_cast<std::size_t>(sfzBytesPerValue(valueWidth));
}

float SfzSampleData::getSample(int channel, int frame) const noexcept
{
    return visitSfzSampleWidth(valueWidth,
                               [&](auto* tag)
                               {
                                   using Value = std::remove_pointer_t<decltype(tag)>;
                                   return static_cast<float>(channelData<Value>(channel)[frame]) *
                                          SfzValueScale<Value>::factor;
                               });
}

float SfzSampleData::getMagnitude(int channel, int start, int count) const noexcept
{
    float magnitude = 0.0f;
    for (int frame = start; frame < start + count; ++frame)
        magnitude = juce::jmax(magnitude, std::abs(getSample(channel, frame)));
    return magnitude;
}
