#pragma once

// Modulators: a controller source (velocity, key, a MIDI CC, the pitch wheel...) shaped by a curve,
// scaled by an amount and a second source, added to a generator while a note sounds.

#include <cstdint>

namespace corvilane::sf2
{

struct Modulator
{
    std::uint16_t source = 0;
    std::uint16_t destination = 0;
    std::int16_t amount = 0;
    std::uint16_t amountSource = 0;
    std::uint16_t transform = 0;
};

// Two modulators are the same modulator when everything but the amount matches; the later one
// then replaces the earlier (instrument over default, local zone over global zone).
bool sameModulator(const Modulator& a, const Modulator& b) noexcept;

// True when this kit can evaluate the modulator: known sources and curves, a linear or absolute
// transform, and a destination generator that may change while a note sounds. Others (linked
// modulators, unknown controllers) are dropped at load time so the voice never sees them.
bool isPlayableModulator(const Modulator& modulator) noexcept;

// Built-in modulators every note starts with, before the file's own.
//  - velocity to attenuation: 96 dB concave, so velocity 111 sits 2.34 dB below 127.
//  - mod wheel (CC1) to vibrato LFO pitch depth, up to 50 cents.
//  - pitch wheel to fine tune, scaled by the pitch wheel sensitivity (the channel's pitch range).
// The default velocity-to-filter-cutoff modulator is left out on purpose: the two published
// versions of the format disagree on it and banks in the wild are voiced without it.
constexpr int kDefaultModulatorCount = 3;
const Modulator* defaultModulators() noexcept;

// Default modulators the channel carries out for all its voices at once instead of each voice
// evaluating them:
//  - CC7 volume and CC11 expression to initial attenuation (negative concave, 960 cB): the channel
//    gain, a cube law over volume x expression that General MIDI content is mixed against;
//  - CC10 to pan (bipolar linear): the channel pan, hard left to hard right over the travel.
// An instrument modulator identical to one of them replaces it for that instrument's voices: the
// channel leaves that controller out of their gain or pan and the file's modulator reads it
// instead (amount 0: the controller does nothing to them).
// The format's CC91 reverb and CC93 chorus send defaults have no counterpart here: the kit has
// no effect sends, so there is nothing for a file to replace or remove.
enum ChannelDefault : std::uint8_t
{
    ChannelDefaultVolume = 1,
    ChannelDefaultExpression = 2,
    ChannelDefaultPan = 4
};
// The ChannelDefault a modulator identical to one of those defaults replaces, or 0.
std::uint8_t replacedChannelDefault(const Modulator& modulator) noexcept;

// What a modulator source can read at the moment it is evaluated.
struct ModulatorInputs
{
    int key = 60;                              // 0..127
    int velocity = 127;                        // 0..127
    const std::uint8_t* controllers = nullptr; // 128 seven-bit CC values
    int pitchWheel = 8192;                     // 0..16383
    float pitchWheelSensitivity = 2.0f;        // semitones
};

// The value of one source operator after its curve, direction and polarity: 0..1 unipolar or
// -1..1 bipolar. A source of "no controller" reads as 1.
float evaluateModulatorSource(std::uint16_t source, const ModulatorInputs& inputs) noexcept;

// The modulator's contribution to its destination, in the destination's units.
float evaluateModulator(const Modulator& modulator, const ModulatorInputs& inputs) noexcept;

// Shapes of the controller curves over 0..1 (the concave one is the 96 dB velocity curve).
float concaveCurve(float x) noexcept;
float convexCurve(float x) noexcept;

} // namespace corvilane::sf2
