// The SFZ 1 LFOs: pitch, amplitude and cutoff swing by their depth at their rate, after their delay
// and through their fade, read from the voice's increment and from renders of a steady tone.

#include "SfzTestSupport.h"

namespace
{
using namespace sfztest;

// Loads one region that loops its whole second-long sample and starts at full level, so that only
// the LFO under test moves it; every opcode must be one the sampler plays.
::testing::AssertionResult loadLoopedRegion(SfzEngine& engine, TempFolder& folder, const char* region)
{
    if (!engine.load(folder.writeText(
            "lfo.sfz", juce::String("<region> loop_mode=loop_continuous loop_start=0 loop_end=48000 "
                                    "ampeg_attack=0 ") +
                           region)))
        return ::testing::AssertionFailure() << engine.lastError;
    if (!engine.state().unsupportedOpcodes.isEmpty())
        return ::testing::AssertionFailure() << engine.state().unsupportedOpcodes.joinIntoString(", ");
    return ::testing::AssertionSuccess();
}

constexpr float master = 0.85f; // the default master volume

TEST(SfzLfo, DepthRateDelayAndFadeShapeTheSwing)
{
    TempFolder folder;
    folder.writeWav("one.wav", constant(48000, 1.0f));
    // A second of a 2400 Hz sine: whole periods, so it loops without a seam.
    folder.writeWav("tone.wav", sine(48000, 2400.0, 48000.0));
    // At 5 Hz a cycle is 9600 samples: the swing peaks at 2400 and bottoms at 7200.
    const struct
    {
        const char* region;
        int samples;     // rendered before the check; the check covers the next 480 around it
        double expected; // pitch: cents; amplitude: dB; cutoff: the one-pole's level in dB
    } cases[] = {
        {"sample=one.wav pitchlfo_freq=5 pitchlfo_depth=100", 2400, 100.0},
        {"sample=one.wav pitchlfo_freq=5 pitchlfo_depth=100", 7200, -100.0},
        {"sample=one.wav pitchlfo_freq=10 pitchlfo_depth=-50", 1200, -50.0},
        {"sample=one.wav pitchlfo_freq=5 pitchlfo_depth=100 pitchlfo_delay=0.1", 2400, 0.0},
        {"sample=one.wav pitchlfo_freq=5 pitchlfo_depth=100 pitchlfo_delay=0.05 pitchlfo_fade=0.1", 4800,
         50.0},
        {"sample=one.wav amplfo_freq=5 amplfo_depth=6", 2160, 6.0},
        {"sample=one.wav amplfo_freq=5 amplfo_depth=6", 6960, -6.0},
        {"sample=tone.wav cutoff=600 fil_type=lpf_1p fillfo_freq=5 fillfo_depth=1200", 2160,
         -10.0 * std::log10(1.0 + 4.0 * 4.0 / 4.0)},
        {"sample=tone.wav cutoff=1200 fil_type=lpf_1p fillfo_freq=5 fillfo_depth=1200", 6960,
         -10.0 * std::log10(1.0 + 16.0)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.region) + " after " + juce::String(c.samples));
        SfzEngine engine{48000.0};
        ASSERT_TRUE(loadLoopedRegion(engine, folder, c.region));
        engine.noteOn(0, 60);
        engine.render(c.samples);
        const juce::String region(c.region);
        if (region.contains("pitchlfo"))
        {
            EXPECT_NEAR(std::log2(engine.activeVoices().front()->increment) * 1200.0, c.expected, 2.0);
            continue;
        }
        const auto out = engine.render(480);
        const double level = region.contains("amplfo")
                                 ? 20.0 * std::log10(std::abs(out.getSample(0, 240)) / master)
                                 : 20.0 * std::log10(out.getRMSLevel(0, 0, 480) * std::sqrt(2.0) / master);
        EXPECT_NEAR(level, c.expected, 0.3);
    }
}

// The SFZ 2 LFOs: each of the reference player's wave numbers, the starting phase, delay and fade, and
// every destination, read at known points of a 5 Hz cycle (9600 samples) from the voice's increment
// (pitch) or from renders of a steady tone.
TEST(SfzLfo, NumberedLfosFollowTheirWaveToEachDestination)
{
    TempFolder folder;
    folder.writeWav("one.wav", constant(48000, 1.0f));
    folder.writeWav("tone.wav", sine(48000, 2400.0, 48000.0));
    enum class Measure
    {
        pitch, // cents
        left,  // dB of the left side against a full-scale constant
        right,
        tone // the tone's level in dB
    };
    const struct
    {
        const char* region;
        int samples;
        Measure measure;
        double expected;
    } cases[] = {
        {"sample=one.wav lfo01_freq=5 lfo01_pitch=100", 1200, Measure::pitch, 50.0}, // triangle by default
        {"sample=one.wav lfo01_freq=5 lfo01_pitch=100 lfo01_wave=0", 7200, Measure::pitch, -100.0},
        {"sample=one.wav lfo01_freq=5 lfo01_pitch=100 lfo01_wave=1", 2400, Measure::pitch, 100.0},
        {"sample=one.wav lfo01_freq=5 lfo01_pitch=100 lfo01_wave=2", 6400, Measure::pitch, 100.0},
        {"sample=one.wav lfo01_freq=5 lfo01_pitch=100 lfo01_wave=3", 6400, Measure::pitch, 0.0},
        {"sample=one.wav lfo01_freq=5 lfo01_pitch=100 lfo01_wave=4", 1920, Measure::pitch, 100.0},
        {"sample=one.wav lfo01_freq=5 lfo01_pitch=100 lfo01_wave=5", 1920, Measure::pitch, 0.0},
        {"sample=one.wav lfo01_freq=5 lfo01_pitch=100 lfo01_wave=6", 2400, Measure::pitch, -50.0},
        {"sample=one.wav lfo01_freq=5 lfo01_pitch=100 lfo01_wave=7", 2400, Measure::pitch, 50.0},
        {"sample=one.wav lfo01_freq=5 lfo01_pitch=100 lfo01_wave=1 lfo01_phase=0.25", 32, Measure::pitch,
         100.0},
        {"sample=one.wav lfo01_freq=5 lfo01_pitch=100 lfo01_wave=1 lfo01_delay=0.1", 2400, Measure::pitch,
         0.0},
        {"sample=one.wav lfo01_freq=5 lfo01_pitch=100 lfo01_wave=1 lfo01_delay=0.05 lfo01_fade=0.1", 4800,
         Measure::pitch, 50.0},
        // Several LFOs add up, whichever of the four slots they use.
        {"sample=one.wav lfo01_freq=5 lfo01_pitch=100 lfo01_wave=1 lfo04_freq=5 lfo04_pitch=-30 lfo04_wave=1",
         2400, Measure::pitch, 70.0},
        {"sample=one.wav lfo02_freq=5 lfo02_volume=6 lfo02_wave=1", 2160, Measure::left, 6.0},
        {"sample=one.wav lfo02_freq=5 lfo02_volume=6 lfo02_wave=1", 6960, Measure::left, -6.0},
        {"sample=one.wav lfo01_freq=5 lfo01_amplitude=50 lfo01_wave=3", 2160, Measure::left, -6.02},
        {"sample=one.wav lfo01_freq=5 lfo01_pan=50 lfo01_wave=3", 2160, Measure::left, -6.02},
        {"sample=one.wav lfo01_freq=5 lfo01_pan=50 lfo01_wave=3", 2160, Measure::right, 0.0},
        {"sample=tone.wav cutoff=600 fil_type=lpf_1p lfo03_freq=5 lfo03_cutoff=1200 lfo03_wave=1", 2160,
         Measure::tone, -10.0 * std::log10(1.0 + 4.0)},
        {"sample=tone.wav cutoff2=600 fil2_type=lpf_1p lfo03_freq=5 lfo03_cutoff2=1200 lfo03_wave=1", 2160,
         Measure::tone, -10.0 * std::log10(1.0 + 4.0)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.region) + " after " + juce::String(c.samples));
        SfzEngine engine{48000.0};
        ASSERT_TRUE(loadLoopedRegion(engine, folder, c.region));
        engine.noteOn(0, 60);
        engine.render(c.samples);
        if (c.measure == Measure::pitch)
        {
            EXPECT_NEAR(std::log2(engine.activeVoices().front()->increment) * 1200.0, c.expected, 2.0);
            continue;
        }
        const auto out = engine.render(480);
        const double level =
            c.measure == Measure::tone
                ? 20.0 * std::log10(out.getRMSLevel(0, 0, 480) * std::sqrt(2.0) / master)
                : 20.0 *
                      std::log10(std::abs(out.getSample(c.measure == Measure::left ? 0 : 1, 240)) / master);
        EXPECT_NEAR(level, c.expected, 0.3);
    }
}
} // namespace
