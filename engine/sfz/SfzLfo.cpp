#include "engine/sfz/SfzLfo.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
constexpr double maxSeconds = 86400.0; // a day: longer is as good as never
} // namespace

float sfzLfoSine(double cycles) noexcept
{
    // Folded onto a quarter cycle either side of 0, where a short odd series is within 4e-6 of the
    // sine: far below anything an LFO's depth can make heard, at a fraction of a library sine's cost.
    const auto t = static_cast<float>(cycles - std::floor(cycles));
    const float u = t < 0.25f ? t : (t < 0.75f ? 0.5f - t : t - 1.0f);
    const float z = juce::MathConstants<float>::twoPi * u;
    const float z2 = z * z;
    return z * (1.0f + z2 * (-1.0f / 6.0f + z2 * (1.0f / 120.0f + z2 * (-1.0f / 5040.0f + z2 / 362880.0f))));
}

void SfzLfo::start(const SfzLfoFields& fields, double sampleRate) noexcept
{
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const auto seconds = [](float value)
    {
        return value > 0.0f ? std::fmin(value, maxSeconds) : 0.0;
    };
    const double frequency = fields.freq > 0.0f ? std::fmin(fields.freq, rate * 0.5) : 0.0;
    increment = frequency / rate;
    delaySamples = seconds(fields.delay) * rate;
    fadeSamples = seconds(fields.fade) * rate;
    phase = 0.0;
    elapsed = 0.0;
}

float SfzLfo::step(int numSamples) noexcept
{
    if (elapsed < delaySamples)
    {
        elapsed += numSamples;
        return 0.0f;
    }
    float value = sfzLfoSine(phase);
    if (elapsed < delaySamples + fadeSamples)
    {
        value *= static_cast<float>((elapsed - delaySamples) / fadeSamples);
        elapsed += numSamples;
    }
    phase += increment * numSamples;
    if (phase >= 1.0)
        phase -= std::floor(phase);
    return value;
}
