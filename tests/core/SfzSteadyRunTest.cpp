// A settled voice's run, mixed four samples at a time for 16-bit frames, must give what the one-sample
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

std::vector<std::int16_t> noiseFrames(int count, int seed)
{
    juce::Random random(seed);
    std::vector<std::int16_t> frames(static_cast<std::size_t>(count));
    for (auto& frame : frames)
        frame = static_cast<std::int16_t>(random.nextInt(65536) - 32768);
    return frames;
}

std::uint64_t fixedFrom(double position, double increment, std::uint64_t& step)
{
    step = static_cast<std::uint64_t>(std::llround(increment * 4294967296.0));
    return static_cast<std::uint64_t>(position * 4294967296.0);
}
} // namespace

TEST(SfzSteadyRun, SixteenBitKernelsEqualTheOneSampleFormToTheBit)
{
    const auto left = noiseFrames(1200, 1), right = noiseFrames(1200, 2);
    constexpr float leftGain = 0.7f / 32768.0f, rightGain = 0.3f / 32768.0f;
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
            const auto lerp = [fraction](std::int16_t at, std::int16_t next)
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
