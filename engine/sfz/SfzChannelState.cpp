// Per-channel note bookkeeping: releases, the sustain and sostenuto pedals and channel resets.
// Audio thread, engine lock held, allocation-free.

#include "engine/sfz/SfzState.h"

void SoundFontEngine::SfzState::releaseVoicesOfKey(int channel, int note) noexcept
{
    for (auto& voice : voices)
        if (voice.active && voice.channel == channel && voice.note == note)
            releaseVoice(voice);
}

bool SoundFontEngine::SfzState::pedalHoldsVoice(const Voice& voice) const noexcept
{
    if (voice.region == nullptr)
        return false;
    const auto& controls = voice.region->controls;
    const auto& state = channels[static_cast<std::size_t>(voice.channel)];
    if (controls.sustainSw != 0 && state.controllers[static_cast<std::size_t>(controls.sustainCc)] >= 64)
        return true;
    return controls.sostenutoSw != 0 && voice.sostenutoHeld && state.sostenutoPedal;
}

void SoundFontEngine::SfzState::releaseDeferredVoices(int channel) noexcept
{
    for (auto& voice : voices)
    {
        if (!voice.active || voice.channel != channel || !voice.sustained || pedalHoldsVoice(voice))
            continue;
        voice.sustained = false;
        voice.looping = false;
        voice.envelope.noteOff();
    }
}

void SoundFontEngine::SfzState::handlePedals(int channel, int controller, int previousValue,
                                             int value) noexcept
{
    auto& state = channels[static_cast<std::size_t>(channel)];
    const bool down = value >= 64;
    if (controller == SfzRegionControls::sostenutoPedalController && down != state.sostenutoPedal)
    {
        state.sostenutoPedal = down;
        // The sostenuto pedal catches the notes sounding as it goes down, held or already waiting for
        // the sustain pedal, and no later ones; lifted, it lets all of them go.
        for (auto& voice : voices)
            if (voice.active && voice.channel == channel)
                voice.sostenutoHeld = down && (voice.held || voice.sustained);
        if (!down)
            releaseDeferredVoices(channel);
    }
    if (controller == SfzRegionControls::sustainPedalController)
        state.sustainPedal = down;
    if (sustainControllers.test(static_cast<std::size_t>(controller)) && previousValue >= 64 && !down)
        releaseDeferredVoices(channel);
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
