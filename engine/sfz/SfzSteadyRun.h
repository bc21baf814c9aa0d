#pragma once

// A settled voice's run of samples, mixed in one call: the read position moves in 32.32 fixed point
// (the frame above, the fraction below), each sample interpolates between the frame it stands on and
// the next, scales by the side gains (the level already joined to them) and adds into the mix.
// Audio thread, allocation-free.
//
// Most recorded instruments store 16-bit frames, and 24-bit ones are kept as 32-bit integers. Read one
// sample at a time, their conversion to float costs more than a float sample's plain loads, so the
// integer kernels work four output samples at once: four frame pairs gathered into one vector, widened,
// converted and interpolated together. Every lane does the very operations the one-sample form does, in the
// same order, so the results are the same to the bit whatever mix of the two a run is cut into.

#include "engine/sfz/SfzSampleReader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline float sfzFixedFraction(std::uint64_t fixed) noexcept
{
    return static_cast<float>(static_cast<std::uint32_t>(fixed)) * (1.0f / 4294967296.0f);
}

// count samples of a stereo source into both sides.
template <typename Value>
inline void sfzMixStereoRunOneByOne(const Value* left, const Value* right, std::uint64_t& fixed,
                                    std::uint64_t step, int count, float leftGain, float rightGain,
                                    float* leftOut, float* rightOut) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const auto index = static_cast<std::size_t>(fixed >> 32);
        float leftValue, rightValue;
        sfzInterpolateStereo(left + index, right + index, sfzFixedFraction(fixed), leftGain, rightGain,
                             leftValue, rightValue);
        leftOut[i] += leftValue;
        rightOut[i] += rightValue;
        fixed += step;
    }
}

// count samples of a mono source into the left side, and into the right one too unless it is null.
template <typename Value>
inline void sfzMixMonoRunOneByOne(const Value* frames, std::uint64_t& fixed, std::uint64_t step, int count,
                                  float leftGain, float rightGain, float* leftOut, float* rightOut) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        float at, next;
        sfzLoadFramePair(frames + static_cast<std::size_t>(fixed >> 32), at, next);
        const float value = at + (next - at) * sfzFixedFraction(fixed);
        leftOut[i] += value * leftGain;
        if (rightOut != nullptr)
            rightOut[i] += value * rightGain;
        fixed += step;
    }
}

// A settled voice's run: one sample at a time, or four at a time where the sample type has a
// vector form below.
template <typename Value>
inline void sfzMixStereoRun(const Value* left, const Value* right, std::uint64_t& fixed, std::uint64_t step,
                            int count, float leftGain, float rightGain, float* leftOut,
                            float* rightOut) noexcept
{
    sfzMixStereoRunOneByOne(left, right, fixed, step, count, leftGain, rightGain, leftOut, rightOut);
}

template <typename Value>
inline void sfzMixMonoRun(const Value* frames, std::uint64_t& fixed, std::uint64_t step, int count,
                          float leftGain, float rightGain, float* leftOut, float* rightOut) noexcept
{
    sfzMixMonoRunOneByOne(frames, fixed, step, count, leftGain, rightGain, leftOut, rightOut);
}

#if defined(__SSE2__)
namespace sfzsteadyrun
{
// The frame pairs at four positions, as (at0 next0 at1 next1 at2 next2 at3 next3). Built in registers:
// four stores to memory read back as one vector would stall on the store forwarding.
inline __m128i loadPair(const std::int16_t* at) noexcept
{
    std::int32_t pair;
    std::memcpy(&pair, at, sizeof(pair));
    return _mm_cvtsi32_si128(pair);
}

inline __m128i gatherPairs(const std::int16_t* frames, const std::size_t (&index)[4]) noexcept
{
    const __m128i first = _mm_unpacklo_epi32(loadPair(frames + index[0]), loadPair(frames + index[1]));
    const __m128i second = _mm_unpacklo_epi32(loadPair(frames + index[2]), loadPair(frames + index[3]));
    return _mm_unpacklo_epi64(first, second);
}

// (at + (next - at) * fraction) for four lanes of gathered pairs.
inline __m128 interpolate(__m128 at, __m128 next, __m128 fraction) noexcept
{
    return _mm_add_ps(at, _mm_mul_ps(_mm_sub_ps(next, at), fraction));
}

inline __m128 interpolatePairs(__m128i pairs, __m128 fraction) noexcept
{
    const __m128 at = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16));
    const __m128 next = _mm_cvtepi32_ps(_mm_srai_epi32(pairs, 16));
    return interpolate(at, next, fraction);
}

// The same for 32-bit frames (24-bit files): each pair one 64-bit load, the four ats and the four
// nexts picked out of them.
inline __m128 interpolatePairs(const std::int32_t* frames, const std::size_t (&index)[4],
                               __m128 fraction) noexcept
{
    const auto pair = [frames](std::size_t at) noexcept
    {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(frames + at)));
    };
    const __m128 first = _mm_movelh_ps(pair(index[0]), pair(index[1]));
    const __m128 second = _mm_movelh_ps(pair(index[2]), pair(index[3]));
    const __m128 at =
        _mm_cvtepi32_ps(_mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0))));
    const __m128 next =
        _mm_cvtepi32_ps(_mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1))));
    return interpolate(at, next, fraction);
}

inline __m128 interpolatePairs(const std::int16_t* frames, const std::size_t (&index)[4],
                               __m128 fraction) noexcept
{
    return interpolatePairs(gatherPairs(frames, index), fraction);
}

// Four positions from fixed on, and their fractions as sfzFixedFraction gives them: the low 32 bits
// in two exact 16-bit halves, whose one rounded sum is the rounded conversion of the whole.
inline __m128 stepFour(std::uint64_t& fixed, std::uint64_t step, std::size_t (&index)[4]) noexcept
{
    std::int32_t low[4];
    for (int lane = 0; lane < 4; ++lane)
    {
        index[lane] = static_cast<std::size_t>(fixed >> 32);
        low[lane] = static_cast<std::int32_t>(static_cast<std::uint32_t>(fixed));
        fixed += step;
    }
    const __m128i bits = _mm_setr_epi32(low[0], low[1], low[2], low[3]);
    const __m128 high = _mm_cvtepi32_ps(_mm_srli_epi32(bits, 16));
    const __m128 lowHalf = _mm_cvtepi32_ps(_mm_and_si128(bits, _mm_set1_epi32(0xffff)));
    const __m128 whole = _mm_add_ps(_mm_mul_ps(high, _mm_set1_ps(65536.0f)), lowHalf);
    return _mm_mul_ps(whole, _mm_set1_ps(1.0f / 4294967296.0f));
}

inline void addInto(float* out, __m128 values) noexcept
{
    _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), values));
}
} // namespace sfzsteadyrun

// The integer widths' kernels: four samples at a time, the rest one at a time.
template <typename Value>
inline void sfzMixStereoRunVector(const Value* left, const Value* right, std::uint64_t& fixed,
                                  std::uint64_t step, int count, float leftGain, float rightGain,
                                  float* leftOut, float* rightOut) noexcept
{
    using namespace sfzsteadyrun;
    const __m128 leftGains = _mm_set1_ps(leftGain), rightGains = _mm_set1_ps(rightGain);
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        std::size_t index[4];
        const __m128 fraction = stepFour(fixed, step, index);
        addInto(leftOut + i, _mm_mul_ps(interpolatePairs(left, index, fraction), leftGains));
        addInto(rightOut + i, _mm_mul_ps(interpolatePairs(right, index, fraction), rightGains));
    }
    // The last samples, fewer than four, one at a time.
    sfzMixStereoRunOneByOne(left, right, fixed, step, count - i, leftGain, rightGain, leftOut + i,
                            rightOut + i);
}

template <typename Value>
inline void sfzMixMonoRunVector(const Value* frames, std::uint64_t& fixed, std::uint64_t step, int count,
                                float leftGain, float rightGain, float* leftOut, float* rightOut) noexcept
{
    using namespace sfzsteadyrun;
    const __m128 leftGains = _mm_set1_ps(leftGain), rightGains = _mm_set1_ps(rightGain);
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        std::size_t index[4];
        const __m128 fraction = stepFour(fixed, step, index);
        const __m128 values = interpolatePairs(frames, index, fraction);
        addInto(leftOut + i, _mm_mul_ps(values, leftGains));
        if (rightOut != nullptr)
            addInto(rightOut + i, _mm_mul_ps(values, rightGains));
    }
    // The last samples, fewer than four, one at a time.
    sfzMixMonoRunOneByOne(frames, fixed, step, count - i, leftGain, rightGain, leftOut + i,
                          rightOut != nullptr ? rightOut + i : nullptr);
}

template <>
inline void sfzMixStereoRun(const std::int16_t* left, const std::int16_t* right, std::uint64_t& fixed,
                            std::uint64_t step, int count, float leftGain, float rightGain, float* leftOut,
                            float* rightOut) noexcept
{
    sfzMixStereoRunVector(left, right, fixed, step, count, leftGain, rightGain, leftOut, rightOut);
}

template <>
inline void sfzMixStereoRun(const std::int32_t* left, const std::int32_t* right, std::uint64_t& fixed,
                            std::uint64_t step, int count, float leftGain, float rightGain, float* leftOut,
                            float* rightOut) noexcept
{
    sfzMixStereoRunVector(left, right, fixed, step, count, leftGain, rightGain, leftOut, rightOut);
}

template <>
inline void sfzMixMonoRun(const std::int16_t* frames, std::uint64_t& fixed, std::uint64_t step, int count,
                          float leftGain, float rightGain, float* leftOut, float* rightOut) noexcept
{
    sfzMixMonoRunVector(frames, fixed, step, count, leftGain, rightGain, leftOut, rightOut);
}

template <>
inline void sfzMixMonoRun(const std::int32_t* frames, std::uint64_t& fixed, std::uint64_t step, int count,
                          float leftGain, float rightGain, float* leftOut, float* rightOut) noexcept
{
    sfzMixMonoRunVector(frames, fixed, step, count, leftGain, rightGain, leftOut, rightOut);
}
#endif
