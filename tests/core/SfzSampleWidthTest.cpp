// Samples are kept at the width their file stores them and converted to float only as a voice
// interpolates: the values a voice plays must be those of the file, whatever its width or format.

#include "SfzTestSupport.h"

#include "engine/sfz/SfzSampleLoader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>

namespace
{
using namespace sfztest;

void writeWithJuce(juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio,
                   int bits, int quality = 0)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    ASSERT_TRUE(stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
        stream.get(), 48000.0, static_cast<unsigned int>(audio.getNumChannels()), bits, {}, quality));
    ASSERT_NE(writer, nullptr) << bits;
    stream.release();
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()));
}

// A stereo tone, its sides of different level and sign, so a swapped or dropped side shows.
juce::AudioBuffer<float> stereoTone(int frames)
{
    juce::AudioBuffer<float> audio(2, frames);
    const auto tone = sine(frames, 441.0, 48000.0);
    for (int i = 0; i < frames; ++i)
    {
        audio.setSample(0, i, 0.5f * tone[static_cast<std::size_t>(i)]);
        audio.setSample(1, i, -0.25f * tone[static_cast<std::size_t>(i)]);
    }
    return audio;
}

struct WidthCase
{
    const char* file;
    int bits;
    SfzSampleWidth width;
    float tolerance; // of the stored values against the tone written
};

TEST(SfzSampleWidth, EachFormatKeepsItsNarrowestWidthAndItsValues)
{
    TempFolder folder;
    const auto audio = stereoTone(4000);
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const WidthCase cases[] = {
        {"8.wav", 8, SfzSampleWidth::int16, 1.0f / 64.0f},
        {"16.wav", 16, SfzSampleWidth::int16, 1.0f / 16384.0f},
        {"24.wav", 24, SfzSampleWidth::int32, 1.0e-6f},
        {"32.wav", 32, SfzSampleWidth::float32, 0.0f}, // JUCE writes 32-bit WAVs as floats
        {"16.flac", 16, SfzSampleWidth::int16, 1.0f / 16384.0f},
        {"24.flac", 24, SfzSampleWidth::int32, 1.0e-6f},
        {"v.ogg", 16, SfzSampleWidth::float32, 0.05f},
    };

    juce::String text;
    for (const auto& c : cases)
    {
        const juce::String name(c.file);
        auto& format = name.endsWith(".wav")    ? static_cast<juce::AudioFormat&>(wav)
                       : name.endsWith(".flac") ? static_cast<juce::AudioFormat&>(flac)
                                                : static_cast<juce::AudioFormat&>(ogg);
        writeWithJuce(format, folder.file(c.file), audio, c.bits, name.endsWith(".ogg") ? 5 : 0);
        text << "<region> sample=" << c.file << "\n";
    }

    SfzEngine engine;
    ASSERT_TRUE(engine.load(folder.writeText("w.sfz", text))) << engine.lastError;
    const auto& regions = engine.state().regions;
    ASSERT_EQ(regions.size(), std::size(cases));
    for (std::size_t r = 0; r < std::size(cases); ++r)
    {
        SCOPED_TRACE(cases[r].file);
        const auto& data = *regions[r]->sampleData;
        EXPECT_EQ(data.width(), cases[r].width);
        ASSERT_EQ(data.getNumChannels(), 2);
        EXPECT_FALSE(data.isStreamed());
        EXPECT_EQ(data.memoryBytes(),
                  static_cast<std::size_t>(data.getNumSamples() * 2 * sfzBytesPerValue(cases[r].width)));
        for (int i = 1000; i < 1010; ++i)
        {
            EXPECT_NEAR(data.getSample(0, i), audio.getSample(0, i), cases[r].tolerance);
            EXPECT_NEAR(data.getSample(1, i), audio.getSample(1, i), cases[r].tolerance);
        }
    }
}

// A voice playing a 16-bit sample at a fractional pitch sounds as it would from the file decoded to
// floats: the conversion inside the interpolation loses nothing, forwards and backwards.
TEST(SfzSampleWidth, SixteenBitVoicesPlayTheFileValuesForwardsAndReversed)
{
    TempFolder folder;
    std::vector<float> interleaved;
    const auto tone = sine(6000, 300.0, 48000.0);
    for (int i = 0; i < 6000; ++i)
        interleaved.insert(interleaved.end(), {0.6f * tone[static_cast<std::size_t>(i)],
                                               -0.3f * tone[static_cast<std::size_t>(i)]});
    folder.writeWav("t16.wav", interleaved, {2, 48000, corvilane::test::WavEncoding::pcm16});
    // The same values as floats: what the sampler played before it kept the stored width.
    std::vector<float> quantised(interleaved.size());
    for (std::size_t i = 0; i < interleaved.size(); ++i)
        quantised[i] =
            static_cast<float>(juce::roundToInt(juce::jlimit(-1.0f, 1.0f, interleaved[i]) * 32767.0f)) /
            32768.0f;
    folder.writeWav("tf.wav", quantised, {2, 48000, corvilane::test::WavEncoding::float32});

    for (const char* direction : {"forward", "reverse"})
    {
        SCOPED_TRACE(direction);
        const juce::String region =
            juce::String(" pitch_keycenter=60 tune=37 ampeg_attack=0 ampeg_release=0.01 "
                         "offset=100 direction=") +
            direction + "\n";
        SfzEngine ints, floats;
        ASSERT_TRUE(ints.load(folder.writeText("i.sfz", "<region> sample=t16.wav" + region)));
        ASSERT_TRUE(floats.load(folder.writeText("f.sfz", "<region> sample=tf.wav" + region)));
        EXPECT_EQ(ints.state().regions[0]->sampleData->width(), SfzSampleWidth::int16);
        for (auto* engine : {&ints, &floats})
            engine->noteOn(0, 62, 100);
        const auto fromInts = ints.render(4000);
        const auto fromFloats = floats.render(4000);
        EXPECT_GT(fromInts.getMagnitude(0, 0, 4000), 0.2f);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 4000; ++i)
                ASSERT_NEAR(fromInts.getSample(channel, i), fromFloats.getSample(channel, i), 1.0e-6f) << i;
    }
}

// A WAV whose header claims more frames than the file holds (a copy cut short) plays what is there.
TEST(SfzSampleWidth, WavCutShortPlaysTheFramesItHolds)
{
    TempFolder folder;
    for (const juce::uint32 claimed : {0x7ffffff0u, 1000u})
    {
        SCOPED_TRACE(claimed);
        auto bytes = corvilane::test::makeWavBytes(constant(100, 0.5f), {1, 48000});
        std::memcpy(bytes.data() + 40, &claimed, 4);
        folder.file("cut.wav").replaceWithData(bytes.data(), bytes.size());

        SfzEngine engine;
        ASSERT_TRUE(engine.load(folder.writeText("cut.sfz", "<region> sample=cut.wav ampeg_attack=0\n")))
            << engine.lastError;
        const auto& data = *engine.state().regions[0]->sampleData;
        EXPECT_EQ(data.getNumSamples(), 100);
        EXPECT_FLOAT_EQ(data.getSample(0, 99), 0.5f);
    }
}
} // namespace
