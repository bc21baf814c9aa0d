#pragma once

// One sounding sample: its playback position, envelopes, LFOs, filter and gains.
//
// Work is split by rate. Once per control block (at most kControlBlock samples) the voice
// re-reads modulators if its channel changed, steps its envelopes and LFOs, and works out pitch,
// filter coefficients and target gains. The per-sample loop then only interpolates, filters and
// mixes, ramping the gains linearly across the block so level changes never click.

#include "sf2/Channel.h"
#include "sf2/Lfo.h"
#include "sf2/LowPassFilter.h"
#include "sf2/ModulationEnvelope.h"
#include "sf2/SoundFontData.h"
#include "sf2/VoiceRecipe.h"
#include "sf2/VolumeEnvelope.h"

#include <cstdint>

namespace corvilane::sf2
{

constexpr int kControlBlock = 64;

// Playback region and running state that the sample loop reads.
struct VoiceKernelState
{
    const std::int16_t* pcm = nullptr;
    const std::uint8_t* pcmLow = nullptr; // set only for 24-bit sample data
    std::uint64_t phase = 0;              // 32.32 fixed point frame position
    std::uint64_t increment = 0;          // 32.32 frames per output sample
    std::uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0;
    float frameScale = 1.0f / 32768.0f; // raw frame values to -1..1
    float gainLeft = 0, gainRight = 0, stepLeft = 0, stepRight = 0;
    LowPassCoefficients coefficients;
    LowPassFilter filter;
};

enum class SampleMode
{
    NoLoop,
    Continuous,
    UntilRelease
};

class Voice
{
public:
    // Sets the voice up for a note. False (voice stays free) when the sample region is empty.
    bool start(const SoundFontData& font, const VoiceRecipe& recipe, const Channel& channel, int channelIndex,
               int key, int velocity, std::uint32_t noteSerial, float sampleRate) noexcept;

    // Note-off: envelopes enter release and a loop-until-release sample plays on past its loop.
    // A note younger than a few milliseconds is released only when it reaches that age, so a drum
    // hit whose note-off arrives with its note-on is still heard.
    void release() noexcept;
    // Ends the voice within a few milliseconds (exclusive class, all sound off, reset).
    void fadeOut(float sampleRate) noexcept;
    // Frees the slot at once (the pool is full and a new note needs it).
    void stopNow() noexcept { active = false; }

    // A block is rendered in three steps so the synth can filter several voices together:
    // beginBlock does the control-rate work and interpolates n (<= kControlBlock) samples into
    // blockBuffer(), returning true when they need filtering (filter() with filterCoefficients());
    // endBlock mixes them into left/right and ends the voice when it has finished.
    // followIncrement, when non-zero, replaces the voice's own pitch (the right half of a stereo
    // pair follows its left half).
    bool beginBlock(int n, const Channel& channel, float masterGain, float sampleRate,
                    std::uint64_t followIncrement) noexcept;
    float* blockBuffer() noexcept { return block; }
    LowPassFilter& filter() noexcept { return kernel.filter; }
    const LowPassCoefficients& filterCoefficients() const noexcept { return kernel.coefficients; }
    void endBlock(float* left, float* right, int n) noexcept;

    bool isActive() const noexcept { return active; }
    bool isReleased() const noexcept { return released || fading; }
    bool isFading() const noexcept { return fading; }
    // Current loudness estimate (0..1) for choosing which voice to steal.
    float loudness() const noexcept { return lastEnvelope * attenuationGain * (fading ? fadeLevel : 1.0f); }
    std::uint64_t currentIncrement() const noexcept { return kernel.increment; }

    // Bookkeeping read by the synth core.
    int channelIndex = 0;
    int noteKey = 0;
    int exclusiveClass = 0;
    int sampleIndex = 0;
    std::uint32_t serial = 0;
    bool sustained = false; // note-off arrived while the sustain pedal was down
    int leader = -1;        // pool index of the stereo half this voice follows, or -1

private:
    void refresh(const Channel& channel, float sampleRate, bool starting) noexcept;
    void releaseEnvelopes() noexcept;
    bool looping() const noexcept
    {
        return mode == SampleMode::Continuous || (mode == SampleMode::UntilRelease && !envelopesReleased);
    }

    alignas(16) float block[kControlBlock];
    VoiceRecipe recipe;
    const SampleHeader* sample = nullptr;
    VoiceKernelState kernel;
    VolumeEnvelope volumeEnvelope;
    ModulationEnvelope modulationEnvelope;
    Lfo modulationLfo, vibratoLfo;
    SampleMode mode = SampleMode::NoLoop;
    std::uint32_t channelVersion = 0;
    int key = 60, velocity = 127; // after fixed key/velocity generators
    bool active = false;
    bool released = false;          // note-off received
    bool envelopesReleased = false; // ...and acted on
    float age = 0;                  // samples rendered so far
    float minimumAge = 0;
    bool fading = false;
    bool filterWasOn = false;
    float fadeLevel = 1.0f, fadeStep = 0.0f;
    float lastEnvelope = 0.0f;
    bool sampleRanOut = false;
    // What the cached increment and filter coefficients were worked out for.
    float incrementCents = 1e30f;
    float coefficientCents = 1e30f, coefficientQ = -1.0f;

    // Values derived from generators and modulators, refreshed when the channel changes.
    float basePitchCents = 0;
    float rateRatio = 1; // sample rate / output rate
    float attenuationCb = 0;
    float attenuationGain = 1;
    float channelGain = 1; // the channel's volume and expression as they reach this voice
    float panLeft = 0.7071f, panRight = 0.7071f;
    float filterCutoffCents = 13500, filterQ = 0.7071f, filterGain = 1.0f;
    float modLfoToPitch = 0, vibLfoToPitch = 0, modEnvToPitch = 0;
    float modLfoToFilter = 0, modEnvToFilter = 0, modLfoToVolume = 0;
};

} // namespace corvilane::sf2
