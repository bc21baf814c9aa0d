// Per-channel note bookkeeping: releases, the sustain pedal and channel resets.
// Audio thread, engine lock held, allocation-free.

#include "engine/sfz/SfzState.h"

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
    // Pitch wheel, volume and the pedal stay: only the notes and the glide start afresh.
    channels[static_cast<std::size_t>(channel)].glide.resetChannel();
    updateChannelPitch(channel);
}

bool SoundFontEngine::SfzState::channelHasActiveVoice(int channel) const noexcept
{
    for (const auto& voice : voices)
        if (voice.active && voice.channel == channel)
            return true;
    return false;
}
