// Compressed (version 3, ".sf3") banks: Ogg Vorbis samples decoded at load play like the same bank
// written uncompressed, the scan never decodes, and a bad compressed sample is silenced alone.

#include "KitTestHelpers.h"

#include "sf2/ByteReader.h"
#include "sf2/Sf2Synth.h"
#include "sf2/SoundFontParser.h"
#include "support/Sf2Writer.h"
#include "support/VorbisEncoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace corvilane::sf2;
using namespace corvilane::test;

namespace
{

constexpr int kRate = 44100;

// A looped tone recorded at 32 kHz (keys 0..63) and a one-shot tone (keys 64..127).
const std::vector<std::int16_t>& loopedTone()
{
    static const auto frames = sineFrames(16000, 80, 12000);
    return frames;
}
const std::vector<std::int16_t>& oneShotTone()
{
    static const auto frames = sineFrames(9000, 50, 9000);
    return frames;
}
constexpr std::uint32_t kLoopStart = 4000, kLoopEnd = 4000 + 80 * 100; // whole periods: a seamless loop

struct BankSamples
{
    int looped = -1, oneShot = -1;
};

void addTwoTonePreset(Sf2Writer& writer, const BankSamples& samples)
{
    Sf2Zone low{{rangeGen(43, 0, 63), gen(54, 1)}, {}, samples.looped};
    Sf2Zone high{{rangeGen(43, 64, 127)}, {}, samples.oneShot};
    const int instrument = writer.addInstrument({"tones", {low, high}});
    writer.addPreset({"Tones", 0, 0, {{{}, {}, instrument}}});
}

Sf2File uncompressedBank()
{
    Sf2Writer writer;
    BankSamples samples;
    samples.looped = writer.addSample("looped", loopedTone(), kLoopStart, kLoopEnd, 32000);
    samples.oneShot = writer.addSample("one shot", oneShotTone(), 0, 0);
    addTwoTonePreset(writer, samples);
    return writer.build();
}

// The looped tone compressed, the one-shot tone left uncompressed in the same file; written without
// pad bytes, as the common compressed-bank writer does.
Sf2File compressedBank()
{
    Sf2Writer writer;
    BankSamples samples;
    samples.looped = writer.addCompressedSample("looped", encodeOggVorbis(loopedTone(), 32000), kLoopStart,
                                                kLoopEnd, 32000);
    samples.oneShot = writer.addSample("one shot", oneShotTone(), 0, 0);
    addTwoTonePreset(writer, samples);
    writer.setBankName("Tone"); // an odd-sized INFO list, left unpadded
    writer.setPadOddChunks(false);
    return writer.build();
}

std::vector<float> playNote(Synth& synth, int key, int frames)
{
    synth.setOutput(kRate, 0.0f);
    synth.channelNoteOn(0, key, 0.9f);
    return renderFrames(synth, frames, 333).left;
}

// Level of a minus b relative to b, in decibels.
double differenceDb(const std::vector<float>& a, const std::vector<float>& b)
{
    double error = 0, signal = 0;
    for (std::size_t i = 0; i < b.size(); ++i)
    {
        error += double(a[i] - b[i]) * (a[i] - b[i]);
        signal += double(b[i]) * b[i];
    }
    return 10.0 * std::log10(error / signal);
}

TEST(CompressedSoundFont, PlaysTheSameNotesAsTheUncompressedBank)
{
    const Sf2File compressed = compressedBank();
    ASSERT_EQ(compressed.bytes[compressed.chunkOffsets.at("INFO") + 4] % 2, 1)
        << "the INFO list should be odd";
    auto ours = loadFont(compressed);
    auto reference = loadFont(uncompressedBank());
    ASSERT_NE(ours, nullptr);
    ASSERT_NE(reference, nullptr);
    EXPECT_TRUE(ours->getLoadWarnings().empty());

    // Two seconds of the looped tone run through its loop dozens of times: a loop placed anywhere
    // but at the decoded frames it names, or a wrong rate, would drift far beyond the codec's error.
    for (const int key : {48, 60, 72, 96})
    {
        SCOPED_TRACE(key);
        auto oursFresh = loadFont(compressed);
        auto referenceFresh = loadFont(uncompressedBank());
        const auto heard = playNote(*oursFresh, key, 2 * kRate);
        const auto expected = playNote(*referenceFresh, key, 2 * kRate);
        EXPECT_GT(peak(expected), 0.05f);
        EXPECT_LT(differenceDb(heard, expected), -30.0);
    }
}

TEST(CompressedSoundFont, ScanListsThePresetsWithoutReadingTheSamples)
{
    const Sf2File file = compressedBank();
    struct SampleDataRefused : ByteReader
    {
        const Sf2File& f;
        explicit SampleDataRefused(const Sf2File& file) : f(file) {}
        std::uint64_t size() const noexcept override { return f.bytes.size(); }
        bool read(std::uint64_t offset, void* destination, std::size_t n) noexcept override
        {
            const std::size_t begin = f.dataOffset("smpl");
            const std::size_t end = f.dataOffset("pdta") - 8;
            if (offset < end && offset + n > begin)
                return false;
            return MemoryByteReader(f.bytes.data(), f.bytes.size()).read(offset, destination, n);
        }
    } reader(file);
    std::vector<PresetHeader> scanned;
    ASSERT_TRUE(scanSoundFontPresets(reader, scanned));
    ASSERT_EQ(scanned.size(), 1u);
    EXPECT_EQ(scanned[0].name, "Tones");
}

TEST(CompressedSoundFont, HeadersSharingOneStreamDecodeItOnce)
{
    // Hundreds of headers naming one stream must not multiply its decoded size.
    Sf2Writer writer;
    const int first = writer.addCompressedSample("shared", encodeOggVorbis(loopedTone(), kRate), 0, 0);
    std::vector<Sf2Zone> zones;
    for (int i = 0; i < 300; ++i)
    {
        Sf2SampleHeader header = writer.sampleHeader(first);
        const int sample = i == 0 ? first : writer.addSampleHeader(header);
        zones.push_back({{rangeGen(43, 60, 60)}, {}, sample});
    }
    const int instrument = writer.addInstrument({"i", zones});
    writer.addPreset({"p", 0, 0, {{{}, {}, instrument}}});
    const Sf2File file = writer.build();
    MemoryByteReader reader(file.bytes.data(), file.bytes.size());
    const auto font = parseSoundFont(reader);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->decodedStreams.size(), 1u);
    for (const SampleHeader& sample : font->samples)
        EXPECT_EQ(sample.decodedFrames, font->decodedStreams[0].data());
}

// ---- Bad compressed samples ------------------------------------------------------------------

struct BadSample
{
    const char* what;
    std::function<void(std::vector<std::uint8_t>& stream)> spoilStream;
    std::function<void(Sf2SampleHeader& header)> spoilHeader;
    const char* warning; // what the one log line says; null when the whole file is refused
};

class BadCompressedSample : public ::testing::TestWithParam<BadSample>
{
};

// The sample "bad" on key 72 is spoilt; "good" on key 60 must still play.
TEST_P(BadCompressedSample, IsSilencedWithOneWarningWhileTheRestPlays)
{
    std::vector<std::uint8_t> badStream = encodeOggVorbis(oneShotTone(), kRate);
    if (GetParam().spoilStream)
        GetParam().spoilStream(badStream);
    Sf2Writer writer;
    const int good = writer.addCompressedSample("good", encodeOggVorbis(loopedTone(), kRate), 0, 0);
    const int bad = writer.addCompressedSample("bad", badStream, 0, 0);
    if (GetParam().spoilHeader)
        GetParam().spoilHeader(writer.sampleHeader(bad));
    Sf2Zone goodZone{{rangeGen(43, 60, 60)}, {}, good};
    Sf2Zone badZone{{rangeGen(43, 72, 72)}, {}, bad};
    const int instrument = writer.addInstrument({"i", {goodZone, badZone}});
    writer.addPreset({"p", 0, 0, {{{}, {}, instrument}}});
    const Sf2File file = writer.build();

    auto synth = loadFont(file);
    if (GetParam().warning == nullptr)
    {
        EXPECT_EQ(synth, nullptr);
        std::vector<PresetHeader> scanned;
        EXPECT_FALSE(Synth::scanPresetsFromMemory(file.bytes.data(), file.bytes.size(), scanned));
        return;
    }
    ASSERT_NE(synth, nullptr);
    ASSERT_EQ(synth->getLoadWarnings().size(), 1u);
    EXPECT_EQ(synth->getLoadWarnings()[0],
              std::string("The compressed sample \"bad\" ") + GetParam().warning + "; it plays as silence.");
    EXPECT_EQ(peak(playNote(*synth, 72, 4000)), 0.0f);
    EXPECT_GT(peak(playNote(*synth, 60, 4000)), 0.05f);
}

const BadSample kBadSamples[] = {
    {"not an Ogg stream",
     [](std::vector<std::uint8_t>& stream)
     {
         for (std::size_t i = 0; i < stream.size(); ++i)
             stream[i] = static_cast<std::uint8_t>(i * 37 + 11);
     },
     nullptr, "could not be decoded"},
    {"stream cut inside its headers", [](std::vector<std::uint8_t>& stream) { stream.resize(40); }, nullptr,
     "could not be decoded"},
    {"loop beyond the decoded frames", nullptr,
     [](Sf2SampleHeader& header)
     {
         header.loopStart = 10;
         header.loopEnd = static_cast<std::uint32_t>(oneShotTone().size()) + 1;
     },
     "decodes to fewer frames than its loop needs"},
    // Bytes already spent on the good sample's stream: a range that overlaps it may decode to nothing.
    {"stream overlapping another's bytes", [](std::vector<std::uint8_t>& stream) { stream.clear(); },
     [](Sf2SampleHeader& header)
     {
         header.start = 0;
         header.end -= 1;
     },
     "claims more frames than its size allows"},
    {"stream ending past the sample data", nullptr, [](Sf2SampleHeader& header) { header.end += 1000000; },
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(Table, BadCompressedSample, ::testing::ValuesIn(kBadSamples),
                         [](const ::testing::TestParamInfo<BadSample>& info)
                         {
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// ---- A real bank --------------------------------------------------------------------------------

TEST(CompressedSoundFont, DebianGeneralMidiBankLoadsWholeScansTheSameAndPlays)
{
    const std::string path = CORVILANE_COMPRESSED_SOUNDFONT;
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << path << " is not installed";
    auto synth = Synth::loadFromFile(path);
    ASSERT_NE(synth, nullptr);
    EXPECT_TRUE(synth->getLoadWarnings().empty()) << synth->getLoadWarnings().front();
    std::vector<PresetHeader> scanned;
    ASSERT_TRUE(Synth::scanPresetsFromFile(path, scanned));
    ASSERT_EQ(scanned.size(), std::size_t(synth->getPresetCount()));
    EXPECT_GT(scanned.size(), 100u);
    for (std::size_t i = 0; i < scanned.size(); ++i)
        EXPECT_EQ(scanned[i].name, synth->getPreset(int(i)).name);
    synth->setOutput(48000, 0.0f);
    for (const int program : {0, 40, 73})
    {
        synth->channelSetBankPreset(0, 0, program);
        synth->channelNoteOn(0, 60, 0.8f);
    }
    const Stereo out = renderFrames(*synth, 24000, 128);
    EXPECT_GT(peak(out.left), 0.01f);
    EXPECT_LT(peak(out.left), 4.0f);
}

} // namespace
