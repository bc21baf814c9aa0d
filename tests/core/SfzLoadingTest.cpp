// Loading an SFZ instrument: decoding, the per-load sample cache, region bounds and the errors of a
// failed load (which must leave the previous instrument playing).

#include "SfzTestSupport.h"

#include "support/DebugLog.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using namespace sfztest;

// How many decodes of this file the debug log has seen.
// How often the debug log shows the step (loadAudioSample: reading the audio; checkAudioSample:
// reading the header before the load plans its memory) begin for the sample.
int stepCount(const juce::File& sample, const juce::String& step)
{
    juce::StringArray lines;
    lines.addLines(getDebugLogFile().loadFileAsString());
    int count = 0;
    for (const auto& line : lines)
        if (line.contains("BEGIN " + step + " " + sample.getFullPathName()) &&
            line.endsWith(sample.getFullPathName()))
            ++count;
    return count;
}

int decodeCount(const juce::File& sample)
{
    return stepCount(sample, "loadAudioSample");
}

int checkCount(const juce::File& sample)
{
    return stepCount(sample, "checkAudioSample");
}

// Writes 16-bit audio through one of JUCE's writers (formats the test support library cannot write).
void writeWithJuce(juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio,
                   double sampleRate, int quality = 0)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    ASSERT_TRUE(stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
        stream.get(), sampleRate, static_cast<unsigned int>(audio.getNumChannels()), 16, {}, quality));
    ASSERT_NE(writer, nullptr);
    stream.release();
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()));
}

TEST(SfzLoading, RegionsNamingTheSameFileShareOneBufferDecodedOnce)
{
    TempFolder folder;
    const auto shared = folder.writeWav("shared.wav", ramp(100));
    const auto other = folder.writeWav("other.wav", ramp(50));
    const auto sfz = folder.writeText("kit.sfz", "<region> sample=shared.wav lovel=1 hivel=40\n"
                                                 "<region> sample=shared.wav lovel=41 hivel=90\n"
                                                 "<region> sample=shared.wav lovel=91 hivel=127\n"
                                                 "<region> sample=other.wav key=70\n");
    SfzEngine engine;
    ASSERT_TRUE(engine.load(sfz)) << engine.lastError;

    const auto& regions = engine.state().regions;
    ASSERT_EQ(regions.size(), 4u);
    EXPECT_EQ(regions[0]->sampleData, regions[1]->sampleData);
    EXPECT_EQ(regions[0]->sampleData, regions[2]->sampleData);
    EXPECT_NE(regions[0]->sampleData, regions[3]->sampleData);
    EXPECT_EQ(regions[0]->sampleData->getNumSamples(), 100);
    EXPECT_EQ(decodeCount(shared), 1);
    EXPECT_EQ(decodeCount(other), 1);

    // The cache lives for one load only: loading again decodes again.
    ASSERT_TRUE(engine.load(sfz)) << engine.lastError;
    EXPECT_EQ(decodeCount(shared), 2);
}

TEST(SfzLoading, RegionBoundsAreClampedInsideTheSample)
{
    struct Case
    {
        const char* opcodes;
        int offset, end;
    };
    // The sample has 500 frames; end names the last frame played, and the region keeps the one after.
    const Case cases[] = {
        {"offset=1000", 499, 500}, {"offset=300 end=200", 300, 301}, {"offset=100 end=300", 100, 301},
        {"end=5000", 0, 500},      {"offset=499 end=499", 499, 500},
    };

    TempFolder folder;
    folder.writeWav("s.wav", ramp(500));
    juce::String text;
    for (const auto& c : cases)
        text << "<region> sample=s.wav " << c.opcodes << "\n";
    text << "<region> sample=s.wav loop_start=700 loop_end=-3\n";
    // end=0 and a negative end switch a region off: it is not even built.
    text << "<region> sample=s.wav end=0\n<region> sample=s.wav end=-7\n";

    SfzEngine engine;
    ASSERT_TRUE(engine.load(folder.writeText("bounds.sfz", text))) << engine.lastError;
    const auto& regions = engine.state().regions;
    ASSERT_EQ(regions.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].opcodes);
        EXPECT_EQ(regions[i]->offset, cases[i].offset);
        EXPECT_EQ(regions[i]->end, cases[i].end);
    }
    // Loop points stay as written; playback bounds them.
    EXPECT_EQ(regions.back()->loopStart, 700);
    EXPECT_EQ(regions.back()->loopEnd, -3);
}

TEST(SfzLoading, KeepsOneChannelForMonoAndTheFirstTwoOfWiderFiles)
{
    TempFolder folder;
    folder.writeWav("mono.wav", constant(10, 0.25f));
    std::vector<float> quad;
    for (int frame = 0; frame < 10; ++frame)
        quad.insert(quad.end(), {0.1f, 0.2f, 0.3f, 0.4f});
    folder.writeWav("quad.wav", quad, 4);
    const auto sfz = folder.writeText("c.sfz", "<region> sample=mono.wav\n<region> sample=quad.wav\n");

    SfzEngine engine;
    ASSERT_TRUE(engine.load(sfz)) << engine.lastError;
    const auto& mono = *engine.state().regions[0]->sampleData;
    const auto& wide = *engine.state().regions[1]->sampleData;
    ASSERT_EQ(mono.getNumChannels(), 1);
    EXPECT_FLOAT_EQ(mono.getSample(0, 9), 0.25f);
    ASSERT_EQ(wide.getNumChannels(), 2);
    EXPECT_FLOAT_EQ(wide.getSample(0, 5), 0.1f);
    EXPECT_FLOAT_EQ(wide.getSample(1, 5), 0.2f);
}

TEST(SfzLoading, WavWithZeroSampleRatePlaysAs44100)
{
    TempFolder folder;
    folder.writeWav("zero.wav", ramp(100), 1, 0);
    SfzEngine engine(48000.0);
    ASSERT_TRUE(engine.load(folder.writeText("z.sfz", "<region> sample=zero.wav pitch_keycenter=60\n")))
        << engine.lastError;

    EXPECT_EQ(engine.state().regions[0]->sourceSampleRate, 44100.0);
    EXPECT_FLOAT_EQ(engine.state().regions[0]->sampleData->getSample(0, 50), 0.05f);
    engine.noteOn(0, 60);
    EXPECT_DOUBLE_EQ(engine.activeVoices().at(0)->increment, 44100.0 / 48000.0);
}

TEST(SfzLoading, DecodesAiffFlacAndOggVorbis)
{
    TempFolder folder;
    juce::AudioBuffer<float> audio(2, 4000);
    const auto tone = sine(4000, 441.0, 44100.0);
    for (int i = 0; i < 4000; ++i)
    {
        audio.setSample(0, i, 0.5f * tone[static_cast<std::size_t>(i)]);
        audio.setSample(1, i, -0.25f * tone[static_cast<std::size_t>(i)]);
    }
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    writeWithJuce(aiff, folder.file("a.aif"), audio, 44100.0);
    writeWithJuce(flac, folder.file("f.flac"), audio, 22050.0);
    writeWithJuce(ogg, folder.file("o.ogg"), audio, 32000.0, 5);

    SfzEngine engine;
    ASSERT_TRUE(engine.load(folder.writeText(
        "fmt.sfz", "<region> sample=a.aif\n<region> sample=f.flac\n<region> sample=o.ogg\n")))
        << engine.lastError;
    const auto& regions = engine.state().regions;
    ASSERT_EQ(regions.size(), 3u);

    const double rates[] = {44100.0, 22050.0, 32000.0};
    for (std::size_t r = 0; r < 3; ++r)
    {
        SCOPED_TRACE(r);
        const auto& data = *regions[r]->sampleData;
        EXPECT_EQ(regions[r]->sourceSampleRate, rates[r]);
        EXPECT_EQ(data.getNumChannels(), 2);
        EXPECT_EQ(data.getNumSamples(), 4000);
        // Lossless formats give the 16-bit values back; Vorbis only approximately.
        const float tolerance = r < 2 ? 1.0f / 16384.0f : 0.05f;
        for (int i = 1000; i < 1010; ++i)
        {
            EXPECT_NEAR(data.getSample(0, i), audio.getSample(0, i), tolerance);
            EXPECT_NEAR(data.getSample(1, i), audio.getSample(1, i), tolerance);
        }
    }
}

TEST(SfzLoading, UnreadableOrImplausibleSamplesFailWithTheirMessage)
{
    TempFolder folder;
    folder.writeText("noise.mp3", "not audio, though named like it");
    folder.file("garbage.wav").replaceWithData("RIFF\x10\0\0\0JUNKJUNKJUNKJUNK", 24);
    folder.writeWav("empty.wav", {});
    // Frames of 12 kB: larger than JUCE's WAV reader can copy at a time (it would never finish).
    folder.writeWav("wide.wav", constant(4, 0.1f, 3000), 3000);

    // A FLAC whose stream header claims 2^31 - 2 frames, for a file of a few hundred bytes.
    juce::AudioBuffer<float> shortAudio(1, 64);
    shortAudio.clear();
    juce::FlacAudioFormat flac;
    writeWithJuce(flac, folder.file("liar.flac"), shortAudio, 44100.0);
    juce::MemoryBlock flacBytes;
    ASSERT_TRUE(folder.file("liar.flac").loadFileAsData(flacBytes));
    auto* bytes = static_cast<juce::uint8*>(flacBytes.getData());
    ASSERT_EQ(juce::String::fromUTF8(reinterpret_cast<const char*>(bytes), 4), "fLaC");
    // STREAMINFO's 36-bit total sample count takes the low nibble of byte 21 and bytes 22 to 25.
    bytes[21] = static_cast<juce::uint8>(bytes[21] & 0xf0);
    const juce::uint8 total[] = {0x7f, 0xff, 0xff, 0xfe};
    std::memcpy(bytes + 22, total, 4);
    folder.file("liar.flac").replaceWithData(flacBytes.getData(), flacBytes.getSize());

    const struct
    {
        const char* sample;
        const char* message;
    } cases[] = {
        {"noise.mp3", "The sample format is unsupported: noise.mp3"},
        {"garbage.wav", "The sample format is unsupported: garbage.wav"},
        {"wide.wav", "The sample format is unsupported: wide.wav"},
        {"empty.wav", "The sample could not be loaded: empty.wav"},
        {"liar.flac", "The sample could not be loaded: liar.flac"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sample);
        SfzEngine engine;
        const auto sfz = folder.writeText("bad.sfz", juce::String("<region> sample=") + c.sample + "\n");
        EXPECT_FALSE(engine.load(sfz));
        EXPECT_EQ(engine.lastError, c.message);
        EXPECT_EQ(engine.engine.getMode(), EngineMode::None);
    }
}

TEST(SfzLoading, CorruptThirdOfFiveSamplesFailsAndTheOldInstrumentPlaysOn)
{
    TempFolder folder;
    folder.writeWav("old.wav", constant(48000, 0.5f));
    const auto oldSfz = folder.writeText("old.sfz", "<region> sample=old.wav ampeg_attack=0\n");
    juce::String text;
    for (int i = 1; i <= 5; ++i)
    {
        if (i == 3)
            folder.file("s3.wav").replaceWithText("this is not a wave file");
        else
            folder.writeWav("s" + juce::String(i) + ".wav", constant(100, 0.1f * i));
        text << "<region> sample=s" << i << ".wav key=" << (59 + i) << "\n";
    }
    const auto newSfz = folder.writeText("new.sfz", text);

    SfzEngine engine;
    ASSERT_TRUE(engine.load(oldSfz)) << engine.lastError;
    const auto* oldState = &engine.state();
    engine.noteOn(0, 60);

    EXPECT_FALSE(engine.load(newSfz));
    EXPECT_EQ(engine.lastError, "The sample format is unsupported: s3.wav");

    EXPECT_EQ(engine.engine.getLoadedFile(), oldSfz.getFullPathName());
    EXPECT_EQ(engine.engine.getMode(), EngineMode::Sfz);
    EXPECT_EQ(&engine.state(), oldState);
    ASSERT_EQ(engine.activeVoices().size(), 1u);
    EXPECT_FLOAT_EQ(engine.render(16).getSample(0, 15), 0.5f * 0.85f);

    // The load stopped at the first failure: the samples after it were never opened.
    // Every header is checked before any audio is read.
    EXPECT_EQ(checkCount(folder.file("s2.wav")), 1);
    EXPECT_EQ(decodeCount(folder.file("s2.wav")), 0);
    EXPECT_EQ(checkCount(folder.file("s3.wav")), 1);
    EXPECT_EQ(decodeCount(folder.file("s3.wav")), 0);
    EXPECT_EQ(checkCount(folder.file("s4.wav")) + decodeCount(folder.file("s4.wav")), 0);
    EXPECT_EQ(checkCount(folder.file("s5.wav")) + decodeCount(folder.file("s5.wav")), 0);
}

TEST(SfzLoading, LoadTakesTheEngineSettingsAndCreatesEveryRoundRobinCounter)
{
    TempFolder folder;
    folder.writeWav("s.wav", constant(100, 0.5f));
    const auto sfz = folder.writeText("rr.sfz", "<region> sample=s.wav seq_length=2 seq_position=1\n"
                                                "<region> sample=s.wav seq_length=2 seq_position=2\n"
                                                "<region> sample=s.wav group=5 seq_length=2 seq_position=1\n"
                                                "<region> sample=s.wav group=7\n");
    SfzEngine engine(96000.0);
    {
        const juce::ScopedLock lock(engine.engine.lock);
        engine.engine.setMasterVolume(0.5f);
        engine.engine.setTranspose(3.0f);
        engine.engine.setPitchBendRange(12.0f);
        engine.engine.setGlissandoTimeMs(250.0f);
        engine.engine.setSweepOffsetSemitones(-5.0f);
        engine.engine.setGlideMode(2);
    }
    ASSERT_TRUE(engine.load(sfz, 0)) << engine.lastError;

    const auto& state = engine.state();
    EXPECT_EQ(state.sourcePath, sfz.getFullPathName());
    EXPECT_EQ(state.sampleRate, 96000.0);
    EXPECT_EQ(state.maxVoices, 1);
    EXPECT_EQ(state.voices.size(), 1u);
    EXPECT_FLOAT_EQ(state.masterGain, 0.5f);
    EXPECT_FLOAT_EQ(state.transposeSemitones, 3.0f);
    EXPECT_FLOAT_EQ(state.pitchBendRangeSemitones, 12.0f);
    EXPECT_FLOAT_EQ(state.glissandoTimeMs, 250.0f);
    EXPECT_FLOAT_EQ(state.sweepOffsetSemitones, -5.0f);
    EXPECT_EQ(state.glideMode, GlideMode::legato);

    // Group 5 counts across channels; the ungrouped sequence counts per channel (keys -1 .. -16).
    EXPECT_EQ(state.roundRobinCounters.size(), 17u);
    EXPECT_EQ(state.roundRobinCounters.count(5), 1u);
    EXPECT_EQ(state.roundRobinCounters.count(7), 0u);
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_EQ(state.roundRobinCounters.at(-1 - channel), 0);
}

TEST(SfzLoading, PrepareFallsBackToUsableValuesAndRetunesSoundingVoices)
{
    TempFolder folder;
    folder.writeWav("s.wav", constant(48000, 0.5f));
    SfzEngine engine(48000.0);
    ASSERT_TRUE(engine.load(folder.writeText("p.sfz", "<region> sample=s.wav pitch_keycenter=60\n")));
    engine.noteOn(0, 60);
    auto& state = engine.state();
    ASSERT_DOUBLE_EQ(state.voices[0].increment, 1.0);

    state.prepare(96000.0, 8);
    EXPECT_EQ(state.voices.size(), 8u);
    EXPECT_DOUBLE_EQ(state.voices[0].increment, 0.5);

    state.prepare(0.0, 0);
    EXPECT_EQ(state.sampleRate, 44100.0);
    EXPECT_EQ(state.maxVoices, 1);
    EXPECT_EQ(state.voices.size(), 1u);
    EXPECT_DOUBLE_EQ(state.voices[0].increment, 48000.0 / 44100.0);
}

TEST(SfzLoading, ParserFailuresArePassedOn)
{
    TempFolder folder;
    SfzEngine engine;
    EXPECT_FALSE(engine.load(folder.writeText("empty.sfz", "// nothing to play\n")));
    EXPECT_EQ(engine.lastError, "The SFZ contains no playable regions.");
}

TEST(SfzLoading, DecodesMp3)
{
    // Twenty MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz, mono) whose side information is all zero:
    // valid frames of silence, 1152 samples each.
    TempFolder folder;
    juce::MemoryBlock mp3;
    for (int frame = 0; frame < 20; ++frame)
    {
        juce::uint8 bytes[417] = {0xff, 0xfb, 0x90, 0xc0};
        mp3.append(bytes, sizeof(bytes));
    }
    folder.file("quiet.mp3").replaceWithData(mp3.getData(), mp3.getSize());

    SfzEngine engine;
    ASSERT_TRUE(engine.load(folder.writeText("mp3.sfz", "<region> sample=quiet.mp3\n"))) << engine.lastError;
    const auto& region = *engine.state().regions[0];
    EXPECT_EQ(region.sourceSampleRate, 44100.0);
    EXPECT_EQ(region.sampleData->getNumChannels(), 1);
    EXPECT_GT(region.sampleData->getNumSamples(), 1152 * 10);
    EXPECT_EQ(region.sampleData->getMagnitude(0, 0, region.sampleData->getNumSamples()), 0.0f);
}
} // namespace
