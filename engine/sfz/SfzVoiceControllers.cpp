// What controllers and crossfades do to one voice: the key and velocity crossfades when it starts,
// and the controller modulation (level, pan, pitch, controller crossfades) a control step at a time
// while it sounds. Audio thread, engine lock held, allocation-free.

#include "engine/sfz/SfzState.h"

#include <cmath>

namespace
{
// The side gains of the balance law at a pan of -1..1: the centre keeps both sides full.
void panGains(float pan, float level, float& left, float& right) noexcept
{
    left = level * (pan > 0.0f ? 1.0f - pan : 1.0f);
    right = level * (pan < 0.0f ? 1.0f + pan : 1.0f);
}
} // namespace

float SoundFontEngine::SfzState::keyVelocityCrossfadeGain(const Region& region, int note,
                                                          int velocity) noexcept
{
    const auto& controls = region.controls;
    const auto keyCurve = static_cast<SfzCrossfadeCurve>(controls.xfKeycurve);
    const auto velocityCurve = static_cast<SfzCrossfadeCurve>(controls.xfVelcurve);
    return sfzCrossfadeGain(note, controls.xfinLokey, controls.xfinHikey, true, keyCurve) *
           sfzCrossfadeGain(note, controls.xfoutLokey, controls.xfoutHikey, false, keyCurve) *
           sfzCrossfadeGain(velocity, controls.xfinLovel, controls.xfinHivel, true, velocityCurve) *
           sfzCrossfadeGain(velocity, controls.xfoutLovel, controls.xfoutHivel, false, velocityCurve);
}

void SoundFontEngine::SfzState::startControllerModulation(Voice& voice, const Region& region) noexcept
{
    // The voice's side gains hold the note's level through the balance law; the full side keeps the
    // level itself. The controllers' pan moves the balance, so the law is applied per step instead.
    const float level = voice.notePan > 0.0f ? voice.gainRight : voice.gainLeft;
    voice.gainLeft = voice.gainRight = level;
    voice.controllerModulated = true;

    const auto& channel = channels[static_cast<std::size_t>(voice.channel)];
    const auto& sums = voice.controllerSums = voice.controllerModulation.start(
        region.controls.modulations, channel.controllers.data(), modulationCurves);
    panGains(juce::jlimit(-1.0f, 1.0f, voice.notePan + sums.panPercent / 100.0f), sums.gain(),
             voice.controllerGainLeft, voice.controllerGainRight);
    voice.controllerPitchSemitones = sums.pitchCents / 100.0f;
}

void SoundFontEngine::SfzState::stepControllerModulation(Voice& voice, int numSamples, float& gainLeftOut,
                                                         float& gainRightOut) noexcept
{
    const auto& channel = channels[static_cast<std::size_t>(voice.channel)];
    const auto& sums = voice.controllerSums =
        voice.controllerModulation.step(voice.region->controls.modulations, channel.controllers.data(),
                                        modulationCurves, static_cast<float>(numSamples / sampleRate));
    panGains(juce::jlimit(-1.0f, 1.0f, voice.notePan + sums.panPercent / 100.0f), sums.gain(), gainLeftOut,
             gainRightOut);
    const float semitones = sums.pitchCents / 100.0f;
    if (semitones != voice.controllerPitchSemitones)
    {
        voice.controllerPitchSemitones = semitones;
        updateVoicePitch(voice);
    }
}
