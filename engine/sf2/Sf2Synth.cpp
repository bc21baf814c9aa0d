/*
 * Synth is a thin front over two objects built at load: the parsed SoundFontData, which answers
 * the preset-table and warning questions, and a SynthCore built over the same data, to which every
 * playback, channel and voice call is forwarded unchanged. The file and memory entry points only
 * choose a reader and then go through load. Preset scans go straight to the parser and never build
 * a Synth.
 */
#include "sf2/Sf2Synth.h"

#include "sf2/ByteReader.h"
#include "sf2/SoundFontParser.h"
#include "sf2/SynthCore.h"

#include <new>

namespace corvilane::sf2
{

Synth::Synth() = default;
// Defined here, where SynthCore is a complete type, because the unique_ptr member needs that to
// destroy the core.
Synth::~Synth() = default;

// Null when parsing fails or anything throws, an allocation while building the core included, so
// no half-built Synth is ever returned.
std::unique_ptr<Synth> Synth::load(ByteReader& reader)
{
    try
    {
        std::shared_ptr<SoundFontData> data = parseSoundFont(reader);
        if (data == nullptr)
            return nullptr;
        // The constructor is private, so make_unique cannot reach it and plain new is used.
        std::unique_ptr<Synth> synth(new Synth());
        // The parsed data is shared: font answers the preset table and the load warnings, and the
        // core holds its own reference for playback.
        synth->font = data;
        synth->core = std::make_unique<SynthCore>(data);
        return synth;
    }
    catch (...)
    {
        return nullptr;
    }
}

std::unique_ptr<Synth> Synth::loadFromFile(const std::string& path)
{
    // Null when the file cannot be opened. Otherwise the reader lives only until load returns.
    auto reader = FileByteReader::open(path);
    if (reader == nullptr)
        return nullptr;
    return load(*reader);
}

std::unique_ptr<Synth> Synth::loadFromMemory(const void* data, std::size_t size)
{
    MemoryByteReader reader(data, size);
    return load(reader);
}

bool Synth::scanPresetsFromFile(const std::string& path, std::vector<PresetHeader>& presetsOut)
{
    auto reader = FileByteReader::open(path);
    // A file that cannot be opened gives false without touching presetsOut.
    return reader != nullptr && scanSoundFontPresets(*reader, presetsOut);
}

bool Synth::scanPresetsFromMemory(const void* data, std::size_t size, std::vector<PresetHeader>& presetsOut)
{
    MemoryByteReader reader(data, size);
    return scanSoundFontPresets(reader, presetsOut);
}

const std::vector<std::string>& Synth::getLoadWarnings() const noexcept
{
    return font->loadWarnings;
}

int Synth::getPresetCount() const noexcept
{
    return static_cast<int>(font->presets.size());
}

const PresetHeader& Synth::getPreset(int index) const noexcept
{
    // An out-of-range index gets this default header (bank 0, program 0, empty name) instead of
    // failing. It lives as long as the program does.
    static const PresetHeader kNone{};
    if (index < 0 || index >= getPresetCount())
        return kNone;
    return font->presets[static_cast<std::size_t>(index)].header;
}

int Synth::findPresetIndex(int bank, int program) const noexcept
{
    return core->findPreset(bank, program);
}

void Synth::setOutput(int sampleRate, float globalGainDb) noexcept
{
    core->setOutput(sampleRate, globalGainDb);
}

void Synth::setVolume(float linearGain) noexcept
{
    core->setVolume(linearGain);
}

bool Synth::setMaxVoices(int maxVoices)
{
    return core->setMaxVoices(maxVoices);
}

bool Synth::reserveVoices(int capacity)
{
    return core->reserveVoices(capacity);
}

int Synth::getVoicePoolSize() const noexcept
{
    return core->voicePoolSize();
}

int Synth::getVoiceLimit() const noexcept
{
    return core->voiceLimit();
}

int Synth::getActiveVoiceCount() const noexcept
{
    return core->activeVoiceCount();
}

bool Synth::channelSetBankPreset(int channel, int bank, int program) noexcept
{
    return core->setBankPreset(channel, bank, program);
}

bool Synth::channelSetPresetNumber(int channel, int program, bool drums) noexcept
{
    return core->setPresetNumber(channel, program, drums);
}

int Synth::getChannelPresetIndex(int channel) const noexcept
{
    // The core gives no channel for a number outside 0..15, and that reads as -1 here.
    const Channel* c = core->channel(channel);
    return c != nullptr ? c->presetIndex : -1;
}

void Synth::channelSetVolume(int channel, float linearGain) noexcept
{
    // Each channel setter does nothing for a channel the core does not return.
    if (Channel* c = core->channel(channel))
        c->setGain(linearGain);
}

void Synth::channelSetPan(int channel, float pan01) noexcept
{
    if (Channel* c = core->channel(channel))
        c->setPan01(pan01);
}

void Synth::channelSetPitchRange(int channel, float semitones) noexcept
{
    if (Channel* c = core->channel(channel))
        c->setPitchRange(semitones);
}

void Synth::channelSetTuning(int channel, float semitones) noexcept
{
    if (Channel* c = core->channel(channel))
        c->setTuning(semitones);
}

void Synth::channelSetPitchWheel(int channel, int value14bit) noexcept
{
    if (Channel* c = core->channel(channel))
        c->setPitchWheel(value14bit);
}

void Synth::channelNoteOn(int channel, int key, float velocity) noexcept
{
    core->noteOn(channel, key, velocity);
}

void Synth::channelNoteOff(int channel, int key) noexcept
{
    core->noteOff(channel, key);
}

void Synth::channelController(int channel, int controller, int value) noexcept
{
    core->controller(channel, controller, value);
}

void Synth::reset() noexcept
{
    core->reset();
}

void Synth::render(float* output, int frameCount) noexcept
{
    core->render(output, frameCount);
}

} // namespace corvilane::sf2
