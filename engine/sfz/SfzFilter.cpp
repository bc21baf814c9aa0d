#include "engine/sfz/SfzFilter.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
constexpr double minimumCutoffHz = 1.0;
// Just below Nyquist: the prewarped frequency stays finite and the section well conditioned.
constexpr double maximumCutoffFraction = 0.49;

int sectionsOf(SfzFilterType type) noexcept
{
    switch (type)
    {
    case SfzFilterType::lpf4p:
    case SfzFilterType::hpf4p:
        return 2;
    case SfzFilterType::lpf6p:
    case SfzFilterType::hpf6p:
        return 3;
    default:
        return 1;
    }
}
} // namespace

double sfzResonanceToQ(float resonanceDb) noexcept
{
    const double decibels = juce::jlimit(0.0, 40.0, static_cast<double>(resonanceDb));
    return std::pow(10.0, decibels / 20.0);
}

double sfzNoteCutoff(const SfzFilterSettings& settings, int note, float velocity01,
                     float randomBipolar) noexcept
{
    const double cents = static_cast<double>(settings.keytrack) * (note - settings.keycenter) +
                         static_cast<double>(settings.veltrack) * velocity01 +
                         static_cast<double>(settings.random) * randomBipolar;
    return static_cast<double>(settings.cutoff) * std::exp2(cents / 1200.0);
}

void SfzVoiceFilter::start(SfzFilterType newType, double cutoffHz, float resonanceDb, float gainDb,
                           double sampleRate) noexcept
{
    state.fill(0.0f);
    type = newType;
    resonance = resonanceDb;
    gain = gainDb;
    rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    // Fixed for the note, so worked out once rather than at every cutoff move.
    quality = sfzResonanceToQ(resonance);
    // A = sqrt of the linear gain, as the peak and shelf shapes are written in it.
    shelfAmplitude = std::pow(10.0, juce::jlimit(-96.0, 24.0, static_cast<double>(gain)) / 40.0);
    design(cutoffHz);
}

void SfzVoiceFilter::moveCutoff(double cutoffHz) noexcept
{
    design(cutoffHz);
}

void SfzVoiceFilter::design(double cutoffHz) noexcept
{
    // NaN fails both comparisons and ends on the lowest cutoff.
    const double cutoff =
        cutoffHz > minimumCutoffHz ? juce::jmin(cutoffHz, rate * maximumCutoffFraction) : minimumCutoffHz;
    double g = std::tan(juce::MathConstants<double>::pi * cutoff / rate);

    onePole = type == SfzFilterType::lpf1p || type == SfzFilterType::hpf1p;
    if (onePole)
    {
        onePoleHighPass = type == SfzFilterType::hpf1p;
        onePoleGain = static_cast<float>(g / (1.0 + g));
        sections = 1;
        return;
    }

    sections = sectionsOf(type);
    const double q = quality;
    const double a = shelfAmplitude;
    double m0 = 0.0, m1 = 0.0, m2 = 1.0;
    double k = 1.0 / q;
    switch (type)
    {
    case SfzFilterType::hpf2p:
    case SfzFilterType::hpf4p:
    case SfzFilterType::hpf6p:
        m0 = 1.0, m1 = -k, m2 = -1.0;
        break;
    case SfzFilterType::bpf2p:
        m0 = 0.0, m1 = k, m2 = 0.0; // unity at the centre
        break;
    case SfzFilterType::brf2p:
        m0 = 1.0, m1 = -k, m2 = 0.0;
        break;
    case SfzFilterType::pkf2p:
        k = 1.0 / (q * a);
        m0 = 1.0, m1 = k * (a * a - 1.0), m2 = 0.0;
        break;
    case SfzFilterType::lsh:
        g /= std::sqrt(a);
        m0 = 1.0, m1 = k * (a - 1.0), m2 = a * a - 1.0;
        break;
    case SfzFilterType::hsh:
        g *= std::sqrt(a);
        m0 = a * a, m1 = k * (1.0 - a) * a, m2 = 1.0 - a * a;
        break;
    default: // the low-passes
        break;
    }

    const double d1 = 1.0 / (1.0 + g * (g + k));
    a1 = static_cast<float>(d1);
    a2 = static_cast<float>(g * d1);
    a3 = static_cast<float>(g * g * d1);
    mix0 = static_cast<float>(m0);
    mix1 = static_cast<float>(m1);
    mix2 = static_cast<float>(m2);
}

void SfzVoiceFilter::process(float* left, float* right, int numSamples) noexcept
{
    if (right == nullptr || onePole)
    {
        processSide(left, 0, numSamples);
        if (right != nullptr)
            processSide(right, 1, numSamples);
        return;
    }

    // Both sides in one loop: each side's recursion waits on its previous sample, so interleaving
    // two independent ones keeps the processor busy while either waits.
    for (int section = 0; section < sections; ++section)
    {
        float* leftState = state.data() + 2 * section;
        float* rightState = state.data() + 2 * maxSections + 2 * section;
        float l1 = leftState[0], l2 = leftState[1], r1 = rightState[0], r2 = rightState[1];
        for (int i = 0; i < numSamples; ++i)
        {
            const float lv0 = left[i], rv0 = right[i];
            const float lv3 = lv0 - l2, rv3 = rv0 - r2;
            const float lv1 = a1 * l1 + a2 * lv3, rv1 = a1 * r1 + a2 * rv3;
            const float lv2 = l2 + a2 * l1 + a3 * lv3, rv2 = r2 + a2 * r1 + a3 * rv3;
            l1 = 2.0f * lv1 - l1;
            r1 = 2.0f * rv1 - r1;
            l2 = 2.0f * lv2 - l2;
            r2 = 2.0f * rv2 - r2;
            left[i] = mix0 * lv0 + mix1 * lv1 + mix2 * lv2;
            right[i] = mix0 * rv0 + mix1 * rv1 + mix2 * rv2;
        }
        leftState[0] = l1, leftState[1] = l2, rightState[0] = r1, rightState[1] = r2;
    }
}

void SfzVoiceFilter::processSide(float* samples, int side, int numSamples) noexcept
{
    float* sideState = state.data() + side * 2 * maxSections;
    if (onePole)
    {
        float s = sideState[0];
        const float gain = onePoleGain;
        for (int i = 0; i < numSamples; ++i)
        {
            const float input = samples[i];
            const float v = (input - s) * gain;
            const float low = v + s;
            s = low + v;
            samples[i] = onePoleHighPass ? input - low : low;
        }
        sideState[0] = s;
        return;
    }

    for (int section = 0; section < sections; ++section)
    {
        float ic1 = sideState[2 * section];
        float ic2 = sideState[2 * section + 1];
        for (int i = 0; i < numSamples; ++i)
        {
            const float v0 = samples[i];
            const float v3 = v0 - ic2;
            const float v1 = a1 * ic1 + a2 * v3;
            const float v2 = ic2 + a2 * ic1 + a3 * v3;
            ic1 = 2.0f * v1 - ic1;
            ic2 = 2.0f * v2 - ic2;
            samples[i] = mix0 * v0 + mix1 * v1 + mix2 * v2;
        }
        sideState[2 * section] = ic1;
        sideState[2 * section + 1] = ic2;
    }
}
