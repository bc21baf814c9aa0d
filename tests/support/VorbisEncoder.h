#pragma once

// Encodes test tones the way compressed SoundFonts store their samples: each sample one Ogg
// Vorbis stream of its own (libvorbisenc). For tests, fuzz seeds and benchmarks.

#include <cstdint>
#include <vector>

namespace corvilane::test
{

// One mono stream at sampleRate; quality runs from -0.1 (smallest) to 1.0 (best).
std::vector<std::uint8_t> encodeOggVorbis(const std::vector<std::int16_t>& frames, int sampleRate,
                                          float quality = 0.5f);

} // namespace corvilane::test
