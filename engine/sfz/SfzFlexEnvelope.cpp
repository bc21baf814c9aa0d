#include "engine/sfz/SfzFlexEnvelope.h"

#include <algorithm>
#include <cmath>

float sfzFlexCurve(float t, float shape) noexcept
{
    if (shape == 0.0f)
        return t;
    return shape > 0.0f ? std::pow(t, 1.0f + shape) : 1.0f - std::pow(1.0f - t, 1.0f - shape);
}

void SfzFlexEnvelope::start(const SfzFlexEnvelopeFields& newFields, double sampleRate) noexcept
{
    fields = &newFields;
    rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    released = false;
    holding = false;
    to = 0.0f;
    enterSegment(0);
}

void SfzFlexEnvelope::enterSegment(int point) noexcept
{
    // Segments of no time are crossed at once; the sustain point stops the walk until the note-off.
    from = to;
    for (segment = point; segment < fields->points; ++segment)
    {
        const auto index = static_cast<std::size_t>(segment);
        segmentSamples = static_cast<double>(fields->time[index]) * rate;
        elapsed = 0.0;
        shape = fields->shape[index];
        to = fields->level[index];
        if (segmentSamples >= 1.0)
            return;
        from = to;
        if (!released && segment == fields->sustain)
        {
            holding = true;
            return;
        }
    }
    holding = true; // past the last point: the last level holds
}

void SfzFlexEnvelope::noteOff() noexcept
{
    if (released || fields == nullptr)
        return;
    released = true;
    // Before or on the sustain point, the note-off goes straight on from where the level stands now
    // to the points after the sustain point.
    if (segment <= fields->sustain)
    {
        to = levelNow();
        holding = false;
        enterSegment(fields->sustain + 1);
    }
}

float SfzFlexEnvelope::levelNow() const noexcept
{
    if (holding || segmentSamples < 1.0)
        return to;
    const auto t = static_cast<float>(std::min(1.0, elapsed / segmentSamples));
    return from + (to - from) * sfzFlexCurve(t, shape);
}

float SfzFlexEnvelope::advance(int numSamples) noexcept
{
    if (fields == nullptr)
        return 0.0f;
    const float level = levelNow();
    double left = numSamples;
    while (!holding && left > 0.0)
    {
        const double remaining = segmentSamples - elapsed;
        if (left < remaining)
        {
            elapsed += left;
            break;
        }
        left -= remaining;
        from = to;
        if (!released && segment == fields->sustain)
        {
            holding = true;
            break;
        }
        enterSegment(segment + 1);
    }
    return level;
}
