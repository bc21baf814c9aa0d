#pragma once

// One sample's audio as the sampler keeps it: planar frames at the width the file stores them, so a
// 16-bit instrument takes half the memory that float copies would. The voices convert to float while
// they interpolate (SfzSampleReader).
//
// A streamed sample keeps only its head in memory (headFrames of its frames); the rest is read from
// its file by the disk thread while it plays (SfzStreamPool, SfzDiskStreamer). Immutable once the
// load has filled it.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

// 8- and 16-bit files as int16, 24- and 32-bit integer files as int32, float files as float.
enum class SfzSampleWidth : std::uint8_t
{
    int16 = 0,
    int32 = 1,
    float32 = 2
};

// Bytes one value of the width takes.
constexpr int sfzBytesPerValue(SfzSampleWidth width) noexcept
{
    return width == SfzSampleWidth::int16 ? 2 : 4;
}

// What a value of the stored type is worth as a float in -1..1: the renderer folds it into its gains.
template <typename Value> struct SfzValueScale;
template <> struct SfzValueScale<std::int16_t>
{
    static constexpr float factor = 1.0f / 32768.0f;
};
template <> struct SfzValueScale<std::int32_t>
{
    static constexpr float factor = 1.0f / 2147483648.0f;
};
template <> struct SfzValueScale<float>
{
    static constexpr float factor = 1.0f;
};

// Where a streamed sample's frames beyond its head come from.
struct SfzStreamSource
{
    juce::File file;
    bool reversed = false;     // frame i of the sample is frame (length - 1 - i) of the file
    juce::int64 fileBytes = 0; // the file's size at load: a file that changed since is not trusted
    int streamIndex = -1;      // the sample's place in its state's list of streamed samples
};

class SfzSampleData
{
public:
    // Room for headFrames (at most frames) of every channel; the values are left for the caller to fill.
    SfzSampleData(SfzSampleWidth width, int channels, int frames, int headFrames);

    SfzSampleWidth width() const noexcept { return valueWidth; }
    int getNumChannels() const noexcept { return channelCount; }
    // Every frame the sample plays, in memory or not.
    int getNumSamples() const noexcept { return frameCount; }
    // The frames held in memory: all of them unless the sample streams.
    int getHeadFrames() const noexcept { return headFrameCount; }
    bool isStreamed() const noexcept { return headFrameCount < frameCount; }
    std::size_t memoryBytes() const noexcept;

    template <typename Value> const Value* channelData(int channel) const noexcept
    {
        return reinterpret_cast<const Value*>(storage.get() + channelOffset(channel));
    }
    template <typename Value> Value* channelData(int channel) noexcept
    {
        return reinterpret_cast<Value*>(storage.get() + channelOffset(channel));
    }

    // One frame of the head as a float in -1..1 (loading thread and tests; the voices read the stored
    // values directly).
    float getSample(int channel, int frame) const noexcept;
    // The largest absolute value of a channel's head over [start, start + count).
    float getMagnitude(int channel, int start, int count) const noexcept;

    SfzStreamSource stream; // only for a streamed sample

private:
    std::size_t channelOffset(int channel) const noexcept
    {
        return static_cast<std::size_t>(channel) * static_cast<std::size_t>(headFrameCount) *
               static_cast<std::size_t>(sfzBytesPerValue(valueWidth));
    }

    SfzSampleWidth valueWidth;
    int channelCount;
    int frameCount;
    int headFrameCount;
    // Not value-initialised: pages the load has not written yet cost no memory.
    std::unique_ptr<std::uint8_t[]> storage;
};

// Calls body(tag) with a null pointer of the width's value type, so one template serves every width.
template <typename Body> decltype(auto) visitSfzSampleWidth(SfzSampleWidth width, Body&& body)
{
    switch (width)
    {
    case SfzSampleWidth::int16:
        return body(static_cast<std::int16_t*>(nullptr));
    case SfzSampleWidth::int32:
        return body(static_cast<std::int32_t*>(nullptr));
    case SfzSampleWidth::float32:
        break;
    }
    return body(static_cast<float*>(nullptr));
}
