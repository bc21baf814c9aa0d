#include "sf2/RiffReader.h"

namespace corvilane::sf2
{

std::uint16_t readLe16(const unsigned char* bytes) noexcept
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t readLe32(const unsigned char* bytes) noexcept
{
    return std::uint32_t(bytes[0]) | (std::uint32_t(bytes[1]) << 8) | (std::uint32_t(bytes[2]) << 16) |
           (std::uint32_t(bytes[3]) << 24);
}

namespace
{
bool isContainer(std::uint32_t id) noexcept
{
    return id == fourCC("RIFF") || id == fourCC("LIST");
}
} // namespace

bool RiffChunkIterator::next(RiffChunk& chunk) noexcept
{
    if (malformed || position >= limit)
        return false;
    // A lone pad byte or a few stray bytes at the end of a list end it; anything shorter than a
    // header cannot be a chunk.
    if (limit - position < 8)
    {
        malformed = limit - position > 1;
        return false;
    }
    unsigned char header[12];
    if (!source.read(position, header, 8))
    {
        malformed = true;
        return false;
    }
    chunk.id = readLe32(header);
    chunk.size = readLe32(header + 4);
    chunk.dataOffset = position + 8;
    chunk.listType = 0;
    if (chunk.size > limit - chunk.dataOffset)
    {
        malformed = true;
        return false;
    }
    if (isContainer(chunk.id))
    {
        if (chunk.size < 4 || !source.read(chunk.dataOffset, header + 8, 4))
        {
            malformed = true;
            return false;
        }
        chunk.listType = readLe32(header + 8);
    }
    position = chunk.dataOffset + chunk.size;
    if ((chunk.size & 1u) != 0 && !padByteMissing(position))
        ++position;
    return true;
}

// Chunks are word aligned: an odd-sized chunk is followed by one pad byte, always written as zero.
// The writer of most compressed (version 3) banks leaves the pad out, so a chunk header that starts
// right where the pad should be (a non-zero byte opening four printable characters) is taken as
// the next chunk instead.
bool RiffChunkIterator::padByteMissing(std::uint64_t padOffset) noexcept
{
    unsigned char id[4];
    if (limit - padOffset < 8 || !source.read(padOffset, id, 4) || id[0] == 0)
        return false;
    for (const unsigned char c : id)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

bool readRiffForm(ByteReader& reader, std::uint32_t formType, RiffChunk& form) noexcept
{
    RiffChunkIterator top(reader, 0, reader.size());
    if (!top.next(form))
        return false;
    return form.id == fourCC("RIFF") && form.listType == formType;
}

} // namespace corvilane::sf2
