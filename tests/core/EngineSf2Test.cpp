// The engine's SF2 side: loading, scanning, preset selection, settings and rendering.

#include "engine/sf2/Sf2Synth.h"
#include "plugin/PluginProcessor.h"
#include "support/DebugLog.h"
#include "support/Sf2Writer.h"
#include "support/VorbisEncoder.h"
#include "tests/core/EngineTestSupport.h"
#include "tests/core/TestFolders.h"

namespace
{
class TempFolder
{
public:
    TempFolder() : folder(createUniqueTestFolder("engine")) {}
    ~TempFolder() { folder.deleteRecursively(); }
    juce::File file(const char* name) const { return folder.getChildFile(name); }
    juce::File folder;
};

TEST(EngineScan, GivesTheDocumentedMessageForEachBadFile)
{
    TempFolder temp;
    temp.file("garbage.sf2").replaceWithText("RIFF not really");
    temp.file("garbage.sf3").replaceWithText("RIFF not really");
    temp.file("Piano.sf4").replaceWithText("x");
    temp.file("folder.sf2").createDirectory();

    const std::pair<juce::File, const char*> cases[] = {
        {temp.file("missing.sf2"), "The selected instrument file does not exist."},
        {temp.file("folder.sf2"), "The selected instrument file does not exist."},
        {temp.file("Piano.sf4"), "Only .sf2, .sf3 and .sfz files are supported."},
        {temp.file("garbage.sf2"), "The SoundFont could not be opened. Check that it is a valid .sf2 file."},
        {temp.file("garbage.sf3"), "The SoundFont could not be opened. Check that it is a valid .sf2 file."}};
    for (const auto& [file, message] : cases)
    {
        std::vector<SoundFontEngine::PresetInfo> presets{{1, 2, 3, "stale"}};
        juce::String error;
        EXPECT_FALSE(SoundFontEngine::scanSoundFontPresets(file, presets, error)) << file.getFileName();
        EXPECT_EQ(error, message);
        EXPECT_TRUE(presets.empty());
    }
}

TEST(EngineScan, ReadsARealBankInTableOrderWithAnyCaseOfExtension)
{
    if (!getTimGm6mbFile().existsAsFile())
        GTEST_SKIP();
    TempFolder temp;
    const auto upperCase = temp.file("Piano.SF2");
    ASSERT_TRUE(getTimGm6mbFile().copyFileTo(upperCase));

    std::vector<SoundFontEngine::PresetInfo> presets;
    juce::String error = "stale";
    ASSERT_TRUE(SoundFontEngine::scanSoundFontPresets(upperCase, presets, error));
    EXPECT_TRUE(error.isEmpty());
    ASSERT_GT(presets.size(), 100u);
    for (std::size_t index = 0; index < presets.size(); ++index)
    {
        EXPECT_EQ(presets[index].presetIndex, static_cast<int>(index));
        if (index > 0)
        {
            const auto& previous = presets[index - 1];
            EXPECT_TRUE(previous.bank < presets[index].bank ||
                        (previous.bank == presets[index].bank && previous.program <= presets[index].program));
        }
    }
    EXPECT_EQ(presets.front().bank, 0);
    EXPECT_EQ(presets.front().program, 0);
}

// A compressed bank goes the SoundFont route: scanned without decoding, loaded and played; a
// sample that does not decode is silent and named once in the log, and the rest plays.
TEST(EngineSf3, CompressedBankScansLoadsAndLogsItsUndecodableSample)
{
    using namespace corvilane::test;
    TempFolder temp;
    Sf2Writer writer;
    const int good =
        writer.addCompressedSample("Warm Sine", encodeOggVorbis(sineFrames(8000, 100), 44100), 0, 0);
    const int bad = writer.addCompressedSample("Broken Sine", std::vector<std::uint8_t>(500, 0x4f), 0, 0);
    const int instrument =
        writer.addInstrument({"i", {{{rangeGen(43, 0, 63)}, {}, good}, {{rangeGen(43, 64, 127)}, {}, bad}}});
    writer.addPreset({"Two Sines", 0, 0, {{{}, {}, instrument}}});
    const auto bytes = writer.build().bytes;
    const auto bank = temp.file("Two Sines.sf3");
    ASSERT_TRUE(bank.replaceWithData(bytes.data(), bytes.size()));

    std::vector<SoundFontEngine::PresetInfo> presets;
    juce::String error;
    ASSERT_TRUE(SoundFontEngine::scanSoundFontPresets(bank, presets, error)) << error;
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0].name, "Two Sines");

    const auto log = getDebugLogFile();
    log.deleteFile();
    SoundFontEngine engine;
    {
        const juce::ScopedLock lock(engine.lock);
        engine.prepare(44100.0, 512);
    }
    ASSERT_TRUE(engine.loadSoundFont(bank, 16, nullptr, error)) << error;
    EXPECT_EQ(engine.getMode(), EngineMode::SoundFont2);
    const auto logText = log.loadFileAsString();
    const juce::String warning =
        "The compressed sample \"Broken Sine\" could not be decoded; it plays as silence.";
    EXPECT_TRUE(logText.contains(warning)) << logText;
    EXPECT_EQ(logText.indexOf(warning), logText.lastIndexOf(warning));

    const auto loudness = [&engine](int key)
    {
        const juce::ScopedLock lock(engine.lock);
        engine.resetPlaybackState();
        juce::uint8 noteOn[3] = {0x90, static_cast<juce::uint8>(key), 100};
        engine.handleMidiBytes(noteOn, 3);
        juce::AudioBuffer<float> buffer(2, 4410);
        engine.renderRange(buffer, 0, 4410);
        return buffer.getMagnitude(0, 0, 4410);
    };
    EXPECT_EQ(loudness(80), 0.0f);
    EXPECT_GT(loudness(60), 0.05f);
}

using EngineSf2 = LoadedSf2Engine;

TEST_F(EngineSf2, LoadSelectsTheFirstPresetAndSizesTheScratch)
{
    const juce::ScopedLock lock(engine.lock);
    EXPECT_EQ(engine.getMode(), EngineMode::SoundFont2);
    EXPECT_EQ(engine.getLoadedFile(), getTimGm6mbFile().getFullPathName());
    const auto presets = engine.getPresets();
    ASSERT_FALSE(presets.empty());
    EXPECT_EQ(engine.getCurrentBank(), presets.front().bank);
    EXPECT_EQ(engine.getCurrentProgram(), presets.front().program);
    EXPECT_EQ(engine.getRenderScratchSize(), 1024u);
}

TEST_F(EngineSf2, FailedLoadKeepsThePreviousInstrumentPlaying)
{
    juce::String error;
    EXPECT_FALSE(engine.loadSoundFont(juce::File("/nonexistent/x.sf2"), 64, nullptr, error));
    EXPECT_EQ(error, "The selected instrument file does not exist.");
    EXPECT_EQ(engine.getMode(), EngineMode::SoundFont2);
    EXPECT_EQ(engine.getLoadedFile(), getTimGm6mbFile().getFullPathName());

    noteOn(60);
    juce::AudioBuffer<float> buffer(2, 4800);
    const juce::ScopedLock lock(engine.lock);
    engine.renderRange(buffer, 0, 4800);
    EXPECT_GT(buffer.getMagnitude(0, 4800), 0.01f);
}

TEST_F(EngineSf2, KnownPresetsAreTakenWithoutAScan)
{
    const std::vector<SoundFontEngine::PresetInfo> known{{0, 0, 0, "Cached Piano"}};
    juce::String error;
    ASSERT_TRUE(engine.loadSoundFont(getTimGm6mbFile(), 32, &known, error)) << error;
    ASSERT_EQ(engine.getPresets().size(), 1u);
    EXPECT_EQ(engine.getPresets().front().name, "Cached Piano");
}

TEST_F(EngineSf2, SelectingAMissingPresetChangesNothing)
{
    const juce::ScopedLock lock(engine.lock);
    EXPECT_FALSE(engine.selectBankProgram(77, 5));
    EXPECT_EQ(engine.getCurrentBank(), 0);
    EXPECT_TRUE(engine.selectBankProgram(0, 40));
    EXPECT_EQ(engine.getCurrentProgram(), 40);
    EXPECT_TRUE(engine.selectBankProgram(128, 0));
    EXPECT_EQ(engine.getCurrentBank(), 128);
}

TEST_F(EngineSf2, PolyphonyIsTheKitsVoiceLimitAtLoadAndAfterEveryChange)
{
    // At load: the limit is exactly the polyphony passed in.
    for (const int polyphony : {8, 256, 64})
    {
        juce::String error;
        ASSERT_TRUE(engine.loadSoundFont(getTimGm6mbFile(), polyphony, nullptr, error)) << error;
        const juce::ScopedLock lock(engine.lock);
        EXPECT_EQ(engine.getSynth()->getVoiceLimit(), polyphony);
    }
    // Later changes move the limit both ways; the pool keeps its size and only grows.
    const juce::ScopedLock lock(engine.lock);
    EXPECT_EQ(engine.getSynth()->getVoicePoolSize(), 64);
    engine.setPolyphony(8);
    EXPECT_EQ(engine.getMaxVoices(), 8);
    EXPECT_EQ(engine.getSynth()->getVoiceLimit(), 8);
    EXPECT_EQ(engine.getSynth()->getVoicePoolSize(), 64);
    engine.setPolyphony(100);
    EXPECT_EQ(engine.getSynth()->getVoiceLimit(), 100);
    EXPECT_EQ(engine.getSynth()->getVoicePoolSize(), 100);
}

TEST_F(EngineSf2, HeldNotesBeyondThePolyphonyDoNotSound)
{
    // Organ (program 16) sustains as long as a key is held, one voice per note in this bank.
    {
        const juce::ScopedLock lock(engine.lock);
        engine.setPolyphony(8);
        ASSERT_TRUE(engine.selectBankProgram(0, 16));
    }
    for (int key = 48; key < 64; ++key)
        noteOn(key);
    render(4800);
    const juce::ScopedLock lock(engine.lock);
    EXPECT_LE(engine.getSynth()->getActiveVoiceCount(), 8);
    EXPECT_GT(engine.getSynth()->getActiveVoiceCount(), 0);
}

TEST_F(EngineSf2, MonoOutputReceivesTheLeftChannel)
{
    SoundFontEngine twin;
    {
        const juce::ScopedLock lock(twin.lock);
        twin.prepare(48000.0, 512);
    }
    juce::String error;
    ASSERT_TRUE(twin.loadSoundFont(getTimGm6mbFile(), 64, nullptr, error));

    const juce::uint8 note[] = {0x90, 64, 110};
    juce::AudioBuffer<float> stereo(2, 2000), mono(1, 2000);
    {
        const juce::ScopedLock lock(engine.lock);
        engine.handleMidiBytes(note, 3);
        engine.renderRange(stereo, 0, 2000);
    }
    {
        const juce::ScopedLock lock(twin.lock);
        twin.handleMidiBytes(note, 3);
        twin.renderRange(mono, 0, 2000);
    }
    ASSERT_GT(stereo.getMagnitude(0, 0, 2000), 0.001f);
    for (int sample = 0; sample < 2000; ++sample)
        ASSERT_EQ(mono.getSample(0, sample), stereo.getSample(0, sample)) << sample;
}

TEST_F(EngineSf2, ExtraOutputChannelsAreZeroed)
{
    juce::AudioBuffer<float> buffer(4, 256);
    for (int channel = 0; channel < 4; ++channel)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(channel), 1.0f, 256);
    noteOn(60);
    const juce::ScopedLock lock(engine.lock);
    engine.renderRange(buffer, 0, 256);
    EXPECT_EQ(buffer.getMagnitude(2, 0, 256), 0.0f);
    EXPECT_EQ(buffer.getMagnitude(3, 0, 256), 0.0f);
}

TEST_F(EngineSf2, UnloadReturnsToNothing)
{
    engine.unload();
    const juce::ScopedLock lock(engine.lock);
    EXPECT_EQ(engine.getMode(), EngineMode::None);
    EXPECT_TRUE(engine.getPresets().empty());
    EXPECT_EQ(engine.getRenderScratchSize(), 0u);
    EXPECT_EQ(engine.getSynth(), nullptr);
}

// A processor prepared for blocks of 256 at 48 kHz with TimGM6mb loaded.
void prepareWithTimGm6mb(OrvalisAudioProcessor& processor)
{
    processor.prepareToPlay(48000.0, 256);
    juce::String error;
    ASSERT_TRUE(processor.getEngine().loadSoundFont(getTimGm6mbFile(), 64, nullptr, error)) << error;
}

// Through the processor: events outside the block are played at its nearest edge.
TEST(ProcessBlockSf2, EventsOutsideTheBlockArePlayedAtItsEdges)
{
    if (!getTimGm6mbFile().existsAsFile())
        GTEST_SKIP();
    OrvalisAudioProcessor processor;
    ASSERT_NO_FATAL_FAILURE(prepareWithTimGm6mb(processor));

    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.9f), 900);
    processor.processBlock(buffer, midi);
    EXPECT_EQ(buffer.getMagnitude(0, 256), 0.0f) << "a late event starts at the block's end";
    EXPECT_TRUE(midi.isEmpty());

    midi.clear();
    processor.processBlock(buffer, midi);
    EXPECT_GT(buffer.getMagnitude(0, 256), 0.0f) << "and sounds in the next block";

    OrvalisAudioProcessor early;
    ASSERT_NO_FATAL_FAILURE(prepareWithTimGm6mb(early));
    midi.clear();
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.9f), -50);
    early.processBlock(buffer, midi);
    EXPECT_GT(buffer.getMagnitude(0, 0, 64), 0.0f) << "an early event starts at the block's start";
}

TEST(ProcessorPresets, SelectPresetReportsReadyOnlyOnSuccess)
{
    if (!getTimGm6mbFile().existsAsFile())
        GTEST_SKIP();
    OrvalisAudioProcessor processor;
    ASSERT_NO_FATAL_FAILURE(prepareWithTimGm6mb(processor));

    const auto before = processor.getStatusText();
    EXPECT_FALSE(processor.selectPreset(0, 200));
    EXPECT_EQ(processor.getStatusText(), before);

    EXPECT_TRUE(processor.selectPreset(0, 0));
    // TimGM6mb calls its first piano "Piano 1", which does not begin the General MIDI name.
    EXPECT_EQ(processor.getStatusText(), "Ready: [0:0] Piano 1");
    EXPECT_FALSE(processor.isSuspended());
    EXPECT_EQ(processor.getPresetDisplayName(0, 200), "[0:200]");
    for (const auto& preset : processor.getPresetsForBank(128))
        EXPECT_EQ(preset.bank, 128);
}

TEST(ProcessorLifecycle, ReleaseResourcesSilencesAndResetsGlidesButKeepsTheInstrument)
{
    if (!getTimGm6mbFile().existsAsFile())
        GTEST_SKIP();
    OrvalisAudioProcessor processor;
    auto* glideMode = processor.getParameters().getParameter("glideMode");
    glideMode->setValueNotifyingHost(glideMode->convertTo0to1(2.0f)); // Legato
    ASSERT_NO_FATAL_FAILURE(prepareWithTimGm6mb(processor));

    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.9f), 0);
    midi.addEvent(juce::MidiMessage::noteOn(1, 64, 0.9f), 10);
    processor.processBlock(buffer, midi);
    ASSERT_EQ(processor.getEngine().getChannelGlide(0).heldNotes.size(), 2u);

    processor.releaseResources();
    EXPECT_EQ(processor.getEngine().getChannelGlide(0).baseNote, -1);
    EXPECT_TRUE(processor.getEngine().getChannelGlide(0).heldNotes.empty());
    EXPECT_EQ(processor.getEngine().getMode(), EngineMode::SoundFont2);

    // Prepared again, the voices that were sounding have ended quickly.
    processor.prepareToPlay(48000.0, 256);
    for (int block = 0; block < 20; ++block)
        processor.processBlock(buffer, midi);
    EXPECT_LT(buffer.getMagnitude(0, 256), 1.0e-4f);
}
} // namespace
