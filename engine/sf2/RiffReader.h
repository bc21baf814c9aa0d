#pragma once

// Walks the RIFF chunk tree of a SoundFont: every chunk header is checked against the bytes that
// really remain in its parent, so a lying size can never send a read or an allocation past the file.

#include "sf2/ByteReader.h"

#include <cstdint>

namespace corvilane::sf2
{

constexpr std::uint32_t fourCC(const char (&text)[5]) noexcept
{
    return std::uint32_t(std::uint8_t(text[0])) | (std::uint32_t(std::uint8_t(text[1])) << 8) |
           (std::uint32_t(std::uint8_t(text[2])) << 16) | (std::uint32_t(std::uint8_t(text[3])) << 24);
}

struct RiffChunk
{
    std::uint32_t id = 0;
    std::uint64_t dataOffset = 0; // first byte after the 8-byte header
    std::uint32_t size = 0;       // data bytes, without the pad byte
    std::uint32_t listType = 0;   // form type of a RIFF or LIST chunk, else 0
};

// Iterates the chunks laid out between begin and end (the data of a RIFF/LIST chunk).
class RiffChunkIterator
{
public:
    RiffChunkIterator(ByteReader& reader, std::uint64_t begin, std::uint64_t end) noexcept
        : source(reader), position(begin), limit(end)
    {
    }

    // Reads the next chunk header. False at the end of the list or when the header is malformed
    // (check failed() to tell them apart).
    bool next(RiffChunk& chunk) noexcept;
    bool failed() const noexcept { return malformed; }

private:
    bool padByteMissing(std::uint64_t padOffset) noexcept;

    ByteReader& source;
    std::uint64_t position;
    std::uint64_t limit;
    bool malformed = false;
};

// Reads the outer RIFF header of the whole file. False unless it is a RIFF chunk of form type
// formType whose declared size fits inside the reader.
bool readRiffForm(ByteReader& reader, std::uint32_t formType, RiffChunk& form) noexcept;

std::uint16_t readLe16(const unsigned char* bytes) noexcept;
std::uint32_t readLe32(const unsigned char* bytes) noexcept;

} // namespace corvilane::sf2
