// A settled voice's run, mixed four samples at a time for integer frames, must give what the one-sample
// form gives to the bit: a streamed voice's runs are cut at the disk's chunk edges and mix their edge
// samples one at a time, and its render must still equal the render from memory.

#include "engine/sfz/SfzSteadyRun.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace
{
struct RunCase
{
    const char* name;
    double startFraction;
    double increment;
    int count;
};

const RunCase runCases[] = {
    {"at the original pitch", 0.0, 1.0, 37},
    // Fractions whose low bits a float cannot hold: the lanes must round them as one conversion does.
    {"slightly sharp", 0.123456789, 1.0000123456789, 203},
    {"a fifth down", 0.999999, 0.6674199270850172, 64},
    {"two octaves up", 0.5, 4.0 - 1.0e-9, 50},
    {"shorter than one vector", 0.3, 1.5, 3},
};

template <typename Value> std::vector<Value> noiseFrames(int count, int seed)
{
    juce::Random random(seed);
    std::vector<Value> frames(static_cast<std::size_t>(count));
    for (auto& frame : frames)
        frame = sizeof(Value) == 2 ? static_cast<Value>(random.nextInt(65536) - 32768)
                                   : static_cast<Value>(random.nextInt()); // beyond a float's 24 bits too
    return frames;
}

std::uint64_t fixedFrom(double position, double increment, std::uint64_t& step)
{
    step = static_cast<std::uint64_t>(std::llround(increment * 4294967296.0));
    return static_cast<std::uint64_t>(position * 4294967296.0);
}

template <typename Value> void expectKernelsEqualTheOneSampleForm()
{
    const auto left = noiseFrames<Value>(1200, 1), right = noiseFrames<Value>(1200, 2);
    const float leftGain = 0.7f * SfzValueScale<Value>::factor,
                rightGain = 0.3f * SfzValueScale<Value>::factor;
    for (const auto& c : runCases)
    {
        SCOPED_TRACE(c.name);
        std::uint64_t step = 0;
        const std::uint64_t start = fixedFrom(c.startFraction, c.increment, step);

        // Expected: one sample at a time, as the voice mixes the samples between its runs.
        std::vector<float> expectedLeft(static_cast<std::size_t>(c.count), 0.25f);
        std::vector<float> expectedRight(expectedLeft), expectedMono(expectedLeft);
        std::uint64_t fixed = start;
        for (std::size_t i = 0; i < expectedLeft.size(); ++i)
        {
            const auto index = static_cast<std::size_t>(fixed >> 32);
            const float fraction = sfzFixedFraction(fixed);
            const auto lerp = [fraction](Value at, Value next)
            {
                const float atValue = static_cast<float>(at);
                return atValue + (static_cast<float>(next) - atValue) * fraction;
            };
            expectedLeft[i] += lerp(left[index], left[index + 1]) * leftGain;
            expectedRight[i] += lerp(right[index], right[index + 1]) * rightGain;
            expectedMono[i] += lerp(left[index], left[index + 1]) * rightGain;
            fixed += step;
        }

        std::vector<float> stereoLeft(static_cast<std::size_t>(c.count), 0.25f);
        std::vector<float> stereoRight(stereoLeft), monoLeft(stereoLeft), monoRight(stereoLeft),
            monoOnly(stereoLeft);
        std::uint64_t stereoFixed = start, monoFixed = start, monoOnlyFixed = start;
        sfzMixStereoRun(left.data(), right.data(), stereoFixed, step, c.count, leftGain, rightGain,
                        stereoLeft.data(), stereoRight.data());
        sfzMixMonoRun(left.data(), monoFixed, step, c.count, leftGain, rightGain, monoLeft.data(),
                      monoRight.data());
        sfzMixMonoRun(left.data(), monoOnlyFixed, step, c.count, leftGain, rightGain, monoOnly.data(),
                      nullptr);

        EXPECT_EQ(stereoFixed, fixed);
        EXPECT_EQ(monoFixed, fixed);
        EXPECT_EQ(monoOnlyFixed, fixed);
        EXPECT_EQ(stereoLeft, expectedLeft);
        EXPECT_EQ(stereoRight, expectedRight);
        EXPECT_EQ(monoLeft, expectedLeft);
        EXPECT_EQ(monoRight, expectedMono);
        EXPECT_EQ(monoOnly, expectedLeft);
    }
}
} // namespace

TEST(SfzSteadyRun, IntegerKernelsEqualTheOneSampleFormToTheBit)
{
    {
        SCOPED_TRACE("16-bit");
        expectKernelsEqualTheOneSampleForm<std::int16_t>();
    }
    {
        SCOPED_TRACE("32-bit integer");
        expectKernelsEqualTheOneSampleForm<std::int32_t>();
    }
}
