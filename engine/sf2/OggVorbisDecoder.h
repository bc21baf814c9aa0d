#pragma once

// Decodes one Ogg Vorbis stream held in memory into 16-bit mono frames: the form a compressed
// (version 3) SoundFont stores each of its samples in.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvilane::sf2
{

enum class VorbisDecodeResult
{
    Decoded,
    Undecodable, // not a Vorbis stream, or broken before its end
    TooLong      // the stream claims, or turns out to hold, more than maximumFrames frames
};

struct DecodedVorbis
{
    std::vector<std::int16_t> frames;
    std::uint32_t sampleRate = 0;
};

// Any thread; each call keeps its own decoder state. Never allocates more than maximumFrames
// frames, whatever the stream's pages claim. A stream of several channels keeps its first (a
// SoundFont sample is mono; the other half of a stereo pair is a sample of its own).
VorbisDecodeResult decodeOggVorbis(const unsigned char* bytes, std::size_t byteCount,
                                   std::size_t maximumFrames, DecodedVorbis& out) noexcept;

} // namespace corvilane::sf2
