#include "engine/sfz/SfzState.h"

#include "engine/sfz/SfzDiskStreamer.h"
#include "engine/sfz/SfzParser.h"
#include "engine/sfz/SfzRegion.h"
#include "engine/sfz/SfzStreamLookAhead.h"
#include "engine/sfz/SfzStreamPool.h"
#include "support/DebugLog.h"

#include <algorithm>

namespace
{
void resetChannelToDefaults(SoundFontEngine::SfzState::ChannelState& channel, int defaultKeyswitch) noexcept
{
    channel.pitchWheel = 8192;
    channel.volume = 1.0f;
    channel.sustainPedal = false;
    channel.sostenutoPedal = false;
    channel.glide.reset();
    channel.controllers.fill(0);
    channel.channelAftertouch = 0;
    channel.polyAftertouch.fill(0);
    channel.heldKeys.reset();
    channel.lastKeyswitch = defaultKeyswitch;
    channel.previousNote = SfzRegionControls::noKey;
    // The keys' note-on velocities stay: a key held through a reset still ends at its own touch.
}
} // namespace

SoundFontEngine::SfzState::SfzState()
{
    registerSfzSampleFormats(formatManager);
    // Reserved for the whole polyphony range, so a host automating polyphony never makes the audio
    // thread allocate.
    voices.reserve(static_cast<std::size_t>(polyphonyCeiling));
    voices.resize(static_cast<std::size_t>(maxVoices));
}

SoundFontEngine::SfzState::~SfzState()
{
    diskStreamer.reset();
    // One line per load, written by whichever thread frees the state (never the audio thread).
    if (streamPool != nullptr)
        appendDebugLog("SFZ streaming: " + juce::String(streamPool->underruns()) +
                       " underruns (frames not read from disk in time) while " + sourcePath + " played");
}

void SoundFontEngine::SfzState::enableStreaming(std::vector<std::shared_ptr<const SfzSampleData>> samples)
{
    streamedSamples = std::move(samples);
    if (streamedSamples.empty())
        return;
    int channels = 1, bytesPerValue = 2;
    for (const auto& sample : streamedSamples)
    {
        channels = juce::jmax(channels, sample->getNumChannels());
        bytesPerValue = juce::jmax(bytesPerValue, sfzBytesPerValue(sample->width()));
    }
    // A slot for every voice the polyphony parameter can ever ask for: voice i reads through slot i;
    // its ring long enough for the fastest any region can read its sample.
    const int chunksPerSlot = SfzStreamPool::chunksForReadRate(
        sfzHighestStreamedReadRate(regions, static_cast<double>(pitchBendRangeSemitones)));
    streamPool = std::make_unique<SfzStreamPool>(polyphonyCeiling, channels, bytesPerValue, chunksPerSlot);
    diskStreamer = std::make_unique<SfzDiskStreamer>(streamedSamples, *streamPool);
}

int SoundFontEngine::SfzState::streamUnderruns() const noexcept
{
    return streamPool != nullptr ? streamPool->underruns() : 0;
}

void SoundFontEngine::SfzState::installRegions(std::vector<std::shared_ptr<const Region>> newRegions)
{
    regions = std::move(newRegions);

    roundRobinGroupKeys.clear();
    hasChannelRoundRobin = false;
    for (const auto& region : regions)
    {
        if (region->seqLength < 1 || region->seqPosition < 1)
            continue;
        if (region->group > 0)
        {
            if (std::find(roundRobinGroupKeys.begin(), roundRobinGroupKeys.end(), region->group) ==
                roundRobinGroupKeys.end())
                roundRobinGroupKeys.push_back(region->group);
        }
        else
        {
            hasChannelRoundRobin = true;
        }
    }

    // Every counter the note path can touch exists from the start, so counting never inserts (and
    // never allocates) on the audio thread. A counter at 0 reads the same as one never used.
    roundRobinCounters.clear();
    for (const int key : roundRobinGroupKeys)
        roundRobinCounters[key] = 0;
    if (hasChannelRoundRobin)
        for (int channel = 0; channel < numChannels; ++channel)
            roundRobinCounters[sfzRoundRobinKey(0, channel)] = 0;

    findKeyswitchesAndControllerTriggers();
    for (auto& channel : channels)
        resetChannelToDefaults(channel, defaultKeyswitch);
    for (auto& voice : voices)
        stopVoice(voice);
}

void SoundFontEngine::SfzState::findKeyswitchesAndControllerTriggers()
{
    silentKeyswitches.reset();
    latchedKeyswitches.reset();
    defaultKeyswitch = SfzRegionControls::noKey;
    hasControllerTriggers = false;
    sustainControllers.reset();
    sustainControllers.set(SfzRegionControls::sustainPedalController);
    constexpr int noKey = SfzRegionControls::noKey;
    for (const auto& region : regions)
    {
        const auto& controls = region->controls;
        if (controls.swLokey != noKey || controls.swHikey != noKey)
        {
            const int low = controls.swLokey != noKey ? controls.swLokey : 0;
            const int high = controls.swHikey != noKey ? controls.swHikey : 127;
            for (int key = low; key <= high; ++key)
                silentKeyswitches.set(static_cast<std::size_t>(key));
        }
        if (controls.swLast != noKey)
            latchedKeyswitches.set(static_cast<std::size_t>(controls.swLast));
        // As with every opcode, the last region to give it wins.
        if (controls.swDefault != noKey)
            defaultKeyswitch = controls.swDefault;
        hasControllerTriggers = hasControllerTriggers || !controls.controllerTriggers.empty();
        sustainControllers.set(static_cast<std::size_t>(controls.sustainCc));
    }
}

void SoundFontEngine::SfzState::prepare(double newSampleRate, int voiceCount)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    setMaxVoices(voiceCount);
    updateAllVoicePitches();
}

void SoundFontEngine::SfzState::setMaxVoices(int voiceCount)
{
    maxVoices = juce::jmax(1, voiceCount);
    const auto wanted = static_cast<std::size_t>(maxVoices);
    if (voices.size() == wanted)
        return;
    // Voices cut off let go of their stream slots first.
    for (std::size_t index = wanted; index < voices.size(); ++index)
        stopVoice(voices[index]);
    // Within the reserved capacity (the whole polyphony range) this neither allocates nor frees
    // sample data: voices cut off only drop their references to regions the state still owns.
    voices.resize(wanted);
}

void SoundFontEngine::SfzState::setMasterGain(float gain) noexcept
{
    masterGain = gain;
}

void SoundFontEngine::SfzState::setTranspose(float semitones) noexcept
{
    if (semitones == transposeSemitones)
        return;
    transposeSemitones = semitones;
    updateAllVoicePitches();
}

void SoundFontEngine::SfzState::setPitchBendRange(float semitones) noexcept
{
    if (semitones == pitchBendRangeSemitones)
        return;
    pitchBendRangeSemitones = semitones;
    updateAllVoicePitches();
}

void SoundFontEngine::SfzState::setGlide(float newGlissandoTimeMs, float newSweepOffsetSemitones,
                                         GlideMode newGlideMode) noexcept
{
    glissandoTimeMs = newGlissandoTimeMs;
    sweepOffsetSemitones = newSweepOffsetSemitones;
    glideMode = newGlideMode;
}

GlideSettings SoundFontEngine::SfzState::glideSettings() const noexcept
{
    return {glideMode, glissandoTimeMs, sweepOffsetSemitones, sampleRate};
}

void SoundFontEngine::SfzState::stopEverything() noexcept
{
    for (auto& channel : channels)
        resetChannelToDefaults(channel, defaultKeyswitch);
    for (auto& voice : voices)
        stopVoice(voice);
}

bool buildSfzStateFromDocument(const juce::File& file, const ParsedSfzDocument& document, int maxVoices,
                               const SfzLoadSettings& settings,
                               std::unique_ptr<SoundFontEngine::SfzState>& stateOut, juce::String& errorOut)
{
    using SfzState = SoundFontEngine::SfzState;
    stateOut.reset();

    auto state = std::make_unique<SfzState>();
    state->prepare(settings.sampleRate, maxVoices);
    state->pitchBendRangeSemitones = juce::jlimit(0.0f, 24.0f, settings.pitchBendRangeSemitones);
    state->glissandoTimeMs = juce::jlimit(0.0f, 2000.0f, settings.glissandoTimeMs);
    state->sweepOffsetSemitones = juce::jlimit(-24.0f, 24.0f, settings.sweepOffsetSemitones);
    state->glideMode = settings.glideMode;

    // The first sample that fails ends the load: the samples after it are not even opened.
    std::vector<std::shared_ptr<const SfzState::Region>> regions;
    regions.reserve(document.regions.size());
    SfzSampleCache cache(state->formatManager);
    if (!cache.probe(document.regions, errorOut))
        return false;
    if (cache.decodedBytes() > settings.streamThresholdBytes)
        cache.streamWithPreload(settings.preloadSeconds);
    for (const auto& parsed : document.regions)
    {
        LoadedSample sample;
        if (!cache.getForRegion(parsed, sample, errorOut))
            return false;
        regions.push_back(std::make_shared<const SfzState::Region>(makeSfzRegion(parsed, sample)));
    }

    state->installRegions(std::move(regions));
    state->sourcePath = file.getFullPathName();
    state->enableStreaming(cache.streamedSamples());
    if (cache.isStreaming())
        appendDebugLog("SFZ streaming " + file.getFullPathName() + ": " +
                       juce::String(cache.decodedBytes() / (1024 * 1024)) + " MB of samples, " +
                       juce::String(static_cast<int>(cache.streamedSamples().size())) +
                       " of them streamed from disk");
    state->unsupportedOpcodes = document.unsupportedOpcodes;
    for (const auto& curve : document.curves)
        state->modulationCurves.set(curve.index, curve.values);
    // The whole list once per load, for whoever wonders why an instrument sounds plainer than written.
    if (!document.unsupportedOpcodes.isEmpty())
        appendDebugLog("SFZ opcodes not supported in " + file.getFullPathName() + ": " +
                       document.unsupportedOpcodes.joinIntoString(", "));
    state->masterGain = settings.masterGain;
    state->transposeSemitones = settings.transposeSemitones;
    state->setMaxVoices(maxVoices);
    state->pitchBendRangeSemitones = juce::jlimit(0.0f, 24.0f, state->pitchBendRangeSemitones);
    state->glissandoTimeMs = juce::jlimit(0.0f, 2000.0f, state->glissandoTimeMs);
    state->sweepOffsetSemitones = juce::jlimit(-24.0f, 24.0f, state->sweepOffsetSemitones);

    errorOut.clear();
    stateOut = std::move(state);
    return true;
}

juce::String describeUnsupportedSfzOpcodes(const juce::StringArray& opcodes)
{
    // A status line has room for a few names; the debug log has them all.
    constexpr int namesShown = 3;
    if (opcodes.isEmpty())
        return {};

    juce::StringArray shown;
    for (int i = 0; i < juce::jmin(namesShown, opcodes.size()); ++i)
        shown.add(opcodes[i]);
    return juce::String(opcodes.size()) + (opcodes.size() == 1 ? " opcode" : " opcodes") +
           " not supported: " + shown.joinIntoString(", ") + (opcodes.size() > namesShown ? ", ..." : "");
}

bool buildSfzState(const juce::File& file, int maxVoices, const SfzLoadSettings& settings,
                   std::unique_ptr<SoundFontEngine::SfzState>& stateOut, juce::String& errorOut)
{
    stateOut.reset();
    ParsedSfzDocument document;
    if (!parseSfzFile(file, document, errorOut))
        return false;
    return buildSfzStateFromDocument(file, document, maxVoices, settings, stateOut, errorOut);
}
