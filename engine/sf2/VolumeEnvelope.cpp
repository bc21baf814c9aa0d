#include "sf2/VolumeEnvelope.h"

#include <algorithm>
#include <cmath>

namespace corvilane::sf2
{

namespace
{
constexpr float kFullSwingDb = 100.0f;
}

void VolumeEnvelope::start(const VolumeEnvelopeTimes& times) noexcept
{
    t = times;
    current = Stage::Delay;
    elapsed = 0;
    level = 0;
}

void VolumeEnvelope::release() noexcept
{
    if (current == Stage::Release || current == Stage::Finished)
        return;
    if (current == Stage::Delay)
    {
        current = Stage::Finished; // never sounded
        return;
    }
    const float db = attenuationDb();
    level = db;
    current = db >= kSilentDb ? Stage::Finished : Stage::Release;
}

float VolumeEnvelope::amplitude() const noexcept
{
    switch (current)
    {
    case Stage::Delay:
    case Stage::Finished:
        return 0.0f;
    case Stage::Attack:
        return level;
    case Stage::Hold:
        return 1.0f;
    default:
        if (level != convertedDb)
        {
            convertedDb = level;
            convertedAmplitude = std::pow(10.0f, level * (-1.0f / 20.0f));
        }
        return convertedAmplitude;
    }
}

float VolumeEnvelope::attenuationDb() const noexcept
{
    switch (current)
    {
    case Stage::Delay:
    case Stage::Finished:
        return kSilentDb;
    case Stage::Attack:
        return level > 0.0f ? std::min(kSilentDb, -20.0f * std::log10(level)) : kSilentDb;
    case Stage::Hold:
        return 0.0f;
    default:
        return level;
    }
}

float VolumeEnvelope::advance(int sampleCount) noexcept
{
    float remaining = float(sampleCount);
    while (remaining > 0.0f && current != Stage::Finished)
    {
        switch (current)
        {
        case Stage::Delay:
        {
            const float left = t.delay - elapsed;
            if (left > remaining)
            {
                elapsed += remaining;
                remaining = 0;
            }
            else
            {
                remaining -= std::max(left, 0.0f);
                current = Stage::Attack;
                elapsed = 0;
                level = 0;
            }
            break;
        }
        case Stage::Attack:
        {
            const float left = t.attack - elapsed;
            if (left > remaining)
            {
                elapsed += remaining;
                remaining = 0;
                level = elapsed / t.attack;
            }
            else
            {
                remaining -= std::max(left, 0.0f);
                current = Stage::Hold;
                elapsed = 0;
                level = 1;
            }
            break;
        }
        case Stage::Hold:
        {
            const float left = t.hold - elapsed;
            if (left > remaining)
            {
                elapsed += remaining;
                remaining = 0;
            }
            else
            {
                remaining -= std::max(left, 0.0f);
                current = Stage::Decay;
                level = 0; // 0 dB
            }
            break;
        }
        case Stage::Decay:
        {
            const float sustain = std::clamp(t.sustainDb, 0.0f, kSilentDb);
            const float rate = kFullSwingDb / std::max(t.decay, 1.0f);
            const float needed = (sustain - level) / rate;
            if (needed > remaining)
            {
                level += remaining * rate;
                remaining = 0;
            }
            else
            {
                remaining -= std::max(needed, 0.0f);
                level = sustain;
                // A sustain level at or below the audible floor means the note dies after decay.
                current = sustain >= kSilentDb ? Stage::Finished : Stage::Sustain;
            }
            break;
        }
        case Stage::Sustain:
            level = std::clamp(t.sustainDb, 0.0f, kSilentDb);
            remaining = 0;
            break;
        case Stage::Release:
        {
            const float rate = kFullSwingDb / std::max(t.release, 1.0f);
            level += remaining * rate;
            remaining = 0;
            if (level >= kSilentDb)
                current = Stage::Finished;
            break;
        }
        case Stage::Finished:
            break;
        }
    }
    return amplitude();
}

} // namespace corvilane::sf2
