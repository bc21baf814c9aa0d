// Parsing: preset table order and names, header-only scan, and rejection of broken files.

#include "KitTestHelpers.h"

#include "sf2/ByteReader.h"
#include "sf2/Sf2Synth.h"
#include "sf2/SoundFontParser.h"
#include "support/Sf2Writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace corvilane::sf2;
using namespace corvilane::test;

namespace
{

// Builds a font in which every requested preset points at one shared instrument, and that
// instrument plays one shared sine sample. Only the name, bank and program of each input preset
// matter.
Sf2Writer writerWithPresets(const std::vector<Sf2Preset>& presets)
{
    Sf2Writer writer;
    const int sample = writer.addSample("s", sineFrames(1000, 50), 0, 1000);
    Sf2Zone zone;
    zone.link = sample;
    const int instrument = writer.addInstrument({"i", {zone}});
    // Each preset is taken by value so its zone list can be replaced with a single zone linking
    // the shared instrument. Any zones the caller supplied are discarded.
    for (Sf2Preset preset : presets)
    {
        Sf2Zone presetZone;
        presetZone.link = instrument;
        preset.zones = {presetZone};
        writer.addPreset(preset);
    }
    return writer;
}

// Reads the preset table back through the public getters in index order. The result therefore
// shows the order the parser produced.
std::vector<PresetHeader> tableOf(const Synth& synth)
{
    std::vector<PresetHeader> table;
    for (int i = 0; i < synth.getPresetCount(); ++i)
        table.push_back(synth.getPreset(i));
    return table;
}

// Compares position by position on bank, program and name only. Tables of different length never
// match.
bool sameTable(const std::vector<PresetHeader>& a, const std::vector<PresetHeader>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].bank != b[i].bank || a[i].program != b[i].program || a[i].name != b[i].name)
            return false;
    return true;
}

// Inputs are given as name, program, bank. Out of order they are (0,5), (0,1), (128,0) and (0,5)
// again as bank/program pairs. Sorting gives "one", "five", "five again", "drums", with the two
// equal pairs kept in file order.
TEST(SoundFontParser, PresetTableIsSortedByBankThenProgramKeepingFileOrderForEqualPairs)
{
    const Sf2File file =
        writerWithPresets(
            {{"five", 5, 0, {}}, {"one", 1, 0, {}}, {"drums", 0, 128, {}}, {"five again", 5, 0, {}}})
            .build();
    auto synth = loadFont(file);
    ASSERT_NE(synth, nullptr);
    const auto table = tableOf(*synth);
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0].name, "one");
    EXPECT_EQ(table[1].name, "five");
    EXPECT_EQ(table[2].name, "five again");
    EXPECT_EQ(table[3].name, "drums");
    EXPECT_EQ(table[3].bank, 128);
    // For a duplicated bank/program pair, the lookup returns the earlier entry, at index 1, not
    // "five again" at index 2.
    EXPECT_EQ(synth->findPresetIndex(0, 5), 1);
    EXPECT_EQ(synth->findPresetIndex(128, 0), 3);
    // An absent pair reports -1 rather than the nearest preset.
    EXPECT_EQ(synth->findPresetIndex(0, 2), -1);
}

TEST(SoundFontParser, NamesAreRawBytesStoppingAtNulOrTwentyBytes)
{
    // Byte 0xe9 has no ASCII meaning, so a name holding it must come through byte for byte,
    // without any character conversion.
    const std::string highByte = std::string("Caf") + char(0xe9) + " Piano";
    // Exactly twenty characters and no terminating nul, so the parser must stop on length alone.
    const std::string full20 = "ABCDEFGHIJKLMNOPQRST";
    auto file = writerWithPresets({{highByte, 0, 0, {}}, {full20, 1, 0, {}}}).build();
    auto synth = loadFont(file);
    ASSERT_NE(synth, nullptr);
    EXPECT_EQ(synth->getPreset(0).name, highByte);
    EXPECT_EQ(static_cast<unsigned char>(synth->getPreset(0).name[3]), 0xe9);
    EXPECT_EQ(synth->getPreset(1).name, full20);
    EXPECT_EQ(synth->getPreset(5).name, ""); // out of range is an empty header, not a crash
}

TEST(SoundFontParser, ScanGivesTheSameTableAsAFullLoad)
{
    // Presets are written scrambled so both paths must do the same sorting. The expected order is
    // d (0,0), a (0,3), b (1,3), c (128,0) as bank/program pairs.
    const Sf2File file =
        writerWithPresets({{"b", 3, 1, {}}, {"a", 3, 0, {}}, {"c", 0, 128, {}}, {"d", 0, 0, {}}}).build();
    std::vector<PresetHeader> scanned;
    ASSERT_TRUE(Synth::scanPresetsFromMemory(file.bytes.data(), file.bytes.size(), scanned));
    auto synth = loadFont(file);
    ASSERT_NE(synth, nullptr);
    EXPECT_TRUE(sameTable(scanned, tableOf(*synth)));
}

TEST(SoundFontParser, ScanNeverReadsTheSampleData)
{
    // A reader that fails any read inside smpl: the scan must still succeed.
    const Sf2File file = simpleSineFont(20000);
    // Byte source that refuses any read overlapping the half-open range [lo, hi). Every other read
    // is served from the font's bytes.
    struct GuardedReader : ByteReader
    {
        const Sf2File& f;
        std::size_t lo, hi;
        GuardedReader(const Sf2File& file, std::size_t begin, std::size_t end) : f(file), lo(begin), hi(end)
        {
        }
        std::uint64_t size() const noexcept override { return f.bytes.size(); }
        bool read(std::uint64_t offset, void* dst, std::size_t n) noexcept override
        {
            // Tests for overlap of half-open intervals. With lo = 1000 and hi = 41000, a 16-byte
            // read at 40990 overlaps and fails, while one at 41000 succeeds.
            if (offset < hi && offset + n > lo)
                return false;
            // Reads outside the guard are served by a fresh memory reader over the same bytes.
            MemoryByteReader inner(f.bytes.data(), f.bytes.size());
            return inner.read(offset, dst, n);
        }
    };
    const std::size_t smplData = file.dataOffset("smpl");
    // Guards 20000 * 2 bytes from the start of the smpl data. That is the sample payload of the
    // 20000-frame font.
    GuardedReader reader(file, smplData, smplData + 20000 * 2);
    EXPECT_EQ(Synth::load(reader), nullptr); // a full load does need those bytes
    std::vector<PresetHeader> scanned;
    // The scan goes through the free function with the guarded reader, so a single touch of smpl
    // data would make it fail.
    ASSERT_TRUE(scanSoundFontPresets(reader, scanned));
    EXPECT_EQ(scanned.size(), 1u);
}

TEST(SoundFontParser, LoadsFromAFileLikeFromMemory)
{
    const Sf2File file = writerWithPresets({{"x", 7, 0, {}}}).build();
    // The process id in the name keeps concurrent test processes from writing the same temporary
    // file.
    const auto path =
        std::filesystem::temp_directory_path() / ("corvilane-kit-" + std::to_string(::getpid()) + ".sf2");
    {
        // The inner scope closes the stream, so the file is complete on disk before it is loaded.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
    }
    auto synth = Synth::loadFromFile(path.string());
    std::vector<PresetHeader> scanned;
    const bool scanOk = Synth::scanPresetsFromFile(path.string(), scanned);
    // The file is removed before any ASSERT can return early, so a failure does not leave it
    // behind.
    std::filesystem::remove(path);
    ASSERT_NE(synth, nullptr);
    EXPECT_EQ(synth->getPreset(0).program, 7);
    ASSERT_TRUE(scanOk);
    EXPECT_EQ(scanned.size(), 1u);
    EXPECT_EQ(Synth::loadFromFile("/nonexistent/corvilane.sf2"), nullptr);
    // A path that exists but is a directory must also yield null.
    EXPECT_EQ(Synth::loadFromFile(std::filesystem::temp_directory_path().string()), nullptr);
}

TEST(SoundFontParser, EveryTruncationIsRejected)
{
    const Sf2File file = simpleSineFont(200, 50);
    // Tries every proper prefix, from zero bytes to one byte short of the full file.
    for (std::size_t length = 0; length < file.bytes.size(); ++length)
    {
        std::vector<PresetHeader> scanned;
        EXPECT_EQ(Synth::loadFromMemory(file.bytes.data(), length), nullptr) << "length " << length;
        // Once the sample data is complete, a scan sees the same truncated hydra and must agree.
        EXPECT_FALSE(Synth::scanPresetsFromMemory(file.bytes.data(), length, scanned)) << "length " << length;
    }
    // The full-length buffer must still load, which shows the prefixes fail only because they are
    // cut short.
    EXPECT_NE(Synth::loadFromMemory(file.bytes.data(), file.bytes.size()), nullptr);
    // A null pointer with a nonzero length must be refused, not dereferenced.
    EXPECT_EQ(Synth::loadFromMemory(nullptr, 100), nullptr);
}

// One named mutation of a valid font. "what" becomes the test name, and "apply" edits the bytes in
// place.
struct Corruption
{
    const char* what;
    std::function<void(Sf2File&)> apply;
};

class CorruptFile : public ::testing::TestWithParam<Corruption>
{
};

TEST_P(CorruptFile, IsRejectedByLoadAndScan)
{
    Sf2Writer writer;
    const int sample = writer.addSample("s", sineFrames(500, 50), 10, 400);
    Sf2Zone zone;
    zone.gens = {gen(54, 1)};
    zone.link = sample;
    const int instrument = writer.addInstrument({"i", {zone}});
    Sf2Zone presetZone;
    presetZone.link = instrument;
    writer.addPreset({"p", 0, 0, {presetZone}});
    Sf2File file = writer.build();
    // The unmodified font must load first, so a later rejection can only come from the mutation.
    ASSERT_NE(loadFont(file), nullptr);

    GetParam().apply(file);
    std::vector<PresetHeader> scanned;
    EXPECT_EQ(loadFont(file), nullptr);
    // Load and scan must both reject the file, so the header-only path checks the same structure
    // as the full load.
    EXPECT_FALSE(Synth::scanPresetsFromMemory(file.bytes.data(), file.bytes.size(), scanned));
}

// Offsets inside records: phdr bag index at 24, inst bag index at 20, bag gen index at 0,
// shdr start/end/loopStart/loopEnd at 20/24/28/32.
const Corruption kCorruptions[] = {
    {"not a RIFF",
     [](Sf2File& f)
     {
         f.bytes[0] = 'X';
     }},
    {"wrong form type",
     [](Sf2File& f)
     {
         // Byte 8 is the first byte of the form type that follows the RIFF id and size.
         f.bytes[8] = 'X';
     }},
    {"RIFF size beyond the file",
     [](Sf2File& f)
     {
         // The size field at offset 4 counts everything after the 8-byte header. Setting it to the
         // whole file size claims 8 bytes more than exist.
         f.patch32(4, std::uint32_t(f.bytes.size()));
     }},
    {"huge RIFF size",
     [](Sf2File& f)
     {
         f.patch32(4, 0xfffffff0u);
     }},
    {"pdta list size beyond RIFF",
     [](Sf2File& f)
     {
         // chunkOffsets points at a chunk's id, and its 32-bit size follows at +4.
         f.patch32(f.chunkOffsets.at("pdta") + 4, 0x7fffffffu);
     }},
    {"smpl size beyond its list",
     [](Sf2File& f)
     {
         f.patch32(f.chunkOffsets.at("smpl") + 4, 0x10000000u);
     }},
    {"zero-size smpl",
     [](Sf2File& f)
     {
         // Rename smpl so the list has no usable sample data.
         f.bytes[f.chunkOffsets.at("smpl")] = 'x';
     }},
    {"phdr size not a multiple of the record",
     [](Sf2File& f)
     {
         // 37 is not a multiple of the 38-byte preset record that the phdr offsets below step by.
         f.patch32(f.chunkOffsets.at("phdr") + 4, 37);
     }},
    {"phdr with only the terminal record",
     [](Sf2File& f)
     {
         // Mark the first 38 bytes as an unknown chunk inside pdta, leaving only the terminal.
         const std::size_t at = f.chunkOffsets.at("phdr");
         // A zero-size chunk renamed to an unknown id is skipped. Its former contents, the first
         // 38-byte record, are then walked as chunk data inside pdta.
         f.patch32(at + 4, 0);
         f.bytes[at] = 'j';
         f.bytes[at + 1] = 'u';
         f.bytes[at + 2] = 'n';
         f.bytes[at + 3] = 'k';
     }},
    {"missing shdr",
     [](Sf2File& f)
     {
         f.bytes[f.chunkOffsets.at("shdr")] = 'x';
     }},
    {"preset bag index beyond pbag",
     [](Sf2File& f)
     {
         // +38 moves to the second, terminal preset record, and +24 is its bag index. 50 points
         // far past the few pbag entries.
         f.patch16(f.dataOffset("phdr") + 38 + 24, 50);
     }},
    {"preset bags run backwards",
     [](Sf2File& f)
     {
         // The first preset then starts at bag 1 while the terminal says 0, so that preset's bag
         // range ends before it begins.
         f.patch16(f.dataOffset("phdr") + 24, 1);
         f.patch16(f.dataOffset("phdr") + 38 + 24, 0);
     }},
    {"instrument bag index beyond ibag",
     [](Sf2File& f)
     {
         // Instrument records are 22 bytes, so this is the terminal record's bag index, set to 9,
         // beyond ibag.
         f.patch16(f.dataOffset("inst") + 22 + 20, 9);
     }},
    {"bag generator index beyond pgen",
     [](Sf2File& f)
     {
         // pbag records are 4 bytes, so +4 is the second record's generator index.
         f.patch16(f.dataOffset("pbag") + 4, 40);
     }},
    {"bag modulator index beyond imod",
     [](Sf2File& f)
     {
         // +6 is the second ibag record's modulator index, at offset 2 within the record.
         f.patch16(f.dataOffset("ibag") + 6, 40);
     }},
    {"instrument generator names a missing instrument",
     [](Sf2File& f)
     {
         // Offset 2 in a pgen record is its amount. This points the preset's first generator at
         // instrument 7, but only instrument 0 exists besides the terminal.
         f.patch16(f.dataOffset("pgen") + 2, 7);
     }},
    {"sampleID names the terminal sample",
     [](Sf2File& f)
     {
         // The second 4-byte igen record carries the sample link. Index 1 is the terminal header,
         // because only one real sample was added.
         f.patch16(f.dataOffset("igen") + 4 + 2, 1);
     }},
    {"sample end before start",
     [](Sf2File& f)
     {
         // Start 300 with end 200 inverts the sample range.
         f.patch32(f.dataOffset("shdr") + 20, 300);
         f.patch32(f.dataOffset("shdr") + 24, 200);
     }},
    {"sample end beyond the data",
     [](Sf2File& f)
     {
         // 100000 frames lies well past the 500 frames written.
         f.patch32(f.dataOffset("shdr") + 24, 100000);
     }},
    {"loop beyond the sample data",
     [](Sf2File& f)
     {
         f.patch32(f.dataOffset("shdr") + 32, 0x7fffffff);
     }},
    {"unknown version 4",
     [](Sf2File& f)
     {
         // The first 16-bit field of ifil is the major version.
         f.patch16(f.dataOffset("ifil"), 4);
     }},
    {"huge pgen size",
     [](Sf2File& f)
     {
         // A pgen size near 4 GiB must be rejected before anything is read or allocated for it.
         f.patch32(f.chunkOffsets.at("pgen") + 4, 0xfffffffcu);
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, CorruptFile, ::testing::ValuesIn(kCorruptions),
                         [](const ::testing::TestParamInfo<Corruption>& info)
                         {
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(SoundFontParser, ZonesWithBadButHarmlessValuesStillLoad)
{
    // Loop points outside the sample's own frames (but inside the data), an inverted key range and
    // an unknown generator are tolerated; playback clamps them.
    Sf2Writer writer;
    const int a = writer.addSample("a", sineFrames(300, 30), 0, 300);
    writer.addSample("b", sineFrames(300, 30), 0, 300);
    // Frame 340 lies past sample a's 300 frames but still inside the data, because sample b
    // follows it. An end of 20 before that start inverts the loop.
    writer.sampleHeader(a).loopStart = 340;
    writer.sampleHeader(a).loopEnd = 20;
    Sf2Zone zone;
    zone.gens = {rangeGen(43, 90, 10), gen(59, 5), gen(99, 1), gen(54, 1)};
    zone.link = a;
    Sf2Zone second;
    second.gens = {gen(54, 3), gen(2, -30000), gen(3, 30000)};
    second.link = a;
    const int instrument = writer.addInstrument({"i", {zone, second}});
    Sf2Zone presetZone;
    presetZone.link = instrument;
    writer.addPreset({"p", 0, 0, {presetZone}});
    auto synth = loadFont(writer.build());
    ASSERT_NE(synth, nullptr);
    synth->channelNoteOn(0, 60, 1.0f);
    // 4000 frames after the note-on must contain some sound, and every value must be finite.
    const Stereo out = renderFrames(*synth, 4000);
    EXPECT_GT(peak(out.left), 0.0f);
    for (float v : out.left)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(SoundFontParser, RealGeneralMidiFontLoadsSortedAndScansTheSame)
{
    // The real font is optional, so the test skips instead of failing when the file is absent.
    const std::string path = soundFontPath("TimGM6mb.sf2");
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << path << " is not installed";
    auto synth = Synth::loadFromFile(path);
    ASSERT_NE(synth, nullptr);
    const auto table = tableOf(*synth);
    ASSERT_GT(table.size(), 100u);
    // Checks each neighbouring pair is ordered by bank, then program. Equal pairs are allowed.
    for (std::size_t i = 1; i < table.size(); ++i)
        ASSERT_TRUE(table[i - 1].bank < table[i].bank ||
                    (table[i - 1].bank == table[i].bank && table[i - 1].program <= table[i].program));
    std::vector<PresetHeader> scanned;
    ASSERT_TRUE(Synth::scanPresetsFromFile(path, scanned));
    EXPECT_TRUE(sameTable(scanned, table));
}

TEST(SoundFontParser, RegressionFilesNeverCrash)
{
    const std::filesystem::path folder = std::filesystem::path(CORVILANE_TEST_DATA_DIR) / "sf2-regressions";
    if (!std::filesystem::exists(folder))
        GTEST_SKIP() << "no regression files yet";
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        // Notes files beside the regression inputs are not fonts and are skipped.
        if (!entry.is_regular_file() || entry.path().extension() == ".md")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        std::vector<PresetHeader> scanned;
        const bool scanOk = Synth::scanPresetsFromMemory(bytes.data(), bytes.size(), scanned);
        auto synth = Synth::loadFromMemory(bytes.data(), bytes.size());
        // A rejected file passes as long as nothing crashed. Only fonts that load must agree with
        // the scan.
        if (synth == nullptr)
            continue;
        EXPECT_TRUE(scanOk);
        EXPECT_EQ(std::size_t(synth->getPresetCount()), scanned.size());
        // Play a little of everything the file offers.
        std::vector<float> out(2 * 512);
        // Lowest, middle and highest keys reach the edges of each file's key ranges.
        for (int key : {0, 60, 127})
        {
            synth->channelNoteOn(0, key, 0.8f);
            synth->render(out.data(), 512);
            synth->channelNoteOff(0, key);
            synth->render(out.data(), 512);
        }
        // Only the last render is checked, because every call overwrites the same buffer.
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v));
    }
}

} // namespace
