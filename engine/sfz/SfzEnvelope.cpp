#include "engine/sfz/SfzEnvelope.h"

#include <algorithm>
#include <cmath>

namespace
{
// Decay and release fall by e^-9 (about -78 dB) over their time, where the voice is inaudible.
constexpr double fallPerTime = 9.0;
// A day of samples: any longer time is as good as endless, and the count stays inside an int.
constexpr double maxSeconds = 86400.0;

int toSamples(float seconds, double sampleRate) noexcept
{
    const double clamped = seconds > 0.0f ? std::fmin(static_cast<double>(seconds), maxSeconds) : 0.0;
    return static_cast<int>(std::lround(clamped * sampleRate));
}

float fallFactor(int samples) noexcept
{
    return samples > 0 ? static_cast<float>(std::exp(-fallPerTime / samples)) : 0.0f;
}

// factor^count by squaring: a handful of products for a control step, where a library power would
// cost more than the step's other work.
float power(float factor, int count) noexcept
{
    float result = 1.0f;
    for (; count > 0; count >>= 1, factor *= factor)
        if ((count & 1) != 0)
            result *= factor;
    return result;
}
} // namespace

void SfzAmpEnvelope::start(const SfzEnvelopeTimes& times, double sampleRate) noexcept
{
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const auto unit = [](float value)
    {
        return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    };
    sustainLevel = unit(times.sustain);
    const int attackSamples = toSamples(times.attack, rate);
    attackStep = attackSamples > 0 ? 1.0f / static_cast<float>(attackSamples) : 1.0f;
    holdSamples = toSamples(times.hold, rate);
    decaySamples = toSamples(times.decay, rate);
    decayFactor = fallFactor(decaySamples);
    releaseSamples = std::max(1, toSamples(times.release, rate));
    releaseFactor = fallFactor(releaseSamples);

    level = unit(times.start);
    samplesLeft = toSamples(times.delay, rate);
    stage = Stage::delay;
    if (samplesLeft == 0)
        enterAttack();
}

void SfzAmpEnvelope::enterAttack() noexcept
{
    stage = Stage::attack;
    // Counted rather than compared: steps of 1/n in float need not add up to exactly 1 after n.
    samplesLeft = static_cast<int>(std::ceil((1.0f - level) / attackStep - 1.0e-3f));
    if (attackStep >= 1.0f || samplesLeft <= 0)
        enterHold(); // no attack time: the note starts at full level, straight into hold or decay
}

void SfzAmpEnvelope::enterHold() noexcept
{
    level = 1.0f;
    samplesLeft = holdSamples;
    stage = Stage::hold;
    if (samplesLeft == 0)
        enterDecay();
}

void SfzAmpEnvelope::enterDecay() noexcept
{
    stage = Stage::decay;
    samplesLeft = decaySamples;
    if (samplesLeft == 0 || level <= sustainLevel)
    {
        level = sustainLevel;
        stage = Stage::sustain;
    }
}

void SfzAmpEnvelope::noteOff() noexcept
{
    if (stage == Stage::idle || stage == Stage::release)
        return;
    stage = Stage::release;
    samplesLeft = releaseSamples;
}

void SfzAmpEnvelope::reset() noexcept
{
    stage = Stage::idle;
    level = 0.0f;
}

float SfzAmpEnvelope::getNextSample() noexcept
{
    switch (stage)
    {
    case Stage::idle:
        return 0.0f;
    case Stage::delay:
        if (--samplesLeft <= 0)
            enterAttack();
        return 0.0f;
    case Stage::attack:
        level += attackStep;
        if (--samplesLeft <= 0 || level >= 1.0f)
        {
            enterHold();
            return 1.0f;
        }
        return level;
    case Stage::hold:
        if (--samplesLeft <= 0)
            enterDecay();
        return 1.0f;
    case Stage::decay:
        level *= decayFactor;
        if (--samplesLeft <= 0 || level <= sustainLevel)
        {
            level = sustainLevel;
            stage = Stage::sustain;
        }
        return level;
    case Stage::sustain:
        return level;
    case Stage::release:
        level *= releaseFactor;
        if (--samplesLeft <= 0)
            reset();
        return level;
    }
    return 0.0f;
}

float SfzAmpEnvelope::advance(int numSamples) noexcept
{
    const float first = getNextSample();
    skip(numSamples - 1);
    return first;
}

void SfzAmpEnvelope::skip(int numSamples) noexcept
{
    // The same stage changes as stepping sample by sample: each stage takes what it has left of the
    // count, then hands the rest to the next.
    while (numSamples > 0)
    {
        const int taken = std::min(numSamples, std::max(samplesLeft, 1));
        switch (stage)
        {
        case Stage::idle:
        case Stage::sustain:
            return;
        case Stage::delay:
            samplesLeft -= taken;
            if (samplesLeft <= 0)
                enterAttack();
            break;
        case Stage::attack:
            level += attackStep * static_cast<float>(taken);
            samplesLeft -= taken;
            if (samplesLeft <= 0 || level >= 1.0f)
                enterHold();
            break;
        case Stage::hold:
            samplesLeft -= taken;
            if (samplesLeft <= 0)
                enterDecay();
            break;
        case Stage::decay:
            level *= power(decayFactor, taken);
            samplesLeft -= taken;
            if (samplesLeft <= 0 || level <= sustainLevel)
            {
                level = sustainLevel;
                stage = Stage::sustain;
            }
            break;
        case Stage::release:
            level *= power(releaseFactor, taken);
            samplesLeft -= taken;
            if (samplesLeft <= 0)
                reset();
            break;
        }
        numSamples -= taken;
    }
}
