#pragma once

// The loaded SoundFont as the voices need it: sample data at its stored width, sample headers,
// and the preset -> instrument -> sample zone tree.
//
// Zones keep only the generators and modulators the file gave them (a sparse list), and the
// global zone stays separate: merging happens per note, so the memory a file can make us allocate
// stays proportional to its own size.

#include "sf2/Generators.h"
#include "sf2/Modulators.h"
#include "sf2/Sf2Synth.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvilane::sf2
{

enum SampleTypeBits : std::uint16_t
{
    SampleMono = 1,
    SampleRight = 2,
    SampleLeft = 4,
    SampleLinked = 8,
    // Version 3 files only: the sample's bytes are one Ogg Vorbis stream.
    SampleCompressed = 0x10,
    SampleRom = 0x8000
};

struct SampleHeader
{
    std::uint32_t start = 0;     // first frame
    std::uint32_t end = 0;       // one past the last frame
    std::uint32_t loopStart = 0; // first frame of the loop
    std::uint32_t loopEnd = 0;   // first frame after the loop
    std::uint32_t sampleRate = 44100;
    std::uint8_t originalPitch = 60;
    std::int8_t pitchCorrection = 0; // cents
    std::uint16_t link = 0;          // partner of a stereo half (already range-checked)
    std::uint16_t type = SampleMono;
    // ROM samples point into a synthesizer's memory, not into this file: zones using them are mute.
    bool playable = true;
    // A compressed sample's own decoded frames (start is then 0); null for frames in the pool.
    const std::int16_t* decodedFrames = nullptr;
};

struct GenEntry
{
    std::uint8_t op = 0;
    std::int16_t value = 0;
};

// One zone of an instrument (link = sample index) or of a preset (link = instrument index).
struct Zone
{
    // Generators in file order (a later duplicate wins); the ranges and the link are taken out.
    std::uint32_t genBegin = 0;
    std::uint32_t modBegin = 0;
    std::uint16_t genCount = 0;
    std::uint16_t modCount = 0;
    std::uint16_t link = 0;
    // The zone's own range, or the global zone's when the zone has none.
    std::uint8_t keyLow = 0, keyHigh = 127, velocityLow = 0, velocityHigh = 127;

    bool matches(int key, int velocity) const noexcept
    {
        return key >= keyLow && key <= keyHigh && velocity >= velocityLow && velocity <= velocityHigh;
    }
};

// The zones of one preset or instrument: [begin, end) are the playable zones, globalZone the
// zone whose generators and modulators they inherit (-1 when there is none).
struct ZoneList
{
    std::uint32_t begin = 0, end = 0;
    std::int32_t globalZone = -1;
};

struct PresetEntry
{
    PresetHeader header;
    ZoneList zones; // into SoundFontData::presetZones
};

class SoundFontData
{
public:
    std::vector<PresetEntry> presets; // sorted by bank, program, file order
    std::vector<Zone> presetZones;
    std::vector<ZoneList> instruments; // into instrumentZones
    std::vector<Zone> instrumentZones;
    std::vector<GenEntry> generators;  // preset-level ones already stripped of instrument-only operators
    std::vector<Modulator> modulators; // only ones the kit can play
    // MIDI controllers some modulator of the file reads (as source or amount source).
    std::bitset<128> modulatingControllers;
    std::vector<SampleHeader> samples;

    // smpl: 16-bit frames; sm24 (optional): the extra low byte of each frame. Both are followed by a
    // few zero guard frames.
    std::unique_ptr<std::int16_t[]> pcm;
    std::unique_ptr<std::uint8_t[]> pcmLow;
    std::uint32_t frameCount = 0;

    // Compressed samples, decoded: one buffer per distinct stream, pointed at by the headers.
    std::vector<std::vector<std::int16_t>> decodedStreams;
    // One sentence for each sample the load had to silence (a compressed sample that would not
    // decode); the engine writes them to its log.
    std::vector<std::string> loadWarnings;

    static constexpr std::uint32_t kGuardFrames = 8;
};

} // namespace corvilane::sf2
