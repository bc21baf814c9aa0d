#include "engine/sfz/SfzLfo.h"
#include "engine/sfz/SfzProcessorClones.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
constexpr double maxSeconds = 86400.0; // a day: longer is as good as never
constexpr int sampleAndHoldWave = 12;
} // namespace

float sfzLfoSine(double cycles) noexcept
{
    // Folded onto a quarter cycle either side of 0, where a short odd series is within 4e-6 of the
    // sine: far below anything an LFO's depth can make heard, at a fraction of a library sine's cost.
    const auto t = static_cast<float>(cycles - std::floor(cycles));
    const float u = t < 0.25f ? t : (t < 0.75f ? 0.5f - t : t - 1.0f);
    const float z = juce::MathConstants<float>::twoPi * u;
    // Summed in pairs of terms over powers of z^2: every voice's control step waits on this value.
    const float z2 = z * z, z4 = z2 * z2;
    const float low = (1.0f - z2 * (1.0f / 6.0f)) + z4 * (1.0f / 120.0f - z2 * (1.0f / 5040.0f));
    return z * (low + z4 * z4 * (1.0f / 362880.0f));
}

float sfzLfoWave(int wave, double cycles) noexcept
{
    const auto t = static_cast<float>(cycles - std::floor(cycles));
    switch (wave)
    {
    case 0: // triangle, rising from 0
        return t < 0.25f ? 4.0f * t : (t < 0.75f ? 2.0f - 4.0f * t : 4.0f * t - 4.0f);
    case 1:
        return sfzLfoSine(cycles);
    case 2: // pulses: 1 for the first part of the cycle, 0 for the rest
        return t < 0.75f ? 1.0f : 0.0f;
    case 3:
        return t < 0.5f ? 1.0f : 0.0f;
    case 4:
        return t < 0.25f ? 1.0f : 0.0f;
    case 5:
        return t < 0.125f ? 1.0f : 0.0f;
    case 6: // saw up
        return 2.0f * t - 1.0f;
    case 7: // saw down
        return 1.0f - 2.0f * t;
    default:
        return 0.0f;
    }
}

void SfzLfo::setFrequency(double hz) noexcept
{
    // NaN fails the comparison and stops the LFO.
    increment = hz > 0.0 ? std::fmin(hz, rate * 0.5) / rate : 0.0;
}

void SfzLfo::startTimes(float freq, float delay, float fade, double sampleRate) noexcept
{
    rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const auto seconds = [](float value)
    {
        return value > 0.0f ? std::fmin(value, maxSeconds) : 0.0;
    };
    const double frequency = freq > 0.0f ? std::fmin(freq, rate * 0.5) : 0.0;
    increment = frequency / rate;
    delaySamples = seconds(delay) * rate;
    fadeSamples = seconds(fade) * rate;
    elapsed = 0.0;
    heldHalf = -1;
}

void SfzLfo::start(const SfzLfoFields& fields, double sampleRate) noexcept
{
    startTimes(fields.freq, fields.delay, fields.fade, sampleRate);
    wave = 1;
    phase = 0.0;
}

void SfzLfo::start(const SfzFlexLfoFields& fields, double sampleRate, std::uint32_t randomSeed) noexcept
{
    startTimes(fields.freq, fields.delay, fields.fade, sampleRate);
    wave = fields.wave;
    // NaN fails the comparison and starts at 0.
    phase = fields.phase > 0.0f && fields.phase < 1.0f ? static_cast<double>(fields.phase) : 0.0;
    randomState = randomSeed | 1u;
}

float SfzLfo::waveValue() noexcept
{
    if (wave == 1)
        return sfzLfoSine(phase);
    if (wave != sampleAndHoldWave)
        return sfzLfoWave(wave, phase);
    // A new level in -1..1 at each half cycle, from a small generator of the voice's own.
    const int half = phase < 0.5 ? 0 : 1;
    if (half != heldHalf)
    {
        heldHalf = half;
        randomState = randomState * 1664525u + 1013904223u;
        heldValue = static_cast<float>(randomState >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }
    return heldValue;
}

// Built for AVX2 with fused multiply-add as well: an LFO steps at every control step of every voice.
SFZ_AVX2_CLONE
float SfzLfo::step(int numSamples) noexcept
{
    if (elapsed < delaySamples)
    {
        elapsed += numSamples;
        return 0.0f;
    }
    float value = waveValue();
    if (elapsed < delaySamples + fadeSamples)
    {
        value *= static_cast<float>((elapsed - delaySamples) / fadeSamples);
        elapsed += numSamples;
    }
    phase += increment * numSamples;
    if (phase >= 1.0)
    {
        phase -= std::floor(phase);
        heldHalf = -1;
    }
    return value;
}
