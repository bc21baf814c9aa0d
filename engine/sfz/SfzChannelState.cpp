// Per-channel note bookkeeping: releases, the sustain pedal, channel resets and pitch glides.
// Audio thread, engine lock held, allocation-free.

#include "engine/sfz/SfzState.h"

#include <cmath>

void SoundFontEngine::SfzState::releaseVoicesOfKey(int channel, int note) noexcept
{
    for (auto& voice : voices)
        if (voice.active && voice.channel == channel && voice.note == note)
            releaseVoice(voice);
}

void SoundFontEngine::SfzState::releaseDeferredVoices(int channel) noexcept
{
    for (auto& voice : voices)
    {
        if (!voice.active || voice.channel != channel || !voice.sustained)
            continue;
        voice.sustained = false;
        voice.looping = false;
        voice.envelope.noteOff();
    }
}

void SoundFontEngine::SfzState::killChannelVoices(int channel) noexcept
{
    for (auto& voice : voices)
        if (voice.active && voice.channel == channel)
            stopVoice(voice);
}

void SoundFontEngine::SfzState::resetChannelState(int channel) noexcept
{
    auto& state = channels[static_cast<std::size_t>(channel)];
    state.baseNote = state.targetNote = state.lastNote = -1;
    state.glideOffset = 0.0f;
    state.glideTarget = 0.0f;
    state.glideRemaining = 0;
    // clear() keeps the storage reserved at load, so the next key press appends without allocating.
    state.heldNotes.clear();
    updateChannelPitch(channel);
}

void SoundFontEngine::SfzState::beginGlide(int channel, float target) noexcept
{
    auto& state = channels[static_cast<std::size_t>(channel)];
    state.glideTarget = target;
    if (glissandoTimeMs > 0.0f && sampleRate > 0.0 && std::abs(state.glideOffset - target) >= 0.0001f)
    {
        // The offset itself moves while rendering, in 32-sample steps.
        const double samples = std::nearbyint(static_cast<double>(glissandoTimeMs) / 1000.0 * sampleRate);
        state.glideRemaining = juce::jmax(1, static_cast<int>(juce::jmin(samples, 2147483647.0)));
    }
    else
    {
        state.glideOffset = target;
        state.glideRemaining = 0;
    }
    updateChannelPitch(channel);
}

bool SoundFontEngine::SfzState::channelHasActiveVoice(int channel) const noexcept
{
    for (const auto& voice : voices)
        if (voice.active && voice.channel == channel)
            return true;
    return false;
}

void SoundFontEngine::SfzState::appendHeldNote(ChannelState& state, int key) noexcept
{
    // The list only outgrows its reserve when keys are pressed again and again without ever being
    // released; then the oldest entry makes room instead of the audio thread allocating.
    if (state.heldNotes.size() >= state.heldNotes.capacity())
        state.heldNotes.erase(state.heldNotes.begin());
    state.heldNotes.push_back(key);
}

float SoundFontEngine::SfzState::sweepStart() const noexcept
{
    return (glissandoTimeMs > 0.0f && std::abs(sweepOffsetSemitones) > 0.0001f) ? sweepOffsetSemitones : 0.0f;
}
