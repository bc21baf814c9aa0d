/*
 * Turns a SoundFont file into SoundFontData in three passes. readLayout walks the RIFF tree once
 * and records where each needed chunk lies. parseHydra reads the sample, instrument and preset
 * tables and builds the zone tree through ZoneBuilder. readSampleData then loads the frames. Every
 * size and index is checked against the file before use, and any failure, a thrown allocation
 * included, becomes a null or false result rather than partial data. scanSoundFontPresets runs the
 * same header passes without touching frames.
 */
#include "sf2/SoundFontParser.h"

#include "sf2/CompressedSamples.h"
#include "sf2/RiffReader.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace corvilane::sf2
{

namespace
{
// Where one chunk's data lies. present tells an absent chunk from an empty one.
struct ChunkRef
{
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    bool present = false;
};

// Chunk positions gathered by readLayout. The version stays 2.1 when no ifil chunk is read.
struct FileLayout
{
    int versionMajor = 2;
    int versionMinor = 1;
    ChunkRef smpl, sm24;
    ChunkRef phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
};

// Byte sizes of the table records. readRecords rejects a chunk that is not a whole number of them.
constexpr std::size_t kPresetRecord = 38;
constexpr std::size_t kBagRecord = 4;
constexpr std::size_t kModRecord = 10;
constexpr std::size_t kGenRecord = 4;
constexpr std::size_t kInstRecord = 22;
constexpr std::size_t kSampleRecord = 46;
constexpr std::size_t kNameBytes = 20;
// A voice can use only a few dozen modulators; a zone keeps at most this many distinct ones.
constexpr std::size_t kMaxZoneModulators = 64;

bool remember(ChunkRef& ref, const RiffChunk& chunk) noexcept
{
    if (ref.present)
        return false; // a second copy of a chunk leaves the meaning ambiguous
    ref.offset = chunk.dataOffset;
    ref.size = chunk.size;
    ref.present = true;
    return true;
}

// Only ifil matters here, and other INFO chunks are skipped. A repeated ifil overwrites the
// version, so the last one counts. An ifil shorter than four bytes fails the list.
bool readInfo(ByteReader& reader, const RiffChunk& list, FileLayout& layout) noexcept
{
    RiffChunkIterator it(reader, list.dataOffset + 4, list.dataOffset + list.size);
    RiffChunk chunk;
    while (it.next(chunk))
    {
        if (chunk.id != fourCC("ifil"))
            continue;
        unsigned char bytes[4];
        if (chunk.size < 4 || !reader.read(chunk.dataOffset, bytes, 4))
            return false;
        layout.versionMajor = readLe16(bytes);
        layout.versionMinor = readLe16(bytes + 2);
    }
    return !it.failed();
}

// Records smpl and sm24 and skips any other chunk. A second copy of either fails the list.
bool readSampleList(ByteReader& reader, const RiffChunk& list, FileLayout& layout) noexcept
{
    RiffChunkIterator it(reader, list.dataOffset + 4, list.dataOffset + list.size);
    RiffChunk chunk;
    while (it.next(chunk))
    {
        if (chunk.id == fourCC("smpl") && !remember(layout.smpl, chunk))
            return false;
        if (chunk.id == fourCC("sm24") && !remember(layout.sm24, chunk))
            return false;
    }
    return !it.failed();
}

// Each of the nine table chunks goes to its slot. Unknown ids are skipped, and a duplicate fails
// the list.
bool readHydraList(ByteReader& reader, const RiffChunk& list, FileLayout& layout) noexcept
{
    struct Slot
    {
        std::uint32_t id;
        ChunkRef* ref;
    };
    const Slot slots[] = {
        {fourCC("phdr"), &layout.phdr}, {fourCC("pbag"), &layout.pbag}, {fourCC("pmod"), &layout.pmod},
        {fourCC("pgen"), &layout.pgen}, {fourCC("inst"), &layout.inst}, {fourCC("ibag"), &layout.ibag},
        {fourCC("imod"), &layout.imod}, {fourCC("igen"), &layout.igen}, {fourCC("shdr"), &layout.shdr}};
    RiffChunkIterator it(reader, list.dataOffset + 4, list.dataOffset + list.size);
    RiffChunk chunk;
    while (it.next(chunk))
    {
        for (const Slot& slot : slots)
            if (chunk.id == slot.id && !remember(*slot.ref, chunk))
                return false;
    }
    return !it.failed();
}

bool readLayout(ByteReader& reader, FileLayout& layout) noexcept
{
    RiffChunk form;
    if (!readRiffForm(reader, fourCC("sfbk"), form))
        return false;
    bool haveInfo = false, haveSamples = false, haveHydra = false;
    RiffChunkIterator it(reader, form.dataOffset + 4, form.dataOffset + form.size);
    RiffChunk chunk;
    while (it.next(chunk))
    {
        if (chunk.id != fourCC("LIST"))
            continue;
        // A second list of a type already read rejects the file. A list whose read failed leaves
        // its flag false, so a later list of that type is tried in its place.
        if (chunk.listType == fourCC("INFO") && !haveInfo)
            haveInfo = readInfo(reader, chunk, layout);
        else if (chunk.listType == fourCC("sdta") && !haveSamples)
            haveSamples = readSampleList(reader, chunk, layout);
        else if (chunk.listType == fourCC("pdta") && !haveHydra)
            haveHydra = readHydraList(reader, chunk, layout);
        else if (chunk.listType == fourCC("INFO") || chunk.listType == fourCC("sdta") ||
                 chunk.listType == fourCC("pdta"))
            return false;
    }
    // sdta and pdta must both have been read. INFO may be absent, and the version then keeps its
    // default.
    if (it.failed() || !haveSamples || !haveHydra)
        return false;
    // Version 3 is version 2 whose samples may be compressed; later versions are unknown.
    if (layout.versionMajor != 2 && layout.versionMajor != 3)
        return false;
    // Every chunk but sm24 is required, the modulator tables too, though those may be empty.
    const ChunkRef* required[] = {&layout.smpl, &layout.phdr, &layout.pbag, &layout.pmod, &layout.pgen,
                                  &layout.inst, &layout.ibag, &layout.imod, &layout.igen, &layout.shdr};
    for (const ChunkRef* ref : required)
        if (!ref->present)
            return false;
    return true;
}

// Reads a whole record chunk. Its size was already checked against the bytes of its parent list,
// so this allocation is bounded by the file itself.
bool readRecords(ByteReader& reader, const ChunkRef& ref, std::size_t recordSize, std::size_t minimumCount,
                 std::vector<unsigned char>& bytes)
{
    // Example: a 24-byte pbag holds six records. A 26-byte one, or fewer records than
    // minimumCount, rejects the file. An empty chunk skips the read.
    if (ref.size % recordSize != 0 || ref.size / recordSize < minimumCount)
        return false;
    bytes.resize(ref.size);
    return ref.size == 0 || reader.read(ref.offset, bytes.data(), ref.size);
}

// A name ends at the first zero byte. One that fills all 20 bytes has no terminator and is cut at
// 20.
std::string readName(const unsigned char* bytes)
{
    std::size_t length = 0;
    while (length < kNameBytes && bytes[length] != 0)
        ++length;
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

// One bag record: the index of its zone's first generator and first modulator.
struct Bag
{
    std::uint16_t gen;
    std::uint16_t mod;
};

// A generator record before any check: the operator and its raw 16-bit amount, read according to
// the operator.
struct RawGen
{
    std::uint16_t op;
    std::uint16_t amount;
};

struct Hydra
{
    std::vector<Bag> presetBags, instrumentBags;
    std::vector<RawGen> presetGens, instrumentGens;
    std::vector<Modulator> presetMods, instrumentMods;
};

// The terminal record is decoded too, because each bag's lists end where the next bag's begin.
void decodeBags(const std::vector<unsigned char>& bytes, std::vector<Bag>& bags)
{
    bags.resize(bytes.size() / kBagRecord);
    for (std::size_t i = 0; i < bags.size(); ++i)
        bags[i] = {readLe16(&bytes[i * kBagRecord]), readLe16(&bytes[i * kBagRecord + 2])};
}

void decodeGens(const std::vector<unsigned char>& bytes, std::vector<RawGen>& gens)
{
    gens.resize(bytes.size() / kGenRecord);
    for (std::size_t i = 0; i < gens.size(); ++i)
        gens[i] = {readLe16(&bytes[i * kGenRecord]), readLe16(&bytes[i * kGenRecord + 2])};
}

// amount is the only signed field. The other four stay raw until isPlayableModulator judges them.
void decodeMods(const std::vector<unsigned char>& bytes, std::vector<Modulator>& mods)
{
    mods.resize(bytes.size() / kModRecord);
    for (std::size_t i = 0; i < mods.size(); ++i)
    {
        const unsigned char* r = &bytes[i * kModRecord];
        mods[i].source = readLe16(r);
        mods[i].destination = readLe16(r + 2);
        mods[i].amount = static_cast<std::int16_t>(readLe16(r + 4));
        mods[i].amountSource = readLe16(r + 6);
        mods[i].transform = readLe16(r + 8);
    }
}

// Builds the zones of one preset or instrument from its bags [bagBegin, bagEnd).
class ZoneBuilder
{
public:
    // One builder serves every instrument, or every preset, of a file. Zones go into zones, and
    // their generators and modulators into data's shared pools. linkCount bounds a zone's target:
    // the sample count for instruments, the instrument count for presets.
    ZoneBuilder(const std::vector<Bag>& bags, const std::vector<RawGen>& gens,
                const std::vector<Modulator>& mods, bool presetLevel, std::uint32_t linkCount,
                SoundFontData& data, std::vector<Zone>& zones)
        : bagList(bags), genList(gens), modList(mods), isPreset(presetLevel), targets(linkCount), font(data),
          zoneList(zones)
    {
    }

    // Example: instrument records whose bag fields read 0 and 3 give the first instrument bags 0,
    // 1 and 2. Bag 2's lists end where bag 3's begin, so bag 3 must exist. Equal bounds give a
    // list with no zones.
    bool build(std::uint32_t bagBegin, std::uint32_t bagEnd, ZoneList& out)
    {
        // Each bag's lists run to the next bag's start, so the last bag used needs a successor.
        if (bagBegin > bagEnd || bagEnd >= bagList.size())
            return false;
        out.globalZone = -1;
        Zone global;
        bool haveGlobal = false;
        bool globalHasKeyRange = false, globalHasVelRange = false;
        out.begin = static_cast<std::uint32_t>(zoneList.size());
        for (std::uint32_t bag = bagBegin; bag < bagEnd; ++bag)
        {
            Zone zone;
            bool hasLink = false, hasKeyRange = false, hasVelRange = false;
            if (!readZone(bag, zone, hasLink, hasKeyRange, hasVelRange))
                return false;
            if (!hasLink)
            {
                // Only the first zone may be global; a later zone without a target is meaningless.
                if (bag == bagBegin)
                {
                    global = zone;
                    haveGlobal = true;
                    globalHasKeyRange = hasKeyRange;
                    globalHasVelRange = hasVelRange;
                }
                continue;
            }
            // A zone without its own range takes the global one. When the global zone has no such
            // range either, the zone keeps its 0..127 default.
            if (haveGlobal)
            {
                if (!hasKeyRange && globalHasKeyRange)
                {
                    zone.keyLow = global.keyLow;
                    zone.keyHigh = global.keyHigh;
                }
                if (!hasVelRange && globalHasVelRange)
                {
                    zone.velocityLow = global.velocityLow;
                    zone.velocityHigh = global.velocityHigh;
                }
            }
            zoneList.push_back(zone);
        }
        out.end = static_cast<std::uint32_t>(zoneList.size());
        // The global zone is stored just past end, so [begin, end) holds only zones that have a
        // target.
        if (haveGlobal)
        {
            out.globalZone = static_cast<std::int32_t>(zoneList.size());
            zoneList.push_back(global);
        }
        return true;
    }

private:
    bool readZone(std::uint32_t bag, Zone& zone, bool& hasLink, bool& hasKeyRange, bool& hasVelRange)
    {
        // A bag's lists run to the next bag's starts. A decreasing pair, or one past its table,
        // rejects the whole file.
        const std::uint32_t genBegin = bagList[bag].gen, genEnd = bagList[bag + 1].gen;
        const std::uint32_t modBegin = bagList[bag].mod, modEnd = bagList[bag + 1].mod;
        if (genBegin > genEnd || genEnd > genList.size() || modBegin > modEnd || modEnd > modList.size())
            return false;

        // Preset zones end at an instrument, instrument zones at a sample.
        const int terminator = isPreset ? GenInstrument : GenSampleId;
        // One value per generator (a later duplicate wins), so what a zone keeps is bounded no
        // matter how long its list in the file is.
        std::int16_t values[GenFileCount] = {};
        bool present[GenFileCount] = {};
        for (std::uint32_t i = genBegin; i < genEnd; ++i)
        {
            const RawGen& gen = genList[i];
            // Example: amount 0x4830 gives low 48 and high 72. Only the high end is capped at 127,
            // so a low above the high matches no key or velocity.
            if (gen.op == GenKeyRange || gen.op == GenVelRange)
            {
                const auto low = static_cast<std::uint8_t>(gen.amount & 0xff);
                const auto high = static_cast<std::uint8_t>(gen.amount >> 8);
                // Ranges are meant to come first; tools that write them later still mean them.
                if (gen.op == GenKeyRange)
                {
                    zone.keyLow = low;
                    zone.keyHigh = std::min<std::uint8_t>(high, 127);
                    hasKeyRange = true;
                }
                else
                {
                    zone.velocityLow = low;
                    zone.velocityHigh = std::min<std::uint8_t>(high, 127);
                    hasVelRange = true;
                }
                continue;
            }
            if (gen.op == terminator)
            {
                // A target past the end of its table rejects the file rather than muting the zone.
                if (gen.amount >= targets)
                    return false;
                zone.link = gen.amount;
                hasLink = true;
                break; // whatever follows the zone's target is not part of the zone
            }
            // Operators beyond the known table are dropped, and so is the other level's target
            // operator.
            if (gen.op >= GenFileCount || gen.op == GenInstrument || gen.op == GenSampleId)
                continue;
            // Preset zones drop operators that are allowed only in instruments.
            if (isPreset && !genInfo(gen.op).allowedInPreset)
                continue;
            if (genInfo(gen.op).minimum == 0 && genInfo(gen.op).maximum == 0)
                continue; // unused and reserved operators
            // values holds one amount per operator, so a repeated operator keeps its last value.
            values[gen.op] = static_cast<std::int16_t>(gen.amount);
            present[gen.op] = true;
        }
        // Kept generators enter the pool in ascending operator order, one entry each, so genCount
        // is at most GenFileCount.
        zone.genBegin = static_cast<std::uint32_t>(font.generators.size());
        for (int op = 0; op < GenFileCount; ++op)
            if (present[op])
                font.generators.push_back({static_cast<std::uint8_t>(op), values[op]});
        zone.genCount = static_cast<std::uint16_t>(font.generators.size() - zone.genBegin);

        zone.modBegin = static_cast<std::uint32_t>(font.modulators.size());
        for (std::uint32_t i = modBegin; i < modEnd; ++i)
        {
            const Modulator& mod = modList[i];
            // A modulator the kit cannot evaluate is dropped here and never reaches a voice.
            if (!isPlayableModulator(mod))
                continue;
            // A repeated modulator within one zone replaces the earlier one.
            bool replaced = false;
            // The search covers only this zone's modulators, from modBegin on, so one zone never
            // replaces another's.
            for (std::size_t j = zone.modBegin; j < font.modulators.size(); ++j)
                if (sameModulator(font.modulators[j], mod))
                {
                    font.modulators[j] = mod;
                    replaced = true;
                }
            // Once a zone holds 64 distinct modulators, further new ones are dropped, which bounds
            // modCount. Replacements still apply.
            if (!replaced && font.modulators.size() - zone.modBegin < kMaxZoneModulators)
                font.modulators.push_back(mod);
            // A controller source has bit 0x80 set and names its MIDI controller in the low seven
            // bits.
            for (const std::uint16_t source : {mod.source, mod.amountSource})
                if ((source & 0x0080) != 0)
                    font.modulatingControllers.set(source & 0x007f);
        }
        zone.modCount = static_cast<std::uint16_t>(font.modulators.size() - zone.modBegin);
        return true;
    }

    const std::vector<Bag>& bagList;
    const std::vector<RawGen>& genList;
    const std::vector<Modulator>& modList;
    bool isPreset;
    std::uint32_t targets;
    SoundFontData& font;
    std::vector<Zone>& zoneList;
};

// Compressed samples count bytes of smpl rather than frames, and their loop points count decoded
// frames, known only once decoded: their position is checked here, their loop after decoding.
bool readSampleHeaders(const std::vector<unsigned char>& bytes, const FileLayout& layout, SoundFontData& font,
                       std::vector<CompressedSampleRef>& compressed)
{
    // Uncompressed positions count 16-bit frames: a 1000-byte smpl holds 500 frames. Compressed
    // positions count bytes and are checked against all 1000.
    const std::uint32_t frameCount = layout.smpl.size / 2;
    // The last record only terminates the list.
    const std::size_t count = bytes.size() / kSampleRecord - 1;
    font.samples.resize(count);
    compressed.clear();
    for (std::size_t i = 0; i < count; ++i)
    {
        const unsigned char* r = &bytes[i * kSampleRecord + kNameBytes];
        SampleHeader& s = font.samples[i];
        s.start = readLe32(r);
        s.end = readLe32(r + 4);
        s.loopStart = readLe32(r + 8);
        s.loopEnd = readLe32(r + 12);
        s.sampleRate = readLe32(r + 16);
        s.originalPitch = r[20];
        s.pitchCorrection = static_cast<std::int8_t>(r[21]);
        s.link = readLe16(r + 22);
        s.type = readLe16(r + 24);
        // A ROM sample skips every range check, because its positions do not point into this file.
        if ((s.type & SampleRom) != 0)
        {
            s.playable = false;
            continue;
        }
        const bool isCompressed = layout.versionMajor == 3 && (s.type & SampleCompressed) != 0;
        // Any position outside smpl rejects the whole file. Uncompressed loop points must also lie
        // inside smpl, though not necessarily inside the sample.
        if (isCompressed
                ? s.end < s.start || s.end > layout.smpl.size
                : s.end < s.start || s.end > frameCount || s.loopStart > frameCount || s.loopEnd > frameCount)
            return false;
        // A partner index outside the table makes the sample its own partner.
        if (s.link >= count)
            s.link = static_cast<std::uint16_t>(i);
        if (s.originalPitch > 127)
            s.originalPitch = 60; // 255 marks an unpitched sound: play it at its recorded rate
        if (s.sampleRate == 0)
            s.sampleRate = 44100;
        // An empty sample is kept but mute. Only non-empty compressed samples are queued for
        // decoding, each with its name.
        s.playable = s.end > s.start;
        if (isCompressed && s.playable)
            compressed.push_back(
                {static_cast<std::uint32_t>(i), s.start, s.end, readName(&bytes[i * kSampleRecord])});
    }
    return true;
}

bool parseHydra(ByteReader& reader, const FileLayout& layout, SoundFontData& font,
                std::vector<CompressedSampleRef>& compressed)
{
    std::vector<unsigned char> bytes;
    Hydra hydra;

    // Each bag table needs at least its terminal record. Generator and modulator tables may be
    // empty. bytes is reused for every table.
    if (!readRecords(reader, layout.pbag, kBagRecord, 1, bytes))
        return false;
    decodeBags(bytes, hydra.presetBags);
    if (!readRecords(reader, layout.ibag, kBagRecord, 1, bytes))
        return false;
    decodeBags(bytes, hydra.instrumentBags);
    if (!readRecords(reader, layout.pgen, kGenRecord, 0, bytes))
        return false;
    decodeGens(bytes, hydra.presetGens);
    if (!readRecords(reader, layout.igen, kGenRecord, 0, bytes))
        return false;
    decodeGens(bytes, hydra.instrumentGens);
    if (!readRecords(reader, layout.pmod, kModRecord, 0, bytes))
        return false;
    decodeMods(bytes, hydra.presetMods);
    if (!readRecords(reader, layout.imod, kModRecord, 0, bytes))
        return false;
    decodeMods(bytes, hydra.instrumentMods);

    // Samples are read first because instrument zones check their target against samples.size().
    // Instruments come before presets because preset zones check against instrumentCount.
    if (!readRecords(reader, layout.shdr, kSampleRecord, 2, bytes) ||
        !readSampleHeaders(bytes, layout, font, compressed))
        return false;

    // Instruments.
    if (!readRecords(reader, layout.inst, kInstRecord, 2, bytes))
        return false;
    // The last instrument record only closes the previous one's bag range, so it makes no
    // instrument.
    const std::size_t instrumentCount = bytes.size() / kInstRecord - 1;
    font.instruments.resize(instrumentCount);
    ZoneBuilder instrumentZones(hydra.instrumentBags, hydra.instrumentGens, hydra.instrumentMods, false,
                                static_cast<std::uint32_t>(font.samples.size()), font, font.instrumentZones);
    for (std::size_t i = 0; i < instrumentCount; ++i)
    {
        // Bag indices are 16 bits. Each range ends where the next record's begins.
        const std::uint32_t bagBegin = readLe16(&bytes[i * kInstRecord + kNameBytes]);
        const std::uint32_t bagEnd = readLe16(&bytes[(i + 1) * kInstRecord + kNameBytes]);
        if (!instrumentZones.build(bagBegin, bagEnd, font.instruments[i]))
            return false;
    }

    // Presets.
    if (!readRecords(reader, layout.phdr, kPresetRecord, 2, bytes))
        return false;
    const std::size_t presetCount = bytes.size() / kPresetRecord - 1;
    font.presets.resize(presetCount);
    ZoneBuilder presetZones(hydra.presetBags, hydra.presetGens, hydra.presetMods, true,
                            static_cast<std::uint32_t>(instrumentCount), font, font.presetZones);
    for (std::size_t i = 0; i < presetCount; ++i)
    {
        const unsigned char* r = &bytes[i * kPresetRecord];
        PresetEntry& preset = font.presets[i];
        preset.header.name = readName(r);
        // Program and bank are stored as read, with no range check.
        preset.header.program = readLe16(r + 20);
        preset.header.bank = readLe16(r + 22);
        const std::uint32_t bagBegin = readLe16(r + 24);
        const std::uint32_t bagEnd = readLe16(r + kPresetRecord + 24);
        if (!presetZones.build(bagBegin, bagEnd, preset.zones))
            return false;
    }
    // stable_sort keeps file order among presets that share a bank and program, so the first match
    // in the table is the first in the file.
    std::stable_sort(font.presets.begin(), font.presets.end(),
                     [](const PresetEntry& a, const PresetEntry& b)
                     {
                         if (a.header.bank != b.header.bank)
                             return a.header.bank < b.header.bank;
                         return a.header.program < b.header.program;
                     });
    return true;
}

// The 16-bit (and 24-bit) frames of uncompressed samples, at their stored width.
bool readUncompressedFrames(ByteReader& reader, const FileLayout& layout, bool allowLowBytes,
                            SoundFontData& font)
{
    // Example: a 1000-byte smpl gives 500 frames, and the buffer holds 508 once the guard is
    // added. An odd trailing byte is ignored.
    const std::uint32_t frames = layout.smpl.size / 2;
    constexpr std::uint32_t guard = SoundFontData::kGuardFrames;
    // Straight into the final buffer at the stored width: no whole-file copy, no widening.
    font.pcm.reset(new (std::nothrow) std::int16_t[std::size_t(frames) + guard]);
    if (font.pcm == nullptr || !reader.read(layout.smpl.offset, font.pcm.get(), std::size_t(frames) * 2))
        return false;
    std::fill(font.pcm.get() + frames, font.pcm.get() + frames + guard, std::int16_t(0));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        const auto v = static_cast<std::uint16_t>(font.pcm[i]);
        font.pcm[i] = static_cast<std::int16_t>((v >> 8) | (v << 8));
    }
#endif
    font.frameCount = frames;

    // The 24-bit extension only counts in files that declare a version that has it, and only when
    // it covers exactly the 16-bit data (plus its pad byte); otherwise the file plays at 16 bits.
    const bool versionHas24 =
        layout.versionMajor > 2 || (layout.versionMajor == 2 && layout.versionMinor >= 4);
    // Example: 500 frames accept an sm24 of 500 or 501 bytes. Any other size plays at 16 bits with
    // pcmLow left null. A qualifying sm24 that fails to allocate or read fails the load.
    if (allowLowBytes && versionHas24 && layout.sm24.present && layout.sm24.size >= frames &&
        layout.sm24.size <= frames + 1)
    {
        font.pcmLow.reset(new (std::nothrow) std::uint8_t[std::size_t(frames) + guard]);
        if (font.pcmLow == nullptr || !reader.read(layout.sm24.offset, font.pcmLow.get(), frames))
            return false;
        std::fill(font.pcmLow.get() + frames, font.pcmLow.get() + frames + guard, std::uint8_t(0));
    }
    return true;
}

bool readSampleData(ByteReader& reader, const FileLayout& layout,
                    const std::vector<CompressedSampleRef>& compressed, SoundFontData& font)
{
    // Without compressed samples all of smpl is frames, and its sm24 low bytes may count.
    if (compressed.empty())
        return readUncompressedFrames(reader, layout, true, font);

    // With compressed samples, smpl is mostly Ogg pages: it is read as frames only when some
    // uncompressed sample plays from it, and its sm24 (which could only describe those pages) never
    // counts.
    bool anyUncompressed = false;
    for (const SampleHeader& sample : font.samples)
        anyUncompressed = anyUncompressed || (sample.playable && (sample.type & SampleCompressed) == 0);
    if (anyUncompressed)
    {
        if (!readUncompressedFrames(reader, layout, false, font))
            return false;
    }
    else
    {
        // With only compressed samples, pcm holds nothing but its zeroed guard frames, and
        // frameCount stays 0.
        font.pcm.reset(new (std::nothrow) std::int16_t[SoundFontData::kGuardFrames]());
        if (font.pcm == nullptr)
            return false;
    }
    // The outcome of decoding is not checked here, so a sample that fails to decode does not fail
    // the load.
    decodeCompressedSamples(reader, layout.smpl.offset, layout.smpl.size, compressed, font);
    return true;
}

bool parseHeadersOnly(ByteReader& reader, FileLayout& layout, SoundFontData& font,
                      std::vector<CompressedSampleRef>& compressed)
{
    if (!readLayout(reader, layout))
        return false;
    // smpl must hold at least one whole 16-bit frame, even in a compressed bank.
    if (layout.smpl.size / 2 == 0)
        return false;
    return parseHydra(reader, layout, font, compressed);
}
} // namespace

// Headers are parsed before any frame is read, so sample data is loaded only for a file whose
// tables all passed.
std::shared_ptr<SoundFontData> parseSoundFont(ByteReader& reader) noexcept
{
    try
    {
        auto font = std::make_shared<SoundFontData>();
        FileLayout layout;
        std::vector<CompressedSampleRef> compressed;
        if (!parseHeadersOnly(reader, layout, *font, compressed) ||
            !readSampleData(reader, layout, compressed, *font))
            return nullptr;
        return font;
    }
    catch (...)
    {
        return nullptr; // allocation failure on a huge but well-formed table
    }
}

// Runs the same header passes as a full load, the stable sort included, so the table matches the
// one getPreset lists. A file that fails to parse leaves presetsOut as it was.
bool scanSoundFontPresets(ByteReader& reader, std::vector<PresetHeader>& presetsOut) noexcept
{
    try
    {
        SoundFontData font;
        FileLayout layout;
        std::vector<CompressedSampleRef> compressed; // never decoded: a scan reads headers only
        if (!parseHeadersOnly(reader, layout, font, compressed))
            return false;
        presetsOut.clear();
        presetsOut.reserve(font.presets.size());
        for (const PresetEntry& preset : font.presets)
            presetsOut.push_back(preset.header);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

} // namespace corvilane::sf2
