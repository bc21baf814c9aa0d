// The voice kernel: the four-at-a-time interpolation path must agree with the one-sample path,
// through loop wraps, at odd increments, and for 24-bit data; and it must stay inside the region.

#include "sf2/VoiceKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace corvilane::sf2;

namespace
{

struct Region
{
    std::vector<std::int16_t> pcm;
    std::vector<std::uint8_t> low;
};

Region makeRegion(std::size_t frames)
{
    Region r;
    for (std::size_t i = 0; i < frames + 8; ++i)
    {
        r.pcm.push_back(std::int16_t(
            std::lround(12000 * std::sin(0.37 * double(i)) + 3000 * std::cos(0.05 * double(i)))));
        r.low.push_back(std::uint8_t(i * 37));
    }
    return r;
}

VoiceKernelState stateFor(const Region& r, bool has24, double increment)
{
    VoiceKernelState k;
    k.pcm = r.pcm.data();
    k.pcmLow = has24 ? r.low.data() : nullptr;
    k.start = 10;
    k.end = 900;
    k.loopStart = 200;
    k.loopEnd = 260;
    k.phase = std::uint64_t(k.start) << 32;
    k.increment = std::uint64_t(increment * 4294967296.0);
    return k;
}

TEST(VoiceKernel, BlockAndSingleSampleInterpolationAgree)
{
    const Region region = makeRegion(1000);
    for (const bool has24 : {false, true})
        for (const bool looping : {false, true})
            for (const double increment : {1.0, 0.731, 1.9993, 3.5})
            {
                VoiceKernelState blockwise = stateFor(region, has24, increment);
                VoiceKernelState single = blockwise;
                const Interpolator interpolate = selectInterpolator(has24, looping);
                bool blockRunning = true, singleRunning = true;
                for (int block = 0; block < 20 && blockRunning; ++block)
                {
                    float a[kControlBlock], b[kControlBlock];
                    blockRunning = interpolate(blockwise, a, kControlBlock);
                    for (int i = 0; i < kControlBlock; ++i)
                    {
                        if (singleRunning)
                            singleRunning = interpolate(single, b + i, 1);
                        else
                            b[i] = 0.0f;
                    }
                    for (int i = 0; i < kControlBlock; ++i)
                        ASSERT_NEAR(a[i], b[i], has24 ? 2.0f : 0.02f)
                            << "24-bit " << has24 << " looping " << looping << " increment " << increment
                            << " at " << block * kControlBlock + i;
                    ASSERT_EQ(blockwise.phase, single.phase);
                }
                EXPECT_EQ(blockRunning, looping) << "a one-shot runs out, a loop never does";
            }
}

TEST(VoiceKernel, NeverReadsOutsideTheRegion)
{
    // Everything outside [start, end) is a huge value: any stray read shows in the output.
    Region region = makeRegion(400);
    for (std::size_t i = 0; i < region.pcm.size(); ++i)
        if (i < 10 || i >= 300)
            region.pcm[i] = 32767;
        else
            region.pcm[i] = 100;
    for (const bool looping : {false, true})
        for (const double increment : {0.5, 1.0, 7.25, 300.0})
        {
            VoiceKernelState k = stateFor(region, false, increment);
            k.end = 300;
            k.loopStart = 296; // a loop of four frames at the very end
            k.loopEnd = 300;
            const Interpolator interpolate = selectInterpolator(false, looping);
            for (int block = 0; block < 40; ++block)
            {
                float out[kControlBlock];
                const bool running = interpolate(k, out, kControlBlock);
                for (float v : out)
                    ASSERT_LE(std::fabs(v), 130.0f) << "looping " << looping << " increment " << increment;
                if (!running)
                    break;
            }
        }
}

TEST(VoiceKernel, MixRampsGainsAcrossTheBlock)
{
    VoiceKernelState k;
    k.frameScale = 0.5f;
    k.gainLeft = 0.0f;
    k.gainRight = 1.0f;
    k.stepLeft = 1.0f / 64;
    k.stepRight = -1.0f / 64;
    float mono[64], left[64] = {}, right[64] = {};
    for (float& v : mono)
        v = 2.0f;
    mixVoice(mono, 64, k, left, right);
    EXPECT_NEAR(left[0], 0.0f, 1e-6f);
    EXPECT_NEAR(left[32], 0.5f, 1e-6f);
    EXPECT_NEAR(right[0], 1.0f, 1e-6f);
    EXPECT_NEAR(right[63], 1.0f / 64, 1e-6f);
    EXPECT_NEAR(k.gainLeft, 1.0f, 1e-6f); // where the next block starts
    EXPECT_NEAR(k.gainRight, 0.0f, 1e-6f);
}

} // namespace
