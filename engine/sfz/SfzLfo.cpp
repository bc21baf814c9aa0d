#include "engine/sfz/SfzLfo.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
constexpr double maxSeconds = 86400.0; // a day: longer is as good as never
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
    float value = 0.0f;
    const double sinceDelay = elapsed - delaySamples;
    if (sinceDelay >= 0.0)
    {
        const double fade = fadeSamples > 0.0 ? juce::jmin(1.0, sinceDelay / fadeSamples) : 1.0;
        value = static_cast<float>(fade * std::sin(juce::MathConstants<double>::twoPi * phase));
        phase += increment * numSamples;
        phase -= std::floor(phase);
    }
    elapsed = juce::jmin(elapsed + numSamples, delaySamples + fadeSamples + 1.0);
    return value;
}
