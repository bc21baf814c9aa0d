// The opcodes SFZ libraries rely on beyond the basic set, checked by rendering small instruments that
// the test writes: documents that must sound alike render identically, and each sample, level, pitch
// and pan opcode is checked against the frames or increments it must give.

#include "SfzTestSupport.h"

#include <set>

namespace
{
using namespace sfztest;

constexpr float master = 0.85f; // the default master volume

class SfzOpcodeRenderTest : public ::testing::Test
{
protected:
    void load(const juce::String& text)
    {
        ASSERT_TRUE(engine.load(folder.writeText("opcodes.sfz", text))) << engine.lastError;
    }

    // Two notes, pitch-wheel moves, releases: enough to tell loops, bends, chokes and levels apart.
    juce::AudioBuffer<float> performance()
    {
        juce::AudioBuffer<float> out(2, 2000);
        out.clear();
        const auto append = [&](int start, int length)
        {
            const auto part = engine.render(length);
            for (int channel = 0; channel < 2; ++channel)
                out.copyFrom(channel, start, part, channel, 0, length);
        };
        engine.noteOn(0, 60, 100);
        append(0, 400);
        engine.pitchWheel(0, 12000);
        append(400, 300);
        engine.noteOn(0, 62, 90);
        append(700, 300);
        engine.pitchWheel(0, 3000);
        append(1000, 300);
        engine.noteOff(0, 60);
        engine.noteOff(0, 62);
        append(1300, 700);
        return out;
    }

    const SfzState::Voice& newestVoice() const { return *engine.activeVoices().back(); }

    TempFolder folder;
    SfzEngine engine{48000.0};
};

TEST_F(SfzOpcodeRenderTest, EquivalentDocumentsRenderIdentically)
{
    folder.writeWav("ramp.wav", ramp(1000));
    // The same ramp with its loop (frames 100..299) stored in the file.
    corvilane::test::WavFormat withLoop{1, 48000, corvilane::test::WavEncoding::float32, 100, 299};
    folder.writeWav("looped.wav", ramp(1000), withLoop);

    const struct
    {
        const char* name;
        const char* document;
        const char* equivalent;
    } cases[] = {
        {"loop spellings", "<region> sample=ramp.wav loopmode=loop_continuous loopstart=100 loopend=300",
         "<region> sample=ramp.wav loop_mode=loop_continuous loop_start=100 loop_end=300"},
        {"offby", "<region> sample=ramp.wav group=1 offby=1 ampeg_release=0.001",
         "<region> sample=ramp.wav group=1 off_by=1 ampeg_release=0.001"},
        {"polyphony_group", "<region> sample=ramp.wav polyphony_group=2 off_by=2",
         "<region> sample=ramp.wav group=2 off_by=2"},
        {"bend spellings", "<region> sample=ramp.wav bendup=1200 benddown=-100",
         "<region> sample=ramp.wav bend_up=1200 bend_down=-100"},
        {"pitch", "<region> sample=ramp.wav pitch=30", "<region> sample=ramp.wav tune=30"},
        {"defines", "#define $SAMPLE ramp.wav\n#define $KEY 60\n<region> sample=$SAMPLE lokey=$KEY hikey=61",
         "<region> sample=ramp.wav lokey=60 hikey=61"},
        {"master", "<global> volume=-6 <master> tune=20 loop_mode=one_shot <group> <region> sample=ramp.wav",
         "<region> sample=ramp.wav volume=-6 tune=20 loop_mode=one_shot"},
        {"note_offset", "<control> note_offset=12 <region> sample=ramp.wav lokey=48 hikey=50",
         "<region> sample=ramp.wav lokey=60 hikey=62"},
        {"stored loop", "<region> sample=looped.wav",
         "<region> sample=ramp.wav loop_mode=loop_continuous loop_start=100 loop_end=299"},
        {"stored loop, written mode", "<region> sample=looped.wav loop_mode=no_loop",
         "<region> sample=ramp.wav"},
        {"stored loop, written points", "<region> sample=looped.wav loop_start=50 loop_end=150",
         "<region> sample=ramp.wav loop_mode=loop_continuous loop_start=50 loop_end=150"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        load(c.document);
        const auto played = performance();
        load(c.equivalent);
        const auto expected = performance();

        ASSERT_GT(expected.getMagnitude(0, 2000), 0.0f);
        for (int i = 0; i < 2000; ++i)
            for (int channel = 0; channel < 2; ++channel)
                ASSERT_EQ(played.getSample(channel, i), expected.getSample(channel, i))
                    << "sample " << i << " channel " << channel;
    }
}

TEST_F(SfzOpcodeRenderTest, ReverseAndDelayShiftTheFramesPlayed)
{
    folder.writeWav("ramp.wav", ramp(1000));
    const struct
    {
        const char* opcodes;
        int silentSamples; // before the first frame
        int firstFrame, step, frames;
    } cases[] = {
        {"direction=reverse", 0, 999, -1, 1000},
        {"direction=reverse offset=100 end=600", 0, 600, -1, 501},
        {"delay=0.01", 480, 0, 1, 1000},
        {"delay=0.005 offset=10", 240, 10, 1, 990},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.opcodes);
        load(juce::String("<region> sample=ramp.wav ampeg_attack=0 ") + c.opcodes);
        engine.noteOn(0, 60);
        // Small blocks, so that a delay ends inside one of them.
        juce::AudioBuffer<float> out(2, 1600);
        for (int start = 0; start < 1600; start += 100)
            out.copyFrom(0, start, engine.render(100), 0, 0, 100);

        for (int i = 0; i < 1600; ++i)
        {
            const int frame = i - c.silentSamples;
            const float expected = frame >= 0 && frame < c.frames
                                       ? static_cast<float>(c.firstFrame + c.step * frame) * 0.001f * master
                                       : 0.0f;
            ASSERT_NEAR(out.getSample(0, i), expected, 1e-6f) << "sample " << i;
        }
    }
}

TEST_F(SfzOpcodeRenderTest, GeneratorsPlayWithoutAFile)
{
    // *sine sounds the key's pitch like a sample centred on middle C: A4 is 440 Hz.
    load("<region> sample=*sine ampeg_attack=0\n");
    engine.noteOn(0, 69);
    const auto sine = engine.render(4800);
    for (int i = 0; i < 4800; ++i)
        ASSERT_NEAR(sine.getSample(0, i),
                    master * std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * i / 48000.0), 2e-4)
            << "sample " << i;

    load("<region> sample=*silence ampeg_attack=0 hikey=60\n"
         "<region> sample=*noise ampeg_attack=0 key=61\n");
    engine.noteOn(0, 60);
    EXPECT_EQ(engine.render(4800).getMagnitude(0, 4800), 0.0f);
    engine.noteOn(0, 61);
    const auto noise = engine.render(48000);
    // White noise spread evenly over -1..1 has an RMS of 1/sqrt(3).
    EXPECT_NEAR(noise.getRMSLevel(0, 0, 48000), master / std::sqrt(3.0f), 0.02f);
    EXPECT_EQ(engine.activeVoices().size(), 2u); // both loop for as long as the keys are held
}

TEST_F(SfzOpcodeRenderTest, WidthFoldsOrSwapsAStereoSamplesSides)
{
    std::vector<float> stereo;
    for (int i = 0; i < 4000; ++i)
        stereo.insert(stereo.end(), {0.5f, -0.25f});
    folder.writeWav("stereo.wav", stereo, 2);
    const struct
    {
        const char* width;
        float left, right;
    } cases[] = {
        {"width=100", 0.5f, -0.25f},
        {"width=0", 0.125f, 0.125f},
        {"width=-100", -0.25f, 0.5f},
        {"width=50", 0.3125f, -0.0625f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        load(juce::String("<region> sample=stereo.wav ampeg_attack=0 ") + c.width);
        engine.noteOn(0, 60);
        // Sample 3 is rendered step by step, sample 3000 in the steady run of a sustaining voice.
        const auto out = engine.render(3001);
        for (const int i : {3, 3000})
        {
            EXPECT_FLOAT_EQ(out.getSample(0, i), c.left * master);
            EXPECT_FLOAT_EQ(out.getSample(1, i), c.right * master);
        }
    }
}

TEST_F(SfzOpcodeRenderTest, PitchOpcodesSetTheIncrement)
{
    folder.writeWav("tone.wav", constant(1000, 0.5f));
    const struct
    {
        const char* opcodes;
        int velocity, wheel;
        double semitones;
    } cases[] = {
        {"", 127, 16383, 2.0 * 8191.0 / 8192.0}, // the player's bend range
        {"bend_up=1200", 127, 16383, 12.0 * 8191.0 / 8192.0},
        {"bend_up=1200", 127, 0, -2.0}, // bend_down keeps its default
        {"bend_down=-1200", 127, 0, -12.0},
        {"bend_up=-100", 127, 16383, -1.0 * 8191.0 / 8192.0},
        {"pitch_veltrack=1200", 127, 8192, 12.0},
        {"pitch_veltrack=-1200", 64, 8192, -12.0 * 64.0 / 127.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.opcodes);
        load(juce::String("<region> sample=tone.wav ") + c.opcodes);
        engine.pitchWheel(0, c.wheel);
        engine.noteOn(0, 60, c.velocity);
        EXPECT_NEAR(newestVoice().increment, ratioForSemitones(c.semitones), 1e-6);
        engine.pitchWheel(0, 8192);
    }
}

TEST_F(SfzOpcodeRenderTest, RandomOpcodesStayWithinTheirRanges)
{
    folder.writeWav("tone.wav", constant(1000, 0.5f));
    load("<region> sample=tone.wav offset=100 offset_random=50 pitch_random=100 amp_random=6 "
         "delay=0.01 delay_random=0.01\n");

    std::set<int> offsets, delays;
    for (int note = 0; note < 40; ++note)
    {
        engine.noteOn(0, 60);
        const auto& voice = newestVoice();
        offsets.insert(static_cast<int>(voice.position));
        delays.insert(voice.delaySamples);
        EXPECT_GE(voice.position, 100.0);
        EXPECT_LE(voice.position, 150.0);
        EXPECT_GE(voice.delaySamples, 480);
        EXPECT_LE(voice.delaySamples, 960);
        EXPECT_LE(std::abs(std::log2(voice.increment) * 1200.0), 100.0 + 1e-6);
        EXPECT_GE(voice.gainLeft, 1.0f);
        EXPECT_LE(voice.gainLeft, juce::Decibels::decibelsToGain(6.0f) + 1e-6f);
        engine.controller(0, 120, 0);
    }
    EXPECT_GT(offsets.size(), 10u);
    EXPECT_GT(delays.size(), 10u);
}
} // namespace
