#include "engine/sfz/SfzGenerators.h"

#include <cmath>

namespace
{
// Noise is a second of white noise at 48 kHz: long enough that its loop is not heard as a pitch.
constexpr int noiseFrames = 48000;
constexpr double noiseRate = 48000.0;

// Middle C, the key centre of a region that names none: a generator there sounds that key's pitch.
const double middleCHz = 440.0 * std::exp2((60 - 69) / 12.0);

// The table holds its first frame again at the end, so the frame before the loop end interpolates
// towards the cycle's start as a wrap would.
std::shared_ptr<SfzSampleData> makeTable(int frames)
{
    return std::make_shared<SfzSampleData>(SfzSampleWidth::float32, 1, frames, frames);
}

LoadedSample makeLoopingTable(std::shared_ptr<SfzSampleData> buffer, double sampleRate)
{
    const int cycleFrames = buffer->getNumSamples() - 1;
    auto* data = buffer->channelData<float>(0);
    data[cycleFrames] = data[0];

    LoadedSample sample;
    sample.sampleData = std::move(buffer);
    sample.sourceSampleRate = sampleRate;
    sample.loopStart = 0;
    sample.loopEnd = cycleFrames;
    return sample;
}
} // namespace

LoadedSample makeSfzGeneratorSample(SfzGenerator generator)
{
    if (generator == SfzGenerator::noise)
    {
        auto buffer = makeTable(noiseFrames + 1);
        // A fixed seed: the same instrument sounds the same on every load.
        juce::Random random(0x5eed);
        for (int i = 0; i < noiseFrames; ++i)
            buffer->channelData<float>(0)[i] = random.nextFloat() * 2.0f - 1.0f;
        return makeLoopingTable(std::move(buffer), noiseRate);
    }

    auto buffer = makeTable(sfzSineTableFrames + 1);
    for (int i = 0; i < sfzSineTableFrames; ++i)
        buffer->channelData<float>(0)[i] =
            generator == SfzGenerator::sine
                ? static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * i / sfzSineTableFrames))
                : 0.0f;
    return makeLoopingTable(std::move(buffer), middleCHz * sfzSineTableFrames);
}
