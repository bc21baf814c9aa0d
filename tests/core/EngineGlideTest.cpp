// Glides on the SF2 route: the kit tuning that the shared channel glide gives each channel over time,
// the resets that only this route makes, and one glide followed through the processor's block loop.
// What each mode does to a channel is tested once, on the glide type itself.

#include "engine/sf2/Sf2Synth.h"
#include "plugin/PluginProcessor.h"
#include "tests/core/EngineTestSupport.h"

#include <set>

namespace
{
using EngineGlide = LoadedSf2Engine;

constexpr int sweep = 0, legato = 2, stepped = 4; // "glideMode" parameter indices

TEST_F(EngineGlide, SweepStartsEveryNoteBelowAndSlidesUpIn32SampleSteps)
{
    setGlide(sweep, 100.0f, -2.0f);
    noteOn(60);
    EXPECT_FLOAT_EQ(tuning(), -2.0f);
    EXPECT_EQ(engine.getChannelGlide(0).samplesRemaining, 4800);

    render(20); // one chunk of 20: the glide advances by what was rendered
    EXPECT_EQ(engine.getChannelGlide(0).samplesRemaining, 4780);
    render(2380);
    EXPECT_NEAR(tuning(), -1.0f, 1.0e-4f);
    render(2400);
    EXPECT_FLOAT_EQ(tuning(), 0.0f);
    EXPECT_EQ(engine.getChannelGlide(0).samplesRemaining, 0);
}

TEST_F(EngineGlide, SteppedMovesThroughEverySemitoneAndLandsExactly)
{
    setGlide(stepped, 700.0f);
    noteOn(60);
    render(700 * 48);
    noteOn(67);

    std::set<float> heard;
    for (int chunk = 0; chunk < 700 * 48 / 32 + 2; ++chunk)
    {
        const float value = tuning();
        EXPECT_FLOAT_EQ(value, std::round(value));
        heard.insert(value);
        render(32);
    }
    EXPECT_EQ(heard, (std::set<float>{-7, -6, -5, -4, -3, -2, -1, 0}));
    EXPECT_FLOAT_EQ(tuning(), 0.0f);
    EXPECT_FLOAT_EQ(engine.getChannelGlide(0).offset, 0.0f);
}

TEST_F(EngineGlide, AllNotesOffAndProgramChangeResetTheChannelGlide)
{
    setGlide(legato, 500.0f, 0.0f);
    for (const auto message : {std::vector<int>{0xB0, 123, 0}, {0xB0, 120, 0}, {0xC0, 5}})
    {
        noteOn(60);
        noteOn(64);
        render(100);
        send({message[0], message[1], message.size() > 2 ? message[2] : 0});
        const auto glide = engine.getChannelGlide(0);
        EXPECT_EQ(glide.baseNote, -1);
        EXPECT_EQ(glide.samplesRemaining, 0);
        EXPECT_TRUE(glide.heldNotes.empty());
        EXPECT_FLOAT_EQ(tuning(), 0.0f);
        EXPECT_EQ(glide.lastNote, 64) << "the reset keeps lastNote";
    }
}

TEST_F(EngineGlide, GlidesMoveOnlyTheirOwnChannelAndTransposeMovesAll)
{
    setGlide(sweep, 100.0f, -2.0f);
    noteOn(60, 3);
    EXPECT_FLOAT_EQ(tuning(3), -2.0f);
    EXPECT_FLOAT_EQ(tuning(0), 0.0f);
    {
        const juce::ScopedLock lock(engine.lock);
        engine.setTranspose(5.0f);
    }
    EXPECT_FLOAT_EQ(tuning(3), 3.0f);
    EXPECT_FLOAT_EQ(tuning(0), 5.0f);
}

void setParameter(OrvalisAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getParameters().getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// The whole road: parameters, MIDI at sample positions and block rendering through the processor, with
// the channel's pitch followed block by block.
TEST(Sf2GlideThroughProcessBlock, LegatoBendsAlongAStraightLineAndBack)
{
    if (!getTimGm6mbFile().existsAsFile())
        GTEST_SKIP();
    constexpr int blockSize = 480; // 200 ms at 48 kHz is 20 blocks
    OrvalisAudioProcessor processor;
    setParameter(processor, "glideMode", static_cast<float>(legato));
    setParameter(processor, "glissandoTimeMs", 200.0f);
    setParameter(processor, "sweepOffsetSemitones", 0.0f);
    processor.prepareToPlay(48000.0, blockSize);
    juce::String error;
    ASSERT_TRUE(processor.getEngine().loadSoundFont(getTimGm6mbFile(), 64, nullptr, error)) << error;
    auto& engine = processor.getEngine();

    juce::AudioBuffer<float> buffer(2, blockSize);
    const auto play = [&](const juce::MidiMessage& message)
    {
        juce::MidiBuffer midi;
        midi.addEvent(message, 0);
        processor.processBlock(buffer, midi);
    };
    const auto tuning = [&]
    {
        const juce::ScopedLock lock(engine.lock);
        return engine.computeChannelTuning(0);
    };
    const auto voices = [&]
    {
        const juce::ScopedLock lock(engine.lock);
        return engine.getSynth()->getActiveVoiceCount();
    };

    play(juce::MidiMessage::noteOn(1, 60, 0.9f));
    const int voicesOfTheFirstKey = voices();
    ASSERT_GT(voicesOfTheFirstKey, 0);

    play(juce::MidiMessage::noteOn(1, 64, 0.9f));
    for (int block = 1; block < 20; ++block)
    {
        EXPECT_NEAR(tuning(), 4.0f * block / 20.0f, 1.0e-3f) << "block " << block;
        play(juce::MidiMessage::controllerEvent(1, 1, 0)); // an event each block, as hosts send them
    }
    EXPECT_FLOAT_EQ(tuning(), 4.0f);
    EXPECT_LE(voices(), voicesOfTheFirstKey) << "the held voice was bent, not joined by a new one";

    play(juce::MidiMessage::noteOff(1, 64));
    for (int block = 1; block < 20; ++block)
        play(juce::MidiMessage::controllerEvent(1, 1, 0));
    EXPECT_FLOAT_EQ(tuning(), 0.0f);
    EXPECT_GT(voices(), 0) << "C4 is still held";

    play(juce::MidiMessage::noteOff(1, 60));
    EXPECT_EQ(engine.getChannelGlide(0).baseNote, -1);
}
} // namespace
