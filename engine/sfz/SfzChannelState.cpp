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
        beginRelease(voice);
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
    // Pitch wheel, volume, the pedal, the controllers and the chosen keyswitch stay: only the notes
    // (and with them the keys held and the note before) and the glide start afresh.
    auto& state = channels[static_cast<std::size_t>(channel)];
    state.glide.resetChannel();
    state.heldKeys.reset();
    state.previousNote = SfzRegionControls::noKey;
    updateChannelPitch(channel);
}

bool SoundFontEngine::SfzState::channelHasActiveVoice(int channel) const noexcept
{
    for (const auto& voice : voices)
        if (voice.active && voice.channel == channel)
            return true;
    return false;
}
