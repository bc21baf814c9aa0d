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
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The two frames the interpolation reads, at and[1] after `at`, as floats (unscaled: the renderer's
// gains carry the scale). Integer values go through one vector conversion for both frames: converting
// them one at a time through the general registers costs a third of the whole mix.
inline void sfzLoadFramePair(const float* at, float& first, float& second) noexcept
{
    first = at[0];
    second = at[1];
}

inline void sfzLoadFramePair(const std::int16_t* at, float& first, float& second) noexcept
{
#if defined(__SSE2__)
    std::int32_t both;
    std::memcpy(&both, at, sizeof(both));
    const __m128i widened =
        _mm_srai_epi32(_mm_unpacklo_epi16(_mm_cvtsi32_si128(both), _mm_cvtsi32_si128(both)), 16);
    const __m128 values = _mm_cvtepi32_ps(widened);
    first = _mm_cvtss_f32(values);
    second = _mm_cvtss_f32(_mm_shuffle_ps(values, values, 1));
#else
    first = static_cast<float>(at[0]);
    second = static_cast<float>(at[1]);
#endif
}

inline void sfzLoadFramePair(const std::int32_t* at, float& first, float& second) noexcept
{
#if defined(__SSE2__)
    const __m128 values = _mm_cvtepi32_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
    first = _mm_cvtss_f32(values);
    second = _mm_cvtss_f32(_mm_shuffle_ps(values, values, 1));
#else
    first = static_cast<float>(at[0]);
    second = static_cast<float>(at[1]);
#endif
}

// Frames first..last (inclusive), frame f at left[f - first]; empty when last < first.
template <typename Value> struct SfzFrameWindow
{
    const Value* left = nullptr;
    const Value* right = nullptr;
    int first = 0;
    int last = -1;
};

// Both sides of a stereo sample interpolated at once: (at + (next - at) * fraction) for left and right.
// For 16-bit samples the four values are widened and converted in one vector, which keeps the 16-bit
// mix as fast as the float one; the arithmetic is the same as frame by frame, so are the results.
template <typename Value>
inline void sfzInterpolateStereo(const Value* left, const Value* right, float fraction, float leftGain,
                                 float rightGain, float& leftOut, float& rightOut) noexcept
{
    float leftAt, leftNext, rightAt, rightNext;
    sfzLoadFramePair(left, leftAt, leftNext);
    sfzLoadFramePair(right, rightAt, rightNext);
    leftOut = (leftAt + (leftNext - leftAt) * fraction) * leftGain;
    rightOut = (rightAt + (rightNext - rightAt) * fraction) * rightGain;
}

#if defined(__SSE2__)
template <>
inline void sfzInterpolateStereo(const std::int16_t* left, const std::int16_t* right, float fraction,
                                 float leftGain, float rightGain, float& leftOut, float& rightOut) noexcept
{
    std::int32_t leftPair, rightPair;
    std::memcpy(&leftPair, left, sizeof(leftPair));
    std::memcpy(&rightPair, right, sizeof(rightPair));
    const __m128i packed = _mm_unpacklo_epi32(_mm_cvtsi32_si128(leftPair), _mm_cvtsi32_si128(rightPair));
    const __m128 at = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(packed, packed), 16));
    const __m128 next = _mm_shuffle_ps(at, at, _MM_SHUFFLE(3, 3, 1, 1));
    const __m128 value = _mm_mul_ps(_mm_add_ps(at, _mm_mul_ps(_mm_sub_ps(next, at), _mm_set1_ps(fraction))),
                                    _mm_setr_ps(leftGain, leftGain, rightGain, rightGain));
    leftOut = _mm_cvtss_f32(value);
    rightOut = _mm_cvtss_f32(_mm_movehl_ps(value, value));
}
#endif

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
