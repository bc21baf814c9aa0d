#include "sf2/OggVorbisDecoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace corvilane::sf2
{

namespace
{
// vorbisfile pulls its input through these callbacks: here, from a block of memory.
struct MemoryStream
{
    const unsigned char* bytes;
    std::size_t size;
    std::size_t position;
};

std::size_t readMemory(void* destination, std::size_t itemSize, std::size_t itemCount, void* source)
{
    auto& stream = *static_cast<MemoryStream*>(source);
    if (itemSize == 0)
        return 0;
    const std::size_t items = std::min(itemCount, (stream.size - stream.position) / itemSize);
    std::memcpy(destination, stream.bytes + stream.position, items * itemSize);
    stream.position += items * itemSize;
    return items;
}

int seekMemory(void* source, ogg_int64_t offset, int whence)
{
    auto& stream = *static_cast<MemoryStream*>(source);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<ogg_int64_t>(stream.position);
    else if (whence == SEEK_END)
        base = static_cast<ogg_int64_t>(stream.size);
    else if (whence != SEEK_SET)
        return -1;
    const ogg_int64_t target = base + offset;
    if (target < 0 || target > static_cast<ogg_int64_t>(stream.size))
        return -1;
    stream.position = static_cast<std::size_t>(target);
    return 0;
}

long tellMemory(void* source)
{
    return static_cast<long>(static_cast<MemoryStream*>(source)->position);
}

std::int16_t toFrame(float value) noexcept
{
    // Written so that the loop over a block vectorises: clamp, then round to nearest. NaN fails
    // the comparison and becomes silence.
    const float scaled = value == value ? std::min(std::max(value * 32768.0f, -32768.0f), 32767.0f) : 0.0f;
    return static_cast<std::int16_t>(std::lrint(scaled));
}

class OpenStream
{
public:
    explicit OpenStream(MemoryStream& memory) noexcept
    {
        const ov_callbacks callbacks{readMemory, seekMemory, nullptr, tellMemory};
        opened = ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) == 0;
    }
    ~OpenStream()
    {
        if (opened)
            ov_clear(&file);
    }
    OpenStream(const OpenStream&) = delete;
    OpenStream& operator=(const OpenStream&) = delete;

    bool opened = false;
    OggVorbis_File file{};
};

VorbisDecodeResult decode(const unsigned char* bytes, std::size_t byteCount, std::size_t maximumFrames,
                          DecodedVorbis& out)
{
    MemoryStream memory{bytes, byteCount, 0};
    OpenStream stream(memory);
    if (!stream.opened)
        return VorbisDecodeResult::Undecodable;
    const vorbis_info* info = ov_info(&stream.file, 0);
    if (info == nullptr || info->channels < 1 || info->rate < 1)
        return VorbisDecodeResult::Undecodable;
    out.sampleRate = static_cast<std::uint32_t>(info->rate);

    // The last page's position gives the length up front, so the common case allocates once. It is
    // only a claim: the loop below still stops at maximumFrames.
    const ogg_int64_t claimed = ov_pcm_total(&stream.file, -1);
    if (claimed > 0 && static_cast<std::uint64_t>(claimed) > maximumFrames)
        return VorbisDecodeResult::TooLong;
    out.frames.clear();
    out.frames.reserve(claimed > 0 ? static_cast<std::size_t>(claimed) : 0);

    for (;;)
    {
        float** channels = nullptr;
        int link = 0;
        const long got = ov_read_float(&stream.file, &channels, 4096, &link);
        if (got == 0)
            break;
        if (got == OV_HOLE)
            continue; // a gap in the pages: vorbisfile resynchronises on the next one
        if (got < 0)
            return VorbisDecodeResult::Undecodable;
        const auto count = static_cast<std::size_t>(got);
        if (count > maximumFrames - out.frames.size())
            return VorbisDecodeResult::TooLong;
        // Grow by doubling, but never past the limit, so a stream whose claim was short cannot
        // make the buffer overshoot it.
        if (out.frames.size() + count > out.frames.capacity())
            out.frames.reserve(
                std::min(maximumFrames, std::max(out.frames.size() + count, out.frames.capacity() * 2)));
        const std::size_t at = out.frames.size();
        out.frames.resize(at + count);
        std::int16_t* destination = out.frames.data() + at;
        const float* source = channels[0];
        for (std::size_t i = 0; i < count; ++i)
            destination[i] = toFrame(source[i]);
    }
    if (out.frames.empty())
        return VorbisDecodeResult::Undecodable;
    out.frames.shrink_to_fit();
    return VorbisDecodeResult::Decoded;
}
} // namespace

VorbisDecodeResult decodeOggVorbis(const unsigned char* bytes, std::size_t byteCount,
                                   std::size_t maximumFrames, DecodedVorbis& out) noexcept
{
    try
    {
        return decode(bytes, byteCount, maximumFrames, out);
    }
    catch (...)
    {
        out.frames = {};
        return VorbisDecodeResult::Undecodable; // no memory for a stream this long
    }
}

} // namespace corvilane::sf2
