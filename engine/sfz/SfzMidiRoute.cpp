// The SFZ route of the engine's MIDI handling: notes by glide mode, release triggers, controllers and
// pitch bend. Audio thread, engine lock held, allocation-free.

#include "engine/sfz/SfzState.h"

void SoundFontEngine::SfzState::handleMidiBytes(const juce::uint8* data, int size) noexcept
{
    if (data == nullptr || size < 1)
        return;

    const int status = data[0];
    // Running status never reaches the engine, and system messages mean nothing to the sampler.
    if (status < 0x80 || status >= 0xF0)
        return;

    const int channel = status & 0x0F;
    const int data1 = size > 1 ? (data[1] & 0x7F) : 0;
    const int data2 = size > 2 ? (data[2] & 0x7F) : 0;

    switch (status & 0xF0)
    {
    case 0x90:
        if (data2 > 0)
            handleNoteOn(channel, data1, data2);
        else
            handleNoteOff(channel, data1, 0);
        break;
    case 0x80:
        handleNoteOff(channel, data1, data2);
        break;
    case 0xB0:
        handleController(channel, data1, data2);
        break;
    case 0xA0:
        channels[static_cast<std::size_t>(channel)].polyAftertouch[static_cast<std::size_t>(data1)] =
            static_cast<std::uint8_t>(data2);
        break;
    case 0xD0:
        channels[static_cast<std::size_t>(channel)].channelAftertouch = data1;
        break;
    case 0xE0:
        channels[static_cast<std::size_t>(channel)].pitchWheel = data2 * 128 + data1;
        updateChannelPitch(channel);
        break;
    default:
        // Program changes and everything else: an SFZ instrument has one preset.
        break;
    }
}

void SoundFontEngine::SfzState::handleNoteOn(int channel, int key, int velocity) noexcept
{
    auto& state = channels[static_cast<std::size_t>(channel)];
    state.noteOnVelocities[static_cast<std::size_t>(key)] = static_cast<std::uint8_t>(velocity);
    state.noteOnSamples[static_cast<std::size_t>(key)] = renderedSamples;

    // A keyswitch chooses what later notes play; it neither sounds nor moves the glide.
    const bool keyswitch = noteKeyswitchPressed(channel, key);
    if (keyswitch)
    {
        state.previousNote = key;
        return;
    }

    const bool startsVoices = state.glide.noteOn(key, glideSettings(), channelHasActiveVoice(channel));
    updateChannelPitch(channel);
    if (startsVoices)
        startVoicesForNote(channel, key, velocity, SfzTriggerMode::attack);
    state.previousNote = key;
}

void SoundFontEngine::SfzState::handleNoteOff(int channel, int key, int velocity) noexcept
{
    auto& state = channels[static_cast<std::size_t>(channel)];
    state.heldKeys.reset(static_cast<std::size_t>(key));
    if (silentKeyswitches.test(static_cast<std::size_t>(key)))
        return;

    releasedKeyWasSounding = false;
    for (const auto& voice : voices)
        releasedKeyWasSounding =
            releasedKeyWasSounding ||
            (voice.active && voice.channel == channel && voice.note == key && voice.held &&
             voice.region != nullptr && voice.region->trigger != SfzTriggerMode::release);

    const auto noteOff = state.glide.noteOff(key, glideSettings());
    if (noteOff.releaseKey >= 0)
        releaseVoicesOfKey(channel, noteOff.releaseKey);
    if (noteOff.pitchChanged)
        updateChannelPitch(channel);

    // A note-off velocity of 0 means the sender has none to give (most keyboards, and every note-on
    // of velocity 0): the release sample then sounds, and picks its velocity layer, at the touch the
    // key was struck with rather than at the quietest one.
    const int releaseVelocity =
        velocity > 0 ? velocity : static_cast<int>(state.noteOnVelocities[static_cast<std::size_t>(key)]);

    // Release samples start after the key's voices were released, so that release leaves them alone.
    startVoicesForNote(channel, key, juce::jlimit(1, 127, releaseVelocity), SfzTriggerMode::release);
}

void SoundFontEngine::SfzState::handleController(int channel, int controller, int value) noexcept
{
    auto& state = channels[static_cast<std::size_t>(channel)];
    const int previousValue = state.controllers[static_cast<std::size_t>(controller)];
    state.controllers[static_cast<std::size_t>(controller)] = static_cast<std::uint8_t>(value);
    if (hasControllerTriggers && value != previousValue)
        startControllerTriggeredVoices(channel, controller, previousValue, value);
    handlePedals(channel, controller, previousValue, value);

    switch (controller)
    {
    case 7:
        state.volume = juce::jmin(1.0f, static_cast<float>(value) / 127.0f);
        break;
    case 120:
    case 123:
        // Silence now, without release stages.
        killChannelVoices(channel);
        resetChannelState(channel);
        break;
    default:
        break;
    }
}
