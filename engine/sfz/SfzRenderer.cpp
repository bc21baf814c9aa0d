// Mixes the active SFZ voices into the host's buffer and moves the channels' pitch glides along.
// Audio thread, engine lock held, allocation-free.

#include "engine/sfz/SfzFastMath.h"
#include "engine/sfz/SfzProcessorClones.h"
#include "engine/sfz/SfzSampleReader.h"
#include "engine/sfz/SfzState.h"
#include "engine/sfz/SfzSteadyRun.h"
#include "engine/sfz/SfzStreamFrames.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace
{
// Where a voice may read, worked out from its region each time it is rendered.
struct PlayBounds
{
    int end;       // E: exclusive
    int last;      // D = E - 1
    int loopStart; // S
    int loopEnd;   // T: exclusive; a looping voice never rests on it
    int loopLength;
};

PlayBounds playBounds(const SoundFontEngine::SfzState::Region& region, int length) noexcept
{
    PlayBounds bounds{};
    const int wantedEnd = juce::jmin(region.end > 0 ? region.end : length, length);
    bounds.end = wantedEnd > region.offset ? wantedEnd : region.offset + 1;
    bounds.end = juce::jmin(bounds.end, length); // a region always lies inside its sample
    bounds.last = bounds.end - 1;
    bounds.loopStart = (region.loopStart < region.offset || region.loopStart < 0)
                           ? region.offset
                           : juce::jmin(region.loopStart, bounds.last);
    bounds.loopEnd = region.loopEnd > bounds.loopStart ? juce::jmin(bounds.end, region.loopEnd) : bounds.end;
    bounds.loopLength = juce::jmax(1, bounds.loopEnd - bounds.loopStart);
    return bounds;
}

// The read speeds of a voice whose pitch moves in control steps: increments[k] holds from the end of
// the step before up to sample ends[k] of the call. Empty: the voice's own increment throughout.
struct IncrementSteps
{
    const double* increments = nullptr;
    const int* ends = nullptr;
    int count = 0;
};

// One voice over one sub-block. Per output sample, in this order: wrap at the loop end, stop at the
// end, interpolate, step the envelope, mix, advance. Returns false when the voice ended.
// Frames reads the sample (SfzSampleReader): its values are converted to float as they are
// interpolated, and their scale joins the side gains.
// widthMix: the region narrows, widens or swaps a stereo sample's sides (width other than 100%), which
// costs a mid/side step per sample; every other region is rendered without it.
// A call over several pitch steps reads exactly as one call per step would (the position is handed on
// between steps as it is between calls), without setting the voice up again for every step.
template <typename Frames, bool stereoSource, bool stereoOutput, bool widthMix = false>
bool renderVoice(SoundFontEngine::SfzState& state, SoundFontEngine::SfzState::Voice& voice, Frames& frames,
                 float* left, float* right, int numSamples, const IncrementSteps& steps) noexcept
{
    using Value = typename Frames::Value;
    const auto& region = *voice.region;
    const int length = region.sampleData->getNumSamples();
    if (length < 1 || region.offset < 0 || region.offset >= length)
    {
        state.stopVoice(voice);
        return false;
    }

    const PlayBounds bounds = playBounds(region, length);
    const double end = bounds.end;
    const double loopStart = bounds.loopStart;
    const double loopEnd = bounds.loopEnd;
    const double loopLength = bounds.loopLength;
    const int first = region.offset;
    const int last = bounds.last;

    // Side scaled by width: 1 keeps the recording, 0 folds it to mono, -1 swaps its sides.
    const float sideScale = region.width / 100.0f;
    const auto applyWidth = [sideScale](float& leftValue, float& rightValue) noexcept
    {
        const float mid = (leftValue + rightValue) * 0.5f;
        const float side = (leftValue - rightValue) * 0.5f * sideScale;
        leftValue = mid + side;
        rightValue = mid - side;
    };
    const auto toFloat = [](Value value) noexcept
    {
        return static_cast<float>(value);
    };

    // Master gain and channel volume cannot change during a sub-block, so they join the side gains,
    // and so does the scale of the stored values.
    const float mixGain = state.masterGain * state.channels[static_cast<std::size_t>(voice.channel)].volume *
                          SfzValueScale<Value>::factor;
    const float gainLeft = voice.gainLeft * mixGain;
    const float gainRight = voice.gainRight * mixGain;
    const bool looping = voice.looping;
    // Held or pedal-sustained voices cannot die of a finished envelope; only the others check.
    const bool endsWithEnvelope = !voice.held && !voice.sustained;
    int stepIndex = 0;
    double increment = steps.count > 0 ? steps.increments[0] : voice.increment;
    int stepEnd = steps.count > 0 ? steps.ends[0] : numSamples;
    SfzAmpEnvelope& envelope = voice.envelope;
    double position = voice.position;

    // A voice whose envelope has settled mixes with the level joined to its side gains; its samples
    // between runs are mixed the same way, so that a voice reads the same whether its frames come in
    // one run or in several (a streamed voice's runs stop at the edges of the disk's chunks).
    const auto mixSteadyFrame = [&](int i, Value leftAt, Value leftNext, Value rightAt, Value rightNext,
                                    float fraction, float steadyLeft, float steadyRight) noexcept
    {
        float leftValue = toFloat(leftAt) + (toFloat(leftNext) - toFloat(leftAt)) * fraction;
        if (!stereoOutput)
        {
            left[i] += leftValue * steadyLeft;
            return;
        }
        float rightValue =
            stereoSource ? toFloat(rightAt) + (toFloat(rightNext) - toFloat(rightAt)) * fraction : leftValue;
        if constexpr (widthMix)
            applyWidth(leftValue, rightValue);
        left[i] += leftValue * steadyLeft;
        right[i] += rightValue * steadyRight;
    };

    const auto mixFrame = [&](int i, Value leftAt, Value leftNext, Value rightAt, Value rightNext,
                              float fraction, float level) noexcept
    {
        float leftValue = toFloat(leftAt) + (toFloat(leftNext) - toFloat(leftAt)) * fraction;
        if constexpr (widthMix)
        {
            float rightValue = toFloat(rightAt) + (toFloat(rightNext) - toFloat(rightAt)) * fraction;
            applyWidth(leftValue, rightValue);
            left[i] += leftValue * gainLeft * level;
            right[i] += rightValue * gainRight * level;
            return;
        }
        left[i] += leftValue * gainLeft * level;
        if (stereoOutput)
        {
            const float rightValue =
                stereoSource ? toFloat(rightAt) + (toFloat(rightNext) - toFloat(rightAt)) * fraction
                             : leftValue;
            right[i] += rightValue * gainRight * level;
        }
    };

    // A voice that was never released (held, or waiting for the pedal) has an envelope in its attack,
    // decay or sustain stage. Once two steps in a row give the same level it is sustaining (or its
    // rate is too small to move the level at all), and every further step gives that level again
    // until the next release, which cannot happen inside this call: so the rest of the block uses the
    // level without stepping the envelope, which leaves the envelope exactly as stepping would.
    // A voice already sustaining as the call starts is steady from its first sample: a modulated voice
    // whose pitch moves is rendered a control step per call, and would otherwise step its envelope
    // and set up a run once more at the start of each.
    bool steady = !endsWithEnvelope && envelope.isSustaining();
    float steadyLevel = steady ? envelope.currentLevel() : 0.0f;
    const auto stepEnvelope = [&]() noexcept
    {
        if (steady)
            return steadyLevel;
        const float level = envelope.getNextSample();
        if (!endsWithEnvelope && envelope.isSustaining())
        {
            steady = true;
            steadyLevel = envelope.currentLevel();
        }
        return level;
    };

    // Away from the loop end, the sample end and the last frame, none of the boundary checks below can
    // fire, so runs of samples there skip them. The margin keeps the run short of the boundary even
    // after the rounding of the repeated additions.
    const double boundaryLimit =
        (looping ? juce::jmin(loopEnd, static_cast<double>(last)) : static_cast<double>(last));
    constexpr double runMargin = 1.0e-3;

    // While the level is steady the read position moves in 32.32 fixed point from the frame it stands
    // on: an integer add per sample instead of a chain of double additions and conversions (a third
    // of the mixing cost). Its step is the increment to within 2^-33 frames, so even a run of 65536
    // samples drifts less than 1e-5 frames from the double position. The double position holds the
    // fixed one exactly (32 fractional bits beside up to 2^21 frames), so stopping and restarting a
    // run anywhere changes nothing.
    constexpr double fixedScale = 4294967296.0;
    const auto toFixedStep = [](double speed) noexcept
    {
        return static_cast<std::uint64_t>(std::llround(speed * fixedScale));
    };
    std::uint64_t fixedStep = toFixedStep(increment);
    const auto fixedFraction = [](double at, double whole) noexcept
    {
        return static_cast<std::uint64_t>((at - whole) * fixedScale);
    };

    int i = 0;
    while (i < numSamples)
    {
        if (i == stepEnd)
        {
            frames.readUpTo(position);
            ++stepIndex;
            increment = steps.increments[stepIndex];
            stepEnd = steps.ends[stepIndex];
            fixedStep = toFixedStep(increment);
        }

        // A run also stays inside the window of frames that lie one after another (the whole sample,
        // from memory), so that its next frame is always there too.
        int run = 0;
        const auto window = frames.windowAt(position >= 0.0 ? static_cast<int>(position) : 0);
        const double runLimit = juce::jmin(boundaryLimit, static_cast<double>(window.last));
        if (position >= first && position >= window.first && position < runLimit - runMargin &&
            increment > 0.0)
            run = static_cast<int>(juce::jmin(static_cast<double>(stepEnd - i),
                                              std::floor((runLimit - runMargin - position) / increment)));
        const int runEnd = i + run;

        if (steady)
        {
            // The level is constant here, so it joins the side gains once instead of once per sample.
            const float steadyLeft = gainLeft * steadyLevel;
            const float steadyRight = gainRight * steadyLevel;
            const double whole = std::floor(position);
            const Value* runLeft = window.left + (static_cast<int>(whole) - window.first);
            const Value* runRight = window.right + (static_cast<int>(whole) - window.first);
            std::uint64_t fixed = fixedFraction(position, whole);
            const std::uint64_t step = fixedStep;
            if constexpr (widthMix)
            {
                for (; i < runEnd; ++i)
                {
                    const auto index = static_cast<std::size_t>(fixed >> 32);
                    const float fraction = sfzFixedFraction(fixed);
                    float leftAt, leftNext, rightAt, rightNext;
                    sfzLoadFramePair(runLeft + index, leftAt, leftNext);
                    sfzLoadFramePair(runRight + index, rightAt, rightNext);
                    float leftValue = leftAt + (leftNext - leftAt) * fraction;
                    float rightValue = rightAt + (rightNext - rightAt) * fraction;
                    applyWidth(leftValue, rightValue);
                    left[i] += leftValue * steadyLeft;
                    right[i] += rightValue * steadyRight;
                    fixed += step;
                }
            }
            else
            {
                // A one-channel output takes a stereo sample's left side only.
                if constexpr (stereoSource && stereoOutput)
                    sfzMixStereoRun(runLeft, runRight, fixed, step, runEnd - i, steadyLeft, steadyRight,
                                    left + i, right + i);
                else
                    sfzMixMonoRun(runLeft, fixed, step, runEnd - i, steadyLeft, steadyRight, left + i,
                                  stereoOutput ? right + i : nullptr);
                i = runEnd;
            }
            position = whole + static_cast<double>(fixed) / fixedScale;
        }
        else
        {
            for (; i < runEnd && !steady; ++i)
            {
                const int index = static_cast<int>(position) - window.first;
                mixFrame(i, window.left[index], window.left[index + 1], window.right[index],
                         window.right[index + 1], static_cast<float>(position - std::floor(position)),
                         stepEnvelope());
                position += increment;

                if (endsWithEnvelope && !envelope.isActive())
                {
                    frames.readUpTo(position);
                    state.stopVoice(voice);
                    return false;
                }
            }
            if (i < runEnd)
                continue; // became steady inside the run: go on without stepping the envelope
        }
        if (i >= stepEnd)
            continue;

        // One sample with every check: near a boundary, or before a run could start.
        if (looping && position >= loopEnd)
            position = loopStart + std::fmod(position - loopStart, loopLength); // the fraction survives
        if (position >= end)
        {
            frames.readUpTo(position);
            state.stopVoice(voice);
            return false;
        }

        int index = static_cast<int>(position);
        index = index < first ? first : (index > last ? last : index);
        // The last frame is not interpolated towards anything: j stays on it.
        const int next = index < last ? index + 1 : last;
        Value leftAt{}, rightAt{}, leftNext{}, rightNext{};
        // The envelope steps before its level is used; a settled level mixes and moves as in a run.
        const bool steadyBefore = steady;
        const float level = stepEnvelope();
        if (frames.frameAt(index, leftAt, rightAt) && frames.frameAt(next, leftNext, rightNext))
        {
            const auto fraction = static_cast<float>(position - index);
            if (steadyBefore)
                mixSteadyFrame(i, leftAt, leftNext, rightAt, rightNext, fraction, gainLeft * steadyLevel,
                               gainRight * steadyLevel);
            else
                mixFrame(i, leftAt, leftNext, rightAt, rightNext, fraction, level);
        }
        else
            frames.missed(); // late from the disk: this sample stays silent, the voice keeps its time
        if (steadyBefore)
        {
            const double whole = std::floor(position);
            position = whole + static_cast<double>(fixedFraction(position, whole) + fixedStep) / fixedScale;
        }
        else
            position += increment;
        ++i;

        if (endsWithEnvelope && !envelope.isActive())
        {
            frames.readUpTo(position);
            state.stopVoice(voice);
            return false;
        }
    }

    voice.position = position;
    frames.readUpTo(position);
    return true;
}

// Multiplies a voice's side gains by its resting controller level for one control step, and puts them
// back when the step is done however it ends.
class SteadyControllerGains
{
public:
    SteadyControllerGains(SoundFontEngine::SfzState::Voice& voiceToScale, bool apply, float left,
                          float right) noexcept
        : voice(apply ? &voiceToScale : nullptr), savedLeft(voiceToScale.gainLeft),
          savedRight(voiceToScale.gainRight)
    {
        if (voice == nullptr)
            return;
        voice->gainLeft *= left;
        voice->gainRight *= right;
    }
    ~SteadyControllerGains()
    {
        if (voice == nullptr)
            return;
        voice->gainLeft = savedLeft;
        voice->gainRight = savedRight;
    }
    SteadyControllerGains(const SteadyControllerGains&) = delete;
    SteadyControllerGains& operator=(const SteadyControllerGains&) = delete;

private:
    SoundFontEngine::SfzState::Voice* voice;
    float savedLeft, savedRight;
};

template <typename Frames, bool stereoSource>
bool renderVoiceWithFrames(SoundFontEngine::SfzState& state, SoundFontEngine::SfzState::Voice& voice,
                           Frames& frames, float* left, float* right, int numSamples,
                           const IncrementSteps& steps) noexcept
{
    // A one-channel output takes the left side only; the right is dropped, not folded in.
    if (right == nullptr)
        return renderVoice<Frames, false, false>(state, voice, frames, left, nullptr, numSamples, steps);
    if constexpr (stereoSource)
    {
        if (voice.region->mixesWidth())
            return renderVoice<Frames, true, true, true>(state, voice, frames, left, right, numSamples,
                                                         steps);
        return renderVoice<Frames, true, true>(state, voice, frames, left, right, numSamples, steps);
    }
    return renderVoice<Frames, false, true>(state, voice, frames, left, right, numSamples, steps);
}

// Picks the variant for the voice's sample (its width, its sides, in memory or streamed) and the
// output's sides.
bool renderVoiceAnyLayout(SoundFontEngine::SfzState& state, SoundFontEngine::SfzState::Voice& voice,
                          float* left, float* right, int numSamples,
                          const IncrementSteps& steps = {}) noexcept
{
    const SfzSampleData& data = *voice.region->sampleData;
    const bool stereoSource = data.getNumChannels() >= 2;
    const bool streamed = data.isStreamed() && state.streamPool != nullptr;
    if (streamed && state.voiceIndex(voice) >= state.streamPool->slotCount())
    {
        // Beyond the polyphony ceiling no slot was made for the voice: it cannot read past its head.
        state.stopVoice(voice);
        return false;
    }
    if (streamed && !voice.streaming)
        state.startVoiceStream(voice, playBounds(*voice.region, data.getNumSamples()).end);

    const auto renderWith = [&](auto& frames) noexcept
    {
        using Frames = std::decay_t<decltype(frames)>;
        return renderVoiceWithFrames<Frames, Frames::stereo>(state, voice, frames, left, right, numSamples,
                                                             steps);
    };
    return visitSfzSampleWidth(
        data.width(),
        [&](auto* tag) noexcept
        {
            using Value = std::remove_pointer_t<decltype(tag)>;
            const int slot = state.voiceIndex(voice);
            if (streamed && stereoSource)
            {
                SfzStreamFrames<Value, true> frames(data, *state.streamPool, *state.getDiskStreamer(), slot,
                                                    state.waitsForDisk);
                return renderWith(frames);
            }
            if (streamed)
            {
                SfzStreamFrames<Value, false> frames(data, *state.streamPool, *state.getDiskStreamer(), slot,
                                                     state.waitsForDisk);
                return renderWith(frames);
            }
            if (stereoSource)
            {
                SfzMemoryFrames<Value, true> frames(data);
                return renderWith(frames);
            }
            SfzMemoryFrames<Value, false> frames(data);
            return renderWith(frames);
        });
}
} // namespace

void SoundFontEngine::SfzState::render(juce::AudioBuffer<float>& buffer, int startSample,
                                       int numSamples) noexcept
{
    if (numSamples <= 0 || buffer.getNumChannels() < 1)
        return;

    // Taking write pointers also marks the buffer as holding sound.
    float* left = buffer.getWritePointer(0, startSample);
    float* right = buffer.getNumChannels() >= 2 ? buffer.getWritePointer(1, startSample) : nullptr;

    int done = 0;
    while (done < numSamples)
    {
        bool gliding = false;
        for (const auto& channel : channels)
            gliding = gliding || channel.glide.isRunning();

        // Smaller blocks only while a glide runs, so that its pitch moves every glide step.
        const int block =
            gliding ? juce::jmin(ChannelGlide::stepSamples, numSamples - done) : numSamples - done;
        renderSubBlock(left + done, right != nullptr ? right + done : nullptr, block);
        if (gliding)
            advanceGlides(block);
        done += block;
    }
    renderedSamples += static_cast<std::uint64_t>(numSamples);
}

void SoundFontEngine::SfzState::renderSubBlock(float* left, float* right, int numSamples) noexcept
{
    for (auto& voice : voices)
    {
        if (!voice.active || voice.region == nullptr || voice.region->sampleData == nullptr)
            continue;

        // A delayed voice waits silently, its envelope untouched, and starts inside the block where
        // its delay runs out.
        int skip = 0;
        if (voice.delaySamples > 0)
        {
            if (voice.delaySamples >= numSamples)
            {
                voice.delaySamples -= numSamples;
                continue;
            }
            skip = voice.delaySamples;
            voice.delaySamples = 0;
        }

        float* voiceLeft = left + skip;
        float* voiceRight = right != nullptr ? right + skip : nullptr;
        const int voiceSamples = numSamples - skip;
        if (voice.filtered || voice.filtered2 || voice.modulatesPitch || voice.modulatesLevel ||
            voice.controllerModulated)
        {
            renderModulatedVoice(voice, voiceLeft, voiceRight, voiceSamples);
            continue;
        }
        renderVoiceAnyLayout(*this, voice, voiceLeft, voiceRight, voiceSamples);
    }
}

void SoundFontEngine::SfzState::startVoiceStream(Voice& voice, int streamEnd) noexcept
{
    // From where the voice stands, or from the first frame beyond the head if it stands inside it.
    const auto& data = *voice.region->sampleData;
    const int from = juce::jmax(data.getHeadFrames(), static_cast<int>(voice.position));
    streamPool->start(voiceIndex(voice), data.stream.streamIndex, from, juce::jmax(from, streamEnd));
    voice.streaming = true;
}

void SoundFontEngine::SfzState::applyFilterModulation(Voice& voice, const ModulationStep& step) noexcept
{
    if (voice.modulatesCutoff)
    {
        voice.filter.moveResonance(step.resonance);
        voice.filter.moveCutoff(step.cutoff);
    }
    if (voice.modulatesCutoff2)
    {
        voice.filter2.moveResonance(step.resonance2);
        voice.filter2.moveCutoff(step.cutoff2);
    }
}

void SoundFontEngine::SfzState::applyPitchModulation(Voice& voice, const ModulationStep& step) noexcept
{
    if (!voice.modulatesPitch)
        return;
    voice.pitchModulationRatio = step.pitchRatio;
    applyPitchModulation(voice);
}

void SoundFontEngine::SfzState::applyLevelModulation(Voice& voice, const ModulationStep& step) noexcept
{
    if (!voice.modulatesLevel)
        return;
    voice.levelTargetLeft = step.levelLeft;
    voice.levelTargetRight = step.levelRight;
}

// Built for AVX2 with fused multiply-add as well: its powers of two are chains of multiply-adds, run at
// every control step of every modulated voice.
SFZ_AVX2_CLONE
void SoundFontEngine::SfzState::computeModulationStep(Voice& voice, int numSamples,
                                                      ModulationStep& step) noexcept
{
    step = ModulationStep{};
    step.samples = numSamples;
    // The voice's note-off reaches its other envelopes through the amplitude envelope's stage, so
    // every path that releases a voice releases them too.
    const Region& region = *voice.region;
    if (voice.envelope.isReleasing())
    {
        voice.filterEnvelope.noteOff();
        voice.pitchEnvelope.noteOff();
        for (int index = 0; index < voice.flexEnvelopeCount; ++index)
            voice.flexEnvelopes[static_cast<std::size_t>(index)].noteOff();
    }

    // Every source's value at the step's first sample holds for the step, summed per destination.
    float pitchCents = 0.0f, cutoffCents = 0.0f, cutoff2Cents = 0.0f, volumeDb = 0.0f, pan = 0.0f;
    float amplitude = 1.0f;
    // Controllers on cutoffs, resonances and the LFOs, as their latest (smoothed) sums stand.
    static const SfzModulationSums noControllers;
    const SfzModulationSums& controllers = voice.controllerModulated ? voice.controllerSums : noControllers;
    cutoffCents += controllers.cutoffCents;
    if (region.cutoffChanaft != 0.0f || region.cutoffPolyaft != 0.0f)
    {
        const auto& channel = channels[static_cast<std::size_t>(voice.channel)];
        cutoffCents +=
            (region.cutoffChanaft * static_cast<float>(channel.channelAftertouch) +
             region.cutoffPolyaft *
                 static_cast<float>(channel.polyAftertouch[static_cast<std::size_t>(voice.note & 0x7F)])) /
            127.0f;
    }
    cutoff2Cents += controllers.cutoff2Cents;
    const auto stepLfo =
        [numSamples](SfzLfo& lfo, const SfzLfoFields& fields, float depthAdded, float freqAdded) noexcept
    {
        if (freqAdded != 0.0f)
            lfo.setFrequency(fields.freq + freqAdded);
        return (fields.depth + depthAdded) * lfo.step(numSamples);
    };
    if (voice.hasFilterEnvelope)
        cutoffCents += voice.filterEnvelopeCents * voice.filterEnvelope.advance(numSamples);
    if (voice.hasFilterLfo)
        cutoffCents +=
            stepLfo(voice.filterLfo, region.filterLfo, controllers.filterLfoDepth, controllers.filterLfoFreq);
    if (voice.hasPitchEnvelope)
        pitchCents += voice.pitchEnvelopeCents * voice.pitchEnvelope.advance(numSamples);
    if (voice.hasPitchLfo)
        pitchCents +=
            stepLfo(voice.pitchLfo, region.pitchLfo, controllers.pitchLfoDepth, controllers.pitchLfoFreq);
    if (voice.hasAmpLfo)
        volumeDb += stepLfo(voice.ampLfo, region.ampLfo, controllers.ampLfoDepth, controllers.ampLfoFreq);
    const auto route = [&](const SfzModulationRoutes& routes, float value) noexcept
    {
        pitchCents += routes.pitch * value;
        cutoffCents += routes.cutoff * value;
        cutoff2Cents += routes.cutoff2 * value;
        volumeDb += routes.volume * value;
        pan += routes.pan * 0.01f * value;
        if (routes.amplitudeGiven)
            amplitude *= routes.amplitude * 0.01f * value;
    };
    for (int index = 0; index < voice.flexEnvelopeCount; ++index)
    {
        const auto slot = static_cast<std::size_t>(index);
        route(region.flexEnvelopes[voice.flexEnvelopeSources[slot]].routes,
              voice.flexEnvelopes[slot].advance(numSamples));
    }
    for (int index = 0; index < voice.flexLfoCount; ++index)
    {
        const auto slot = static_cast<std::size_t>(index);
        route(region.flexLfos[voice.flexLfoSources[slot]].routes, voice.flexLfos[slot].step(numSamples));
    }

    if (voice.modulatesCutoff)
    {
        step.resonance = region.filter.resonance + controllers.resonanceDecibels;
        step.cutoff = voice.noteCutoff * static_cast<double>(sfzExp2(cutoffCents / 1200.0f));
    }
    if (voice.modulatesCutoff2)
    {
        step.resonance2 = region.filter2.resonance + controllers.resonance2Decibels;
        step.cutoff2 = voice.noteCutoff2 * static_cast<double>(sfzExp2(cutoff2Cents / 1200.0f));
    }
    // The sources give their values at the step's first sample: the pitch held for the whole step is
    // run on to the step's middle, the level ramped across it to the step's end.
    const bool continuing = voice.modulationStarted;
    voice.modulationStarted = true;
    const float perSampleBefore = 1.0f / static_cast<float>(voice.stepSamplesBefore);
    voice.stepSamplesBefore = juce::jmax(1, numSamples);
    const auto samples = static_cast<float>(numSamples);
    if (voice.modulatesPitch)
    {
        const float cents = continuing ? voice.pitchRunOn.next(pitchCents, perSampleBefore, 0.5f * samples)
                                       : voice.pitchRunOn.start(pitchCents);
        step.pitchRatio = sfzExp2(cents / 1200.0f);
    }
    if (voice.modulatesLevel)
    {
        // Sources add up in dB, but however many there are the level never rises more than 24 dB, so
        // that hostile depths stay bounded. dB to gain as a power of two: 20 log10(2) dB per doubling.
        const float gain = amplitude * sfzExp2(juce::jlimit(-240.0f, 24.0f, volumeDb) * (1.0f / 6.0205999f));
        // Pan moves the balance of the sides the way the pan opcode does.
        const float balance = juce::jlimit(-1.0f, 1.0f, pan);
        const float levelLeft = gain * (balance > 0.0f ? 1.0f - balance : 1.0f);
        const float levelRight = gain * (balance < 0.0f ? 1.0f + balance : 1.0f);
        if (!continuing)
        {
            // The first step starts at its own level rather than ramping in from full level.
            voice.levelLeft = voice.levelTargetLeft = step.levelLeft = voice.levelRunOnLeft.start(levelLeft);
            voice.levelRight = voice.levelTargetRight = step.levelRight =
                voice.levelRunOnRight.start(levelRight);
        }
        else
        {
            const auto endOfStep = [perSampleBefore, samples](SfzStepRunOn& runOn, float level) noexcept
            {
                const float target = runOn.next(level, perSampleBefore, samples);
                return target > 0.0f ? target : 0.0f; // also NaN
            };
            step.levelLeft = endOfStep(voice.levelRunOnLeft, levelLeft);
            step.levelRight = endOfStep(voice.levelRunOnRight, levelRight);
        }
    }
}

// After the step's computation: a multiversioned function is defined before its callers.
void SoundFontEngine::SfzState::stepVoiceModulation(Voice& voice, int numSamples) noexcept
{
    ModulationStep step;
    computeModulationStep(voice, numSamples, step);
    applyFilterModulation(voice, step);
    applyPitchModulation(voice, step);
    applyLevelModulation(voice, step);
}

void SoundFontEngine::SfzState::renderModulatedVoice(Voice& voice, float* left, float* right,
                                                     int numSamples) noexcept
{
    // A filtered voice renders as an unfiltered one would into the scratch sides, which then pass
    // through its filters into the mix. The envelope and gains are applied before the filter rather
    // than after it: both are linear, and the envelope moves too slowly against the filter for the
    // order to be heard. Voices whose pitch, cutoffs or level move go in control steps.
    const bool modulated =
        voice.modulatesPitch || voice.modulatesCutoff || voice.modulatesCutoff2 || voice.modulatesLevel;
    const bool controllerModulated = voice.controllerModulated;
    // Without controllers, a voice's modulation for a whole chunk is known before its sample is read:
    // the read then needs a new start only where the pitch moves.
    if (modulated && !controllerModulated)
    {
        renderStagedVoice(voice, left, right, numSamples);
        return;
    }
    const int chunkLimit = modulated || controllerModulated ? modulationStepSamples : filterChunkSamples;
    // What the voice runs through, as it starts the call: a voice that ends inside it is reset, but
    // its last chunk still passes through its filters and level.
    const bool filtered = voice.filtered, filtered2 = voice.filtered2, modulatesLevel = voice.modulatesLevel;
    float* scratchLeft = filterScratchLeft.data();
    float* scratchRight = right != nullptr ? filterScratchRight.data() : nullptr;
    for (int done = 0; done < numSamples;)
    {
        const int chunk = juce::jmin(chunkLimit, numSamples - done);
        if (modulated)
            stepVoiceModulation(voice, chunk);
        float controllerLeft = 1.0f, controllerRight = 1.0f;
        bool controllerRamp = false;
        if (controllerModulated)
        {
            stepControllerModulation(voice, chunk, controllerLeft, controllerRight);
            controllerRamp =
                controllerLeft != voice.controllerGainLeft || controllerRight != voice.controllerGainRight;
        }
        // While the controllers rest (most of the time), their level joins the side gains for the
        // step instead of being ramped through the scratch sides.
        const SteadyControllerGains steadyGains(voice, controllerModulated && !controllerRamp, controllerLeft,
                                                controllerRight);
        const bool throughScratch =
            voice.filtered || voice.filtered2 || voice.modulatesLevel || controllerRamp;
        if (!throughScratch)
        {
            if (!renderVoiceAnyLayout(*this, voice, left + done, right != nullptr ? right + done : nullptr,
                                      chunk))
                return;
            done += chunk;
            continue;
        }

        std::fill(scratchLeft, scratchLeft + chunk, 0.0f);
        if (scratchRight != nullptr)
            std::fill(scratchRight, scratchRight + chunk, 0.0f);
        const bool sounding = renderVoiceAnyLayout(*this, voice, scratchLeft, scratchRight, chunk);

        // A voice that ended inside the chunk left silence after its last sample, which the filter
        // still rings into for the rest of the chunk; the ring is cut there with the voice.
        if (filtered && !filtered2 && !controllerRamp)
        {
            filterIntoMix(voice, modulatesLevel, voice.levelTargetLeft, voice.levelTargetRight, scratchLeft,
                          scratchRight, left + done, right != nullptr ? right + done : nullptr, chunk);
            if (!sounding)
                return;
            done += chunk;
            continue;
        }
        if (filtered)
            voice.filter.process(scratchLeft, scratchRight, chunk);
        if (filtered2)
            voice.filter2.process(scratchLeft, scratchRight, chunk);
        if (controllerRamp)
        {
            // Controllers move the level and the balance in a straight line across the step, so a
            // moving wheel is heard as a glide rather than as steps.
            const auto ramp = [chunk](float* side, float from, float to) noexcept
            {
                const float slope = (to - from) / static_cast<float>(chunk);
                for (int i = 0; i < chunk; ++i)
                    side[i] *= from + slope * static_cast<float>(i + 1);
            };
            ramp(scratchLeft, voice.controllerGainLeft, controllerLeft);
            if (scratchRight != nullptr)
                ramp(scratchRight, voice.controllerGainRight, controllerRight);
            voice.controllerGainLeft = controllerLeft;
            voice.controllerGainRight = controllerRight;
        }
        mixScratch(voice, modulatesLevel, scratchLeft, scratchRight, left + done,
                   right != nullptr ? right + done : nullptr, chunk);
        if (!sounding)
            return;
        done += chunk;
    }
}

void SoundFontEngine::SfzState::renderStagedVoice(Voice& voice, float* left, float* right,
                                                  int numSamples) noexcept
{
    const bool filtered = voice.filtered, filtered2 = voice.filtered2, modulatesLevel = voice.modulatesLevel;
    float* scratchLeft = filterScratchLeft.data();
    float* scratchRight = right != nullptr ? filterScratchRight.data() : nullptr;
    for (int done = 0; done < numSamples;)
    {
        const int chunk = juce::jmin(filterChunkSamples, numSamples - done);

        // First every control step's targets, then the sample read in one call with the read speed
        // of each step (the pitch depends on the step's targets only, not on the reading), then the
        // filters and the level step by step.
        int steps = 0;
        for (int at = 0; at < chunk; at += modulationStepSamples)
            computeModulationStep(voice, juce::jmin(modulationStepSamples, chunk - at),
                                  modulationSteps[static_cast<std::size_t>(steps++)]);

        std::fill(scratchLeft, scratchLeft + chunk, 0.0f);
        if (scratchRight != nullptr)
            std::fill(scratchRight, scratchRight + chunk, 0.0f);
        std::array<double, filterChunkSamples / modulationStepSamples> increments;
        std::array<int, filterChunkSamples / modulationStepSamples> ends;
        IncrementSteps speeds{increments.data(), ends.data(), 0};
        // Steps whose pitch stands still join the one before, so that their reads stay one long run.
        if (voice.modulatesPitch)
            for (int index = 0, at = 0; index < steps; ++index)
            {
                applyPitchModulation(voice, modulationSteps[static_cast<std::size_t>(index)]);
                at += modulationSteps[static_cast<std::size_t>(index)].samples;
                const bool standsStill =
                    speeds.count > 0 &&
                    increments[static_cast<std::size_t>(speeds.count - 1)] == voice.increment;
                if (!standsStill)
                    increments[static_cast<std::size_t>(speeds.count++)] = voice.increment;
                ends[static_cast<std::size_t>(speeds.count - 1)] = at;
            }
        const bool sounding = renderVoiceAnyLayout(*this, voice, scratchLeft, scratchRight, chunk, speeds);

        // Once the voice has ended nothing moves its filters any more; they ring out to the chunk's end.
        for (int index = 0, at = 0; index < steps; ++index)
        {
            const auto& step = modulationSteps[static_cast<std::size_t>(index)];
            if (voice.active)
                applyFilterModulation(voice, step);
            float* stepLeft = scratchLeft + at;
            float* stepRight = scratchRight != nullptr ? scratchRight + at : nullptr;
            float* mixLeft = left + done + at;
            float* mixRight = right != nullptr ? right + done + at : nullptr;
            at += step.samples;
            if (filtered && !filtered2)
            {
                // The targets are read from the step itself: the voice's copies of them would be read
                // back the moment they were written.
                if (modulatesLevel && voice.active)
                {
                    voice.levelTargetLeft = step.levelLeft;
                    voice.levelTargetRight = step.levelRight;
                }
                filterIntoMix(voice, modulatesLevel, voice.active ? step.levelLeft : voice.levelTargetLeft,
                              voice.active ? step.levelRight : voice.levelTargetRight, stepLeft, stepRight,
                              mixLeft, mixRight, step.samples);
                continue;
            }
            if (voice.active)
                applyLevelModulation(voice, step);
            if (filtered)
                voice.filter.process(stepLeft, stepRight, step.samples);
            if (filtered2)
                voice.filter2.process(stepLeft, stepRight, step.samples);
            mixScratch(voice, modulatesLevel, stepLeft, stepRight, mixLeft, mixRight, step.samples);
        }
        if (!sounding)
            return;
        done += chunk;
    }
}

void SoundFontEngine::SfzState::filterIntoMix(Voice& voice, bool rampLevel, float targetLeft,
                                              float targetRight, float* scratchLeft, float* scratchRight,
                                              float* left, float* right, int numSamples) noexcept
{
    // One filter adds its output into the mix itself, at the level mixScratch would apply, without
    // another pass over the scratch sides.
    SfzVoiceFilter::MixRamp ramp;
    ramp.left = left;
    ramp.right = right;
    if (rampLevel)
    {
        const float fromLeft = voice.levelLeft, fromRight = voice.levelRight;
        const auto samples = static_cast<float>(numSamples);
        ramp.fromLeft = fromLeft;
        ramp.slopeLeft = (targetLeft - fromLeft) / samples;
        ramp.fromRight = fromRight;
        ramp.slopeRight = (targetRight - fromRight) / samples;
        voice.levelLeft = targetLeft;
        voice.levelRight = targetRight;
    }
    voice.filter.processIntoMix(scratchLeft, scratchRight, numSamples, ramp);
}

void SoundFontEngine::SfzState::mixScratch(Voice& voice, bool rampLevel, const float* scratchLeft,
                                           const float* scratchRight, float* left, float* right,
                                           int numSamples) noexcept
{
    if (!rampLevel)
    {
        for (int i = 0; i < numSamples; ++i)
            left[i] += scratchLeft[i];
        if (scratchRight != nullptr)
            for (int i = 0; i < numSamples; ++i)
                right[i] += scratchRight[i];
        return;
    }
    // The level moves in a straight line across the step, so no step is heard in it; it is applied
    // as the chunk joins the mix.
    const auto mixRamped = [numSamples](float* out, const float* in, float start, float target) noexcept
    {
        const float slope = (target - start) / static_cast<float>(numSamples);
        for (int i = 0; i < numSamples; ++i)
            out[i] += in[i] * (start + slope * static_cast<float>(i + 1));
    };
    mixRamped(left, scratchLeft, voice.levelLeft, voice.levelTargetLeft);
    if (scratchRight != nullptr)
        mixRamped(right, scratchRight, voice.levelRight, voice.levelTargetRight);
    voice.levelLeft = voice.levelTargetLeft;
    voice.levelRight = voice.levelTargetRight;
}

void SoundFontEngine::SfzState::advanceGlides(int numSamples) noexcept
{
    for (int index = 0; index < numChannels; ++index)
        if (channels[static_cast<std::size_t>(index)].glide.advance(numSamples))
            updateChannelPitch(index);
}
