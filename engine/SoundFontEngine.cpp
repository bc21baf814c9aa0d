#include "engine/SoundFontEngine.h"

#include "engine/InstrumentFileTypes.h"
#include "engine/sf2/Sf2Synth.h"
#include "engine/sfz/SfzParser.h"
#include "engine/sfz/SfzState.h"
#include "support/DebugLog.h"

#include <cmath>

namespace
{
const char* const missingFileMessage = "The selected instrument file does not exist.";
const char* const sf2OpenFailedMessage =
    "The SoundFont could not be opened. Check that it is a valid .sf2 file.";
const char* const voiceAllocationFailedMessage =
    "The synth engine could not allocate voices for this SoundFont.";

// SF2 preset names are 8-bit text: each byte is one character with the same code.
juce::String nameFromBytes(const std::string& bytes)
{
    juce::String name;
    name.preallocateBytes(bytes.size() * 2 + 1);
    for (const char byte : bytes)
        name += juce::String::charToString(static_cast<juce::juce_wchar>(static_cast<unsigned char>(byte)));
    return name;
}

std::vector<SoundFontEngine::PresetInfo>
presetsFromHeaders(const std::vector<corvilane::sf2::PresetHeader>& headers)
{
    std::vector<SoundFontEngine::PresetInfo> presets;
    presets.reserve(headers.size());
    for (const auto& header : headers)
        presets.push_back(
            {header.bank, header.program, static_cast<int>(presets.size()), nameFromBytes(header.name)});
    return presets;
}

// The kit's global volume in decibels for a linear master gain (0 dB at unity).
float masterGainToDecibels(float gain)
{
    if (gain == 1.0f)
        return 0.0f;
    const float inverse = 1.0f / gain;
    if (inverse <= 0.00001f)
        return -100.0f;
    return -20.0f * std::log10(inverse);
}

float decibelsToGain(float decibels)
{
    return std::pow(10.0f, decibels / 20.0f);
}

// An SFZ instrument is one preset, bank 0 program 0, named by its document.
SoundFontEngine::PresetInfo sfzPresetOf(const ParsedSfzDocument& document)
{
    return {0, 0, 0, document.name};
}

int kitSampleRate(double sampleRate)
{
    const auto rounded = static_cast<int>(std::lround(sampleRate));
    return rounded < 1 ? 44100 : rounded;
}
} // namespace

SoundFontEngine::SoundFontEngine() = default;

SoundFontEngine::~SoundFontEngine()
{
    unload();
}

// ---- Loading ----------------------------------------------------------------------------------

bool SoundFontEngine::loadSoundFont(const juce::File& file, int maxVoicesToUse,
                                    const std::vector<PresetInfo>* knownPresets, juce::String& errorOut)
{
    ScopedDebugTimer timer("loadSoundFont " + file.getFullPathName());

    if (!file.existsAsFile())
    {
        errorOut = missingFileMessage;
        return false;
    }

    const bool hasKnownPresets = knownPresets != nullptr && !knownPresets->empty();
    std::vector<PresetInfo> loadedPresets;
    const int voices = juce::jmax(1, maxVoicesToUse);

    if (InstrumentFileTypes::isSfz(file))
    {
        // The document the instrument is built from also names its one preset: the file is read
        // and parsed once, not once for the preset list and again for the regions.
        ParsedSfzDocument document;
        if (!parseSfzFile(file, document, errorOut))
            return false;
        if (hasKnownPresets)
            loadedPresets = *knownPresets;
        else
            loadedPresets.push_back(sfzPresetOf(document));

        SfzLoadSettings settings;
        {
            const juce::ScopedLock scopedLock(lock);
            settings = {sampleRate,      masterVolume,         transposeSemitones, pitchBendRange,
                        glissandoTimeMs, sweepOffsetSemitones, glideMode};
            settings.streamThresholdBytes =
                static_cast<juce::int64>(sfzStreamThresholdMegabytes) * 1024 * 1024;
            settings.preloadSeconds = sfzPreloadMilliseconds / 1000.0;
        }
        std::unique_ptr<SfzState> newState;
        if (!buildSfzStateFromDocument(file, document, voices, settings, newState, errorOut))
            return false;

        // Declared before the lock so that the previous instrument's samples are freed after it is
        // released: the audio thread never waits for that.
        std::unique_ptr<SfzState> previousState;
        std::unique_ptr<corvilane::sf2::Synth> previousSynth;
        const juce::ScopedLock scopedLock(lock);
        resetAllChannelGlides();
        previousSynth = std::move(synth);
        previousState = std::move(sfzState);
        sfzState = std::move(newState);
        // Settings may have moved while the samples were decoding.
        sfzState->setMasterGain(masterVolume);
        sfzState->setTranspose(transposeSemitones);
        sfzState->waitsForDisk = nonRealtime;
        mode = EngineMode::Sfz;
        loadedFile = file.getFullPathName();
        presets = std::move(loadedPresets);
        maxVoices = voices;
        currentBank = 0;
        currentProgram = 0;
        prepare(sampleRate, blockSize);
        errorOut.clear();
        return true;
    }

    if (hasKnownPresets)
        loadedPresets = *knownPresets;
    else if (!scanSoundFontPresets(file, loadedPresets, errorOut))
        return false;

    auto newSynth = corvilane::sf2::Synth::loadFromFile(file.getFullPathName().toStdString());
    if (newSynth == nullptr)
    {
        errorOut = sf2OpenFailedMessage;
        return false;
    }
    // A compressed sample that would not decode is silent; the rest of the bank plays.
    for (const auto& warning : newSynth->getLoadWarnings())
        appendDebugLog(nameFromBytes(warning)); // sample names are 8-bit text, like preset names

    newSynth->setOutput(kitSampleRate(sampleRate), 0.0f);
    if (!newSynth->reserveVoices(juce::jmax(polyphonyCeiling, voices)) || !newSynth->setMaxVoices(voices))
    {
        errorOut = voiceAllocationFailedMessage;
        return false;
    }
    newSynth->setVolume(decibelsToGain(masterGainToDecibels(masterVolume)));

    // The previous instrument is moved out under the lock and freed after it is released, so the
    // audio thread never waits for its memory to be returned.
    std::unique_ptr<corvilane::sf2::Synth> previousSynth;
    std::unique_ptr<SfzState> previousState;
    {
        const juce::ScopedLock scopedLock(lock);
        resetAllChannelGlides();
        previousSynth = std::move(synth);
        previousState = std::move(sfzState);
        mode = EngineMode::SoundFont2;
        synth = std::move(newSynth);
        loadedFile = file.getFullPathName();
        presets = std::move(loadedPresets);
        maxVoices = voices;
        currentBank = presets.empty() ? 0 : presets.front().bank;
        currentProgram = presets.empty() ? 0 : presets.front().program;
        renderScratch.assign(static_cast<std::size_t>(2 * blockSize), 0.0f);
        configureLoadedFont();
        initialiseChannels();
    }

    errorOut.clear();
    return true;
}

bool SoundFontEngine::scanSoundFontPresets(const juce::File& file, std::vector<PresetInfo>& presetsOut,
                                           juce::String& errorOut)
{
    ScopedDebugTimer timer("scanSoundFontPresets " + file.getFullPathName());
    presetsOut.clear();

    if (!file.existsAsFile())
    {
        errorOut = missingFileMessage;
        return false;
    }

    if (InstrumentFileTypes::isSfz(file))
    {
        ParsedSfzDocument document;
        if (!parseSfzFile(file, document, errorOut))
            return false;
        presetsOut.push_back(sfzPresetOf(document));
        errorOut.clear();
        return true;
    }

    if (!InstrumentFileTypes::isSoundFont(file))
    {
        errorOut = "Only .sf2, .sf3 and .sfz files are supported.";
        return false;
    }

    std::vector<corvilane::sf2::PresetHeader> headers;
    if (!corvilane::sf2::Synth::scanPresetsFromFile(file.getFullPathName().toStdString(), headers))
    {
        errorOut = sf2OpenFailedMessage;
        return false;
    }

    presetsOut = presetsFromHeaders(headers);
    if (presetsOut.empty())
    {
        errorOut = "The SoundFont contains no presets.";
        return false;
    }

    errorOut.clear();
    return true;
}

void SoundFontEngine::unload()
{
    // Freed after the lock is released (declared before it), so the audio thread never waits for it.
    std::unique_ptr<corvilane::sf2::Synth> previousSynth;
    std::unique_ptr<SfzState> previousState;
    const juce::ScopedLock scopedLock(lock);
    previousSynth = std::move(synth);
    if (sfzState != nullptr)
        sfzState->stopEverything();
    previousState = std::move(sfzState);
    mode = EngineMode::None;
    loadedFile.clear();
    presets.clear();
    renderScratch.clear();
    renderScratch.shrink_to_fit();
    currentBank = 0;
    currentProgram = 0;
    resetAllChannelGlides();
}

std::vector<SoundFontEngine::PresetInfo> SoundFontEngine::getPresets() const
{
    const juce::ScopedLock scopedLock(lock);
    return presets;
}

EngineMode SoundFontEngine::getMode() const
{
    const juce::ScopedLock scopedLock(lock);
    return mode;
}

juce::String SoundFontEngine::getLoadedFile() const
{
    const juce::ScopedLock scopedLock(lock);
    return loadedFile;
}

juce::StringArray SoundFontEngine::getUnsupportedOpcodes() const
{
    const juce::ScopedLock scopedLock(lock);
    return sfzState != nullptr ? sfzState->unsupportedOpcodes : juce::StringArray();
}

juce::String SoundFontEngine::getUnsupportedOpcodesSummary() const
{
    return describeUnsupportedSfzOpcodes(getUnsupportedOpcodes());
}

ChannelGlide SoundFontEngine::getChannelGlide(int channel) const
{
    const juce::ScopedLock scopedLock(lock);
    return channelGlides[static_cast<std::size_t>(juce::jlimit(0, numChannels - 1, channel))];
}

void SoundFontEngine::setSfzStreaming(int thresholdMegabytes, int preloadMilliseconds)
{
    const juce::ScopedLock scopedLock(lock);
    sfzStreamThresholdMegabytes = juce::jmax(0, thresholdMegabytes);
    sfzPreloadMilliseconds = juce::jmax(0, preloadMilliseconds);
}

int SoundFontEngine::getSfzStreamThresholdMegabytes() const
{
    const juce::ScopedLock scopedLock(lock);
    return sfzStreamThresholdMegabytes;
}

int SoundFontEngine::getSfzPreloadMilliseconds() const
{
    const juce::ScopedLock scopedLock(lock);
    return sfzPreloadMilliseconds;
}

int SoundFontEngine::getSfzStreamUnderruns() const
{
    const juce::ScopedLock scopedLock(lock);
    return sfzState != nullptr ? sfzState->streamUnderruns() : 0;
}

void SoundFontEngine::setNonRealtime(bool offline) noexcept
{
    nonRealtime = offline;
    if (sfzState != nullptr)
        sfzState->waitsForDisk = offline;
}

// ---- Settings (caller holds the lock) ---------------------------------------------------------

void SoundFontEngine::prepare(double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    blockSize = juce::jmax(1, newBlockSize);
    renderScratch.resize(static_cast<std::size_t>(2 * blockSize), 0.0f);

    if (mode == EngineMode::Sfz && sfzState != nullptr)
    {
        sfzState->prepare(sampleRate, maxVoices);
        sfzState->setPitchBendRange(juce::jlimit(0.0f, 24.0f, pitchBendRange));
        sfzState->setGlide(juce::jlimit(0.0f, 2000.0f, glissandoTimeMs),
                           juce::jlimit(-24.0f, 24.0f, sweepOffsetSemitones), glideMode);
    }
    else if (mode == EngineMode::SoundFont2 && synth != nullptr)
    {
        configureLoadedFont();
    }
}

void SoundFontEngine::resetPlaybackState()
{
    resetAllChannelGlides();
    if (mode == EngineMode::Sfz && sfzState != nullptr)
    {
        sfzState->stopEverything();
    }
    else if (mode == EngineMode::SoundFont2 && synth != nullptr)
    {
        synth->reset();
        initialiseChannels();
    }
}

bool SoundFontEngine::selectBankProgram(int bank, int program)
{
    if (mode == EngineMode::SoundFont2 && synth != nullptr)
    {
        if (synth->findPresetIndex(bank, program) < 0)
            return false;
        synth->reset();
        resetAllChannelGlides();
        currentBank = bank;
        currentProgram = program;
        initialiseChannels();
        return true;
    }

    if (mode == EngineMode::Sfz && sfzState != nullptr && sfzState->hasRegions())
    {
        sfzState->stopEverything();
        if (bank != 0 || program != 0)
            return false;
        currentBank = 0;
        currentProgram = 0;
        return true;
    }

    return false;
}

void SoundFontEngine::setMasterVolume(float value)
{
    masterVolume = juce::jlimit(0.0f, 2.0f, value);
    if (mode == EngineMode::SoundFont2 && synth != nullptr)
        applyKitVolume();
    else if (mode == EngineMode::Sfz && sfzState != nullptr)
        sfzState->setMasterGain(masterVolume);
}

void SoundFontEngine::setPolyphony(int voices)
{
    maxVoices = juce::jmax(1, voices);
    if (mode == EngineMode::SoundFont2 && synth != nullptr)
        synth->setMaxVoices(maxVoices);
    else if (mode == EngineMode::Sfz && sfzState != nullptr)
        sfzState->setMaxVoices(maxVoices);
}

void SoundFontEngine::setTranspose(float semitones)
{
    transposeSemitones = juce::jlimit(-24.0f, 24.0f, semitones);
    if (mode == EngineMode::SoundFont2 && synth != nullptr)
        applyChannelTuningFromGlide();
    else if (mode == EngineMode::Sfz && sfzState != nullptr)
        sfzState->setTranspose(transposeSemitones);
}

void SoundFontEngine::setPitchBendRange(float semitones)
{
    pitchBendRange = juce::jlimit(0.0f, 24.0f, semitones);
    if (mode == EngineMode::SoundFont2 && synth != nullptr)
        applyChannelPitchBendRange();
    else if (mode == EngineMode::Sfz && sfzState != nullptr)
        sfzState->setPitchBendRange(pitchBendRange);
}

void SoundFontEngine::setGlissandoTimeMs(float milliseconds)
{
    glissandoTimeMs = juce::jlimit(0.0f, 2000.0f, milliseconds);
    if (mode == EngineMode::Sfz && sfzState != nullptr)
        sfzState->setGlide(glissandoTimeMs, sweepOffsetSemitones, glideMode);
}

void SoundFontEngine::setSweepOffsetSemitones(float semitones)
{
    sweepOffsetSemitones = juce::jlimit(-24.0f, 24.0f, semitones);
    if (mode == EngineMode::Sfz && sfzState != nullptr)
        sfzState->setGlide(glissandoTimeMs, sweepOffsetSemitones, glideMode);
}

void SoundFontEngine::setGlideMode(int newMode)
{
    glideMode = glideModeFromIndex(newMode);
    if (mode == EngineMode::Sfz && sfzState != nullptr)
        sfzState->setGlide(glissandoTimeMs, sweepOffsetSemitones, glideMode);
}

// ---- SF2 helpers ------------------------------------------------------------------------------

void SoundFontEngine::applyKitVolume() noexcept
{
    synth->setVolume(decibelsToGain(masterGainToDecibels(juce::jmax(masterVolume, 0.0001f))));
}

void SoundFontEngine::configureLoadedFont()
{
    synth->setOutput(kitSampleRate(sampleRate), 0.0f);
    applyKitVolume();
    synth->setMaxVoices(maxVoices);
    applyChannelPitchBendRange();
    applyChannelTuningFromGlide();
}

void SoundFontEngine::initialiseChannels() noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        synth->channelSetBankPreset(channel, currentBank, currentProgram);
        synth->channelSetVolume(channel, 1.0f);
        synth->channelSetPan(channel, 0.5f);
    }
    applyChannelPitchBendRange();
    applyChannelTuningFromGlide();
}

void SoundFontEngine::applyChannelPitchBendRange() noexcept
{
    if (synth == nullptr)
        return;
    for (int channel = 0; channel < numChannels; ++channel)
        synth->channelSetPitchRange(channel, pitchBendRange);
}

float SoundFontEngine::computeChannelTuning(int channel) const noexcept
{
    return channelGlides[static_cast<std::size_t>(channel)].heardOffset(glideMode) + transposeSemitones;
}

void SoundFontEngine::applyChannelTuningFromGlide() noexcept
{
    if (synth == nullptr)
        return;
    for (int channel = 0; channel < numChannels; ++channel)
        synth->channelSetTuning(channel, computeChannelTuning(channel));
}

// ---- Glide state ------------------------------------------------------------------------------

GlideSettings SoundFontEngine::glideSettings() const noexcept
{
    return {glideMode, glissandoTimeMs, sweepOffsetSemitones, sampleRate};
}

void SoundFontEngine::resetAllChannelGlides() noexcept
{
    for (auto& glide : channelGlides)
        glide.reset();
}

void SoundFontEngine::resetChannelGlide(int channel) noexcept
{
    channelGlides[static_cast<std::size_t>(channel)].resetChannel();
}

// ---- MIDI ---------------------------------------------------------------------------------------

void SoundFontEngine::handleClassicNoteOn(int channel, int note, float velocity) noexcept
{
    if (channel < 0 || channel >= numChannels)
        return;

    channelGlides[static_cast<std::size_t>(channel)].startSweep(note, glideSettings());
    applyChannelTuningFromGlide();

    if (synth != nullptr)
        synth->channelNoteOn(channel, note, velocity);
}

void SoundFontEngine::handleMidiMessage(const juce::MidiMessage& message) noexcept
{
    handleMidiBytes(message.getRawData(), message.getRawDataSize());
}

void SoundFontEngine::handleMidiBytes(const juce::uint8* data, int size) noexcept
{
    if (data == nullptr || size < 1)
        return;

    if (mode == EngineMode::Sfz && sfzState != nullptr)
    {
        sfzState->handleMidiBytes(data, size);
        return;
    }
    if (synth == nullptr)
        return;

    const int status = data[0];
    const int channel = status >= 0xF0 ? 0 : (status & 0x0F);
    const int data1 = size > 1 ? (data[1] & 0x7F) : 0;
    const int data2 = size > 2 ? (data[2] & 0x7F) : 0;

    switch (status & 0xF0)
    {
    case 0x90:
        if (data2 > 0)
            handleSf2NoteOn(channel, data1, data2);
        else
            handleSf2NoteOff(channel, data1);
        break;
    case 0x80:
        handleSf2NoteOff(channel, data1);
        break;
    case 0xB0:
        if (data1 == 120 || data1 == 123)
        {
            resetChannelGlide(channel);
            applyChannelTuningFromGlide();
        }
        synth->channelController(channel, data1, data2);
        break;
    case 0xC0:
        resetChannelGlide(channel);
        applyChannelTuningFromGlide();
        synth->channelSetPresetNumber(channel, data1, channel == 9);
        break;
    case 0xE0:
        synth->channelSetPitchWheel(channel, data2 * 128 + data1);
        break;
    default:
        break;
    }
}

void SoundFontEngine::handleSf2NoteOn(int channel, int key, int velocity) noexcept
{
    auto& glide = channelGlides[static_cast<std::size_t>(channel)];
    // The kit cannot say whether a voice still sounds on the channel; a held key is the sign that the
    // base note's voice does.
    const bool startsVoice = glide.noteOn(key, glideSettings(), !glide.heldNotes.empty());
    applyChannelTuningFromGlide();
    if (startsVoice)
        synth->channelNoteOn(channel, key, static_cast<float>(velocity) / 127.0f);
}

void SoundFontEngine::handleSf2NoteOff(int channel, int key) noexcept
{
    const auto noteOff = channelGlides[static_cast<std::size_t>(channel)].noteOff(key, glideSettings());
    if (noteOff.releaseKey >= 0)
        synth->channelNoteOff(channel, noteOff.releaseKey);
    if (noteOff.pitchChanged)
        applyChannelTuningFromGlide();
}

// ---- Rendering ----------------------------------------------------------------------------------

void SoundFontEngine::renderRange(juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (mode == EngineMode::Sfz && sfzState != nullptr)
        sfzState->render(buffer, startSample, numSamples);
    else if (synth != nullptr)
        renderSf2Range(buffer, startSample, numSamples);
    else
        return;

    if (buffer.getNumChannels() > 2 && !buffer.hasBeenCleared())
        for (int channel = 2; channel < buffer.getNumChannels(); ++channel)
            buffer.clear(channel, startSample, numSamples);
}

void SoundFontEngine::renderSf2Range(juce::AudioBuffer<float>& buffer, int startSample,
                                     int numSamples) noexcept
{
    // A host may send a larger block than it announced; the scratch holds the announced size, so such
    // a block is rendered in pieces rather than growing the scratch on the audio thread.
    const int scratchFrames = static_cast<int>(renderScratch.size() / 2);
    if (scratchFrames < 1)
        return;

    int position = startSample;
    int remaining = numSamples;

    while (remaining > 0)
    {
        bool glideRunning = false;
        for (const auto& glide : channelGlides)
            glideRunning = glideRunning || glide.isRunning();

        int chunk = juce::jmin(remaining, scratchFrames);
        if (glideRunning)
            chunk = juce::jmin(chunk, ChannelGlide::stepSamples);

        std::fill(renderScratch.begin(), renderScratch.begin() + static_cast<std::ptrdiff_t>(2 * chunk),
                  0.0f);
        synth->render(renderScratch.data(), chunk);

        buffer.copyFrom(0, position, renderScratch.data(), chunk);
        if (buffer.getNumChannels() > 1)
            buffer.copyFrom(1, position, renderScratch.data() + chunk, chunk);

        if (glideRunning)
            advanceGlides(chunk);

        position += chunk;
        remaining -= chunk;
    }
}

void SoundFontEngine::advanceGlides(int samples) noexcept
{
    bool anyAdvanced = false;
    for (auto& glide : channelGlides)
        anyAdvanced = glide.advance(samples) || anyAdvanced;
    if (anyAdvanced)
        applyChannelTuningFromGlide();
}
