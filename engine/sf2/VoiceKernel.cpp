#include "sf2/VoiceKernel.h"

#include "sf2/Interpolation.h"

namespace corvilane::sf2
{

namespace
{
constexpr float kFractionScale = 1.0f / 4294967296.0f;

template <bool Has24> inline float frameAt(const VoiceKernelState& k, std::uint64_t index) noexcept
{
    if constexpr (Has24)
        return float(std::int32_t(k.pcm[index]) * 256 + k.pcmLow[index]) * (1.0f / 8388608.0f);
    else
        return float(k.pcm[index]) * (1.0f / 32768.0f);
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

template <bool Has24, bool Filtered, bool Looping>
bool runKernel(VoiceKernelState& k, float* left, float* right, int n) noexcept
{
    const std::uint64_t limit = Looping ? k.loopEnd : k.end;
    // Positions whose four neighbours all lie inside the region take the direct path.
    const std::uint64_t fastLow = std::uint64_t(k.start) + 1;
    const std::uint64_t fastHigh = limit >= 2 ? limit - 2 : 0;
    const std::uint64_t increment = k.increment;
    std::uint64_t phase = k.phase;
    float gainLeft = k.gainLeft, gainRight = k.gainRight;
    const float stepLeft = k.stepLeft, stepRight = k.stepRight;
    LowPassFilter filter = k.filter;
    const LowPassCoefficients c = k.coefficients;
    bool running = true;

    for (int i = 0; i < n; ++i)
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
        float y = hermite4(xm1, x0, x1, x2, t);
        if constexpr (Filtered)
            y = filter.process(c, y);
        left[i] += y * gainLeft;
        right[i] += y * gainRight;
        gainLeft += stepLeft;
        gainRight += stepRight;

        phase += increment;
        if constexpr (Looping)
        {
            if ((phase >> 32) >= k.loopEnd)
            {
                const std::uint64_t length = k.loopEnd - k.loopStart;
                const std::uint64_t over = ((phase >> 32) - k.loopEnd) % length;
                phase = ((k.loopStart + over) << 32) | (phase & 0xffffffffu);
            }
        }
        else
        {
            if ((phase >> 32) >= k.end)
            {
                running = false;
                break;
            }
        }
    }
    k.phase = phase;
    k.gainLeft = gainLeft;
    k.gainRight = gainRight;
    k.filter = filter;
    return running;
}

template <bool Has24> VoiceKernel pick(bool filtered, bool looping) noexcept
{
    if (filtered)
        return looping ? &runKernel<Has24, true, true> : &runKernel<Has24, true, false>;
    return looping ? &runKernel<Has24, false, true> : &runKernel<Has24, false, false>;
}
} // namespace

VoiceKernel selectVoiceKernel(bool has24Bit, bool filtered, bool looping) noexcept
{
    return has24Bit ? pick<true>(filtered, looping) : pick<false>(filtered, looping);
}

} // namespace corvilane::sf2
