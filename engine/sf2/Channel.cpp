#include "sf2/Channel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace corvilane::sf2
{

namespace
{
// Volume and expression multiply and follow a cubic law, which tracks the loudness curve that
// General MIDI content is mixed against; the floor keeps a closed fader at -100 dB rather than a
// log of zero further on.
float cubeLawGain(float volume, float expression) noexcept
{
    const float product = volume * expression;
    const float cube = product * product * product;
    return cube <= 0.00001f ? std::pow(10.0f, -100.0f / 20.0f) : cube;
}
} // namespace

void Channel::reset() noexcept
{
    presetIndex = 0;
    sustainPedal = false;
    pitchWheel = 8192;
    std::memset(controllers, 0, sizeof(controllers));
    resetControllers();
}

void Channel::resetControllers() noexcept
{
    volume14 = 16383;
    expression14 = 16383;
    pan14 = 8192;
    bank = 0;
    bankMsb = 0;
    bankMsbSet = false;
    rpnMsb = rpnLsb = 127;
    dataEntry = 0;
    gain = 1.0f;
    pan = 0.0f;
    gainFromControllers = panFromController = true;
    // Modulators read the seven-bit values: they start where the fourteen-bit ones stand, so a
    // file's own volume or pan modulator starts at full volume and centre like the channel.
    for (const auto& [msb, value14] :
         {std::pair{7, volume14}, std::pair{11, expression14}, std::pair{10, pan14}})
    {
        controllers[msb] = static_cast<std::uint8_t>(value14 >> 7);
        controllers[msb + 32] = static_cast<std::uint8_t>(value14 & 0x7f);
    }
    pitchRange = 2.0f;
    tuning = coarseTuning = fineTuning = 0.0f;
    ++version;
}

// The setters leave the version alone when nothing changes: the engine re-sends tuning and levels
// to every channel on many events, and sounding voices need not re-read an unchanged channel.
void Channel::setGain(float linear) noexcept
{
    const float value = std::isfinite(linear) ? std::max(linear, 0.0f) : 1.0f;
    // Taking the gain over from the controllers changes what a voice that replaced their default
    // hears only when one of them is below full.
    const bool heard = value != gain || (gainFromControllers && (volume14 != 16383 || expression14 != 16383));
    gain = value;
    gainFromControllers = false;
    if (heard)
        ++version;
}

void Channel::setPan01(float value) noexcept
{
    writePan(value, false);
}

void Channel::writePan(float value01, bool fromController) noexcept
{
    const float centred = std::isfinite(value01) ? std::clamp(value01, 0.0f, 1.0f) - 0.5f : 0.0f;
    // A voice that replaced the pan default hears the centre while the controller wrote the pan
    // last: a change of writer is heard only away from the centre.
    const bool heard = centred != pan || (fromController != panFromController && centred != 0.0f);
    pan = centred;
    panFromController = fromController;
    if (heard)
        ++version;
}

void Channel::setPitchRange(float semitones) noexcept
{
    const float value = std::isfinite(semitones) ? std::clamp(semitones, 0.0f, 127.0f) : 2.0f;
    if (value == pitchRange)
        return;
    pitchRange = value;
    ++version;
}

void Channel::setTuning(float semitones) noexcept
{
    const float value = std::isfinite(semitones) ? std::clamp(semitones, -128.0f, 128.0f) : 0.0f;
    if (value == tuning)
        return;
    tuning = value;
    coarseTuning = std::trunc(tuning);
    fineTuning = tuning - coarseTuning;
    ++version;
}

bool Channel::setPitchWheel(int value) noexcept
{
    value = std::clamp(value, 0, 16383);
    if (value == pitchWheel)
        return false;
    pitchWheel = value;
    ++version;
    return true;
}

float Channel::gainFor(std::uint8_t replacedDefaults) const noexcept
{
    const bool volumeReplaced = (replacedDefaults & ChannelDefaultVolume) != 0;
    const bool expressionReplaced = (replacedDefaults & ChannelDefaultExpression) != 0;
    if (!gainFromControllers || (!volumeReplaced && !expressionReplaced))
        return gain;
    return cubeLawGain(volumeReplaced ? 1.0f : volume14 / 16383.0f,
                       expressionReplaced ? 1.0f : expression14 / 16383.0f);
}

float Channel::panFor(std::uint8_t replacedDefaults) const noexcept
{
    return (replacedDefaults & ChannelDefaultPan) != 0 && panFromController ? 0.0f : pan;
}

void Channel::applyVolume() noexcept
{
    gain = cubeLawGain(volume14 / 16383.0f, expression14 / 16383.0f);
    gainFromControllers = true;
    ++version;
}

void Channel::applyDataEntry(bool fromMsb) noexcept
{
    const int rpn = (rpnMsb << 7) | rpnLsb;
    switch (rpn)
    {
    case 0: // pitch bend range: semitones and cents
        setPitchRange(float(dataEntry >> 7) + float(dataEntry & 0x7f) / 100.0f);
        break;
    case 1: // fine tuning replaces the fractional part, 8192 being none
        fineTuning = float(dataEntry - 8192) / 8192.0f;
        tuning = coarseTuning + fineTuning;
        ++version;
        break;
    case 2: // coarse tuning replaces the whole semitones, 64 being none
        if (fromMsb)
        {
            coarseTuning = float((dataEntry >> 7) - 64);
            tuning = coarseTuning + fineTuning;
            ++version;
        }
        break;
    default:
        break;
    }
}

ControllerEffect Channel::controller(int number, int value) noexcept
{
    if (number < 0 || number > 127)
        return ControllerEffect::None;
    value = std::clamp(value, 0, 127);
    controllers[number] = static_cast<std::uint8_t>(value);
    switch (number)
    {
    case 0:
        bank = value;
        bankMsb = value;
        bankMsbSet = true;
        break;
    case 32:
        bank = (bankMsbSet ? bankMsb * 128 : 0) + value;
        break;
    case 7:
        volume14 = (value << 7) | (volume14 & 0x7f);
        applyVolume();
        break;
    case 39:
        volume14 = (volume14 & 0x3f80) | value;
        applyVolume();
        break;
    case 11:
        expression14 = (value << 7) | (expression14 & 0x7f);
        applyVolume();
        break;
    case 43:
        expression14 = (expression14 & 0x3f80) | value;
        applyVolume();
        break;
    case 10:
        pan14 = (value << 7) | (pan14 & 0x7f);
        writePan(pan14 / 16383.0f, true);
        break;
    case 42:
        pan14 = (pan14 & 0x3f80) | value;
        writePan(pan14 / 16383.0f, true);
        break;
    case 101:
        rpnMsb = value;
        break;
    case 100:
        rpnLsb = value;
        break;
    case 98:
    case 99:
        rpnMsb = rpnLsb = 127; // an NRPN is being addressed: data entry no longer means an RPN
        break;
    case 6:
        dataEntry = (value << 7) | (dataEntry & 0x7f);
        applyDataEntry(true);
        break;
    case 38:
        dataEntry = (dataEntry & 0x3f80) | value;
        applyDataEntry(false);
        break;
    case 64:
    {
        const bool down = value >= 64;
        const bool wasDown = sustainPedal;
        sustainPedal = down;
        if (wasDown && !down)
            return ControllerEffect::SustainPedalUp;
        break;
    }
    case 120:
        return ControllerEffect::AllSoundOff;
    case 121:
        resetControllers();
        break;
    case 123:
        return ControllerEffect::AllNotesOff;
    default:
        // Other controllers matter only to modulators; the synth core decides whether any reads it.
        break;
    }
    return ControllerEffect::None;
}

} // namespace corvilane::sf2
