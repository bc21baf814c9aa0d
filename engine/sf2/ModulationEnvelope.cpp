#include "sf2/ModulationEnvelope.h"

#include "sf2/Modulators.h"

#include <algorithm>

namespace corvilane::sf2
{

void ModulationEnvelope::start(const ModulationEnvelopeTimes& times) noexcept
{
    t = times;
    current = Stage::Delay;
    elapsed = 0;
    level = 0;
}

void ModulationEnvelope::release() noexcept
{
    if (current != Stage::Finished)
        current = Stage::Release;
}

void ModulationEnvelope::advance(int sampleCount) noexcept
{
    float remaining = float(sampleCount);
    while (remaining > 0.0f && current != Stage::Finished)
    {
        switch (current)
        {
        case Stage::Delay:
        case Stage::Attack:
        case Stage::Hold:
        {
            const float length = current == Stage::Delay    ? t.delay
                                 : current == Stage::Attack ? t.attack
                                                            : t.hold;
            const float left = length - elapsed;
            if (left > remaining)
            {
                elapsed += remaining;
                remaining = 0;
                if (current == Stage::Attack)
                    level = convexCurve(elapsed / length);
            }
            else
            {
                remaining -= std::max(left, 0.0f);
                elapsed = 0;
                if (current == Stage::Delay)
                {
                    current = Stage::Attack;
                }
                else
                {
                    level = 1;
                    current = current == Stage::Attack ? Stage::Hold : Stage::Decay;
                }
            }
            break;
        }
        case Stage::Decay:
        {
            const float sustain = std::clamp(t.sustainLevel, 0.0f, 1.0f);
            const float rate = 1.0f / std::max(t.decay, 1.0f);
            const float needed = (level - sustain) / rate;
            if (needed > remaining)
            {
                level -= remaining * rate;
                remaining = 0;
            }
            else
            {
                remaining -= std::max(needed, 0.0f);
                level = sustain;
                current = Stage::Sustain;
            }
            break;
        }
        case Stage::Sustain:
            level = std::clamp(t.sustainLevel, 0.0f, 1.0f);
            remaining = 0;
            break;
        case Stage::Release:
        {
            const float rate = 1.0f / std::max(t.release, 1.0f);
            level -= remaining * rate;
            remaining = 0;
            if (level <= 0.0f)
            {
                level = 0;
                current = Stage::Finished;
            }
            break;
        }
        case Stage::Finished:
            break;
        }
    }
}

} // namespace corvilane::sf2
