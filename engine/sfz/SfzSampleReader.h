#pragma once

// How a voice reads its sample's frames while it renders: the values stay at the width the sample
// stores them (SfzSampleData); the renderer converts them to float as it interpolates and folds their
// scale into its gains. Audio thread, allocation-free.
//
// A reader offers two ways in: a window, a stretch of frames laid out one after another that the
// renderer's fast runs walk through, and single frames for the samples at the edges of windows. From
// memory the window is the whole sample; a streamed voice reads its head from memory and the rest from
// the frames the disk thread has brought in (SfzStreamFrames).

#include "engine/sfz/SfzSampleData.h"

#include <climits>
#include <cstdint>

// Frames first..last (inclusive), frame f at left[f - first]; empty when last < first.
template <typename Value> struct SfzFrameWindow
{
    const Value* left = nullptr;
    const Value* right = nullptr;
    int first = 0;
    int last = -1;
};

// A sample held whole in memory: every frame is always there.
template <typename StoredValue, bool stereoSource> class SfzMemoryFrames
{
public:
    using Value = StoredValue;
    static constexpr bool stereo = stereoSource;

    explicit SfzMemoryFrames(const SfzSampleData& data) noexcept
        : left(data.channelData<Value>(0)), right(stereoSource ? data.channelData<Value>(1) : left),
          last(data.getNumSamples() - 1)
    {
    }

    SfzFrameWindow<Value> windowAt(int) const noexcept { return {left, right, 0, last}; }

    // False when the frame is not there (never, from memory).
    bool frameAt(int index, Value& leftValue, Value& rightValue) const noexcept
    {
        leftValue = left[index];
        rightValue = right[index];
        return true;
    }

    // The voice has read up to this position (streams let the disk thread reuse what lies behind it).
    void readUpTo(double) noexcept {}
    // A frame the voice needed was not there: counted once per stretch of missing frames.
    void missed() noexcept {}

private:
    const Value* left;
    const Value* right;
    int last;
};
