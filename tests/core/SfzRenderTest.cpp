// Rendering SFZ voices: read positions, loops, interpolation, gains, channel layouts, the envelope and
// the 32-sample glide steps, checked to the sample with ramps, constants and sines.

#include "SfzTestSupport.h"

#include <set>

namespace
{
using namespace sfztest;

constexpr float master = 0.85f; // the default master volume
constexpr float tolerance = 1.0e-6f;

class SfzRenderTest : public ::testing::Test
{
protected:
    void load(const juce::String& regions)
    {
        ASSERT_TRUE(engine.load(folder.writeText("render.sfz", regions))) << engine.lastError;
    }

    void setGlide(int mode, float milliseconds)
    {
        const juce::ScopedLock lock(engine.engine.lock);
        engine.engine.setGlideMode(mode);
        engine.engine.setGlissandoTimeMs(milliseconds);
    }

    const SfzState::Voice& newestVoice() const { return *engine.activeVoices().back(); }

    TempFolder folder;
    SfzEngine engine{48000.0};
};

TEST_F(SfzRenderTest, NonLoopingRegionPlaysFromItsOffsetToTheSampleEndThenFreesItsVoice)
{
    folder.writeWav("ramp.wav", ramp(1000));
    load("<region> sample=ramp.wav offset=100 pitch_keycenter=60 ampeg_attack=0\n");
    engine.noteOn(0, 60);

    const auto played = engine.render(900);
    for (int i = 0; i < 900; ++i)
    {
        ASSERT_NEAR(played.getSample(0, i), (100 + i) * 0.001f * master, tolerance) << "sample " << i;
        ASSERT_NEAR(played.getSample(1, i), (100 + i) * 0.001f * master, tolerance) << "sample " << i;
    }
    ASSERT_EQ(engine.activeVoices().size(), 1u);

    const auto after = engine.render(1);
    EXPECT_EQ(after.getSample(0, 0), 0.0f);
    EXPECT_TRUE(engine.activeVoices().empty());
}

TEST_F(SfzRenderTest, LoopWrapsAtItsEndKeepingTheFractionOnlyWhenLoopModeIsSet)
{
    // 72 kHz audio played at 48 kHz reads 1.5 frames per output sample: from offset 1, output sample
    // 132 reads frame 199.0 and sample 133 would read 200.5.
    folder.writeWav("ramp.wav", ramp(1000), 1, 72000);
    const struct
    {
        const char* loopMode;
        float at133, positionAfter134;
    } cases[] = {
        {"loop_mode=loop_continuous", 0.1005f, 102.0f},
        {"", 0.2005f, 202.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.loopMode);
        load(juce::String("<region> sample=ramp.wav offset=1 loop_start=100 loop_end=199 pitch_keycenter=60 "
                          "ampeg_attack=0 ") +
             c.loopMode + "\n");
        engine.noteOn(0, 60);
        const auto out = engine.render(134);
        EXPECT_NEAR(out.getSample(0, 132), 0.199f * master, tolerance);
        EXPECT_NEAR(out.getSample(0, 133), c.at133 * master, tolerance);
        EXPECT_DOUBLE_EQ(newestVoice().position, c.positionAfter134);
    }
}

TEST_F(SfzRenderTest, AContinuousLoopCyclesThroughTheReleaseWhereASustainLoopLetsGo)
{
    // A short loop under a long release: the continuous loop keeps the note sounding while it fades,
    // the sustain loop plays on from the note-off to the sample's end and stops there.
    folder.writeWav("ramp.wav", ramp(1000));
    const struct
    {
        const char* loopMode;
        bool soundingAfterRelease;
    } cases[] = {{"loop_continuous", true}, {"loop_sustain", false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.loopMode);
        load(juce::String(
                 "<region> sample=ramp.wav loop_start=100 loop_end=199 ampeg_attack=0 ampeg_release=2 "
                 "loop_mode=") +
             c.loopMode + "\n");
        engine.noteOn(0, 60);
        engine.render(500);
        engine.noteOff(0, 60);
        const auto released = engine.render(1500);
        EXPECT_EQ(!engine.activeVoices().empty(), c.soundingAfterRelease);
        if (c.soundingAfterRelease)
        {
            EXPECT_GE(newestVoice().position, 100.0);
            EXPECT_LE(newestVoice().position, 200.0);
        }
        // Frames past the loop are heard only when the loop lets go.
        EXPECT_EQ(released.getMagnitude(0, 0, 1500) > 0.3f * master, !c.soundingAfterRelease);
    }
}

TEST_F(SfzRenderTest, LastFrameIsNotInterpolatedTowardsTheLoopStart)
{
    // Frames 0..9 ramp up and the loop covers the whole sample, so a position such as 9.5 lies between
    // the last frame and the wrap. It must read frame 9, not part of the way back to frame 0.
    folder.writeWav("short.wav", ramp(10, 0.1f), 1, 96000); // 2 frames per output sample
    load("<region> sample=short.wav loop_mode=loop_continuous loop_start=0 loop_end=9 "
         "pitch_keycenter=60 ampeg_attack=0 tune=-702\n");
    engine.noteOn(0, 60);
    const double increment = newestVoice().increment; // close to 1.333
    ASSERT_NEAR(increment, 4.0 / 3.0, 1e-3);

    const auto out = engine.render(64);
    double position = 0.0;
    for (int i = 0; i < 64; ++i)
    {
        if (position >= 10.0)
            position = std::fmod(position, 10.0);
        const int index = static_cast<int>(position);
        const double fraction = position - index;
        const float here = index * 0.1f;
        const float next = index < 9 ? (index + 1) * 0.1f : here;
        ASSERT_NEAR(out.getSample(0, i), (here + (next - here) * static_cast<float>(fraction)) * master,
                    1e-5f)
            << "sample " << i << " position " << position;
        position += increment;
    }
}

TEST_F(SfzRenderTest, FullScaleFrameComesOutAtMasterGainTimesChannelVolume)
{
    folder.writeWav("one.wav", constant(4800, 1.0f));
    load("<region> sample=one.wav ampeg_attack=0\n");
    const struct
    {
        float masterVolume;
        int controller7; // -1: not sent
        float expected;
    } cases[] = {
        {0.85f, -1, 0.85f}, {0.85f, 64, 0.85f * 64.0f / 127.0f}, {0.5f, 127, 0.5f}, {0.0f, 127, 0.0f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.masterVolume << " " << c.controller7);
        {
            const juce::ScopedLock lock(engine.engine.lock);
            engine.engine.setMasterVolume(c.masterVolume);
        }
        if (c.controller7 >= 0)
            engine.controller(0, 7, c.controller7);
        engine.noteOn(0, 60);
        const auto out = engine.render(8);
        EXPECT_FLOAT_EQ(out.getSample(0, 7), c.expected);
        EXPECT_FLOAT_EQ(out.getSample(1, 7), c.expected);
        engine.controller(0, 120, 0);
    }
}

TEST_F(SfzRenderTest, MonoSampleFeedsBothSidesThroughThePanLaw)
{
    folder.writeWav("one.wav", constant(100, 1.0f));
    const struct
    {
        const char* pan;
        float left, right;
    } cases[] = {
        {"pan=0", 1.0f, 1.0f}, {"pan=50", 0.5f, 1.0f}, {"pan=-25", 1.0f, 0.75f}, {"pan=-100", 1.0f, 0.0f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pan);
        load(juce::String("<region> sample=one.wav ampeg_attack=0 ") + c.pan + "\n");
        engine.noteOn(0, 60);
        const auto out = engine.render(4);
        EXPECT_FLOAT_EQ(out.getSample(0, 3), c.left * master);
        EXPECT_FLOAT_EQ(out.getSample(1, 3), c.right * master);
    }
}

TEST_F(SfzRenderTest, StereoSampleKeepsItsSidesAndGivesOnlyItsLeftToAMonoOutput)
{
    std::vector<float> stereo;
    for (int i = 0; i < 100; ++i)
        stereo.insert(stereo.end(), {0.5f, -0.25f});
    folder.writeWav("stereo.wav", stereo, 2);
    load("<region> sample=stereo.wav ampeg_attack=0\n");

    engine.noteOn(0, 60);
    const auto wide = engine.render(4, 2);
    EXPECT_FLOAT_EQ(wide.getSample(0, 3), 0.5f * master);
    EXPECT_FLOAT_EQ(wide.getSample(1, 3), -0.25f * master);

    const auto mono = engine.render(4, 1);
    EXPECT_FLOAT_EQ(mono.getSample(0, 3), 0.5f * master);
}

TEST_F(SfzRenderTest, NotesPlayTheirPitchFromASineOfKnownFrequency)
{
    const auto tone = sine(48000, 480.0, 48000.0);
    folder.writeWav("sine.wav", tone);
    load("<region> sample=sine.wav pitch_keycenter=60 ampeg_attack=0\n");

    // An octave up reads every second frame exactly.
    engine.noteOn(0, 72);
    const auto octave = engine.render(4800);
    for (int i = 0; i < 4800; ++i)
        ASSERT_NEAR(octave.getSample(0, i), tone[static_cast<std::size_t>(2 * i)] * master, tolerance) << i;
    engine.controller(0, 123, 0);

    // A fifth up: 480 Hz x 2^(7/12) = 719.1 Hz, so 71.9 rising zero crossings in 0.1 s.
    engine.noteOn(0, 67);
    const auto fifth = engine.render(4800);
    int rising = 0;
    for (int i = 1; i < 4800; ++i)
        if (fifth.getSample(0, i - 1) < 0.0f && fifth.getSample(0, i) >= 0.0f)
            ++rising;
    EXPECT_NEAR(rising, 480.0 * std::exp2(7.0 / 12.0) / 10.0, 1.0);
}

TEST_F(SfzRenderTest, EnvelopeStepsBeforeItsLevelIsMixed)
{
    folder.writeWav("one.wav", constant(4800, 1.0f));
    load("<region> sample=one.wav ampeg_attack=0.001\n"); // 48 samples at 48 kHz
    engine.noteOn(0, 60);
    const auto out = engine.render(64);
    const float step = 1.0f / 48.0f;
    EXPECT_NEAR(out.getSample(0, 0), step * master, tolerance);
    EXPECT_NEAR(out.getSample(0, 1), 2.0f * step * master, tolerance);
    EXPECT_FLOAT_EQ(out.getSample(0, 63), master);
}

TEST_F(SfzRenderTest, LevelFollowsTheEnvelopeThroughEveryStage)
{
    folder.writeWav("one.wav", constant(48000, 1.0f));
    load("<region> sample=one.wav ampeg_attack=0.001 ampeg_decay=0.002 ampeg_sustain=50 "
         "ampeg_release=0.004\n");
    // The format's shapes at 48 kHz: a straight 48-sample attack; a decay falling by e^-9 over 96
    // samples until it reaches the sustain; a release falling by e^-9 over 192 samples, then silence.
    std::vector<double> held, released;
    for (int n = 1; n <= 48; ++n)
        held.push_back(n / 48.0);
    for (int n = 1; std::exp(-9.0 * n / 96.0) > 0.5; ++n)
        held.push_back(std::exp(-9.0 * n / 96.0));
    while (held.size() < 521)
        held.push_back(0.5);
    for (int n = 1; n < 192; ++n)
        released.push_back(0.5 * std::exp(-9.0 * n / 192.0));
    released.resize(219, 0.0);

    // Blocks of uneven sizes, so that stages change inside blocks and at their edges.
    const auto expectBlocks = [&](const std::vector<double>& expected, std::initializer_list<int> sizes)
    {
        std::size_t next = 0;
        for (const int size : sizes)
        {
            const auto out = engine.render(size);
            for (int i = 0; i < size; ++i, ++next)
                ASSERT_NEAR(out.getSample(0, i), expected[next] * master, 1e-5)
                    << "block of " << size << ", sample " << i;
        }
    };
    engine.noteOn(0, 60);
    expectBlocks(held, {1, 2, 45, 3, 64, 100, 7, 299});
    engine.noteOff(0, 60);
    expectBlocks(released, {5, 64, 150});
    EXPECT_TRUE(engine.activeVoices().empty());
}

TEST_F(SfzRenderTest, TwelveSemitoneGlideLandsAfter150SubBlocksOf32Samples)
{
    folder.writeWav("one.wav", constant(48000, 1.0f));
    load("<region> sample=one.wav pitch_keycenter=60 ampeg_attack=0\n");
    setGlide(3, 100.0f); // 4800 samples at 48 kHz
    engine.noteOn(0, 60);
    engine.controller(0, 123, 0); // start afresh, so that the glide below starts from note 48 alone
    engine.noteOn(0, 48);
    engine.noteOn(0, 60);
    const auto& channel = engine.state().channels[0];
    ASSERT_FLOAT_EQ(channel.glide.offset, -12.0f);
    ASSERT_EQ(channel.glide.samplesRemaining, 4800);

    engine.render(149 * 32);
    EXPECT_EQ(channel.glide.samplesRemaining, 32);
    EXPECT_NEAR(channel.glide.offset, -12.0f * 32.0f / 4800.0f, 1e-4f);
    EXPECT_NEAR(newestVoice().increment, ratioForSemitones(channel.glide.offset), 1e-9);

    engine.render(32);
    EXPECT_EQ(channel.glide.samplesRemaining, 0);
    EXPECT_EQ(channel.glide.offset, 0.0f);
    EXPECT_DOUBLE_EQ(newestVoice().increment, 1.0);
}

TEST_F(SfzRenderTest, SteppedGlideClimbsThroughEverySemitoneAndLandsOnTheTarget)
{
    folder.writeWav("one.wav", constant(96000, 1.0f));
    load("<region> sample=one.wav pitch_keycenter=60 ampeg_attack=0\n");
    setGlide(4, 0.0f);
    engine.noteOn(0, 60); // C4, no glide
    setGlide(4, 700.0f);
    engine.noteOn(0, 67); // G4, from 7 semitones below
    const auto& channel = engine.state().channels[0];
    ASSERT_FLOAT_EQ(channel.glide.offset, -7.0f);

    std::vector<double> heard;
    bool storedOffsetWasFractional = false;
    while (channel.glide.samplesRemaining > 0)
    {
        heard.push_back(12.0 * std::log2(newestVoice().increment)); // semitones above C4
        engine.render(32);
        storedOffsetWasFractional = storedOffsetWasFractional ||
                                    std::abs(channel.glide.offset - std::round(channel.glide.offset)) > 0.01f;
    }
    heard.push_back(12.0 * std::log2(newestVoice().increment));

    std::vector<int> staircase;
    for (std::size_t i = 0; i < heard.size(); ++i)
    {
        ASSERT_NEAR(heard[i], std::round(heard[i]), 1e-9) << "step " << i << " is between semitones";
        ASSERT_TRUE(i == 0 || heard[i] >= heard[i - 1]) << "step " << i << " went down";
        const int semitone = static_cast<int>(std::lround(heard[i]));
        if (staircase.empty() || staircase.back() != semitone)
            staircase.push_back(semitone);
    }
    EXPECT_EQ(staircase, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(storedOffsetWasFractional);
    EXPECT_EQ(channel.glide.offset, 0.0f);
}
} // namespace
