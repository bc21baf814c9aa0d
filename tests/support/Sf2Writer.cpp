/*
 * Serializes a SoundFont 2 bank into memory. Sf2Writer collects sample data and headers,
 * instruments and presets through its add methods, each of which returns the index that later
 * zones link to. build() then writes them once as a RIFF sfbk with INFO, sdta and pdta lists.
 * ByteSink does the little-endian writing: each chunk starts with a zero size that end() patches
 * once its body is written. The free helpers make sine or constant frames and one-preset sine
 * fonts.
 */
#include "support/Sf2Writer.h"

#include "support/VorbisEncoder.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace corvilane::test
{

namespace
{
// Appends to the file's bytes, low byte first for every multi-byte value; pad decides whether an
// odd-length chunk gets a trailing zero byte.
class ByteSink
{
public:
    ByteSink(Sf2File& file, bool padOddChunks) : out(file), pad(padOddChunks) {}

    void u8(std::uint8_t v) { out.bytes.push_back(v); }
    void u16(std::uint16_t v)
    {
        u8(static_cast<std::uint8_t>(v & 0xff));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v)
    {
        u16(static_cast<std::uint16_t>(v & 0xffff));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void id(const char* text) { out.bytes.insert(out.bytes.end(), text, text + 4); }
    // Names are fixed 20-byte fields: longer text is cut at 20 characters and shorter text is zero
    // filled.
    void name(const std::string& text)
    {
        for (std::size_t i = 0; i < 20; ++i)
            u8(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    }
    std::size_t size() const { return out.bytes.size(); }

    // Starts a chunk; returns where its size goes.
    std::size_t begin(const char* chunkId)
    {
        // Records where the chunk id starts, keyed by id, so a later chunk with the same id
        // replaces the entry; the returned position is the 4-byte size field that end() patches.
        out.chunkOffsets[chunkId] = size();
        id(chunkId);
        u32(0);
        return size() - 4;
    }
    std::size_t beginList(const char* listType)
    {
        // The LIST entry that begin() made is replaced by one under the list type that points at
        // the LIST id itself (at - 4), so lookups find INFO, sdta or pdta.
        const std::size_t at = begin("LIST");
        out.chunkOffsets.erase("LIST");
        out.chunkOffsets[listType] = at - 4;
        id(listType);
        return at;
    }
    void end(std::size_t sizeAt)
    {
        // Length counts everything after the size field, nested chunks and their pad bytes
        // included; the pad written here stays outside it. An INAM body of "ab" plus its zero is 3
        // bytes, so 3 is patched and one zero follows when padding is on.
        const std::size_t length = size() - sizeAt - 4;
        out.patch32(sizeAt, static_cast<std::uint32_t>(length));
        if ((length & 1) != 0 && pad)
            u8(0);
    }

private:
    Sf2File& out;
    bool pad;
};

void writeZoneLists(ByteSink& sink, const std::vector<std::vector<Sf2Zone>>& owners, const char* bagId,
                    const char* modId, const char* genId, int linkOp)
{
    // Bags.
    std::size_t at = sink.begin(bagId);
    // Each bag holds the index of its zone's first generator and first modulator, counted across
    // all owners, and a link counts as one more generator. Zone A with 2 gens and a link and zone
    // B with 1 mod give (0,0), (3,0) and a terminal (3,1).
    std::uint16_t genIndex = 0, modIndex = 0;
    for (const auto& zones : owners)
        for (const Sf2Zone& zone : zones)
        {
            sink.u16(genIndex);
            sink.u16(modIndex);
            genIndex = static_cast<std::uint16_t>(genIndex + zone.gens.size() + (zone.link >= 0 ? 1 : 0));
            modIndex = static_cast<std::uint16_t>(modIndex + zone.mods.size());
        }
    sink.u16(genIndex);
    sink.u16(modIndex);
    sink.end(at);

    at = sink.begin(modId);
    for (const auto& zones : owners)
        for (const Sf2Zone& zone : zones)
            for (const Sf2Mod& mod : zone.mods)
            {
                sink.u16(mod.source);
                sink.u16(mod.destination);
                sink.u16(static_cast<std::uint16_t>(mod.amount));
                sink.u16(mod.amountSource);
                sink.u16(mod.transform);
            }
    // Terminal records: an all-zero modulator here and an all-zero generator below, which the
    // terminal bag already points at.
    for (int i = 0; i < 5; ++i)
        sink.u16(0);
    sink.end(at);

    at = sink.begin(genId);
    for (const auto& zones : owners)
        for (const Sf2Zone& zone : zones)
        {
            for (const Sf2Gen& g : zone.gens)
            {
                sink.u16(g.op);
                sink.u16(g.amount);
            }
            // The link goes after the zone's own generators, with linkOp as its operator and the
            // linked index as its amount; a negative link writes none, which matches the bag count
            // above.
            if (zone.link >= 0)
            {
                sink.u16(static_cast<std::uint16_t>(linkOp));
                sink.u16(static_cast<std::uint16_t>(zone.link));
            }
        }
    sink.u16(0);
    sink.u16(0);
    sink.end(at);
}
} // namespace

Sf2Gen gen(int op, int amount)
{
    // Goes through int16 so negative amounts keep their two's-complement bits: gen(op, -500)
    // stores 0xFE0C.
    return {static_cast<std::uint16_t>(op), static_cast<std::uint16_t>(static_cast<std::int16_t>(amount))};
}

Sf2Gen rangeGen(int op, int low, int high)
{
    // Low goes in the low byte and high in the high byte: rangeGen(op, 36, 60) stores 0x3C24.
    return {static_cast<std::uint16_t>(op), static_cast<std::uint16_t>((low & 0xff) | ((high & 0xff) << 8))};
}

void Sf2File::patch16(std::size_t offset, std::uint16_t value)
{
    // at() makes an offset past the written bytes throw std::out_of_range.
    bytes.at(offset) = static_cast<std::uint8_t>(value & 0xff);
    bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

void Sf2File::patch32(std::size_t offset, std::uint32_t value)
{
    patch16(offset, static_cast<std::uint16_t>(value & 0xffff));
    patch16(offset + 2, static_cast<std::uint16_t>(value >> 16));
}

int Sf2Writer::addSample(const std::string& name, const std::vector<std::int16_t>& frames,
                         std::uint32_t loopStart, std::uint32_t loopEnd, std::uint32_t sampleRate,
                         int originalPitch, int pitchCorrection)
{
    // Frames are word aligned even after an odd-sized Ogg stream.
    if (sampleBytes.size() % 2 != 0)
        sampleBytes.push_back(0);
    Sf2SampleHeader header;
    header.name = name;
    // Start, end and the loop points are absolute frame indices in smpl; the loop arguments are
    // relative to this sample, so loopStart 0 becomes start.
    header.start = static_cast<std::uint32_t>(sampleBytes.size() / 2);
    header.end = header.start + static_cast<std::uint32_t>(frames.size());
    header.loopStart = header.start + loopStart;
    header.loopEnd = header.start + loopEnd;
    header.sampleRate = sampleRate;
    header.originalPitch = static_cast<std::uint8_t>(originalPitch);
    header.pitchCorrection = static_cast<std::int8_t>(pitchCorrection);
    header.link = 0;
    header.type = 1;
    for (const std::int16_t frame : frames)
    {
        sampleBytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(frame) & 0xff));
        sampleBytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(frame) >> 8));
    }
    // 46 zero frames follow every sample, and the next sample starts after them.
    sampleBytes.insert(sampleBytes.end(), 46 * 2, 0);
    return addSampleHeader(header);
}

int Sf2Writer::addCompressedSample(const std::string& name, const std::vector<std::uint8_t>& oggStream,
                                   std::uint32_t loopStart, std::uint32_t loopEnd, std::uint32_t sampleRate,
                                   int originalPitch)
{
    Sf2SampleHeader header;
    header.name = name;
    // Here start and end are byte offsets of the Ogg stream, and the loop points are stored as
    // passed rather than offset by start.
    header.start = static_cast<std::uint32_t>(sampleBytes.size());
    header.end = header.start + static_cast<std::uint32_t>(oggStream.size());
    header.loopStart = loopStart;
    header.loopEnd = loopEnd;
    header.sampleRate = sampleRate;
    header.originalPitch = static_cast<std::uint8_t>(originalPitch);
    header.type = 0x11;
    sampleBytes.insert(sampleBytes.end(), oggStream.begin(), oggStream.end());
    // A major version below 3 becomes 3.1; any other version is left as set.
    if (versionMajor < 3)
        setVersion(3, 1);
    return addSampleHeader(header);
}

int Sf2Writer::addSampleHeader(const Sf2SampleHeader& header)
{
    samples.push_back(header);
    return static_cast<int>(samples.size()) - 1;
}

int Sf2Writer::addInstrument(const Sf2Instrument& instrument)
{
    instruments.push_back(instrument);
    return static_cast<int>(instruments.size()) - 1;
}

int Sf2Writer::addPreset(const Sf2Preset& preset)
{
    presets.push_back(preset);
    return static_cast<int>(presets.size()) - 1;
}

Sf2File Sf2Writer::build() const
{
    Sf2File file;
    ByteSink sink(file, padOddChunks);
    const std::size_t riff = sink.begin("RIFF");
    sink.id("sfbk");

    std::size_t list = sink.beginList("INFO");
    std::size_t at = sink.begin("ifil");
    sink.u16(static_cast<std::uint16_t>(versionMajor));
    sink.u16(static_cast<std::uint16_t>(versionMinor));
    sink.end(at);
    at = sink.begin("INAM");
    for (char c : bankName)
        sink.u8(static_cast<std::uint8_t>(c));
    sink.u8(0);
    sink.end(at);
    sink.end(list);

    list = sink.beginList("sdta");
    at = sink.begin("smpl");
    for (const std::uint8_t byte : sampleBytes)
        sink.u8(byte);
    sink.end(at);
    // sm24 has one byte per 16-bit word of smpl, taken from low or zero where low is shorter;
    // entries of low beyond that count are not written.
    if (!low.empty())
    {
        at = sink.begin("sm24");
        for (std::size_t i = 0; i < sampleBytes.size() / 2; ++i)
            sink.u8(i < low.size() ? low[i] : 0);
        sink.end(at);
    }
    sink.end(list);

    list = sink.beginList("pdta");
    at = sink.begin("phdr");
    // bag counts the zones of earlier presets, in the same order writeZoneLists emits bags, so
    // presets with 1 and 2 zones get 0 and 1, and EOP gets 3.
    std::uint16_t bag = 0;
    for (const Sf2Preset& preset : presets)
    {
        sink.name(preset.name);
        sink.u16(static_cast<std::uint16_t>(preset.program));
        sink.u16(static_cast<std::uint16_t>(preset.bank));
        sink.u16(bag);
        sink.u32(0);
        sink.u32(0);
        sink.u32(0);
        bag = static_cast<std::uint16_t>(bag + preset.zones.size());
    }
    sink.name("EOP");
    sink.u16(0);
    sink.u16(0);
    sink.u16(bag);
    sink.u32(0);
    sink.u32(0);
    sink.u32(0);
    sink.end(at);

    std::vector<std::vector<Sf2Zone>> owners;
    for (const Sf2Preset& preset : presets)
        owners.push_back(preset.zones);
    // Presets and instruments go through the same zone writer; only the chunk ids and the link
    // operator differ.
    writeZoneLists(sink, owners, "pbag", "pmod", "pgen", 41);

    at = sink.begin("inst");
    bag = 0;
    for (const Sf2Instrument& instrument : instruments)
    {
        sink.name(instrument.name);
        sink.u16(bag);
        bag = static_cast<std::uint16_t>(bag + instrument.zones.size());
    }
    // EOI's bag index is the total zone count, which closes the last instrument's range.
    sink.name("EOI");
    sink.u16(bag);
    sink.end(at);

    owners.clear();
    for (const Sf2Instrument& instrument : instruments)
        owners.push_back(instrument.zones);
    writeZoneLists(sink, owners, "ibag", "imod", "igen", 53);

    at = sink.begin("shdr");
    for (const Sf2SampleHeader& s : samples)
    {
        sink.name(s.name);
        sink.u32(s.start);
        sink.u32(s.end);
        sink.u32(s.loopStart);
        sink.u32(s.loopEnd);
        sink.u32(s.sampleRate);
        sink.u8(s.originalPitch);
        sink.u8(static_cast<std::uint8_t>(s.pitchCorrection));
        sink.u16(s.link);
        sink.u16(s.type);
    }
    // The EOS terminal is a 20-byte name and 26 zero bytes, the same 46 bytes as each header
    // above.
    sink.name("EOS");
    for (int i = 0; i < 5; ++i)
        sink.u32(0);
    sink.u8(0);
    sink.u8(0);
    sink.u16(0);
    sink.u16(0);
    sink.end(at);
    sink.end(list);

    // The RIFF size is patched last, after every list, so it covers the whole file except its
    // first 8 bytes.
    sink.end(riff);
    return file;
}

std::vector<std::int16_t> sineFrames(std::size_t frameCount, double periodFrames, double amplitude)
{
    std::vector<std::int16_t> frames(frameCount);
    for (std::size_t i = 0; i < frameCount; ++i)
        frames[i] = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2.0 * M_PI * double(i) / periodFrames)));
    return frames;
}

std::vector<std::int16_t> constantFrames(std::size_t frameCount, std::int16_t value)
{
    return std::vector<std::int16_t>(frameCount, value);
}

namespace
{
// One preset "Sine" (bank 0, program 0) over one instrument zone that plays the given sample.
void addSinePreset(Sf2Writer& writer, int sample, bool looped, std::vector<Sf2Gen> instrumentGens)
{
    Sf2Zone zone;
    zone.gens = std::move(instrumentGens);
    // Looped zones add operator 54 with value 1, the pair that FidelityBanks names kSampleModes.
    if (looped)
        zone.gens.push_back(gen(54, 1));
    // The sample goes in link rather than gens; writeZoneLists writes it after the generators.
    zone.link = sample;
    const int instrument = writer.addInstrument({"sine", {zone}});
    Sf2Zone presetZone;
    presetZone.link = instrument;
    writer.addPreset({"Sine", 0, 0, {presetZone}});
}
} // namespace

Sf2File simpleSineFont(std::size_t frameCount, double periodFrames, bool looped,
                       const std::vector<Sf2Gen>& instrumentGens)
{
    Sf2Writer writer;
    // The loop spans the whole sample, from frame 0 to frameCount.
    const int sample = writer.addSample("sine", sineFrames(frameCount, periodFrames), 0,
                                        static_cast<std::uint32_t>(frameCount));
    addSinePreset(writer, sample, looped, instrumentGens);
    return writer.build();
}

Sf2File simpleCompressedSineFont(std::size_t frameCount, double periodFrames, bool looped)
{
    Sf2Writer writer;
    const int sample =
        writer.addCompressedSample("sine", encodeOggVorbis(sineFrames(frameCount, periodFrames), 44100), 0,
                                   static_cast<std::uint32_t>(frameCount));
    addSinePreset(writer, sample, looped, {});
    // Odd-length chunks get no pad byte in this font.
    writer.setPadOddChunks(false);
    return writer.build();
}

} // namespace corvilane::test
