// The SFZ voice filter: each fil_type's level at frequencies below its cutoff against the analog
// response it is designed from, the resonance's height at the cutoff, the cutoff moved by key,
// velocity and chance, and hostile opcode values that must still give finite, bounded sound.

#include "SfzTestSupport.h"

#include "engine/sfz/SfzFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <set>
#include <vector>

namespace
{
using namespace sfztest;
using Complex = std::complex<double>;

constexpr double rate = 48000.0;
constexpr float master = 0.85f; // the default master volume

double toDecibels(double gain)
{
    return 20.0 * std::log10(gain);
}

// The level (dB) a sine of the given frequency comes out at, once the filter has settled. The
// measuring window holds a whole number of periods for every frequency the tests use.
double measuredGainDb(SfzVoiceFilter& filter, double frequency)
{
    constexpr int settle = 24000, window = 12000;
    std::vector<float> samples(settle + window);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(
            std::sin(2.0 * juce::MathConstants<double>::pi * frequency * static_cast<double>(i) / rate));
    filter.process(samples.data(), nullptr, static_cast<int>(samples.size()));
    double sum = 0.0;
    for (int i = settle; i < settle + window; ++i)
        sum +=
            static_cast<double>(samples[static_cast<std::size_t>(i)]) * samples[static_cast<std::size_t>(i)];
    return toDecibels(std::sqrt(2.0 * sum / window));
}

// Analog prototypes in s = j f / cutoff.
Complex lowPass2(Complex s, double q)
{
    return 1.0 / (s * s + s / q + 1.0);
}

Complex highPass2(Complex s, double q)
{
    return s * s / (s * s + s / q + 1.0);
}

TEST(SfzVoiceFilter, EachTypeFollowsItsAnalogResponseBelowTheCutoff)
{
    constexpr double cutoff = 2400.0;
    const double q = 1.0;                        // resonance 0 dB: the cutoff passes at full level
    const double a = std::pow(10.0, 6.0 / 40.0); // fil_gain=6 for the peak and the shelves
    const struct
    {
        SfzFilterType type;
        const char* name;
        std::function<Complex(Complex)> response;
    } cases[] = {
        {SfzFilterType::lpf1p, "lpf_1p",
         [](Complex s)
         {
             return 1.0 / (1.0 + s);
         }},
        {SfzFilterType::hpf1p, "hpf_1p",
         [](Complex s)
         {
             return s / (1.0 + s);
         }},
        {SfzFilterType::lpf2p, "lpf_2p",
         [&](Complex s)
         {
             return lowPass2(s, q);
         }},
        {SfzFilterType::hpf2p, "hpf_2p",
         [&](Complex s)
         {
             return highPass2(s, q);
         }},
        {SfzFilterType::bpf2p, "bpf_2p",
         [&](Complex s)
         {
             return (s / q) / (s * s + s / q + 1.0);
         }},
        {SfzFilterType::brf2p, "brf_2p",
         [&](Complex s)
         {
             return (s * s + 1.0) / (s * s + s / q + 1.0);
         }},
        {SfzFilterType::lpf4p, "lpf_4p",
         [&](Complex s)
         {
             return std::pow(lowPass2(s, q), 2);
         }},
        {SfzFilterType::hpf4p, "hpf_4p",
         [&](Complex s)
         {
             return std::pow(highPass2(s, q), 2);
         }},
        {SfzFilterType::lpf6p, "lpf_6p",
         [&](Complex s)
         {
             return std::pow(lowPass2(s, q), 3);
         }},
        {SfzFilterType::hpf6p, "hpf_6p",
         [&](Complex s)
         {
             return std::pow(highPass2(s, q), 3);
         }},
        {SfzFilterType::pkf2p, "pkf_2p",
         [&](Complex s)
         {
             return (s * s + s * a / q + 1.0) / (s * s + s / (a * q) + 1.0);
         }},
        {SfzFilterType::lsh, "lsh",
         [&](Complex s)
         {
             return a * (s * s + std::sqrt(a) / q * s + a) / (a * s * s + std::sqrt(a) / q * s + 1.0);
         }},
        {SfzFilterType::hsh, "hsh",
         [&](Complex s)
         {
             return a * (a * s * s + std::sqrt(a) / q * s + 1.0) / (s * s + std::sqrt(a) / q * s + a);
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const double frequency : {300.0, 600.0, 1200.0, 1920.0})
        {
            const double expected = toDecibels(std::abs(c.response(Complex(0.0, frequency / cutoff))));
            if (expected < -60.0)
                continue; // deep in a high-pass's stop band: only the float noise floor is left
            SfzVoiceFilter filter;
            filter.start(c.type, cutoff, 0.0f, 6.0f, rate);
            EXPECT_NEAR(measuredGainDb(filter, frequency), expected, 1.0) << frequency << " Hz";
        }
    }
}

TEST(SfzVoiceFilter, ResonanceIsTheLevelAtTheCutoff)
{
    for (const float resonance : {0.0f, 6.0f, 12.0f, 24.0f, 40.0f})
    {
        SfzVoiceFilter lowPass, highPass;
        lowPass.start(SfzFilterType::lpf2p, 2400.0, resonance, 0.0f, rate);
        highPass.start(SfzFilterType::hpf2p, 2400.0, resonance, 0.0f, rate);
        EXPECT_NEAR(measuredGainDb(lowPass, 2400.0), resonance, 0.1) << resonance;
        EXPECT_NEAR(measuredGainDb(highPass, 2400.0), resonance, 0.1) << resonance;
    }
}

// The filter moves four samples at a time where it can and one at a time for a chunk's rest; both
// must be the same recursion, with each side's state kept across chunks of any length, at cutoffs
// from a few hertz (where the state barely moves) to just below Nyquist.
TEST(SfzVoiceFilter, ChunksOfAnyLengthGiveTheSampleBySampleResult)
{
    constexpr int length = 3000;
    juce::Random random(5);
    std::vector<float> noiseLeft(length), noiseRight(length);
    for (int i = 0; i < length; ++i)
    {
        noiseLeft[static_cast<std::size_t>(i)] = random.nextFloat() * 2.0f - 1.0f;
        noiseRight[static_cast<std::size_t>(i)] = std::sin(static_cast<float>(i) * 0.01f);
    }
    const int chunkLengths[] = {1, 3, 4, 7, 32, 5, 256, 2};
    for (const auto type : {SfzFilterType::lpf2p, SfzFilterType::hpf2p, SfzFilterType::bpf2p,
                            SfzFilterType::pkf2p, SfzFilterType::hsh, SfzFilterType::lpf6p})
        for (const double cutoff : {3.0, 2400.0, 23500.0})
        {
            SCOPED_TRACE(testing::Message() << static_cast<int>(type) << " at " << cutoff << " Hz");
            SfzVoiceFilter chunked, single;
            chunked.start(type, cutoff, 12.0f, 6.0f, rate);
            single.start(type, cutoff, 12.0f, 6.0f, rate);
            auto left = noiseLeft, right = noiseRight, expectedLeft = noiseLeft, expectedRight = noiseRight;
            for (int done = 0, chunk = 0; done < length; ++chunk)
            {
                const int count = std::min(chunkLengths[chunk % 8], length - done);
                chunked.process(left.data() + done, right.data() + done, count);
                done += count;
            }
            for (int i = 0; i < length; ++i)
                single.process(expectedLeft.data() + i, expectedRight.data() + i, 1);
            for (int i = 0; i < length; ++i)
            {
                const auto index = static_cast<std::size_t>(i);
                const float tolerance = 1.0e-4f * (1.0f + std::abs(expectedLeft[index]));
                ASSERT_NEAR(left[index], expectedLeft[index], tolerance) << i;
                ASSERT_NEAR(right[index], expectedRight[index],
                            1.0e-4f * (1.0f + std::abs(expectedRight[index])))
                    << i;
            }
        }
}

// Mixing straight out of the filter must add what filtering in place and then mixing at the ramp's
// level would: both sides in their own places, every section before the mix, the samples after the
// last whole block too, and a ramp that ends on its target.
TEST(SfzVoiceFilter, FilteringIntoTheMixAddsWhatFilteringThenMixingWould)
{
    struct Case
    {
        SfzFilterType type;
        int samples;
        bool stereo;
    };
    const Case cases[] = {{SfzFilterType::lpf2p, 32, true}, {SfzFilterType::hpf2p, 31, true},
                          {SfzFilterType::lpf6p, 32, true}, {SfzFilterType::bpf2p, 3, true},
                          {SfzFilterType::lpf1p, 32, true}, {SfzFilterType::lpf2p, 32, false}};
    juce::Random random(9);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.type) << ", " << c.samples << " samples");
        SfzVoiceFilter intoMix, inPlace;
        intoMix.start(c.type, 1500.0, 9.0f, 0.0f, rate);
        inPlace.start(c.type, 1500.0, 9.0f, 0.0f, rate);
        std::vector<float> left(64), right(64), mixLeft(64), mixRight(64);
        for (int i = 0; i < 64; ++i)
        {
            left[static_cast<std::size_t>(i)] = random.nextFloat() - 0.5f;
            right[static_cast<std::size_t>(i)] = std::sin(static_cast<float>(i) * 0.3f);
            mixLeft[static_cast<std::size_t>(i)] = random.nextFloat();
            mixRight[static_cast<std::size_t>(i)] = -random.nextFloat();
        }
        auto expectedLeft = left, expectedRight = right, expectedMixLeft = mixLeft,
             expectedMixRight = mixRight;
        float* rightSide = c.stereo ? right.data() : nullptr;
        float* expectedRightSide = c.stereo ? expectedRight.data() : nullptr;

        SfzVoiceFilter::MixRamp ramp;
        ramp.left = mixLeft.data();
        ramp.right = c.stereo ? mixRight.data() : nullptr;
        ramp.fromLeft = 0.5f, ramp.slopeLeft = 0.5f / static_cast<float>(c.samples);
        ramp.fromRight = 2.0f, ramp.slopeRight = -1.0f / static_cast<float>(c.samples);
        // Twice, so that the second call starts from the state the first left.
        for (int call = 0; call < 2; ++call)
        {
            const int at = call * c.samples;
            SfzVoiceFilter::MixRamp callRamp = ramp;
            callRamp.left += at;
            if (callRamp.right != nullptr)
                callRamp.right += at;
            intoMix.processIntoMix(left.data() + at, rightSide != nullptr ? rightSide + at : nullptr,
                                   c.samples, callRamp);
            inPlace.process(expectedLeft.data() + at,
                            expectedRightSide != nullptr ? expectedRightSide + at : nullptr, c.samples);
            for (int i = 0; i < c.samples; ++i)
            {
                const auto index = static_cast<std::size_t>(at + i);
                const auto position = static_cast<float>(i + 1);
                expectedMixLeft[index] += expectedLeft[index] * (ramp.fromLeft + ramp.slopeLeft * position);
                if (c.stereo)
                    expectedMixRight[index] +=
                        expectedRight[index] * (ramp.fromRight + ramp.slopeRight * position);
            }
        }
        for (int i = 0; i < 64; ++i)
        {
            const auto index = static_cast<std::size_t>(i);
            ASSERT_NEAR(mixLeft[index], expectedMixLeft[index], 1.0e-5f) << i;
            ASSERT_NEAR(mixRight[index], expectedMixRight[index], 1.0e-5f) << i;
        }
    }
}

// A sweep moves the cutoff once per control step; while it goes on the way it went, each step's
// second half runs on by half the smaller of its move and the last, so that it is heard in steps half
// as large. A sweep that starts or turns, a jump and a move of under a tenth of a semitone are made
// once per step. Each stretch must run exactly as a filter moved straight to that cutoff.
TEST(SfzVoiceFilter, ASweepGoingOnRunsAheadInTheSecondHalfOfEachStep)
{
    struct Segment
    {
        double cutoff;
        int samples;
    };
    struct Case
    {
        const char* name;
        SfzFilterType type;
        double start;
        std::vector<double> moves;     // one per 64-sample call
        std::vector<Segment> expected; // the cutoffs the calls run at
    };
    const double cent = std::exp2(1.0 / 1200.0);
    const double root2 = std::sqrt(2.0);
    const Case cases[] = {
        {"rising",
         SfzFilterType::lpf2p,
         1000.0,
         {2000.0, 4000.0},
         {{2000.0, 64}, {4000.0, 32}, {4000.0 * root2, 32}}},
        {"falling",
         SfzFilterType::hpf4p,
         8000.0,
         {4000.0, 2000.0},
         {{4000.0, 64}, {2000.0, 32}, {2000.0 / root2, 32}}},
        {"slowing",
         SfzFilterType::lpf1p,
         500.0,
         {2000.0, 4000.0},
         {{2000.0, 64}, {4000.0, 32}, {4000.0 * root2, 32}}},
        {"jump", SfzFilterType::lpf2p, 1000.0, {1000.0, 4000.0}, {{1000.0, 64}, {4000.0, 64}}},
        {"turn", SfzFilterType::bpf2p, 1000.0, {2000.0, 1000.0}, {{2000.0, 64}, {1000.0, 64}}},
        {"small",
         SfzFilterType::lpf2p,
         1000.0,
         {1000.0 * std::pow(cent, 5.0), 1000.0 * std::pow(cent, 10.0)},
         {{1000.0 * std::pow(cent, 5.0), 64}, {1000.0 * std::pow(cent, 10.0), 64}}},
    };
    constexpr int callSamples = 64;
    juce::Random random(3);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int samples = callSamples * static_cast<int>(c.moves.size());
        std::vector<float> left(static_cast<std::size_t>(samples)), right(left.size());
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            left[i] = random.nextFloat() - 0.5f;
            right[i] = random.nextFloat() - 0.5f;
        }
        auto expectedLeft = left, expectedRight = right;

        SfzVoiceFilter swept;
        swept.start(c.type, c.start, 6.0f, 0.0f, rate);
        for (std::size_t call = 0; call < c.moves.size(); ++call)
        {
            swept.moveCutoff(c.moves[call]);
            const auto at = call * callSamples;
            swept.process(left.data() + at, right.data() + at, callSamples);
        }

        // Calls too short to split run where each move took them.
        SfzVoiceFilter straight;
        straight.start(c.type, c.start, 6.0f, 0.0f, rate);
        int at = 0;
        for (const auto& segment : c.expected)
        {
            straight.moveCutoff(segment.cutoff);
            for (int i = 0; i < segment.samples;
                 i += SfzVoiceFilter::blockSamples, at += SfzVoiceFilter::blockSamples)
                straight.process(expectedLeft.data() + at, expectedRight.data() + at,
                                 SfzVoiceFilter::blockSamples);
        }
        ASSERT_EQ(at, samples);

        for (int i = 0; i < samples; ++i)
        {
            const auto index = static_cast<std::size_t>(i);
            ASSERT_NEAR(left[index], expectedLeft[index], 1.0e-6f) << i;
            ASSERT_NEAR(right[index], expectedRight[index], 1.0e-6f) << i;
        }
    }
}

class SfzFilterRenderTest : public ::testing::Test
{
protected:
    void load(const juce::String& text)
    {
        ASSERT_TRUE(engine.load(folder.writeText("filter.sfz", text))) << engine.lastError;
    }

    TempFolder folder;
    SfzEngine engine{rate};
};

TEST_F(SfzFilterRenderTest, KeyVelocityAndChanceMoveTheCutoff)
{
    // 4800 frames of a 2400 Hz sine: 240 whole periods, so it loops without a seam.
    folder.writeWav("tone.wav", sine(4800, 2400.0, rate));
    const char* base =
        "<region> sample=tone.wav loop_mode=loop_continuous loop_start=0 loop_end=4800 ampeg_attack=0 "
        "pitch_keytrack=0 "
        "fil_type=lpf_1p ";
    const struct
    {
        const char* opcodes;
        int key, velocity;
        double cutoff; // 0: no filter runs
    } cases[] = {
        {"cutoff=1200", 60, 127, 1200.0},
        {"cutoff=1200 fil_veltrack=1200", 60, 127, 2400.0},
        {"cutoff=1200 fil_veltrack=-1200", 60, 127, 600.0},
        {"cutoff=1200 fil_veltrack=2400", 60, 0x40, 1200.0 * std::exp2(2.0 * 64.0 / 127.0)},
        {"cutoff=1200 fil_keytrack=100", 72, 127, 2400.0},
        {"cutoff=1200 fil_keytrack=100", 48, 127, 600.0},
        {"cutoff=1200 fil_keytrack=50 fil_keycenter=84", 60, 127, 600.0},
        {"cutoff=1200 fil_keytrack=100 fil_keycenter=c5 fil_veltrack=1200", 84, 127, 4800.0},
        // Without a cutoff the other filter opcodes change nothing.
        {"fil_veltrack=1200 resonance=20", 60, 127, 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.opcodes) + " key " + juce::String(c.key));
        load(juce::String(base) + c.opcodes);
        EXPECT_TRUE(engine.state().unsupportedOpcodes.isEmpty())
            << engine.state().unsupportedOpcodes.joinIntoString(", ");
        engine.noteOn(0, c.key, c.velocity);
        ASSERT_EQ(engine.activeVoices().size(), 1u);
        EXPECT_EQ(engine.activeVoices().front()->filtered, c.cutoff > 0.0);
        const float velocityGain = static_cast<float>(c.velocity * c.velocity) / (127.0f * 127.0f);
        engine.render(24000);
        const auto out = engine.render(12000);
        const double level =
            toDecibels(out.getRMSLevel(0, 0, 12000) * std::sqrt(2.0) / (master * velocityGain));
        const double expected =
            c.cutoff > 0.0 ? -10.0 * std::log10(1.0 + std::pow(2400.0 / c.cutoff, 2.0)) : 0.0;
        EXPECT_NEAR(level, expected, 0.1);
        engine.noteOff(0, c.key);
        engine.render(48000);
    }

    // fil_random spreads the cutoff within +-1200 cents from note to note.
    load(juce::String(base) + "cutoff=2400 fil_random=1200");
    std::set<int> levels;
    for (int note = 0; note < 12; ++note)
    {
        engine.noteOn(0, 60);
        engine.render(4800);
        const double level =
            toDecibels(engine.render(4800).getRMSLevel(0, 0, 4800) * std::sqrt(2.0) / master);
        EXPECT_GE(level, -10.0 * std::log10(1.0 + 4.0) - 0.1);  // cutoff 1200
        EXPECT_LE(level, -10.0 * std::log10(1.0 + 0.25) + 0.1); // cutoff 4800
        levels.insert(static_cast<int>(std::lround(level * 10.0)));
        engine.noteOff(0, 60);
        engine.render(48000);
    }
    EXPECT_GE(levels.size(), 6u);
}

// The second filter runs after the first (or alone) and follows key and velocity by its own opcodes;
// with one-pole shapes on a 2400 Hz sine, each filter's level at 2400 Hz is known in closed form and
// the two add in dB.
TEST_F(SfzFilterRenderTest, SecondFilterFollowsTheFirstInSeries)
{
    folder.writeWav("tone.wav", sine(4800, 2400.0, rate));
    const char* base = "<region> sample=tone.wav loop_mode=loop_continuous loop_start=0 loop_end=4800 "
                       "ampeg_attack=0 pitch_keytrack=0 ";
    const auto lowPassDb = [](double cutoff)
    {
        return -10.0 * std::log10(1.0 + std::pow(2400.0 / cutoff, 2.0));
    };
    const auto highPassDb = [](double cutoff)
    {
        return -10.0 * std::log10(1.0 + std::pow(cutoff / 2400.0, 2.0));
    };
    const struct
    {
        const char* opcodes;
        int key;
        double expectedDb;
    } cases[] = {
        {"fil2_type=lpf_1p cutoff2=1200", 60, lowPassDb(1200.0)},
        {"fil_type=lpf_1p cutoff=4800 fil2_type=lpf_1p cutoff2=1200", 60,
         lowPassDb(4800.0) + lowPassDb(1200.0)},
        {"fil_type=lpf_1p cutoff=4800 fil2_type=hpf_1p cutoff2=1200", 60,
         lowPassDb(4800.0) + highPassDb(1200.0)},
        {"fil2_type=lpf_1p cutoff2=1200 fil2_keytrack=100", 72, lowPassDb(2400.0)},
        {"fil2_type=lpf_1p cutoff2=1200 fil2_keytrack=100 fil2_keycenter=36", 60, lowPassDb(4800.0)},
        {"fil2_type=lpf_1p cutoff2=1200 fil2_veltrack=-1200", 60, lowPassDb(600.0)},
        // The first filter's opcodes leave the second alone.
        {"fil2_type=lpf_1p cutoff2=1200 fil_keytrack=1200 fil_veltrack=1200", 72, lowPassDb(1200.0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.opcodes);
        load(juce::String(base) + c.opcodes);
        EXPECT_TRUE(engine.state().unsupportedOpcodes.isEmpty())
            << engine.state().unsupportedOpcodes.joinIntoString(", ");
        engine.noteOn(0, c.key, 127);
        engine.render(24000);
        const auto out = engine.render(12000);
        EXPECT_NEAR(toDecibels(out.getRMSLevel(0, 0, 12000) * std::sqrt(2.0) / master), c.expectedDb, 0.1);
        engine.noteOff(0, c.key);
        engine.render(48000);
    }
}

// A voice that reaches its sample's end inside a rendering step still sends that step's last samples
// through its filter (and its level), whichever way the voice is rendered: a 12 kHz tone through a
// 100 Hz low-pass stays faint to its end.
TEST_F(SfzFilterRenderTest, AnEndingVoiceStaysFilteredToItsLastSample)
{
    folder.writeWav("high.wav", sine(4810, 12000.0, rate));
    for (const char* opcodes : {"", "pitcheg_attack=1 pitcheg_depth=1", "amplfo_freq=1 amplfo_depth=0.1",
                                "fillfo_freq=1 fillfo_depth=1"})
    {
        SCOPED_TRACE(opcodes);
        load(juce::String("<region> sample=high.wav ampeg_attack=0 fil_type=lpf_1p cutoff=100 ") + opcodes);
        engine.noteOn(0, 60);
        const auto out = engine.render(6000);
        EXPECT_TRUE(engine.activeVoices().empty());
        EXPECT_LT(out.getMagnitude(0, 480, 5520), 0.05f);
    }
}

TEST_F(SfzFilterRenderTest, HostileValuesGiveFiniteBoundedSound)
{
    const char* cases[] = {
        "cutoff=0",
        "cutoff=1e-30 resonance=40",
        "cutoff=-100",
        "cutoff=1e9",
        "cutoff=1e39 fil_type=hpf_6p",
        "cutoff=2000 resonance=200",
        "cutoff=23999 resonance=40",
        "cutoff=24000 resonance=200 fil_type=bpf_2p",
        "cutoff=30 resonance=40 fil_type=lpf_6p",
        "cutoff=1000 fil_type=pkf_2p fil_gain=1000 resonance=200",
        "cutoff=1000 fil_type=lsh fil_gain=-1e9",
        "cutoff=20000 fil_type=hsh fil_gain=1e9 resonance=40",
        "cutoff=100 fil_keytrack=1e9",
        "cutoff=100 fil_veltrack=-1e9 fil_random=1e9",
        "cutoff=nan resonance=nan fil_gain=inf fil_type=unknown",
        "cutoff=100 fileg_depth=1e9 fileg_attack=-1 fileg_release=1e9 pitcheg_depth=-1e9 pitcheg_decay=1e-9",
        "cutoff=100 fillfo_freq=1e9 fillfo_depth=1e9 amplfo_freq=1e6 amplfo_depth=1e9 pitchlfo_freq=1e6 "
        "pitchlfo_depth=-1e9 pitchlfo_fade=-1",
        "cutoff=23000 resonance=40 cutoff2=23000 resonance2=200 fil2_type=bpf_2p",
        "cutoff2=0 fil2_type=hpf_6p fil2_gain=1e9 fil2_keytrack=1e9 fil2_veltrack=1e9",
        "cutoff2=nan resonance2=inf fil2_type=nonsense fil2_keycenter=-1e9",
        "cutoff=100 cutoff2=100 eg01_time1=-1 eg01_level1=1e9 eg01_cutoff=1e9 eg01_cutoff2=-1e9 "
        "eg01_pitch=1e9 "
        "eg01_volume=1e9 eg01_sustain=1e9 eg02_time0=1e-30 eg02_level0=-1e9 eg02_amplitude=1e9 eg02_pan=1e9 "
        "eg03_points=1e9 eg03_volume=48 eg04_time7=1e9 eg04_shape7=-1e9 eg04_volume=48 eg04_level7=1",
        "cutoff=100 cutoff2=100 lfo01_freq=1e6 lfo01_pitch=-1e9 lfo01_wave=-1e9 lfo02_freq=-5 "
        "lfo02_volume=1e9 "
        "lfo02_phase=1e9 lfo03_freq=nan lfo03_cutoff=1e9 lfo03_wave=12 lfo03_amplitude=-1e9 lfo04_freq=1e9 "
        "lfo04_wave=6 lfo04_volume=48 lfo04_pan=-1e9 lfo04_cutoff2=1e9 lfo04_delay=-1 lfo04_fade=1e-30",
    };

    for (const char* opcodes : cases)
    {
        SCOPED_TRACE(opcodes);
        // Full-scale noise, and an impulse-like click repeated, at the keyboard's ends and velocities.
        load(juce::String("<region> sample=*noise ampeg_attack=0 key=0 ") + opcodes +
             "\n<region> sample=*sine ampeg_attack=0 lokey=1 hikey=127 " + opcodes + "\n");
        for (const auto& [key, velocity] : {std::pair{0, 127}, std::pair{127, 1}, std::pair{64, 127}})
            engine.noteOn(0, key, velocity);
        for (int block = 0; block < 20; ++block)
        {
            const auto out = engine.render(4800);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 4800; ++i)
                {
                    const float value = out.getSample(channel, i);
                    ASSERT_TRUE(std::isfinite(value)) << "block " << block << " sample " << i;
                    ASSERT_LT(std::abs(value), 1000.0f) << "block " << block << " sample " << i;
                }
        }
        engine.send({0xB0, 120, 0});
    }
}
} // namespace
