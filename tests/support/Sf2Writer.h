#pragma once

// Builds small SoundFont 2 files in memory for tests and fuzz seeds: samples, instruments,
// presets, zones with generators and modulators. Byte layout is written out explicitly so a test
// can also corrupt any chunk it wants.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace corvilane::test
{

struct Sf2Gen
{
    std::uint16_t op = 0;
    std::uint16_t amount = 0;
};

Sf2Gen gen(int op, int amount);
Sf2Gen rangeGen(int op, int low, int high);

struct Sf2Mod
{
    std::uint16_t source = 0;
    std::uint16_t destination = 0;
    std::int16_t amount = 0;
    std::uint16_t amountSource = 0;
    std::uint16_t transform = 0;
};

struct Sf2Zone
{
    std::vector<Sf2Gen> gens;
    std::vector<Sf2Mod> mods;
    // Instrument index (preset zone) or sample index (instrument zone), written as the zone's last
    // generator; -1 writes none (a global zone when first).
    int link = -1;
};

struct Sf2Instrument
{
    std::string name;
    std::vector<Sf2Zone> zones;
};

struct Sf2Preset
{
    std::string name;
    int program = 0;
    int bank = 0;
    std::vector<Sf2Zone> zones;
};

struct Sf2SampleHeader
{
    std::string name;
    std::uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0;
    std::uint32_t sampleRate = 44100;
    std::uint8_t originalPitch = 60;
    std::int8_t pitchCorrection = 0;
    std::uint16_t link = 0;
    std::uint16_t type = 1;
};

struct Sf2File
{
    std::vector<std::uint8_t> bytes;
    // Offset of each chunk's 8-byte header, by id ("smpl", "phdr", ...; "RIFF" is 0).
    std::map<std::string, std::size_t> chunkOffsets;

    std::size_t dataOffset(const std::string& id) const { return chunkOffsets.at(id) + 8; }
    void patch16(std::size_t offset, std::uint16_t value);
    void patch32(std::size_t offset, std::uint32_t value);
};

class Sf2Writer
{
public:
    // Appends frames (followed by the customary 46 zero frames) and a header for them. Loop points
    // are relative to the first frame. Returns the sample index.
    int addSample(const std::string& name, const std::vector<std::int16_t>& frames, std::uint32_t loopStart,
                  std::uint32_t loopEnd, std::uint32_t sampleRate = 44100, int originalPitch = 60,
                  int pitchCorrection = 0);
    // Appends one Ogg Vorbis stream (see VorbisEncoder.h) as a compressed sample: start and end count
    // bytes of smpl, loop points count decoded frames from the sample's start, type is mono and
    // compressed. Makes the file version 3. Returns the sample index.
    int addCompressedSample(const std::string& name, const std::vector<std::uint8_t>& oggStream,
                            std::uint32_t loopStart, std::uint32_t loopEnd, std::uint32_t sampleRate = 44100,
                            int originalPitch = 60);
    // A header with raw absolute values (for inconsistent files).
    int addSampleHeader(const Sf2SampleHeader& header);
    Sf2SampleHeader& sampleHeader(int index) { return samples[static_cast<std::size_t>(index)]; }

    int addInstrument(const Sf2Instrument& instrument);
    int addPreset(const Sf2Preset& preset);

    // Low bytes for every frame written so far: makes a 24-bit file (version 2.04 with sm24).
    void setLowBytes(const std::vector<std::uint8_t>& lowBytes) { low = lowBytes; }
    void setVersion(int major, int minor)
    {
        versionMajor = major;
        versionMinor = minor;
    }
    // Off: odd-sized chunks are written without their pad byte, as the writer of most compressed
    // banks does.
    void setPadOddChunks(bool pad) { padOddChunks = pad; }
    // The INAM text, written with its terminating zero ("Test Font" unless set).
    void setBankName(const std::string& name) { bankName = name; }

    Sf2File build() const;

private:
    std::vector<std::uint8_t> sampleBytes; // smpl: 16-bit frames and Ogg streams
    std::vector<std::uint8_t> low;
    std::vector<Sf2SampleHeader> samples;
    std::vector<Sf2Instrument> instruments;
    std::vector<Sf2Preset> presets;
    int versionMajor = 2, versionMinor = 1;
    bool padOddChunks = true;
    std::string bankName = "Test Font";
};

// Test signals.
std::vector<std::int16_t> sineFrames(std::size_t frameCount, double periodFrames, double amplitude = 16000.0);
std::vector<std::int16_t> constantFrames(std::size_t frameCount, std::int16_t value);

// A one-preset, one-instrument, one-sample file: the sample is a sine of the given period (in
// frames) and length, root key 60, at 44100 Hz, looped over its whole length when looped is set
// (sampleModes 1). Extra generators go into the instrument zone.
Sf2File simpleSineFont(std::size_t frameCount = 44100, double periodFrames = 100.0, bool looped = true,
                       const std::vector<Sf2Gen>& instrumentGens = {});
// The same bank compressed (version 3): the sine is one Ogg Vorbis stream, written without pad
// bytes as the common compressed-bank writer does.
Sf2File simpleCompressedSineFont(std::size_t frameCount = 44100, double periodFrames = 100.0,
                                 bool looped = true);

} // namespace corvilane::test
