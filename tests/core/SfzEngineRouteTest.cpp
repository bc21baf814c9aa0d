// The engine operations on a loaded SFZ instrument, and the instrument played through the
// processor's block loop with MIDI events at their sample positions.

#include "SfzTestSupport.h"

#include "plugin/PluginProcessor.h"

#include <atomic>
#include <cmath>
#include <optional>
#include <thread>

namespace
{
using namespace sfztest;

class SfzEngineRouteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.writeWav("one.wav", constant(48000, 1.0f));
        sfz = folder.writeText("route.sfz", "<region> sample=one.wav pitch_keycenter=60 ampeg_attack=0\n");
    }

    TempFolder folder;
    juce::File sfz;
};

TEST_F(SfzEngineRouteTest, PresetSelectionAndPlaybackResetStopVoicesAndResetChannels)
{
    SfzEngine engine;
    ASSERT_TRUE(engine.load(sfz)) << engine.lastError;
    const auto soundNotes = [&]
    {
        engine.noteOn(2, 60);
        engine.pitchWheel(2, 0);
        engine.controller(2, 7, 10);
        engine.controller(2, 64, 127);
    };
    const auto expectSilentDefaults = [&]
    {
        EXPECT_TRUE(engine.activeVoices().empty());
        const auto& channel = engine.state().channels[2];
        EXPECT_EQ(channel.pitchWheel, 8192);
        EXPECT_EQ(channel.volume, 1.0f);
        EXPECT_FALSE(channel.sustainPedal);
    };

    const juce::ScopedLock lock(engine.engine.lock);
    soundNotes();
    EXPECT_TRUE(engine.engine.selectBankProgram(0, 0));
    expectSilentDefaults();

    soundNotes();
    EXPECT_FALSE(engine.engine.selectBankProgram(0, 1));
    expectSilentDefaults();

    soundNotes();
    engine.engine.resetPlaybackState();
    expectSilentDefaults();
    EXPECT_EQ(engine.engine.getMode(), EngineMode::Sfz);

    engine.engine.setPolyphony(12);
    EXPECT_EQ(engine.state().voices.size(), 12u);

    engine.engine.unload();
    EXPECT_EQ(engine.engine.getMode(), EngineMode::None);
    EXPECT_EQ(engine.engine.getSfzState(), nullptr);
}

TEST_F(SfzEngineRouteTest, ProcessBlockStartsAndStopsNotesAtTheirSamplePositions)
{
    OrvalisAudioProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    juce::String error;
    ASSERT_TRUE(processor.getEngine().loadSoundFont(sfz, 64, nullptr, error)) << error;

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(127)), 100);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 123, 0), 300);
    processor.processBlock(buffer, midi);

    EXPECT_TRUE(midi.isEmpty());
    EXPECT_EQ(buffer.getMagnitude(0, 0, 100), 0.0f);
    EXPECT_FLOAT_EQ(buffer.getSample(0, 100), 0.85f);
    EXPECT_FLOAT_EQ(buffer.getSample(1, 299), 0.85f);
    EXPECT_EQ(buffer.getMagnitude(0, 300, 212), 0.0f);
}
// The whole road: parameters, MIDI and block rendering through the processor, with the newest voice's
// pitch followed block by block while an Always glide runs.
TEST_F(SfzEngineRouteTest, AlwaysGlideThroughProcessBlockClimbsAlongAStraightLine)
{
    constexpr int blockSize = 480; // 100 ms at 48 kHz is 10 blocks
    OrvalisAudioProcessor processor;
    const auto setParameter = [&](const char* id, float value)
    {
        auto* parameter = processor.getParameters().getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    };
    setParameter("glideMode", 3.0f);
    setParameter("glissandoTimeMs", 100.0f);
    setParameter("sweepOffsetSemitones", 0.0f);
    processor.prepareToPlay(48000.0, blockSize);
    juce::String error;
    ASSERT_TRUE(processor.getEngine().loadSoundFont(sfz, 64, nullptr, error)) << error;

    juce::AudioBuffer<float> buffer(2, blockSize);
    const auto play = [&](std::optional<juce::MidiMessage> message)
    {
        juce::MidiBuffer midi;
        if (message)
            midi.addEvent(*message, 0);
        processor.processBlock(buffer, midi);
    };
    // Semitones above the sample's pitch at which the most recent voice plays.
    const auto newestPitch = [&]
    {
        const juce::ScopedLock lock(processor.getEngine().lock);
        const SfzState::Voice* newest = nullptr;
        for (const auto& voice : processor.getEngine().getSfzState()->voices)
            if (voice.active && (newest == nullptr || voice.startOrder > newest->startOrder))
                newest = &voice;
        return newest == nullptr ? -100.0 : 12.0 * std::log2(newest->increment);
    };

    play(juce::MidiMessage::noteOn(1, 48, static_cast<juce::uint8>(100)));
    EXPECT_NEAR(newestPitch(), -12.0, 1e-9);

    play(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)));
    for (int block = 1; block < 10; ++block)
    {
        EXPECT_NEAR(newestPitch(), -12.0 + 12.0 * block / 10.0, 1e-3) << "block " << block;
        play(std::nullopt);
    }
    EXPECT_NEAR(newestPitch(), 0.0, 1e-9);
    {
        const juce::ScopedLock lock(processor.getEngine().lock);
        EXPECT_EQ(processor.getEngine().getSfzState()->channels[0].glide.samplesRemaining, 0);
    }
}

TEST_F(SfzEngineRouteTest, LoadsSwapInstrumentsWhileBlocksKeepRunning)
{
    folder.writeWav("other.wav", constant(4800, 0.5f), 2);
    const auto other = folder.writeText("other.sfz", "<region> sample=other.wav loop_mode=loop_continuous "
                                                     "loop_start=10 loop_end=4000\n");
    OrvalisAudioProcessor processor;
    processor.prepareToPlay(48000.0, 256);

    std::atomic<bool> running{true};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            for (int block = 0; running.load(); ++block)
            {
                midi.addEvent(juce::MidiMessage::noteOn(1, 48 + block % 24, static_cast<juce::uint8>(100)),
                              block % 256);
                midi.addEvent(juce::MidiMessage::noteOff(1, 48 + (block + 12) % 24), (block * 7) % 256);
                processor.processBlock(buffer, midi);
            }
        });

    juce::String error;
    // EXPECT, not ASSERT: the audio thread must be stopped and joined whatever happens.
    for (int load = 0; load < 10; ++load)
        EXPECT_TRUE(processor.getEngine().loadSoundFont(load % 2 == 0 ? sfz : other, 16, nullptr, error))
            << error;
    running.store(false);
    audio.join();

    EXPECT_EQ(processor.getEngine().getLoadedFile(), other.getFullPathName());
    EXPECT_EQ(processor.getEngine().getMode(), EngineMode::Sfz);
}
} // namespace
