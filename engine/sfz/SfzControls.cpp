// The playing controls that decide whether a region answers: keyswitches, controller, bend and
// aftertouch ranges, trigger=first/legato, and regions started by a controller crossing into a range.
// Audio thread, engine lock held, allocation-free.

#include "engine/sfz/SfzState.h"

bool SoundFontEngine::SfzState::regionAnswers(const Region& region, int channel, int note,
                                              SfzTriggerMode mode) const noexcept
{
    const auto& state = channels[static_cast<std::size_t>(channel)];

    if (controllerTriggeredRegion != nullptr)
    {
        if (&region != controllerTriggeredRegion)
            return false;
    }
    else if (mode == SfzTriggerMode::release)
    {
        if (region.trigger != SfzTriggerMode::release)
            return false;
        if (region.controls.rtDead == 0 && !releasedKeyWasSounding)
            return false;
    }
    else
    {
        // A region a controller starts is not played from the keys as well.
        if (region.trigger == SfzTriggerMode::release || !region.controls.controllerTriggers.empty())
            return false;
        if (region.trigger == SfzTriggerMode::first || region.trigger == SfzTriggerMode::legato)
        {
            // The key itself is already counted as held.
            const bool otherKeyHeld =
                state.heldKeys.count() > (state.heldKeys.test(static_cast<std::size_t>(note)) ? 1u : 0u);
            if (otherKeyHeld != (region.trigger == SfzTriggerMode::legato))
                return false;
        }
    }

    if (!region.limitsNotes)
        return true;

    const auto& controls = region.controls;
    constexpr int noKey = SfzRegionControls::noKey;
    if (controls.swLast != noKey && state.lastKeyswitch != controls.swLast)
        return false;
    if (controls.swDown != noKey && !state.heldKeys.test(static_cast<std::size_t>(controls.swDown)))
        return false;
    if (controls.swUp != noKey && state.heldKeys.test(static_cast<std::size_t>(controls.swUp)))
        return false;
    if (controls.swPrevious != noKey && state.previousNote != controls.swPrevious)
        return false;

    const int bend = state.pitchWheel - 8192;
    if (bend < controls.loBend || bend > controls.hiBend)
        return false;
    if (state.channelAftertouch < controls.loChanaft || state.channelAftertouch > controls.hiChanaft)
        return false;

    for (const auto& range : controls.controllerConditions)
        if (!range.contains(state.controllers[static_cast<std::size_t>(range.controller)]))
            return false;
    return true;
}

bool SoundFontEngine::SfzState::noteKeyswitchPressed(int channel, int key) noexcept
{
    auto& state = channels[static_cast<std::size_t>(channel)];
    const auto index = static_cast<std::size_t>(key);
    state.heldKeys.set(index);
    // Only a key that chooses an articulation moves the latch: a spare key of the keyswitch range
    // keeps the one chosen before.
    if (latchedKeyswitches.test(index))
        state.lastKeyswitch = key;
    return silentKeyswitches.test(index);
}

void SoundFontEngine::SfzState::startControllerTriggeredVoices(int channel, int controller, int previousValue,
                                                               int value) noexcept
{
    // Once per crossing: a controller that moves within the range, or out of it, starts nothing.
    for (const auto& regionPointer : regions)
    {
        const Region& region = *regionPointer;
        bool crossed = false;
        for (const auto& range : region.controls.controllerTriggers)
            crossed = crossed || (range.controller == controller && range.contains(value) &&
                                  !range.contains(previousValue));
        if (!crossed)
            continue;

        // The region sounds at its own pitch and full velocity whatever value the controller reached,
        // as the reference players do: a pedal noise is recorded at the level it should play at.
        controllerTriggeredRegion = &region;
        startVoicesForNote(channel, region.pitchKeycenter, 127, SfzTriggerMode::attack);
        controllerTriggeredRegion = nullptr;
    }
}

void SoundFontEngine::SfzState::limitRegionPolyphony(const Region& region, int channel, int note,
                                                     int velocity) noexcept
{
    // Only voices not yet released count: a voice fading out no longer takes a place. A voice taken
    // over fades with its release whatever the pedal or a one-shot would otherwise keep.
    const auto sounding = [&](const Voice& voice)
    {
        return voice.active && voice.channel == channel && (voice.held || voice.sustained);
    };
    const auto takeOver = [](Voice& voice)
    {
        voice.held = false;
        voice.sustained = false;
        voice.looping = false;
        voice.envelope.noteOff();
    };
    // Releases the oldest voices that match until fewer than limit remain; returns when none is left
    // to take.
    const auto makeRoom = [&](int limit, auto&& matches)
    {
        for (;;)
        {
            int count = 0;
            Voice* oldest = nullptr;
            for (auto& voice : voices)
            {
                if (!sounding(voice) || !matches(voice, false))
                    continue;
                ++count;
                if (matches(voice, true) && (oldest == nullptr || voice.startOrder < oldest->startOrder))
                    oldest = &voice;
            }
            if (count < limit || oldest == nullptr)
                return;
            takeOver(*oldest);
        }
    };

    if (region.controls.polyphony > 0)
        makeRoom(region.controls.polyphony,
                 [&](const Voice& voice, bool) { return voice.region.get() == &region; });

    if (region.controls.groupPolyphony > 0)
        makeRoom(region.controls.groupPolyphony,
                 [&](const Voice& voice, bool)
                 {
                     return voice.region != nullptr && voice.region->controls.groupPolyphony > 0 &&
                            voice.region->controls.polyphonyGroup == region.controls.polyphonyGroup;
                 });

    if (region.controls.notePolyphony > 0)
        makeRoom(region.controls.notePolyphony,
                 [&](const Voice& voice, bool mayBeTaken)
                 {
                     if (voice.note != note || voice.region == nullptr || voice.region->group != region.group)
                         return false;
                     return !mayBeTaken || region.controls.noteSelfmask == 0 || voice.velocity <= velocity;
                 });
}

float SoundFontEngine::SfzState::releaseDecayGain(const Region& region, int channel, int note) const noexcept
{
    const auto& state = channels[static_cast<std::size_t>(channel)];
    const auto heldSamples = renderedSamples - state.noteOnSamples[static_cast<std::size_t>(note)];
    const double seconds = static_cast<double>(heldSamples) / sampleRate;
    return juce::Decibels::decibelsToGain(static_cast<float>(-region.controls.rtDecay * seconds), -200.0f);
}
