// Voice triggering and the SFZ MIDI route: region matching, voice choice, chokes, the pedal, release
// triggers, controllers, the pitch formula and the five glide modes.

#include "SfzTestSupport.h"

namespace
{
using namespace sfztest;

class SfzVoiceTest : public ::testing::Test
{
protected:
    // Loads regions that all play "tone.wav" (one second of a constant 0.5 at 48 kHz) unless they
    // name another sample.
    void load(const juce::String& regions, int voices = 64)
    {
        folder.writeWav("tone.wav", constant(48000, 0.5f));
        ASSERT_TRUE(engine.load(folder.writeText("test.sfz", regions), voices)) << engine.lastError;
    }

    void setGlide(int mode, float milliseconds, float sweep = -2.0f)
    {
        const juce::ScopedLock lock(engine.engine.lock);
        engine.engine.setGlideMode(mode);
        engine.engine.setGlissandoTimeMs(milliseconds);
        engine.engine.setSweepOffsetSemitones(sweep);
    }

    std::vector<int> activeRegions() const
    {
        std::vector<int> result;
        for (const auto* voice : engine.activeVoices())
            result.push_back(engine.regionIndex(*voice));
        return result;
    }

    const SfzState::Voice& newestVoice() const
    {
        const auto voices = engine.activeVoices();
        EXPECT_FALSE(voices.empty());
        return *voices.back();
    }

    const SfzState::ChannelState& channel(int index) const
    {
        return engine.state().channels[static_cast<std::size_t>(index)];
    }

    TempFolder folder;
    SfzEngine engine{48000.0};
};

TEST_F(SfzVoiceTest, FullPoolStealsTheVoiceThatStartedFirstEvenWhileHeld)
{
    load("<region> sample=tone.wav\n", 2);
    engine.noteOn(0, 60);
    engine.noteOn(0, 62);
    engine.noteOff(0, 62);
    engine.noteOn(0, 64);

    const auto voices = engine.activeVoices();
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(voices[0]->note, 62);
    EXPECT_EQ(voices[1]->note, 64);
    EXPECT_TRUE(voices[1]->held);
}

TEST_F(SfzVoiceTest, LayeredRegionsBothSoundAndStealEachOtherInAPoolOfOne)
{
    load("<region> sample=tone.wav key=60\n<region> sample=tone.wav key=60 pan=100\n");
    engine.noteOn(0, 60);
    EXPECT_EQ(activeRegions(), (std::vector<int>{0, 1}));

    engine.controller(0, 123, 0);
    {
        const juce::ScopedLock lock(engine.engine.lock);
        engine.engine.setPolyphony(1);
    }
    const auto counterBefore = engine.state().voiceCounter;
    engine.noteOn(0, 60);
    EXPECT_EQ(activeRegions(), (std::vector<int>{1}));
    EXPECT_EQ(engine.state().voiceCounter, counterBefore + 2);
}

TEST_F(SfzVoiceTest, KeyAndVelocityRangesChooseTheRegions)
{
    load("<region> sample=tone.wav lokey=60 hikey=61 lovel=1 hivel=63\n"
         "<region> sample=tone.wav lokey=60 hikey=61 lovel=64 hivel=127\n"
         "<region> sample=tone.wav key=62\n");
    const struct
    {
        int key, velocity;
        std::vector<int> regions;
    } cases[] = {{60, 63, {0}}, {61, 64, {1}}, {62, 1, {2}}, {59, 100, {}}, {63, 100, {}}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " velocity " << c.velocity);
        engine.noteOn(0, c.key, c.velocity);
        EXPECT_EQ(activeRegions(), c.regions);
        engine.controller(0, 120, 0);
    }
}

TEST_F(SfzVoiceTest, RandomLayersShareOneDrawAndADrawOfExactlyHalfPlaysBoth)
{
    load("<region> sample=tone.wav lorand=0 hirand=0.5\n<region> sample=tone.wav lorand=0.5 hirand=1\n");

    juce::Random check;
    check.setSeed(seedForNextFloat(0.5));
    ASSERT_EQ(check.nextFloat(), 0.5f);

    const struct
    {
        double draw;
        std::vector<int> regions;
    } cases[] = {{0.25, {0}}, {0.5, {0, 1}}, {0.75, {1}}, {0.0, {0}}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.draw);
        engine.state().random.setSeed(seedForNextFloat(c.draw));
        engine.noteOn(0, 60);
        EXPECT_EQ(activeRegions(), c.regions);
        engine.controller(0, 123, 0);
    }
}

TEST_F(SfzVoiceTest, RoundRobinCyclesThroughItsPositions)
{
    load("<region> sample=tone.wav key=60 seq_length=3 seq_position=1\n"
         "<region> sample=tone.wav key=60 seq_length=3 seq_position=2\n"
         "<region> sample=tone.wav key=60 seq_length=3 seq_position=3\n"
         "<region> sample=tone.wav key=62 seq_length=2 seq_position=1\n"
         "<region> sample=tone.wav key=62 seq_length=2 seq_position=2\n");

    std::vector<int> played;
    for (int i = 0; i < 6; ++i)
    {
        engine.noteOn(0, 60);
        played.push_back(engine.regionIndex(newestVoice()));
        engine.noteOff(0, 60);
    }
    EXPECT_EQ(played, (std::vector<int>{0, 1, 2, 0, 1, 2}));

    // The channel's one counter moved on with every note, whichever key played: six notes so far,
    // so the two-step sequence starts at its first position.
    played.clear();
    for (int i = 0; i < 4; ++i)
    {
        engine.noteOn(0, 62);
        played.push_back(engine.regionIndex(newestVoice()));
        engine.noteOff(0, 62);
    }
    EXPECT_EQ(played, (std::vector<int>{3, 4, 3, 4}));
}

TEST_F(SfzVoiceTest, GroupedRoundRobinCountsAcrossChannelsUngroupedPerChannel)
{
    load("<region> sample=tone.wav key=60 group=4 seq_length=2 seq_position=1\n"
         "<region> sample=tone.wav key=60 group=4 seq_length=2 seq_position=2\n"
         "<region> sample=tone.wav key=62 seq_length=2 seq_position=1\n"
         "<region> sample=tone.wav key=62 seq_length=2 seq_position=2\n");

    engine.noteOn(0, 60);
    EXPECT_EQ(engine.regionIndex(newestVoice()), 0);
    engine.noteOn(1, 60);
    EXPECT_EQ(engine.regionIndex(newestVoice()), 1);

    // Two notes in all, but channel 2 has had none.
    engine.noteOn(2, 62);
    EXPECT_EQ(engine.regionIndex(newestVoice()), 2);
    engine.noteOn(0, 62);
    EXPECT_EQ(engine.regionIndex(newestVoice()), 3);
}

TEST_F(SfzVoiceTest, GroupChokesOffByVoicesOnItsChannelExceptOneShots)
{
    load("<region> sample=tone.wav key=46 off_by=2\n"                    // open hi-hat
         "<region> sample=tone.wav key=47 off_by=2 loop_mode=one_shot\n" // immune
         "<region> sample=tone.wav key=50\n"                             // off_by 0: never choked
         "<region> sample=tone.wav key=42 group=2\n");                   // closed hi-hat
    engine.noteOn(1, 46);
    engine.noteOn(1, 47);
    engine.noteOn(1, 50);
    engine.noteOn(2, 46);
    engine.noteOn(1, 42);

    for (const auto* voice : engine.activeVoices())
    {
        SCOPED_TRACE(testing::Message() << "channel " << voice->channel << " note " << voice->note);
        const bool choked = voice->channel == 1 && voice->note == 46;
        EXPECT_EQ(voice->held, !choked);
    }
    EXPECT_EQ(engine.activeVoices().size(), 5u);
}

TEST_F(SfzVoiceTest, SustainPedalDefersTheReleaseUntilItIsLifted)
{
    load("<region> sample=tone.wav ampeg_attack=0 ampeg_release=0.01\n");
    engine.controller(0, 64, 127);
    engine.noteOn(0, 60);
    engine.noteOff(0, 60);

    ASSERT_EQ(engine.activeVoices().size(), 1u);
    EXPECT_FALSE(newestVoice().held);
    EXPECT_TRUE(newestVoice().sustained);
    EXPECT_FLOAT_EQ(engine.render(4800).getSample(0, 4799), 0.5f * 0.85f);

    engine.controller(0, 64, 63);
    ASSERT_EQ(engine.activeVoices().size(), 1u);
    EXPECT_FALSE(newestVoice().sustained);
    const auto tail = engine.render(600); // the release lasts 480 samples
    EXPECT_LT(tail.getSample(0, 240), 0.5f * 0.85f);
    EXPECT_TRUE(engine.activeVoices().empty());
}

TEST_F(SfzVoiceTest, OneShotIgnoresNoteOffAndPlaysToItsEnd)
{
    folder.writeWav("short.wav", constant(1000, 0.5f));
    load("<region> sample=short.wav loop_mode=one_shot pitch_keycenter=60 ampeg_attack=0 "
         "ampeg_release=0.001\n");
    engine.noteOn(0, 60);
    engine.noteOff(0, 60);
    engine.render(500);
    ASSERT_EQ(engine.activeVoices().size(), 1u);
    EXPECT_TRUE(newestVoice().held);

    const auto rest = engine.render(501);
    EXPECT_FLOAT_EQ(rest.getSample(0, 499), 0.5f * 0.85f);
    EXPECT_EQ(rest.getSample(0, 500), 0.0f);
    EXPECT_TRUE(engine.activeVoices().empty());
}

TEST_F(SfzVoiceTest, ReleaseTriggerStartsAfterTheKeysVoicesAndPlaysToTheSampleEnd)
{
    folder.writeWav("release.wav", constant(1000, 0.25f));
    load("<region> sample=tone.wav key=60 ampeg_attack=0\n"
         "<region> sample=release.wav key=60 trigger=release ampeg_attack=0 seq_length=1 seq_position=1\n");

    engine.noteOn(0, 60);
    EXPECT_EQ(activeRegions(), (std::vector<int>{0}));
    const auto countersAfterNoteOn = engine.state().roundRobinCounters;

    engine.noteOff(0, 60, 0);
    const auto voices = engine.activeVoices();
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(engine.regionIndex(*voices[0]), 0);
    EXPECT_FALSE(voices[0]->held);
    EXPECT_EQ(engine.regionIndex(*voices[1]), 1);
    EXPECT_TRUE(voices[1]->held);
    // A release call matches against the counters but never moves them.
    EXPECT_EQ(engine.state().roundRobinCounters, countersAfterNoteOn);

    // The release sample ends with its 1000 frames; the released attack voice is still fading.
    engine.render(1001);
    EXPECT_EQ(activeRegions(), (std::vector<int>{0}));
}

TEST_F(SfzVoiceTest, ReleaseTriggerTakesTheNoteOnVelocityWhenTheNoteOffHasNone)
{
    folder.writeWav("release.wav", constant(1000, 0.25f));
    load("<region> sample=tone.wav lokey=60 hikey=61 ampeg_attack=0\n"
         "<region> sample=release.wav lokey=60 hikey=61 trigger=release lovel=1 hivel=40\n"
         "<region> sample=release.wav lokey=60 hikey=61 trigger=release lovel=41\n");

    constexpr int noNoteOn = -1;
    const struct
    {
        const char* name;
        int key, noteOnChannel, noteOnVelocity;
        std::vector<int> noteOff; // sent on channel 0
        int releaseRegion, releaseVelocity;
    } cases[] = {
        {"note-off velocity 0", 60, 0, 100, {0x80, 60, 0}, 2, 100},
        {"note-on velocity 0", 60, 0, 100, {0x90, 60, 0}, 2, 100},
        {"note-off velocity 100", 60, 0, 30, {0x80, 60, 100}, 2, 100},
        {"soft note, note-off velocity 0", 60, 0, 30, {0x80, 60, 0}, 1, 30},
        {"soft note, real soft note-off", 60, 0, 100, {0x80, 60, 20}, 1, 20},
        {"key never played", 61, 0, noNoteOn, {0x80, 61, 0}, 2, 64},
        {"key played on another channel", 61, 1, 30, {0x80, 61, 0}, 2, 64},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.noteOnVelocity != noNoteOn)
            engine.noteOn(c.noteOnChannel, c.key, c.noteOnVelocity);
        engine.send({c.noteOff[0], c.noteOff[1], c.noteOff[2]});

        const auto& release = newestVoice();
        EXPECT_EQ(engine.regionIndex(release), c.releaseRegion);
        const float velocity = static_cast<float>(c.releaseVelocity) / 127.0f;
        EXPECT_FLOAT_EQ(release.gainLeft, velocity * velocity);
        engine.controller(0, 120, 0);
        engine.controller(1, 120, 0);
    }
}

TEST_F(SfzVoiceTest, AllSoundOffAndAllNotesOffSilenceTheChannelWithoutRelease)
{
    load("<region> sample=tone.wav ampeg_attack=0 ampeg_release=2\n");
    for (const int controller : {120, 123})
    {
        SCOPED_TRACE(controller);
        setGlide(1, 100.0f);
        engine.noteOn(3, 60);
        engine.noteOn(4, 60);
        engine.controller(3, controller, 0);

        const auto voices = engine.activeVoices();
        ASSERT_EQ(voices.size(), 1u);
        EXPECT_EQ(voices[0]->channel, 4);
        EXPECT_EQ(channel(3).glide.baseNote, -1);
        EXPECT_TRUE(channel(3).glide.heldNotes.empty());
        engine.controller(4, controller, 0);
        EXPECT_EQ(engine.render(64).getMagnitude(0, 64), 0.0f);
    }
}

TEST_F(SfzVoiceTest, ProgramChangeDoesNothing)
{
    load("<region> sample=tone.wav\n");
    engine.noteOn(0, 60);
    engine.send({0xC0, 5});
    EXPECT_EQ(engine.activeVoices().size(), 1u);
    EXPECT_TRUE(newestVoice().held);
}

TEST_F(SfzVoiceTest, PitchWheelBendsTheChannelByItsRange)
{
    load("<region> sample=tone.wav pitch_keycenter=60\n");
    engine.noteOn(0, 60);
    engine.noteOn(1, 60);

    const struct
    {
        int wheel;
        double semitones;
    } cases[] = {{16383, 2.0 * 8191.0 / 8192.0}, {0, -2.0}, {8192, 0.0}, {12288, 1.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.wheel);
        engine.pitchWheel(0, c.wheel);
        EXPECT_EQ(channel(0).pitchWheel, c.wheel);
        EXPECT_DOUBLE_EQ(engine.activeVoices()[0]->increment, ratioForSemitones(c.semitones));
        EXPECT_DOUBLE_EQ(engine.activeVoices()[1]->increment, 1.0);
    }
}

TEST_F(SfzVoiceTest, KeyCentreComesFromItsOpcodesOrElseMiddleC)
{
    const struct
    {
        const char* opcodes;
        int key;
        double semitones; // away from the sample's own pitch
    } cases[] = {
        {"", 60, 0.0},
        {"lokey=0 hikey=59", 48, -12.0},
        {"lokey=60 hikey=127", 72, 12.0},
        {"key=64", 64, 0.0},
        {"pitch_keycenter=57 lokey=50 hikey=70", 69, 12.0},
        {"root_key=62", 50, -12.0},
        {"pitch_keytrack=-100", 72, -12.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.opcodes);
        load(juce::String("<region> sample=tone.wav ") + c.opcodes + "\n");
        engine.noteOn(0, c.key);
        ASSERT_EQ(engine.activeVoices().size(), 1u);
        EXPECT_DOUBLE_EQ(newestVoice().increment, ratioForSemitones(c.semitones));
    }
}

TEST_F(SfzVoiceTest, PitchCombinesTuneKeyTrackingTransposeAndSampleRates)
{
    folder.writeWav("cd.wav", constant(1000, 0.5f), 1, 44100);
    load("<region> sample=cd.wav pitch_keycenter=60 tune=50 transpose=1 pitch_keytrack=50\n");
    {
        const juce::ScopedLock lock(engine.engine.lock);
        engine.engine.setTranspose(1.0f);
    }
    engine.noteOn(0, 62);
    // 0.5 (tune) + 1 (region transpose) + 0.5 x 2 (key tracking) + 1 (global transpose)
    EXPECT_DOUBLE_EQ(newestVoice().increment, 44100.0 / 48000.0 * ratioForSemitones(3.5));

    // Transpose and bend range retune voices that are already sounding.
    {
        const juce::ScopedLock lock(engine.engine.lock);
        engine.engine.setTranspose(-2.0f);
    }
    EXPECT_DOUBLE_EQ(newestVoice().increment, 44100.0 / 48000.0 * ratioForSemitones(0.5));
    engine.pitchWheel(0, 0);
    {
        const juce::ScopedLock lock(engine.engine.lock);
        engine.engine.setPitchBendRange(12.0f);
    }
    EXPECT_DOUBLE_EQ(newestVoice().increment, 44100.0 / 48000.0 * ratioForSemitones(-11.5));
}

TEST_F(SfzVoiceTest, VelocityTrackingAndPanShapeTheSideGains)
{
    // The format's default curve: the square of the velocity, so velocity 64 sounds about -12 dB.
    const auto square = [](float velocity)
    {
        return velocity * velocity / (127.0f * 127.0f);
    };
    const float half = 0.5f * square(63) + 0.5f; // amp_veltrack=50 at velocity 63
    const float minus12dB = 0.25118864f;
    const struct
    {
        const char* opcodes;
        int velocity;
        float left, right;
    } cases[] = {
        {"", 127, 1.0f, 1.0f},
        {"", 64, square(64), square(64)},
        {"amp_veltrack=0", 1, 1.0f, 1.0f},
        {"amp_veltrack=50 pan=50", 63, 0.5f * half, half},
        {"amp_veltrack=200", 32, 0.0f, 0.0f}, // clamped at 0
        {"pan=-100", 127, 1.0f, 0.0f},
        {"pan=100 volume=6", 127, 0.0f, 1.9952623f},
        // amp_velcurve points replace the square, linear between them (0 at 0 and 1 at 127 unless given).
        {"amp_velcurve_64=0.25", 32, 0.125f, 0.125f},
        {"amp_velcurve_64=0.25", 96, 0.25f + 0.75f * 32.0f / 63.0f, 0.25f + 0.75f * 32.0f / 63.0f},
        {"amp_velcurve_64=0.25 amp_veltrack=50", 64, 0.625f, 0.625f},
        // Key tracking of level (note 60 is played) and every way of moving the balance.
        {"amp_keytrack=-1 amp_keycenter=c3", 127, minus12dB, minus12dB},
        {"position=-50", 127, 1.0f, 0.5f},
        {"pan=-20 position=70", 127, 0.5f, 1.0f},
        {"pan_keytrack=5 pan_keycenter=50", 127, 0.5f, 1.0f},
        {"pan_veltrack=-100", 127, 1.0f, 0.0f},
    };
    folder.writeWav("tone.wav", constant(100, 0.5f));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.opcodes);
        ASSERT_TRUE(engine.load(
            folder.writeText("gain.sfz", juce::String("<region> sample=tone.wav ") + c.opcodes + "\n")))
            << engine.lastError;
        engine.noteOn(0, 60, c.velocity);
        EXPECT_NEAR(newestVoice().gainLeft, c.left, 1e-5f);
        EXPECT_NEAR(newestVoice().gainRight, c.right, 1e-5f);
    }
}

// ---- Glide modes --------------------------------------------------------------------------------

TEST_F(SfzVoiceTest, SweepStartsEveryNoteFromTheSweepOffset)
{
    load("<region> sample=tone.wav pitch_keycenter=60\n");
    setGlide(0, 100.0f, -2.0f);
    engine.noteOn(0, 60);
    EXPECT_FLOAT_EQ(channel(0).glide.offset, -2.0f);
    EXPECT_EQ(channel(0).glide.samplesRemaining, 4800);
    EXPECT_DOUBLE_EQ(newestVoice().increment, ratioForSemitones(-2.0));

    // No glide time: no sweep at all, whatever the offset.
    setGlide(0, 0.0f, -2.0f);
    engine.noteOn(0, 62);
    EXPECT_FLOAT_EQ(channel(0).glide.offset, 0.0f);
    EXPECT_EQ(channel(0).glide.samplesRemaining, 0);
    EXPECT_DOUBLE_EQ(newestVoice().increment, ratioForSemitones(2.0));
}

TEST_F(SfzVoiceTest, SlideBendsTheSoundingVoiceAndBendsBackOnRelease)
{
    load("<region> sample=tone.wav pitch_keycenter=60 ampeg_attack=0\n");
    setGlide(1, 100.0f, -2.0f);
    engine.noteOn(0, 60);
    EXPECT_FLOAT_EQ(channel(0).glide.offset, 0.0f) << "a first note starts plainly, without sweep";
    EXPECT_EQ(channel(0).glide.lastNote, -1);

    engine.noteOn(0, 64);
    ASSERT_EQ(engine.activeVoices().size(), 1u);
    EXPECT_EQ(newestVoice().note, 60);
    EXPECT_FLOAT_EQ(channel(0).glide.targetOffset, 4.0f);
    EXPECT_EQ(channel(0).glide.samplesRemaining, 4800);
    EXPECT_EQ(channel(0).glide.heldNotes, (std::vector<int>{60, 64}));

    engine.render(4800);
    EXPECT_DOUBLE_EQ(newestVoice().increment, ratioForSemitones(4.0));

    engine.noteOff(0, 64);
    EXPECT_FLOAT_EQ(channel(0).glide.targetOffset, 0.0f);
    EXPECT_TRUE(newestVoice().held);

    engine.noteOff(0, 60);
    EXPECT_FALSE(newestVoice().held);
    EXPECT_EQ(channel(0).glide.baseNote, -1);
}

TEST_F(SfzVoiceTest, LegatoSweepsTheFirstNoteAndReleasesTheBaseVoiceWithTheLastKey)
{
    load("<region> sample=tone.wav pitch_keycenter=60 ampeg_attack=0\n");
    setGlide(2, 100.0f, -2.0f);
    engine.noteOn(0, 60);
    EXPECT_FLOAT_EQ(channel(0).glide.offset, -2.0f);
    EXPECT_EQ(channel(0).glide.lastNote, 60);

    engine.noteOn(0, 64);
    EXPECT_EQ(engine.activeVoices().size(), 1u);
    EXPECT_EQ(channel(0).glide.lastNote, 64);
    EXPECT_FLOAT_EQ(channel(0).glide.targetOffset, 4.0f);

    // Releasing the base key first changes nothing audible; the last key releases the voice.
    engine.noteOff(0, 60);
    EXPECT_TRUE(newestVoice().held);
    EXPECT_FLOAT_EQ(channel(0).glide.targetOffset, 4.0f);
    engine.noteOff(0, 64);
    EXPECT_FALSE(newestVoice().held);
    EXPECT_EQ(newestVoice().note, 60);
}

TEST_F(SfzVoiceTest, AlwaysSlidesFromThePreviousNoteEvenAfterItsRelease)
{
    load("<region> sample=tone.wav pitch_keycenter=60 ampeg_attack=0\n");
    for (const int mode : {3, 4})
    {
        SCOPED_TRACE(mode);
        engine.controller(0, 123, 0);
        setGlide(mode, 100.0f, -2.0f);
        engine.noteOn(0, 60);
        EXPECT_FLOAT_EQ(channel(0).glide.offset, -2.0f);
        engine.noteOff(0, 60);

        engine.noteOn(0, 67);
        EXPECT_EQ(engine.activeVoices().size(), 2u);
        EXPECT_FLOAT_EQ(channel(0).glide.offset, -7.0f);
        EXPECT_EQ(channel(0).glide.samplesRemaining, 4800);
        EXPECT_DOUBLE_EQ(newestVoice().increment, ratioForSemitones(0.0));
    }

    // Without a glide time the note plays at its pitch at once.
    setGlide(3, 0.0f);
    engine.noteOn(0, 72);
    EXPECT_EQ(channel(0).glide.samplesRemaining, 0);
    EXPECT_DOUBLE_EQ(newestVoice().increment, ratioForSemitones(12.0));
}
} // namespace
