// What happens to one voice: its pitch, its release and its end. Audio thread, engine lock held.

#include "engine/sfz/SfzState.h"
#include "engine/sfz/SfzStreamPool.h"

#include <cmath>

namespace
{
// An absurd pitch (a hostile sample rate, extreme key tracking) must not turn the read position
// into infinity or NaN; this still ends any sample within one output sample.
constexpr double maxIncrement = 1.0e9;
} // namespace

void SoundFontEngine::SfzState::updateVoicePitch(Voice& voice) noexcept
{
    if (!voice.active || voice.region == nullptr || !(voice.region->sourceSampleRate > 0.0))
        return;

    const Region& region = *voice.region;
    const ChannelState& channel = channels[static_cast<std::size_t>(voice.channel)];

    // A region with its own bend_up/bend_down bends by those (in cents, each direction apart);
    // otherwise by the player's pitch-bend range.
    const double wheel = (channel.pitchWheel - 8192) / 8192.0;
    const double bend = region.ownBendRange
                            ? wheel * (wheel >= 0.0 ? region.bendUp : -region.bendDown) / 100.0
                            : wheel * static_cast<double>(pitchBendRangeSemitones);
    const double glide = channel.glide.heardOffset(glideMode);

    const double semitones =
        static_cast<double>(region.tune) / 100.0 + bend +
        static_cast<double>(region.pitchKeytrack) / 100.0 * (voice.note - region.pitchKeycenter) +
        region.transpose + static_cast<double>(transposeSemitones) + glide +
        static_cast<double>(voice.pitchOffsetSemitones) + static_cast<double>(voice.controllerPitchSemitones);
    voice.unmodulatedIncrement = (region.sourceSampleRate / sampleRate) * std::exp2(semitones / 12.0);
    applyPitchModulation(voice);
}

void SoundFontEngine::SfzState::applyPitchModulation(Voice& voice) noexcept
{
    const double increment = voice.unmodulatedIncrement * static_cast<double>(voice.pitchModulationRatio);
    // Also catches NaN, which fails the comparison.
    voice.increment = increment < maxIncrement ? increment : maxIncrement;
}

void SoundFontEngine::SfzState::startVoiceFilter(Voice& voice, const Region& region, int note,
                                                 float velocity01) noexcept
{
    voice.filtered = region.filter.enabled();
    if (voice.filtered)
    {
        // Drawn only for a region that asks, so other instruments keep their random sequence.
        const float draw = region.filter.random > 0.0f ? random.nextFloat() * 2.0f - 1.0f : 0.0f;
        voice.noteCutoff = sfzNoteCutoff(region.filter, note, velocity01, draw);
        voice.filter.start(region.filter.type, voice.noteCutoff, region.filter.resonance, region.filter.gain,
                           sampleRate);
    }
    voice.filtered2 = region.filter2.enabled();
    if (voice.filtered2)
    {
        voice.noteCutoff2 = sfzNoteCutoff(region.filter2, note, velocity01, 0.0f);
        voice.filter2.start(region.filter2.type, voice.noteCutoff2, region.filter2.resonance,
                            region.filter2.gain, sampleRate);
    }
}

void SoundFontEngine::SfzState::startVoiceEnvelope(Voice& voice, const Region& region,
                                                   float velocity01) noexcept
{
    // Envelope stages moved by controllers (ampeg_attack_onccN and the like) take the controllers'
    // values as the note starts: 24 stage values (times in seconds, levels in percent, depths in
    // cents), in target order from ampeg's delay.
    std::array<float, 24> added{};
    const auto& modulations = region.controls.modulations;
    if (!modulations.empty())
    {
        const auto* controllers = channels[static_cast<std::size_t>(voice.channel)].controllers.data();
        for (const auto& entry : modulations)
            if (sfzModulationAtNoteOn(entry.target))
                added[static_cast<std::size_t>(static_cast<int>(entry.target) -
                                               static_cast<int>(SfzModulationTarget::ampegDelay))] +=
                    sfzControllerModulationValue(entry, controllers, modulationCurves);
    }
    const auto stage = [&added](SfzModulationTarget target) noexcept
    {
        return added[static_cast<std::size_t>(static_cast<int>(target) -
                                              static_cast<int>(SfzModulationTarget::ampegDelay))];
    };
    using Target = SfzModulationTarget;

    SfzEnvelopeTimes times;
    times.delay = region.ampegDelay + region.ampegVel2Delay * velocity01 + stage(Target::ampegDelay);
    times.start = region.ampegStart + stage(Target::ampegStart) / 100.0f;
    times.attack = region.ampegAttack + region.ampegVel2Attack * velocity01 + stage(Target::ampegAttack);
    times.hold = region.ampegHold + region.ampegVel2Hold * velocity01 + stage(Target::ampegHold);
    times.decay = region.ampegDecay + region.ampegVel2Decay * velocity01 + stage(Target::ampegDecay);
    times.sustain =
        region.ampegSustain + region.ampegVel2Sustain * velocity01 + stage(Target::ampegSustain) / 100.0f;
    times.release = juce::jmax(0.001f, region.ampegRelease + region.ampegVel2Release * velocity01 +
                                           stage(Target::ampegRelease));
    voice.envelope.start(times, sampleRate);

    // The filter and pitch envelopes run only where they move something.
    const auto startModulation = [&](SfzAmpEnvelope& envelope, const SfzModEnvelopeFields& fields,
                                     Target firstStage, float& depthCents) noexcept
    {
        const auto moved = [&](Target offset) noexcept
        {
            return stage(static_cast<Target>(static_cast<int>(firstStage) + static_cast<int>(offset) -
                                             static_cast<int>(Target::ampegDelay)));
        };
        depthCents = fields.depth + fields.vel2depth * velocity01 +
                     stage(static_cast<Target>(static_cast<int>(firstStage) + 7));
        if (depthCents == 0.0f)
            return false;
        envelope.start(
            {fields.delay + moved(Target::ampegDelay), fields.start + moved(Target::ampegStart) / 100.0f,
             fields.attack + moved(Target::ampegAttack), fields.hold + moved(Target::ampegHold),
             fields.decay + moved(Target::ampegDecay), fields.sustain + moved(Target::ampegSustain) / 100.0f,
             fields.release + moved(Target::ampegRelease)},
            sampleRate);
        return true;
    };
    voice.hasFilterEnvelope =
        voice.filtered && startModulation(voice.filterEnvelope, region.filterEnvelope, Target::filegDelay,
                                          voice.filterEnvelopeCents);
    voice.hasPitchEnvelope = startModulation(voice.pitchEnvelope, region.pitchEnvelope, Target::pitchegDelay,
                                             voice.pitchEnvelopeCents);
    voice.pitchModulationRatio = 1.0f;

    // LFOs run where their depth and frequency move something, or where controllers may give them one.
    const auto startLfo =
        [&](SfzLfo& lfo, const SfzLfoFields& fields, Target depthTarget, Target freqTarget) noexcept
    {
        const bool depthMoves = fields.depth != 0.0f || modulations.has(depthTarget);
        const bool rateMoves = fields.freq > 0.0f || modulations.has(freqTarget);
        if (!depthMoves || !rateMoves)
            return false;
        lfo.start(fields, sampleRate);
        return true;
    };
    voice.hasAmpLfo = startLfo(voice.ampLfo, region.ampLfo, Target::ampLfoDepth, Target::ampLfoFreq);
    voice.hasFilterLfo = voice.filtered && startLfo(voice.filterLfo, region.filterLfo, Target::filterLfoDepth,
                                                    Target::filterLfoFreq);
    voice.hasPitchLfo =
        startLfo(voice.pitchLfo, region.pitchLfo, Target::pitchLfoDepth, Target::pitchLfoFreq);
    startFlexModulation(voice, region);
}

void SoundFontEngine::SfzState::startFlexModulation(Voice& voice, const Region& region) noexcept
{
    // Controllers on a cutoff or a resonance move it at every control step too.
    const auto& modulations = region.controls.modulations;
    voice.modulatesPitch = voice.hasPitchEnvelope || voice.hasPitchLfo;
    voice.modulatesCutoff =
        voice.hasFilterEnvelope || voice.hasFilterLfo ||
        (voice.filtered &&
         (modulations.has(SfzModulationTarget::cutoff) || modulations.has(SfzModulationTarget::resonance) ||
          region.cutoffChanaft != 0.0f || region.cutoffPolyaft != 0.0f));
    voice.modulatesCutoff2 = voice.filtered2 && (modulations.has(SfzModulationTarget::cutoff2) ||
                                                 modulations.has(SfzModulationTarget::resonance2));
    voice.modulatesLevel = voice.hasAmpLfo;
    const auto addRoutes = [&voice](const SfzModulationRoutes& routes) noexcept
    {
        voice.modulatesPitch = voice.modulatesPitch || routes.pitch != 0.0f;
        voice.modulatesCutoff = voice.modulatesCutoff || (voice.filtered && routes.cutoff != 0.0f);
        voice.modulatesCutoff2 = voice.modulatesCutoff2 || (voice.filtered2 && routes.cutoff2 != 0.0f);
        voice.modulatesLevel = voice.modulatesLevel || routes.moveLevel();
    };

    // Only envelopes and LFOs routed somewhere run.
    voice.flexEnvelopeCount = 0;
    for (int index = 0; index < sfzFlexEnvelopeCount; ++index)
    {
        const auto& fields = region.flexEnvelopes[static_cast<std::size_t>(index)];
        if (fields.points <= 0 || !fields.routes.any())
            continue;
        const auto slot = static_cast<std::size_t>(voice.flexEnvelopeCount++);
        voice.flexEnvelopes[slot].start(fields, sampleRate);
        voice.flexEnvelopeSources[slot] = static_cast<std::uint8_t>(index);
        addRoutes(fields.routes);
    }
    voice.flexLfoCount = 0;
    for (int index = 0; index < sfzFlexLfoCount; ++index)
    {
        const auto& fields = region.flexLfos[static_cast<std::size_t>(index)];
        if (!fields.routes.any())
            continue;
        const auto slot = static_cast<std::size_t>(voice.flexLfoCount++);
        // Drawn only for the random wave, so other instruments keep their random sequence.
        const auto seed = fields.wave == 12 ? static_cast<std::uint32_t>(random.nextInt()) : 1u;
        voice.flexLfos[slot].start(fields, sampleRate, seed);
        voice.flexLfoSources[slot] = static_cast<std::uint8_t>(index);
        addRoutes(fields.routes);
    }
    voice.levelLeft = voice.levelRight = voice.levelTargetLeft = voice.levelTargetRight = 1.0f;
    voice.modulationStarted = false;
    voice.stepSamplesBefore = 1;
}

void SoundFontEngine::SfzState::updateChannelPitch(int channel) noexcept
{
    for (auto& voice : voices)
        if (voice.active && voice.channel == channel)
            updateVoicePitch(voice);
}

void SoundFontEngine::SfzState::updateAllVoicePitches() noexcept
{
    for (auto& voice : voices)
        if (voice.active)
            updateVoicePitch(voice);
}

void SoundFontEngine::SfzState::releaseVoice(Voice& voice) noexcept
{
    // One-shot samples ignore note-offs and chokes: they always play to their end.
    if (!voice.active || voice.region == nullptr || voice.region->loopMode == SfzLoopMode::oneShot)
        return;

    voice.held = false;
    if (pedalHoldsVoice(voice))
    {
        voice.sustained = true;
        return;
    }
    beginRelease(voice);
}

void SoundFontEngine::SfzState::beginRelease(Voice& voice) noexcept
{
    // A sustain loop lets go here, so the voice runs on towards its end while the envelope fades;
    // a continuous loop keeps cycling until the envelope has faded it out.
    if (voice.region != nullptr && voice.region->loopMode == SfzLoopMode::loopSustain)
        voice.looping = false;
    voice.envelope.noteOff();
}

void SoundFontEngine::SfzState::stopVoice(Voice& voice) noexcept
{
    if (voice.streaming)
    {
        streamPool->stop(voiceIndex(voice));
        voice.streaming = false;
    }
    voice.active = false;
    voice.held = false;
    voice.sustained = false;
    voice.sostenutoHeld = false;
    voice.looping = false;
    voice.position = 0.0;
    voice.increment = 1.0;
    voice.offBy = 0;
    voice.delaySamples = 0;
    voice.pitchOffsetSemitones = 0.0f;
    voice.filtered = false;
    voice.filtered2 = false;
    voice.hasFilterEnvelope = false;
    voice.hasPitchEnvelope = false;
    voice.pitchModulationRatio = 1.0f;
    voice.hasAmpLfo = voice.hasFilterLfo = voice.hasPitchLfo = false;
    voice.flexEnvelopeCount = voice.flexLfoCount = 0;
    voice.modulatesPitch = voice.modulatesCutoff = voice.modulatesCutoff2 = voice.modulatesLevel = false;
    voice.controllerModulated = false;
    voice.controllerPitchSemitones = 0.0f;
    // Only drops a reference: the state's region list still owns the region and its audio.
    voice.region.reset();
    voice.envelope.reset();
}
