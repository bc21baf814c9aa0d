#include "sf2/Lfo.h"

#include <cmath>

namespace corvilane::sf2
{

void Lfo::start(float delaySamples, float cyclesPerSample) noexcept
{
    delay = delaySamples;
    increment = cyclesPerSample;
    elapsed = 0;
    phase = 0;
}

void Lfo::setRate(float delaySamples, float cyclesPerSample) noexcept
{
    delay = delaySamples;
    increment = cyclesPerSample;
}

void Lfo::advance(int sampleCount) noexcept
{
    float remaining = float(sampleCount);
    if (elapsed < delay)
    {
        const float left = delay - elapsed;
        if (left >= remaining)
        {
            elapsed += remaining;
            return;
        }
        elapsed = delay;
        remaining -= left;
    }
    phase += remaining * increment;
    if (phase >= 1.0f)
        phase -= float(static_cast<long>(phase));
}

float Lfo::value() const noexcept
{
    if (elapsed < delay)
        return 0.0f;
    if (phase < 0.25f)
        return 4.0f * phase;
    if (phase < 0.75f)
        return 2.0f - 4.0f * phase;
    return 4.0f * phase - 4.0f;
}

} // namespace corvilane::sf2
