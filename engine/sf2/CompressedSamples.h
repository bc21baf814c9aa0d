#pragma once

// The samples of a compressed (version 3) SoundFont: each header flagged compressed holds, between
// its start and end bytes in smpl, one Ogg Vorbis stream. They are decoded once, at load, on worker
// threads (one fewer than the machine has cores, at least one), so playback reads them exactly
// like uncompressed frames.
//
// A sample whose stream does not decode, claims more frames than its size allows, or decodes to
// fewer frames than its loop points need is made unplayable (its zones are silent) and described
// by one line in SoundFontData::loadWarnings: one bad sample out of a thousand should not cost the
// user the whole bank.

#include "sf2/ByteReader.h"
#include "sf2/SoundFontData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvilane::sf2
{

struct CompressedSampleRef
{
    std::uint32_t sampleIndex = 0;            // into SoundFontData::samples
    std::uint32_t byteStart = 0, byteEnd = 0; // the stream, in bytes from the start of smpl's data
    std::string name;
};

// Upper bounds on what decoding may allocate, whatever a file claims: each stream at most this many
// frames per byte it occupies (real streams give a few dozen, silence a few hundred) and at most
// kMaxFramesPerStream; streams whose byte ranges overlap share their bytes' allowance, so a whole
// file never decodes to more than kMaxFramesPerCompressedByte frames per byte of smpl.
constexpr std::uint64_t kMaxFramesPerCompressedByte = 1024;
constexpr std::uint64_t kMaxFramesPerStream = std::uint64_t(1) << 31;

// Decodes the streams of refs (each distinct byte range once) into font.decodedStreams and points
// each header at its frames: start 0, end the decoded length, loop points unchanged (they count
// decoded frames from the sample's start), sample rate the stream's own. The reader is read from
// several threads at once. Any thread but the audio thread; blocks until every stream is done.
void decodeCompressedSamples(ByteReader& reader, std::uint64_t sampleDataOffset,
                             std::uint64_t sampleDataBytes, const std::vector<CompressedSampleRef>& refs,
                             SoundFontData& font);

} // namespace corvilane::sf2
