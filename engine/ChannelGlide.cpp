#include "engine/ChannelGlide.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace
{
// Offsets closer than this are the same pitch: no glide is started for them, and a sweep offset this
// small is no sweep.
constexpr float sameOffsetSemitones = 0.0001f;

// Where a note starts when it sweeps in: the sweep offset, unless there is no glide time or no offset.
float sweepStart(const GlideSettings& settings) noexcept
{
    return (settings.timeMs > 0.0f && std::abs(settings.sweepOffsetSemitones) > sameOffsetSemitones)
               ? settings.sweepOffsetSemitones
               : 0.0f;
}

int glideSampleCount(const GlideSettings& settings) noexcept
{
    const double samples =
        std::nearbyint(static_cast<double>(settings.timeMs) / 1000.0 * settings.sampleRate);
    return std::max(
        1, static_cast<int>(std::min(samples, static_cast<double>(std::numeric_limits<int>::max()))));
}
} // namespace

GlideMode glideModeFromIndex(int index) noexcept
{
    return (index >= 1 && index <= 4) ? static_cast<GlideMode>(index) : GlideMode::sweep;
}

ChannelGlide::ChannelGlide(LastNoteOnReset lastNoteOnResetToUse) : lastNoteOnReset(lastNoteOnResetToUse)
{
    heldNotes.reserve(heldNoteCapacity);
}

float ChannelGlide::heardOffset(GlideMode mode) const noexcept
{
    return (mode == GlideMode::stepped && isRunning()) ? std::round(offset) : offset;
}

void ChannelGlide::startGlideTo(float target, const GlideSettings& settings) noexcept
{
    targetOffset = target;
    if (settings.timeMs > 0.0f && settings.sampleRate > 0.0 &&
        std::abs(offset - target) >= sameOffsetSemitones)
    {
        samplesRemaining = glideSampleCount(settings);
    }
    else
    {
        offset = target;
        samplesRemaining = 0;
    }
}

bool ChannelGlide::advance(int samples) noexcept
{
    if (!isRunning())
        return false;

    if (samplesRemaining > samples)
    {
        offset +=
            (targetOffset - offset) * static_cast<float>(samples) / static_cast<float>(samplesRemaining);
        samplesRemaining -= samples;
    }
    else
    {
        // Lands exactly on the target, and a stepped glide's rounding stops with it.
        offset = targetOffset;
        samplesRemaining = 0;
    }
    return true;
}

void ChannelGlide::startSweep(int key, const GlideSettings& settings) noexcept
{
    offset = sweepStart(settings);
    startGlideTo(0.0f, settings);
    targetNote = lastNote = key;
}

bool ChannelGlide::noteOn(int key, const GlideSettings& settings, bool voiceSounding) noexcept
{
    switch (settings.mode)
    {
    case GlideMode::always:
    case GlideMode::stepped:
        // Slides in from the channel's previous note, even one already released; the first note of
        // the channel sweeps in.
        offset = 0.0f;
        if (settings.timeMs > 0.0f)
            offset = lastNote < 0 ? sweepStart(settings) : static_cast<float>(lastNote - key);
        startGlideTo(0.0f, settings);
        baseNote = targetNote = lastNote = key;
        return true;

    case GlideMode::legato:
        if (baseNote >= 0 && !heldNotes.empty() && voiceSounding)
        {
            appendHeldNote(key);
            if (targetNote != key)
            {
                targetNote = lastNote = key;
                startGlideTo(static_cast<float>(key - baseNote), settings);
            }
            return false;
        }
        resetChannel();
        baseNote = key;
        appendHeldNote(key);
        startSweep(key, settings);
        return true;

    case GlideMode::slide:
        if (baseNote >= 0 && voiceSounding)
        {
            appendHeldNote(key);
            if (targetNote != key)
            {
                targetNote = key;
                startGlideTo(static_cast<float>(key - baseNote), settings);
            }
            return false;
        }
        // A first note starts at its own pitch: Slide has no sweep, and leaves the last note alone.
        resetChannel();
        baseNote = targetNote = key;
        appendHeldNote(key);
        offset = 0.0f;
        startGlideTo(0.0f, settings);
        return true;

    case GlideMode::sweep:
        break;
    }

    startSweep(key, settings);
    return true;
}

GlideNoteOff ChannelGlide::noteOff(int key, const GlideSettings& settings) noexcept
{
    const bool bending = settings.mode == GlideMode::slide || settings.mode == GlideMode::legato;
    if (!bending || baseNote < 0)
        return {key, false};

    for (auto it = heldNotes.rbegin(); it != heldNotes.rend(); ++it)
    {
        if (*it == key)
        {
            heldNotes.erase(std::next(it).base());
            break;
        }
    }

    if (heldNotes.empty())
    {
        // The sounding voice belongs to the base note, whichever key went up last.
        const int soundingNote = baseNote;
        resetChannel();
        return {soundingNote, true};
    }

    if (targetNote == key)
    {
        // Back to the most recent key still held.
        targetNote = heldNotes.back();
        startGlideTo(static_cast<float>(targetNote - baseNote), settings);
        return {-1, true};
    }

    return {};
}

void ChannelGlide::resetChannel() noexcept
{
    baseNote = targetNote = -1;
    if (lastNoteOnReset == LastNoteOnReset::forgotten)
        lastNote = -1;
    offset = targetOffset = 0.0f;
    samplesRemaining = 0;
    // clear() keeps the reserved storage, so the next key press appends without allocating.
    heldNotes.clear();
}

void ChannelGlide::reset() noexcept
{
    resetChannel();
    lastNote = -1;
}

void ChannelGlide::appendHeldNote(int key) noexcept
{
    if (heldNotes.size() >= heldNoteCapacity)
        heldNotes.erase(heldNotes.begin());
    heldNotes.push_back(key);
}
