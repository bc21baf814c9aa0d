#pragma once

// Reads a stretch of a sample file into planar frames of the width the sampler keeps, a block at a
// time, so that neither a load nor the disk thread ever holds a float copy of a whole sample.
// Loading thread and disk thread; never the audio thread.

#include "engine/sfz/SfzSampleData.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

// The width a file's values are kept at: floats as float, up to 16 bits as int16, wider integers as
// int32 (decoders of compressed formats say which of these their output is).
SfzSampleWidth sfzSampleWidthFor(const juce::AudioFormatReader& reader) noexcept;

// Per-reader working memory: one block of 32-bit values per channel kept.
class SfzFrameScratch
{
public:
    static constexpr int blockFrames = 16384;

    int* channel(int index) noexcept { return values[static_cast<std::size_t>(index)].data(); }

private:
    std::vector<int> values[2] = {std::vector<int>(blockFrames), std::vector<int>(blockFrames)};
};

// Reads count frames of the file's first channels (1 or 2) into the destination's channels, each
// pointer at the first value to write:
//   forwards: destination value i <- file frame fileFrame + i
//   reversed: destination value i <- file frame fileFrame + count - 1 - i
// Frames beyond the file's end read as silence; a non-finite float reads as 0. False when the decoder
// reports an error.
struct SfzFrameDestination
{
    SfzSampleWidth width = SfzSampleWidth::int16;
    int channels = 1;
    void* channelData[2] = {nullptr, nullptr};
};
bool readSfzFrames(juce::AudioFormatReader& reader, juce::int64 fileFrame, int count, bool reversed,
                   const SfzFrameDestination& destination, SfzFrameScratch& scratch);
