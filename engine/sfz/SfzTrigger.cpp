// Starting voices for a note: which regions match, which voice plays each, chokes and round robins.
// Audio thread, engine lock held, allocation-free (copying a region's shared pointer only counts).

#include "engine/sfz/SfzState.h"

#include <cmath>

SoundFontEngine::SfzState::Voice& SoundFontEngine::SfzState::chooseVoice() noexcept
{
    for (auto& voice : voices)
        if (!voice.active)
            return voice;

    // All busy: take over the voice that started first, held or not.
    Voice* oldest = &voices.front();
    for (auto& voice : voices)
        if (voice.startOrder < oldest->startOrder)
            oldest = &voice;
    return *oldest;
}

void SoundFontEngine::SfzState::startRegionExtras(Voice& voice, const Region& region, int note,
                                                  float velocity01) noexcept
{
    // Each draw below happens only for a region that asks for it, so instruments without these
    // opcodes keep their random sequence (and their cost) as before.
    if (region.offsetRandom > 0)
    {
        const double extra =
            std::floor(random.nextFloat() * (static_cast<double>(region.offsetRandom) + 1.0));
        voice.position = juce::jmin(voice.position + extra,
                                    static_cast<double>(juce::jmax(region.offset, region.end - 1)));
    }

    voice.delaySamples = 0;
    if (region.delay > 0.0f || region.delayRandom > 0.0f)
    {
        const double seconds =
            region.delay + (region.delayRandom > 0.0f ? random.nextFloat() * region.delayRandom : 0.0f);
        voice.delaySamples = static_cast<int>(std::lround(seconds * sampleRate));
    }

    float cents = region.pitchVeltrack * velocity01;
    if (region.pitchRandom > 0.0f)
        cents += (random.nextFloat() * 2.0f - 1.0f) * region.pitchRandom;
    voice.pitchOffsetSemitones = cents / 100.0f;

    float decibels = region.ampKeytrack * static_cast<float>(note - region.ampKeycenter);
    if (region.ampRandom > 0.0f)
        decibels += random.nextFloat() * region.ampRandom;
    const float level = decibels != 0.0f ? juce::Decibels::decibelsToGain(decibels, -1000.0f) : 1.0f;

    // Balance: pan, moved by position, by the key and by the velocity, then the pan law.
    const float pan =
        juce::jlimit(-1.0f, 1.0f,
                     region.pan + region.position / 100.0f +
                         region.panKeytrack / 100.0f * static_cast<float>(note - region.panKeycenter) +
                         region.panVeltrack / 100.0f * velocity01);
    voice.notePan = pan;
    voice.gainLeft = level * (pan > 0.0f ? 1.0f - pan : 1.0f);
    voice.gainRight = level * (pan < 0.0f ? 1.0f + pan : 1.0f);
}

int SoundFontEngine::SfzState::readRoundRobinCounter(int key) const noexcept
{
    const auto found = roundRobinCounters.find(key);
    return found != roundRobinCounters.end() ? found->second : 0;
}

void SoundFontEngine::SfzState::advanceRoundRobinCounters(int channel) noexcept
{
    // Every sequence of the instrument moves on once per note, whether or not it sounded: each
    // counter was created at load, so find() always succeeds and nothing is inserted here.
    const auto advance = [this](int key)
    {
        const auto found = roundRobinCounters.find(key);
        if (found != roundRobinCounters.end())
            found->second = static_cast<int>(static_cast<unsigned int>(found->second) + 1u);
    };
    for (const int key : roundRobinGroupKeys)
        advance(key);
    if (hasChannelRoundRobin)
        advance(sfzRoundRobinKey(0, channel));
}

void SoundFontEngine::SfzState::startVoicesForNote(int channel, int note, int velocity,
                                                   SfzTriggerMode mode) noexcept
{
    if (velocity <= 0)
    {
        releaseVoicesOfKey(channel, note);
        return;
    }

    // One draw for the whole call, so layers split by lorand/hirand agree with each other.
    const float draw = random.nextFloat();
    const float velocity01 = juce::jmin(1.0f, static_cast<float>(velocity) / 127.0f);

    for (const auto& regionPointer : regions)
    {
        const Region& region = *regionPointer;
        // A region started by a controller answers whatever its key and velocity ranges say.
        if (controllerTriggeredRegion == nullptr && (note < region.loKey || note > region.hiKey ||
                                                     velocity < region.loVel || velocity > region.hiVel))
            continue;
        if (draw < region.loRand || draw > region.hiRand || !regionAnswers(region, channel, note, mode))
            continue;
        if (region.seqLength >= 1 && region.seqPosition >= 1)
        {
            const auto counter =
                static_cast<unsigned int>(readRoundRobinCounter(sfzRoundRobinKey(region.group, channel)));
            if (static_cast<int>(counter % static_cast<unsigned int>(region.seqLength)) + 1 !=
                region.seqPosition)
                continue;
        }

        if (region.controls.polyphony > 0 || region.controls.notePolyphony > 0 ||
            region.controls.groupPolyphony > 0)
            limitRegionPolyphony(region, channel, note, velocity);

        Voice& voice = chooseVoice();

        // A region silences the voices of its channel whose off_by names its group (an open hi-hat
        // stops when the closed one is struck); released the normal way, so the pedal still holds them.
        if (region.group >= 1)
            for (auto& other : voices)
                if (other.active && other.channel == channel && other.offBy == region.group)
                    releaseVoice(other);

        stopVoice(voice);
        voice.region = regionPointer;
        voice.channel = channel;
        voice.note = note;
        voice.velocity = velocity;
        voice.active = true;
        voice.held = true;
        voice.sustained = false;
        // A release-trigger voice must end at its sample's end: nothing else would ever release it,
        // so it never loops.
        voice.looping =
            mode == SfzTriggerMode::attack &&
            (region.loopMode == SfzLoopMode::loopContinuous || region.loopMode == SfzLoopMode::loopSustain) &&
            region.loopEnd > region.loopStart;
        voice.position = region.offset;
        voice.offBy = region.offBy;
        startRegionExtras(voice, region, note, velocity01);
        startVoiceFilter(voice, region, note, velocity01);

        // The format's velocity curve: the square of the velocity unless the region draws its own with
        // amp_velcurve_N; amp_veltrack says how much of it applies (0%: every note at full level).
        const float curve =
            region.velocityCurve.empty()
                ? velocity01 * velocity01
                : region.velocityCurve[static_cast<std::size_t>(juce::jlimit(0, 127, velocity))];
        const float track = region.ampVeltrack / 100.0f;
        float velocityGain = juce::jlimit(0.0f, 1.0f, track * curve + (1.0f - track));
        if (mode == SfzTriggerMode::release && region.controls.rtDecay > 0.0f)
            velocityGain *= releaseDecayGain(region, channel, note);
        if (region.controls.fadesByKeyOrVelocity())
            velocityGain *= keyVelocityCrossfadeGain(region, note, velocity);
        voice.gainLeft = region.gain * voice.gainLeft * velocityGain;
        voice.gainRight = region.gain * voice.gainRight * velocityGain;

        startVoiceEnvelope(voice, region, velocity01);
        if (region.controls.modulations.movesSoundingNotes())
            startControllerModulation(voice, region);

        ++voiceCounter;
        voice.startOrder = voiceCounter;
        updateVoicePitch(voice);
    }

    if (mode == SfzTriggerMode::attack && controllerTriggeredRegion == nullptr)
        advanceRoundRobinCounters(channel);
}
