#pragma once

// The six-stage volume envelope of a voice.
//
// Attack rises linearly in amplitude; decay and release fall linearly in decibels, which is how
// the ear hears a natural fade. Decay and release times are the time a full 100 dB swing would
// take, so a note released early (or a low sustain) fades for proportionally less time and an
// early release continues smoothly from wherever the level was. Once the level is 96 dB down the
// voice is inaudible at 16-bit resolution and the envelope reports itself finished.

#include "sf2/EnvelopeStages.h"

namespace corvilane::sf2
{

struct VolumeEnvelopeTimes : EnvelopeStageTimes
{
    // Attenuation during sustain in dB (0 = full level).
    float sustainDb = 0;
};

class VolumeEnvelope
{
public:
    using Stage = EnvelopeStage;

    static constexpr float kSilentDb = 96.0f;

    void start(const VolumeEnvelopeTimes& times) noexcept;
    // New stage lengths (a modulator moved them); progress through the current stage is kept.
    void setTimes(const VolumeEnvelopeTimes& times) noexcept { t = times; }
    void release() noexcept;
    // Moves forward by sampleCount samples and returns the amplitude (0..1) reached.
    float advance(int sampleCount) noexcept;

    float amplitude() const noexcept;
    // Current attenuation in dB (0 at full level).
    float attenuationDb() const noexcept;
    Stage stage() const noexcept { return current; }
    bool finished() const noexcept { return current == Stage::Finished; }
    bool releasing() const noexcept { return current == Stage::Release || current == Stage::Finished; }

private:
    VolumeEnvelopeTimes t;
    Stage current = Stage::Finished;
    float elapsed = 0; // samples spent in the current stage (delay, attack, hold)
    float level = 0;   // attack: amplitude 0..1; decay/sustain/release: attenuation in dB
    // The last dB-to-amplitude conversion: a sustained note asks for the same one every block.
    mutable float convertedDb = -1.0f;
    mutable float convertedAmplitude = 0.0f;
};

} // namespace corvilane::sf2
