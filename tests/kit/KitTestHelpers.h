#pragma once

// Shared helpers of the kit tests: render a synth into separate channels and measure what came out.

#include "sf2/Sf2Synth.h"
#include "support/SignalMeasures.h"
#include "support/Sf2Writer.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace corvilane::test
{

inline std::unique_ptr<sf2::Synth> loadFont(const Sf2File& file)
{
    return sf2::Synth::loadFromMemory(file.bytes.data(), file.bytes.size());
}

struct Stereo
{
    std::vector<float> left, right;
};

// Renders frameCount frames in blocks of blockSize (an odd block size checks that results do not
// depend on how the host slices time).
inline Stereo renderFrames(sf2::Synth& synth, int frameCount, int blockSize = 256)
{
    Stereo out;
    out.left.reserve(std::size_t(frameCount));
    out.right.reserve(std::size_t(frameCount));
    std::vector<float> buffer;
    for (int done = 0; done < frameCount;)
    {
        const int n = std::min(blockSize, frameCount - done);
        buffer.assign(std::size_t(n) * 2, 123.0f); // render must clear first
        synth.render(buffer.data(), n);
        out.left.insert(out.left.end(), buffer.begin(), buffer.begin() + n);
        out.right.insert(out.right.end(), buffer.begin() + n, buffer.end());
        done += n;
    }
    return out;
}

inline float peak(const std::vector<float>& x, std::size_t begin = 0, std::size_t end = std::size_t(-1))
{
    float p = 0;
    for (std::size_t i = begin; i < std::min(end, x.size()); ++i)
        p = std::max(p, std::fabs(x[i]));
    return p;
}

inline float rms(const std::vector<float>& x, std::size_t begin, std::size_t end)
{
    double sum = 0;
    end = std::min(end, x.size());
    for (std::size_t i = begin; i < end; ++i)
        sum += double(x[i]) * x[i];
    return end > begin ? float(std::sqrt(sum / double(end - begin))) : 0.0f;
}

inline std::string soundFontPath(const char* name)
{
    return std::string(CORVILANE_SOUNDFONT_DIR) + "/" + name;
}

} // namespace corvilane::test
