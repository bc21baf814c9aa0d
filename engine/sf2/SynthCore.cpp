#include "sf2/SynthCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace corvilane::sf2
{

namespace
{
constexpr int kMaxVoicesPerNote = 64;
// Real banks layer a few dozen zones at most; a crafted file could ask for billions of
// (preset zone, instrument zone) checks per note. Past this many the note stops looking.
constexpr int kMaxZoneChecksPerNote = 1 << 16;

// Subnormal floats in a decaying filter state can cost a hundred times a normal operation; the
// render flushes them to zero and restores the caller's mode afterwards.
class FlushDenormals
{
public:
    FlushDenormals() noexcept
    {
#if defined(__SSE__)
        saved = _mm_getcsr();
        _mm_setcsr(saved | 0x8040u);
#endif
    }
    ~FlushDenormals()
    {
#if defined(__SSE__)
        _mm_setcsr(saved);
#endif
    }

private:
    unsigned int saved = 0;
};
} // namespace

SynthCore::SynthCore(std::shared_ptr<const SoundFontData> soundFont) : font(std::move(soundFont))
{
    voices.resize(kInitialVoices);
    filterQueue.resize(kInitialVoices);
}

void SynthCore::setOutput(int rate, float globalGainDb) noexcept
{
    const float newRate = rate < 1 ? 44100.0f : float(rate);
    if (newRate != sampleRate)
    {
        // Envelope and LFO progress is counted in samples of the old rate: start afresh.
        for (Voice& voice : voices)
            voice.stopNow();
        sampleRate = newRate;
    }
    outputGain = std::isfinite(globalGainDb) ? std::pow(10.0f, globalGainDb / 20.0f) : 1.0f;
}

void SynthCore::setVolume(float linearGain) noexcept
{
    volume = std::isfinite(linearGain) ? std::max(linearGain, 0.0f) : 1.0f;
}

bool SynthCore::setMaxVoices(int maxVoices)
{
    const int wanted = std::max(maxVoices, 1);
    // The engine passes its polyphony at every block: an unchanged limit has nothing to end.
    if (wanted == limit && wanted <= static_cast<int>(voices.size()))
        return true;
    if (wanted > static_cast<int>(voices.size()))
    {
        try
        {
            filterQueue.resize(static_cast<std::size_t>(wanted));
            voices.resize(static_cast<std::size_t>(wanted));
        }
        catch (...)
        {
            return false;
        }
    }
    limit = wanted;
    endSurplusVoices();
    return true;
}

void SynthCore::endSurplusVoices() noexcept
{
    // A lowered limit is heard at once: the surplus fades out quickly, chosen as stealing chooses.
    for (int surplus = soundingVoiceCount() - limit; surplus > 0; --surplus)
        if (Voice* voice = leastAudibleVoice(0, false))
            voice->fadeOut(sampleRate);
}

bool SynthCore::reserveVoices(int capacity)
{
    try
    {
        // Growing within this capacity later constructs voices in place and moves none.
        filterQueue.reserve(static_cast<std::size_t>(std::max(capacity, 0)));
        voices.reserve(static_cast<std::size_t>(std::max(capacity, 0)));
        return true;
    }
    catch (...)
    {
        return false;
    }
}

int SynthCore::activeVoiceCount() const noexcept
{
    int count = 0;
    for (const Voice& voice : voices)
        count += voice.isActive() ? 1 : 0;
    return count;
}

Channel* SynthCore::channel(int index) noexcept
{
    return index >= 0 && index < kChannelCount ? &channels[index] : nullptr;
}

const Channel* SynthCore::channel(int index) const noexcept
{
    return index >= 0 && index < kChannelCount ? &channels[index] : nullptr;
}

int SynthCore::findPreset(int bank, int program) const noexcept
{
    const auto& presets = font->presets;
    const auto it = std::lower_bound(presets.begin(), presets.end(), std::make_pair(bank, program),
                                     [](const PresetEntry& entry, const std::pair<int, int>& wanted)
                                     {
                                         if (entry.header.bank != wanted.first)
                                             return entry.header.bank < wanted.first;
                                         return entry.header.program < wanted.second;
                                     });
    if (it == presets.end() || it->header.bank != bank || it->header.program != program)
        return -1;
    return static_cast<int>(it - presets.begin());
}

bool SynthCore::setBankPreset(int channelIndex, int bank, int program) noexcept
{
    Channel* c = channel(channelIndex);
    if (c == nullptr)
        return false;
    const int index = findPreset(bank, program);
    if (index < 0)
        return false;
    c->presetIndex = index;
    c->bank = bank;
    return true;
}

bool SynthCore::setPresetNumber(int channelIndex, int program, bool drums) noexcept
{
    Channel* c = channel(channelIndex);
    if (c == nullptr)
        return false;
    // General MIDI fallbacks: a drum channel looks in the drum bank and finally takes the standard
    // kit; a melodic channel falls back to the General MIDI bank 0 sound of the same program.
    int index = -1;
    if (drums)
    {
        const std::pair<int, int> order[] = {
            {128 | c->bank, program}, {128, program}, {128, 0}, {c->bank, program}, {0, program}};
        for (const auto& [bank, number] : order)
            if ((index = findPreset(bank, number)) >= 0)
                break;
    }
    else
    {
        index = findPreset(c->bank, program);
        if (index < 0)
            index = findPreset(0, program);
    }
    if (index < 0)
        return false;
    c->presetIndex = index;
    return true;
}

int SynthCore::soundingVoiceCount() const noexcept
{
    int count = 0;
    for (const Voice& voice : voices)
        count += voice.isActive() && !voice.isFading() ? 1 : 0;
    return count;
}

Voice* SynthCore::leastAudibleVoice(std::uint32_t noteSerial, bool includeFading) noexcept
{
    // A voice already fading out goes first, then one in its release tail, then the quietest of the
    // rest; equal candidates give up the oldest note. Voices of the note being started are never
    // taken, so a layered or stereo note cannot cannibalise itself.
    Voice* victim = nullptr;
    auto rank = [](const Voice& v)
    {
        return v.isFading() ? 0 : (v.isReleased() ? 1 : 2);
    };
    for (Voice& voice : voices)
    {
        if (!voice.isActive() || (noteSerial != 0 && voice.serial == noteSerial) ||
            (!includeFading && voice.isFading()))
            continue;
        if (victim == nullptr)
        {
            victim = &voice;
            continue;
        }
        const int a = rank(voice), b = rank(*victim);
        if (a != b)
        {
            if (a < b)
                victim = &voice;
            continue;
        }
        const float la = voice.loudness(), lb = victim->loudness();
        if (la < lb || (la == lb && voice.serial < victim->serial))
            victim = &voice;
    }
    return victim;
}

Voice* SynthCore::allocateVoice(std::uint32_t noteSerial) noexcept
{
    Voice* freeSlot = nullptr;
    for (Voice& voice : voices)
        if (!voice.isActive())
        {
            freeSlot = &voice;
            break;
        }
    if (soundingVoiceCount() >= limit)
    {
        // At the limit a sounding voice gives way. With a free slot for the new note it fades out
        // (no click); in a full pool its slot is taken at once.
        Voice* victim = leastAudibleVoice(noteSerial, false);
        if (victim == nullptr)
            return nullptr; // the note alone fills the limit
        if (freeSlot != nullptr)
        {
            victim->fadeOut(sampleRate);
            return freeSlot;
        }
        victim->stopNow();
        return victim;
    }
    if (freeSlot != nullptr)
        return freeSlot;
    // Below the limit but every slot busy: fading voices hold the room; take the least audible.
    Voice* victim = leastAudibleVoice(noteSerial, true);
    if (victim != nullptr)
        victim->stopNow();
    return victim;
}

void SynthCore::endExclusiveClass(int channelIndex, int exclusiveClass, std::uint32_t noteSerial) noexcept
{
    // A new hi-hat chokes the open one: other notes of the class on this channel stop quickly.
    for (Voice& voice : voices)
        if (voice.isActive() && voice.channelIndex == channelIndex &&
            voice.exclusiveClass == exclusiveClass && voice.serial != noteSerial)
            voice.fadeOut(sampleRate);
}

void SynthCore::linkStereoPairs(const int* started, int count) noexcept
{
    // The two halves of a stereo sample must stay sample-locked: the right half takes its pitch
    // from the left half, so detuning modulators or rounding can never drift them apart.
    const auto& samples = font->samples;
    for (int i = 0; i < count; ++i)
    {
        Voice& right = voices[static_cast<std::size_t>(started[i])];
        const SampleHeader& rightSample = samples[static_cast<std::size_t>(right.sampleIndex)];
        if ((rightSample.type & SampleRight) == 0)
            continue;
        for (int j = 0; j < count; ++j)
        {
            const Voice& left = voices[static_cast<std::size_t>(started[j])];
            if (j == i || left.sampleIndex != rightSample.link)
                continue;
            const SampleHeader& leftSample = samples[static_cast<std::size_t>(left.sampleIndex)];
            if ((leftSample.type & SampleLeft) != 0 && leftSample.link == right.sampleIndex)
            {
                right.leader = started[j];
                break;
            }
        }
    }
}

void SynthCore::noteOn(int channelIndex, int key, float velocity) noexcept
{
    Channel* c = channel(channelIndex);
    if (c == nullptr || key < 0 || key > 127)
        return;
    if (!(velocity > 0.0f))
    {
        noteOff(channelIndex, key);
        return;
    }
    if (font->presets.empty())
        return;
    const int velocity127 = std::clamp(int(std::lround(std::min(velocity, 1.0f) * 127.0f)), 1, 127);
    const PresetEntry& preset = font->presets[static_cast<std::size_t>(c->presetIndex)];
    const std::uint32_t noteSerial = ++nextSerial;

    int started[kMaxVoicesPerNote];
    int startedCount = 0;
    int checks = 0;
    for (std::uint32_t pz = preset.zones.begin; pz < preset.zones.end && checks < kMaxZoneChecksPerNote; ++pz)
    {
        const Zone& presetZone = font->presetZones[pz];
        ++checks;
        if (!presetZone.matches(key, velocity127))
            continue;
        const ZoneList& instrument = font->instruments[presetZone.link];
        for (std::uint32_t iz = instrument.begin; iz < instrument.end && ++checks < kMaxZoneChecksPerNote;
             ++iz)
        {
            // The preset zone's range and the instrument zone's range must both hold.
            const Zone& instrumentZone = font->instrumentZones[iz];
            if (!instrumentZone.matches(key, velocity127) || startedCount == kMaxVoicesPerNote)
                continue;
            const SampleHeader& sample = font->samples[instrumentZone.link];
            if (!sample.playable)
                continue;
            buildVoiceRecipe(*font, preset.zones, presetZone, instrument, instrumentZone, scratchRecipe);
            const int exclusiveClass = int(scratchRecipe.gens[GenExclusiveClass]);
            if (exclusiveClass != 0)
                endExclusiveClass(channelIndex, exclusiveClass, noteSerial);
            Voice* voice = allocateVoice(noteSerial);
            if (voice == nullptr)
                continue;
            if (voice->start(*font, scratchRecipe, *c, channelIndex, key, velocity127, noteSerial,
                             sampleRate))
                started[startedCount++] = static_cast<int>(voice - voices.data());
        }
    }
    linkStereoPairs(started, startedCount);
}

void SynthCore::noteOff(int channelIndex, int key) noexcept
{
    Channel* c = channel(channelIndex);
    if (c == nullptr)
        return;
    // Only the oldest note-on of this key that is still held is ended: repeated notes on one key
    // then end one by one, in the order they started.
    std::uint32_t oldest = 0;
    bool found = false;
    for (const Voice& voice : voices)
        if (voice.isActive() && voice.channelIndex == channelIndex && voice.noteKey == key &&
            !voice.isReleased() && !voice.sustained && (!found || voice.serial < oldest))
        {
            oldest = voice.serial;
            found = true;
        }
    if (!found)
        return;
    for (Voice& voice : voices)
        if (voice.isActive() && voice.serial == oldest && voice.channelIndex == channelIndex)
        {
            if (c->sustainPedal)
                voice.sustained = true;
            else
                voice.release();
        }
}

void SynthCore::controller(int channelIndex, int number, int value) noexcept
{
    Channel* c = channel(channelIndex);
    if (c == nullptr)
        return;
    // A controller some modulator reads (CC1 always: it drives the default vibrato depth) makes the
    // channel's voices re-evaluate; one nothing reads leaves them alone.
    if (number >= 0 && number < 120 && (number == 1 || font->modulatingControllers.test(std::size_t(number))))
        ++c->version;
    switch (c->controller(number, value))
    {
    case ControllerEffect::SustainPedalUp:
        for (Voice& voice : voices)
            if (voice.isActive() && voice.channelIndex == channelIndex && voice.sustained &&
                !voice.isReleased())
                voice.release();
        break;
    case ControllerEffect::AllSoundOff:
        for (Voice& voice : voices)
            if (voice.isActive() && voice.channelIndex == channelIndex)
                voice.fadeOut(sampleRate);
        break;
    case ControllerEffect::AllNotesOff:
        for (Voice& voice : voices)
            if (voice.isActive() && voice.channelIndex == channelIndex && !voice.isReleased())
                voice.release();
        break;
    case ControllerEffect::None:
        break;
    }
}

void SynthCore::reset() noexcept
{
    for (Voice& voice : voices)
        voice.fadeOut(sampleRate);
    for (Channel& c : channels)
        c.reset();
}

void SynthCore::render(float* output, int frameCount) noexcept
{
    if (output == nullptr || frameCount <= 0)
        return;
    std::memset(output, 0, sizeof(float) * std::size_t(frameCount) * 2);
    FlushDenormals flush;
    float* left = output;
    float* right = output + frameCount;
    const float masterGain = volume * outputGain;
    for (int done = 0; done < frameCount;)
    {
        const int n = std::min(kControlBlock, frameCount - done);
        int queued = 0;
        for (std::size_t i = 0; i < voices.size(); ++i)
        {
            Voice& voice = voices[i];
            if (!voice.isActive())
                continue;
            std::uint64_t follow = 0;
            if (voice.leader >= 0)
            {
                const Voice& leader = voices[static_cast<std::size_t>(voice.leader)];
                if (leader.isActive() && leader.serial == voice.serial)
                    follow = leader.currentIncrement();
                else
                    voice.leader = -1;
            }
            if (voice.beginBlock(n, channels[voice.channelIndex], masterGain, sampleRate, follow))
                filterQueue[static_cast<std::size_t>(queued++)] = static_cast<int>(i);
        }
        filterQueued(queued, n);
        for (Voice& voice : voices)
            if (voice.isActive())
                voice.endBlock(left + done, right + done, n);
        done += n;
    }
}

void SynthCore::filterQueued(int queued, int n) noexcept
{
    // Spare lanes of the last group filter silence in a scratch buffer.
    for (int first = 0; first < queued; first += 4)
    {
        LowPassFilter* filters[4];
        const LowPassCoefficients* coefficients[4];
        float* samples[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            if (first + lane < queued)
            {
                Voice& voice =
                    voices[static_cast<std::size_t>(filterQueue[static_cast<std::size_t>(first + lane)])];
                filters[lane] = &voice.filter();
                coefficients[lane] = &voice.filterCoefficients();
                samples[lane] = voice.blockBuffer();
            }
            else
            {
                spareFilter.reset();
                filters[lane] = &spareFilter;
                coefficients[lane] = &spareCoefficients;
                samples[lane] = spareBlock;
            }
        }
        LowPassFilter::processFour(filters, coefficients, samples, n);
    }
}

} // namespace corvilane::sf2
