#pragma once

// One MIDI channel's state: its preset, gain, pan, tuning, pitch wheel and the controller values
// modulators read. Controller messages are interpreted here; what they mean for sounding voices
// (release, sustain, silence) is returned for the synth core to carry out.

#include "sf2/Modulators.h"

#include <cstdint>

namespace corvilane::sf2
{

enum class ControllerEffect
{
    None,
    SustainPedalUp, // release every voice held only by the pedal
    AllSoundOff,    // every voice of the channel ends quickly
    AllNotesOff     // every voice of the channel not yet releasing is released
};

class Channel
{
public:
    static constexpr int kNullRpn = 0x3fff;

    Channel() noexcept { reset(); }

    // Back to the state of a freshly loaded synth: first preset, bank 0, controllers reset,
    // sustain off.
    void reset() noexcept;
    // Controller 121.
    void resetControllers() noexcept;

    ControllerEffect controller(int number, int value) noexcept;

    // The engine's channel volume and pan. Volume and expression (CC7/39, CC11/43) write the same
    // gain and pan (CC10/42) the same pan: the last writer wins.
    void setGain(float linear) noexcept;
    void setPan01(float pan) noexcept;
    void setPitchRange(float semitones) noexcept;
    void setTuning(float semitones) noexcept;
    // False when the value did not change.
    bool setPitchWheel(int value) noexcept;

    // The gain and pan for a voice whose instrument replaces some of the default modulators the
    // channel carries out (ChannelDefault bits): while the controllers wrote the gain or pan last,
    // the replaced ones are left out, because the voice's own modulators read them; a gain or pan
    // the engine set last applies as it stands. With no bits these are gain and pan.
    float gainFor(std::uint8_t replacedDefaults) const noexcept;
    float panFor(std::uint8_t replacedDefaults) const noexcept;

    int presetIndex = 0;
    int bank = 0;

    float gain = 1.0f;       // linear, from the engine or from volume x expression
    float pan = 0.0f;        // -0.5 (left) .. 0.5 (right), added to each voice's own pan
    float pitchRange = 2.0f; // semitones
    float tuning = 0.0f;     // semitones
    int pitchWheel = 8192;   // 0..16383
    bool sustainPedal = false;
    std::uint8_t controllers[128] = {};

    // Bumped whenever something a sounding voice depends on changes, so voices re-evaluate their
    // modulators at their next control step instead of on every message.
    std::uint32_t version = 0;

private:
    void applyVolume() noexcept;
    void writePan(float value01, bool fromController) noexcept;
    void applyDataEntry(bool fromMsb) noexcept;

    int volume14 = 16383;
    int expression14 = 16383;
    int pan14 = 8192;
    bool gainFromControllers = true; // false once the engine set the gain last
    bool panFromController = true;   // false once the engine set the pan last
    int bankMsb = 0;
    bool bankMsbSet = false;
    int rpnMsb = 127, rpnLsb = 127;
    int dataEntry = 0;
    // The tuning's whole semitones and its fraction, kept apart so the coarse and fine tuning
    // parameters each replace only their own part, however often they are sent.
    float coarseTuning = 0.0f, fineTuning = 0.0f;
};

} // namespace corvilane::sf2
