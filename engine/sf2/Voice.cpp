#include "sf2/Voice.h"

#include "sf2/Units.h"
#include "sf2/VoiceKernel.h"

#include <algorithm>
#include <cmath>

namespace corvilane::sf2
{

namespace
{
// Loops shorter than this cannot hold a waveform cycle; such a region plays as a one-shot.
constexpr std::int64_t kMinimumLoopFrames = 4;
// Above this cutoff an unresonant filter would sit at the edge of hearing: the voice skips it.
constexpr float kFilterBypassCents = 13500.0f;
constexpr float kFadeOutSeconds = 0.005f;
constexpr float kMinimumNoteSeconds = 0.010f;
// The attenuation a file states is applied at 0.4 of its value, as the hardware the format was
// born on did; banks are voiced for that.
constexpr float kAttenuationScale = 0.4f;
// Far beyond any musical transposition, but keeps the fixed-point phase arithmetic in range.
constexpr double kMaximumIncrement = 65536.0;

float timecentsToSamples(float timecents, float sampleRate) noexcept
{
    return timecentsToSeconds(std::clamp(timecents, -12000.0f, 8000.0f)) * sampleRate;
}

// Delays at the bottom of their range (the default) mean "no delay": a millisecond of latency on
// every note would only smear chords and drum hits.
float delayToSamples(float timecents, float sampleRate) noexcept
{
    return timecents <= -12000.0f ? 0.0f : timecentsToSamples(timecents, sampleRate);
}

std::uint32_t clampedAddress(std::int64_t address, std::int64_t low, std::int64_t high) noexcept
{
    return static_cast<std::uint32_t>(std::clamp(address, low, high));
}
} // namespace

bool Voice::start(const SoundFontData& font, const VoiceRecipe& voiceRecipe, const Channel& channel,
                  int channelNumber, int noteNumber, int noteVelocity, std::uint32_t noteSerial,
                  float sampleRate) noexcept
{
    recipe = voiceRecipe;
    sample = &font.samples[static_cast<std::size_t>(recipe.sampleIndex)];
    const float* g = recipe.gens;

    // Sample addressing: header positions moved by the fine and coarse (32768-frame) offsets,
    // then clamped so that nothing outside this sample's own frames can be reached.
    const auto offset = [g](int fine, int coarse)
    {
        return std::int64_t(g[fine]) + std::int64_t(g[coarse]) * 32768;
    };
    const std::int64_t headerStart = sample->start, headerEnd = sample->end;
    const std::uint32_t start = clampedAddress(
        headerStart + offset(GenStartAddrsOffset, GenStartAddrsCoarseOffset), headerStart, headerEnd);
    const std::uint32_t end =
        clampedAddress(headerEnd + offset(GenEndAddrsOffset, GenEndAddrsCoarseOffset), start, headerEnd);
    if (end <= start)
        return false;
    const std::uint32_t loopStart = clampedAddress(
        std::int64_t(sample->loopStart) + offset(GenStartloopAddrsOffset, GenStartloopAddrsCoarseOffset),
        start, end);
    const std::uint32_t loopEnd = clampedAddress(
        std::int64_t(sample->loopEnd) + offset(GenEndloopAddrsOffset, GenEndloopAddrsCoarseOffset), loopStart,
        end);

    switch (int(g[GenSampleModes]) & 3)
    {
    case 1:
        mode = SampleMode::Continuous;
        break;
    case 3:
        mode = SampleMode::UntilRelease;
        break;
    default:
        mode = SampleMode::NoLoop;
        break;
    }
    if (std::int64_t(loopEnd) - std::int64_t(loopStart) < kMinimumLoopFrames)
        mode = SampleMode::NoLoop;

    kernel = VoiceKernelState{};
    // Compressed samples were decoded to 16 bits into buffers of their own.
    kernel.pcm = sample->decodedFrames != nullptr ? sample->decodedFrames : font.pcm.get();
    kernel.pcmLow = sample->decodedFrames != nullptr ? nullptr : font.pcmLow.get();
    kernel.start = start;
    kernel.end = end;
    kernel.loopStart = loopStart;
    kernel.loopEnd = loopEnd;
    kernel.phase = std::uint64_t(start) << 32;
    kernel.frameScale = kernel.pcmLow != nullptr ? 1.0f / 8388608.0f : 1.0f / 32768.0f;
    incrementCents = 1e30f;
    coefficientCents = 1e30f;
    coefficientQ = -1.0f;
    sampleRanOut = false;

    channelIndex = channelNumber;
    noteKey = noteNumber;
    serial = noteSerial;
    sampleIndex = recipe.sampleIndex;
    exclusiveClass = int(g[GenExclusiveClass]);
    key = g[GenKeynum] >= 0 ? std::clamp(int(g[GenKeynum]), 0, 127) : noteNumber;
    velocity = g[GenVelocity] >= 0 ? std::clamp(int(g[GenVelocity]), 0, 127) : noteVelocity;
    sustained = false;
    released = false;
    envelopesReleased = false;
    age = 0;
    minimumAge = kMinimumNoteSeconds * sampleRate;
    fading = false;
    fadeLevel = 1.0f;
    filterWasOn = false;
    lastEnvelope = 0.0f;
    leader = -1;
    active = true;

    refresh(channel, sampleRate, true);
    return true;
}

void Voice::refresh(const Channel& channel, float sampleRate, bool starting) noexcept
{
    channelVersion = channel.version;

    ModulatorInputs inputs;
    inputs.key = key;
    inputs.velocity = velocity;
    inputs.controllers = channel.controllers;
    inputs.pitchWheel = channel.pitchWheel;
    inputs.pitchWheelSensitivity = channel.pitchRange;
    float modulation[GenFileCount] = {};
    for (int i = 0; i < recipe.modulatorCount; ++i)
        modulation[recipe.modulators[i].destination] += evaluateModulator(recipe.modulators[i], inputs);

    const auto value = [this, &modulation](int op)
    {
        return clampGen(op, recipe.gens[op] + modulation[op]);
    };

    // Pitch in cents relative to the sample's own recorded pitch.
    const float rootKey = recipe.gens[GenOverridingRootKey] >= 0 ? recipe.gens[GenOverridingRootKey]
                                                                 : float(sample->originalPitch);
    // The fine tune generator is limited to +-99 cents, but modulators may push it further: the
    // pitch wheel reaches the voice as a fine tune modulator of up to 12700 cents.
    const float fineTuneCents = clampGen(GenFineTune, recipe.gens[GenFineTune]) + modulation[GenFineTune];
    basePitchCents = (float(key) - rootKey) * value(GenScaleTuning) + value(GenCoarseTune) * 100.0f +
                     fineTuneCents + float(sample->pitchCorrection) + channel.tuning * 100.0f;
    rateRatio = float(sample->sampleRate) / sampleRate;

    attenuationCb =
        std::clamp(kAttenuationScale * recipe.gens[GenInitialAttenuation] + modulation[GenInitialAttenuation],
                   0.0f, 1440.0f);
    attenuationGain = centibelsToGain(attenuationCb);
    channelGain = channel.gainFor(recipe.replacedChannelDefaults);

    // Equal-power pan: the zone's pan plus the channel's, -0.5 hard left .. 0.5 hard right.
    const float pan =
        std::clamp(value(GenPan) / 1000.0f + channel.panFor(recipe.replacedChannelDefaults), -0.5f, 0.5f);
    const float angle = (pan + 0.5f) * 1.57079632679f;
    panLeft = std::cos(angle);
    panRight = std::sin(angle);

    filterCutoffCents = value(GenInitialFilterFc);
    filterQ = resonanceToQ(value(GenInitialFilterQ));
    filterGain = resonanceDcGain(value(GenInitialFilterQ));
    modLfoToPitch = value(GenModLfoToPitch);
    vibLfoToPitch = value(GenVibLfoToPitch);
    modEnvToPitch = value(GenModEnvToPitch);
    modLfoToFilter = value(GenModLfoToFilterFc);
    modEnvToFilter = value(GenModEnvToFilterFc);
    modLfoToVolume = value(GenModLfoToVolume);

    // Envelope times. The format lists both envelopes' generators in one order (delay, attack, hold,
    // decay, sustain, release, key-to-hold, key-to-decay); hold and decay stretch or shrink with the
    // key around middle C.
    static_assert(GenKeynumToVolEnvDecay - GenDelayVolEnv == GenKeynumToModEnvDecay - GenDelayModEnv);
    const float keyFromMiddle = 60.0f - float(key);
    const auto readStageTimes = [&](int delayGenerator, EnvelopeStageTimes& times)
    {
        times.delay = delayToSamples(value(delayGenerator), sampleRate);
        times.attack = timecentsToSamples(value(delayGenerator + 1), sampleRate);
        times.hold = timecentsToSamples(value(delayGenerator + 2) + value(delayGenerator + 6) * keyFromMiddle,
                                        sampleRate);
        times.decay = timecentsToSamples(
            value(delayGenerator + 3) + value(delayGenerator + 7) * keyFromMiddle, sampleRate);
        times.release = timecentsToSamples(value(delayGenerator + 5), sampleRate);
    };

    VolumeEnvelopeTimes volume;
    readStageTimes(GenDelayVolEnv, volume);
    volume.sustainDb = value(GenSustainVolEnv) / 10.0f;

    ModulationEnvelopeTimes mod;
    readStageTimes(GenDelayModEnv, mod);
    mod.sustainLevel = 1.0f - value(GenSustainModEnv) / 1000.0f;

    const float modLfoDelay = delayToSamples(value(GenDelayModLfo), sampleRate);
    const float modLfoRate = absoluteCentsToHz(value(GenFreqModLfo)) / sampleRate;
    const float vibLfoDelay = delayToSamples(value(GenDelayVibLfo), sampleRate);
    const float vibLfoRate = absoluteCentsToHz(value(GenFreqVibLfo)) / sampleRate;

    if (starting)
    {
        volumeEnvelope.start(volume);
        modulationEnvelope.start(mod);
        modulationLfo.start(modLfoDelay, modLfoRate);
        vibratoLfo.start(vibLfoDelay, vibLfoRate);
    }
    else
    {
        volumeEnvelope.setTimes(volume);
        modulationEnvelope.setTimes(mod);
        modulationLfo.setRate(modLfoDelay, modLfoRate);
        vibratoLfo.setRate(vibLfoDelay, vibLfoRate);
    }
}

void Voice::release() noexcept
{
    if (!active || released)
        return;
    released = true;
    sustained = false;
    if (age >= minimumAge)
        releaseEnvelopes();
}

void Voice::releaseEnvelopes() noexcept
{
    envelopesReleased = true;
    volumeEnvelope.release();
    modulationEnvelope.release();
}

void Voice::fadeOut(float sampleRate) noexcept
{
    if (!active || fading)
        return;
    fading = true;
    fadeStep = 1.0f / std::max(1.0f, kFadeOutSeconds * sampleRate);
}

bool Voice::beginBlock(int n, const Channel& channel, float masterGain, float sampleRate,
                       std::uint64_t followIncrement) noexcept
{
    if (channel.version != channelVersion)
        refresh(channel, sampleRate, false);
    if (released && !envelopesReleased && age >= minimumAge)
        releaseEnvelopes();
    age += float(n);

    // Control values at the start of the block.
    const float modEnv = modulationEnvelope.value();
    const float modLfo = modulationLfo.value();
    const float vibLfo = vibLfoToPitch != 0.0f ? vibratoLfo.value() : 0.0f;

    if (followIncrement != 0)
    {
        kernel.increment = followIncrement;
        incrementCents = 1e30f;
    }
    else
    {
        const float cents =
            basePitchCents + modEnv * modEnvToPitch + modLfo * modLfoToPitch + vibLfo * vibLfoToPitch;
        if (cents != incrementCents)
        {
            incrementCents = cents;
            const double increment =
                std::min(double(std::exp2(cents * (1.0f / 1200.0f))) * rateRatio, kMaximumIncrement);
            kernel.increment = static_cast<std::uint64_t>(increment * 4294967296.0);
        }
    }

    const float cutoffCents = filterCutoffCents + modEnv * modEnvToFilter + modLfo * modLfoToFilter;
    // A resonant filter is never skipped: with its cutoff at the top of the range its peak and its
    // lowered DC gain are still part of the sound (closed hi-hats are voiced that way).
    const bool filterOn = cutoffCents < kFilterBypassCents || filterGain < 1.0f;
    if (filterOn)
    {
        if (!filterWasOn)
            kernel.filter.reset();
        if (cutoffCents != coefficientCents || filterQ != coefficientQ)
        {
            coefficientCents = cutoffCents;
            coefficientQ = filterQ;
            const float hz = std::min(absoluteCentsToHz(cutoffCents), 0.45f * sampleRate);
            kernel.coefficients = lowPassCoefficients(hz, filterQ, sampleRate, filterGain);
        }
    }
    filterWasOn = filterOn;

    // Gains at the end of the block; the mix ramps to them from where the last block ended.
    lastEnvelope = volumeEnvelope.advance(n);
    modulationEnvelope.advance(n);
    modulationLfo.advance(n);
    vibratoLfo.advance(n);
    float gain = lastEnvelope * attenuationGain * channelGain * masterGain;
    if (modLfoToVolume != 0.0f)
        gain *= centibelsToGain(-modLfo * modLfoToVolume);
    if (fading)
    {
        fadeLevel = std::max(0.0f, fadeLevel - fadeStep * float(n));
        gain *= fadeLevel;
    }
    const float inverse = 1.0f / float(n);
    kernel.stepLeft = (gain * panLeft - kernel.gainLeft) * inverse;
    kernel.stepRight = (gain * panRight - kernel.gainRight) * inverse;

    sampleRanOut = !selectInterpolator(kernel.pcmLow != nullptr, looping())(kernel, block, n);
    return filterOn;
}

void Voice::endBlock(float* left, float* right, int n) noexcept
{
    mixVoice(block, n, kernel, left, right);
    const bool silentTail =
        volumeEnvelope.releasing() &&
        volumeEnvelope.attenuationDb() + attenuationCb / 10.0f >= VolumeEnvelope::kSilentDb;
    if (sampleRanOut || volumeEnvelope.finished() || silentTail || (fading && fadeLevel <= 0.0f))
        active = false;
}

} // namespace corvilane::sf2
