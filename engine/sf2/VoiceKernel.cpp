#include "sf2/VoiceKernel.h"

#include "sf2/Interpolation.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace corvilane::sf2
{

namespace
{
constexpr float kFractionScale = 1.0f / 4294967296.0f;

// Frames are read as plain integers (16-bit values, or 24-bit values with sm24 data); the scale
// to -1..1 is applied once, in the mix gain, rather than on each of the four reads per sample.

template <bool Has24> inline float frameAt(const VoiceKernelState& k, std::uint64_t index) noexcept
{
    if constexpr (Has24)
        return float(std::int32_t(k.pcm[index]) * 256 + k.pcmLow[index]);
    else
        return float(k.pcm[index]);
}

// Reads frame index the careful way, for positions near the edges of the region: past the end of
// a loop it wraps to the loop start, past the end of a one-shot it is silence, and before the
// start it holds the first frame. Nothing outside [start, end) is ever read.
template <bool Has24, bool Looping>
inline float frameClamped(const VoiceKernelState& k, std::int64_t index) noexcept
{
    if constexpr (Looping)
    {
        if (index >= std::int64_t(k.loopEnd))
            index = k.loopStart + (index - std::int64_t(k.loopEnd)) % std::int64_t(k.loopEnd - k.loopStart);
    }
    else
    {
        if (index >= std::int64_t(k.end))
            return 0.0f;
    }
    if (index < std::int64_t(k.start))
        index = k.start;
    return frameAt<Has24>(k, std::uint64_t(index));
}

#if defined(__SSE2__)
// The four frames index .. index+3 as floats, from one 64-bit load.
template <bool Has24> inline __m128 fourFrames(const VoiceKernelState& k, std::uint64_t index) noexcept
{
    const __m128i packed = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k.pcm + index));
    __m128i wide = _mm_srai_epi32(_mm_unpacklo_epi16(packed, packed), 16);
    if constexpr (Has24)
    {
        std::int32_t lowBytes;
        std::memcpy(&lowBytes, k.pcmLow + index, 4);
        const __m128i zero = _mm_setzero_si128();
        const __m128i low = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(lowBytes), zero), zero);
        wide = _mm_or_si128(_mm_slli_epi32(wide, 8), low);
    }
    return _mm_cvtepi32_ps(wide);
}
#endif

// Steps the phase back into the loop once it has run past the loop's end.
inline std::uint64_t wrapIntoLoop(const VoiceKernelState& k, std::uint64_t phase) noexcept
{
    if ((phase >> 32) < k.loopEnd)
        return phase;
    const std::uint64_t length = k.loopEnd - k.loopStart;
    const std::uint64_t over = ((phase >> 32) - k.loopEnd) % length;
    return ((k.loopStart + over) << 32) | (phase & 0xffffffffu);
}

// Interpolates up to n frames into mono; returns how many were produced (fewer when a one-shot
// sample ran out).
template <bool Has24, bool Looping> int interpolate(VoiceKernelState& k, float* mono, int n) noexcept
{
    const std::uint64_t limit = Looping ? k.loopEnd : k.end;
    // Positions whose four neighbours all lie inside the region take the direct path.
    const std::uint64_t fastLow = std::uint64_t(k.start) + 1;
    const std::uint64_t fastHigh = limit >= 2 ? limit - 2 : 0;
    const std::uint64_t increment = k.increment;
    std::uint64_t phase = k.phase;
    int i = 0;
#if defined(__SSE2__)
    // Four output samples at a time while all sixteen frames they need lie inside the region:
    // each sample's neighbourhood is one 64-bit load, a transpose lines the neighbours up, and the
    // cubic runs on all four at once.
    const __m128 half = _mm_set1_ps(0.5f), oneHalf = _mm_set1_ps(1.5f), two = _mm_set1_ps(2.0f),
                 twoHalf = _mm_set1_ps(2.5f), fractionScale = _mm_set1_ps(1.0f / 16777216.0f);
    while (i + 4 <= n)
    {
        const std::uint64_t p0 = phase, p1 = p0 + increment, p2 = p1 + increment, p3 = p2 + increment;
        if ((p0 >> 32) < fastLow || (p3 >> 32) >= fastHigh)
            break;
        __m128 xm1 = fourFrames<Has24>(k, (p0 >> 32) - 1);
        __m128 x0 = fourFrames<Has24>(k, (p1 >> 32) - 1);
        __m128 x1 = fourFrames<Has24>(k, (p2 >> 32) - 1);
        __m128 x2 = fourFrames<Has24>(k, (p3 >> 32) - 1);
        _MM_TRANSPOSE4_PS(xm1, x0, x1, x2);
        const __m128i fraction = _mm_set_epi32(int(std::uint32_t(p3) >> 8), int(std::uint32_t(p2) >> 8),
                                               int(std::uint32_t(p1) >> 8), int(std::uint32_t(p0) >> 8));
        const __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(fraction), fractionScale);
        const __m128 c1 = _mm_mul_ps(half, _mm_sub_ps(x1, xm1));
        const __m128 c2 = _mm_sub_ps(_mm_add_ps(xm1, _mm_mul_ps(two, x1)),
                                     _mm_add_ps(_mm_mul_ps(twoHalf, x0), _mm_mul_ps(half, x2)));
        const __m128 c3 =
            _mm_add_ps(_mm_mul_ps(half, _mm_sub_ps(x2, xm1)), _mm_mul_ps(oneHalf, _mm_sub_ps(x0, x1)));
        const __m128 y =
            _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(c3, t), c2), t), c1), t), x0);
        _mm_storeu_ps(mono + i, y);
        i += 4;
        phase = p3 + increment;
        if constexpr (Looping)
        {
            phase = wrapIntoLoop(k, phase);
        }
        else
        {
            if ((phase >> 32) >= k.end)
            {
                k.phase = phase;
                return i;
            }
        }
    }
#endif
    for (; i < n; ++i)
    {
        const std::uint64_t index = phase >> 32;
        const float t = float(std::uint32_t(phase)) * kFractionScale;
        float xm1, x0, x1, x2;
        if (index >= fastLow && index < fastHigh)
        {
            xm1 = frameAt<Has24>(k, index - 1);
            x0 = frameAt<Has24>(k, index);
            x1 = frameAt<Has24>(k, index + 1);
            x2 = frameAt<Has24>(k, index + 2);
        }
        else
        {
            const auto at = std::int64_t(index);
            xm1 = frameClamped<Has24, Looping>(k, at - 1);
            x0 = frameClamped<Has24, Looping>(k, at);
            x1 = frameClamped<Has24, Looping>(k, at + 1);
            x2 = frameClamped<Has24, Looping>(k, at + 2);
        }
        mono[i] = hermite4(xm1, x0, x1, x2, t);

        phase += increment;
        if constexpr (Looping)
        {
            phase = wrapIntoLoop(k, phase);
        }
        else
        {
            if ((phase >> 32) >= k.end)
            {
                k.phase = phase;
                return i + 1;
            }
        }
    }
    k.phase = phase;
    return n;
}

// Hundreds of voices read from as many places in a large sample pool, too many streams for the
// hardware prefetcher: ask for the lines the next block will read while this one is mixed.
inline void prefetchNextBlock(const VoiceKernelState& k, int n) noexcept
{
    const std::uint64_t frames = ((k.increment * std::uint64_t(n)) >> 32) + 4;
    const auto* first = reinterpret_cast<const char*>(k.pcm + (k.phase >> 32));
    const std::uint64_t bytes = frames * sizeof(std::int16_t) < 512 ? frames * sizeof(std::int16_t) : 512;
    for (std::uint64_t offset = 0; offset < bytes; offset += 64)
        __builtin_prefetch(first + offset);
}

template <bool Has24, bool Looping> bool interpolateBlock(VoiceKernelState& k, float* mono, int n) noexcept
{
    n = n > kControlBlock ? kControlBlock : n;
    const int produced = interpolate<Has24, Looping>(k, mono, n);
    prefetchNextBlock(k, n);
    for (int i = produced; i < n; ++i)
        mono[i] = 0.0f;
    return produced == n && (Looping || (k.phase >> 32) < k.end);
}
} // namespace

Interpolator selectInterpolator(bool has24Bit, bool looping) noexcept
{
    if (has24Bit)
        return looping ? &interpolateBlock<true, true> : &interpolateBlock<true, false>;
    return looping ? &interpolateBlock<false, true> : &interpolateBlock<false, false>;
}

void mixVoice(const float* __restrict mono, int n, VoiceKernelState& k, float* __restrict left,
              float* __restrict right) noexcept
{
    const float scale = k.frameScale;
    const float gainLeft = k.gainLeft * scale, gainRight = k.gainRight * scale;
    const float stepLeft = k.stepLeft * scale, stepRight = k.stepRight * scale;
    for (int i = 0; i < n; ++i)
    {
        const float step = float(i);
        left[i] += mono[i] * (gainLeft + step * stepLeft);
        right[i] += mono[i] * (gainRight + step * stepRight);
    }
    k.gainLeft += float(n) * k.stepLeft;
    k.gainRight += float(n) * k.stepRight;
}

} // namespace corvilane::sf2
