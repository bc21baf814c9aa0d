/*
 * Serialises float samples into a RIFF/WAVE image with a 16-byte fmt chunk, an optional smpl chunk
 * holding one forward loop, and a data chunk. Every field is little-endian. makeWavBytes works out
 * the chunk sizes before writing anything, so the RIFF size can come first. writeWavFile saves
 * those same bytes to disk.
 */
#include "WavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace corvilane::test
{
namespace
{
void putTag(std::vector<std::uint8_t>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

// Low byte first, so putU32 of 0x12345678 writes 78 56 34 12.
void putU16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    putU16(out, value & 0xffff);
    putU16(out, value >> 16);
}
} // namespace

std::vector<std::uint8_t> makeWavBytes(const std::vector<float>& interleaved, const WavFormat& format)
{
    const bool isFloat = format.encoding == WavEncoding::float32;
    const std::uint32_t bytesPerSample = isFloat ? 4 : 2;
    const auto channels = static_cast<std::uint32_t>(format.channels);
    const auto dataBytes = static_cast<std::uint32_t>(interleaved.size()) * bytesPerSample;

    const bool hasLoop = format.loopStart >= 0;
    // 8 bytes of chunk header, 36 of fixed fields and 24 for the single loop, 68 in all.
    const std::uint32_t smplBytes = hasLoop ? 8 + 36 + 24 : 0;

    std::vector<std::uint8_t> out;
    out.reserve(44 + smplBytes + dataBytes);
    putTag(out, "RIFF");
    // Counts everything after the RIFF header: "WAVE" (4), the fmt chunk (24) and the data header
    // (8) make 36. For example, 100 float samples with no loop give 436, for a 444-byte file.
    putU32(out, 36 + smplBytes + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    putU32(out, 16);
    // Format tag 3 marks IEEE float and 1 marks integer PCM.
    putU16(out, isFloat ? 3 : 1);
    putU16(out, channels);
    putU32(out, format.sampleRate);
    // Byte rate: 44100 Hz stereo pcm16 gives 44100 * 2 * 2 = 176400.
    putU32(out, format.sampleRate * channels * bytesPerSample);
    putU16(out, channels * bytesPerSample);
    putU16(out, bytesPerSample * 8);
    if (hasLoop)
    {
        putTag(out, "smpl");
        putU32(out, 36 + 24);
        for (int field = 0; field < 7; ++field) // manufacturer .. SMPTE offset: unused here
            putU32(out, field == 3 ? 60 : 0);   // the unity note
        putU32(out, 1);                         // one loop
        putU32(out, 0);                         // no sampler data
        putU32(out, 0);                         // loop identifier
        putU32(out, 0);                         // forward loop
        // Both points are written as given, with the last frame inclusive.
        putU32(out, static_cast<std::uint32_t>(format.loopStart));
        putU32(out, static_cast<std::uint32_t>(format.loopLast));
        putU32(out, 0); // fraction
        putU32(out, 0); // play for ever
    }
    putTag(out, "data");
    putU32(out, dataBytes);

    for (const float value : interleaved)
    {
        if (isFloat)
        {
            std::uint32_t bits = 0;
            // Copies the float's bit pattern unchanged, so the file holds the exact value.
            std::memcpy(&bits, &value, sizeof(bits));
            putU32(out, bits);
        }
        else
        {
            // Rounds to nearest, so 0.5 becomes 16384 and -1.0 becomes -32767. The cast to uint16
            // keeps the two's-complement bits, so -1 is written as 0xffff.
            const float clipped = std::clamp(value, -1.0f, 1.0f);
            const auto integer = static_cast<std::int16_t>(std::lround(clipped * 32767.0f));
            putU16(out, static_cast<std::uint16_t>(integer));
        }
    }
    return out;
}

bool writeWavFile(const std::string& path, const std::vector<float>& interleaved, const WavFormat& format)
{
    const auto bytes = makeWavBytes(interleaved, format);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream goes false if the file could not be opened or the write failed.
    return static_cast<bool>(file);
}
} // namespace corvilane::test
