#pragma once

// Writes small RIFF/WAVE files for test fixtures, with full control over the header (a sample rate
// of 0, many channels) so that tests can build the odd files real instruments ship with.

#include <cstdint>
#include <string>
#include <vector>

namespace corvilane::test
{
enum class WavEncoding
{
    pcm16,  // 16-bit integers: values are scaled by 32767 and clipped to -1..1
    float32 // 32-bit IEEE floats, written exactly
};

struct WavFormat
{
    int channels = 1;
    std::uint32_t sampleRate = 44100;
    WavEncoding encoding = WavEncoding::float32;
    // A sampler loop stored in a smpl chunk (first and last frame, both inclusive, as the chunk has
    // them); none when loopStart is negative.
    int loopStart = -1, loopLast = -1;
};

// interleaved holds frames one after another, each with format.channels values. Returns false when
// the file cannot be written.
bool writeWavFile(const std::string& path, const std::vector<float>& interleaved, const WavFormat& format);

// The bytes of such a file, for tests that corrupt or cut them.
std::vector<std::uint8_t> makeWavBytes(const std::vector<float>& interleaved, const WavFormat& format);
} // namespace corvilane::test
