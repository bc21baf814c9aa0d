#pragma once

// The one object that owns the loaded instrument and turns MIDI into sound.
//
// Three modes: nothing loaded, an SF2 file played through our SoundFont kit (engine/sf2), or an SFZ
// instrument played by the engine's own sampler state. Every member below is guarded by `lock`.
// The audio thread holds `lock` for a whole block; loads parse outside it and take it only to swap
// the result in, so the audio thread never waits for file I/O.
//
// Each operation names its thread and its lock in these words:
//   audio    the host's audio thread, inside processBlock: noexcept, and no allocation, file access,
//            logging or waiting on anything but `lock` once prepared.
//   message  the host's message thread (prepareToPlay, releaseResources, the editor's actions).
//   worker   the processor's restore or hydration thread, or the render tool's and tests' own thread;
//            file access and allocation are fine.
//   any      any of these.
//   takes the lock: locks `lock` itself.   lock held: the caller holds `lock` around the call.

#include "engine/ChannelGlide.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <vector>

namespace corvilane::sf2
{
class Synth;
}

enum class EngineMode
{
    None = 0,
    SoundFont2 = 1,
    Sfz = 2
};

class SoundFontEngine
{
public:
    struct PresetInfo
    {
        int bank = 0;        // 0..127 melodic banks, 128 = the SF2 drum bank; 0 for SFZ
        int program = 0;     // 0 for SFZ
        int presetIndex = 0; // position in the source's preset list
        juce::String name;   // SF2: the stored name, one character per byte; SFZ: the document's name
    };

    struct SfzState;

    static constexpr int numChannels = 16;
    // The polyphony parameter's maximum. Both routes reserve room for this many voices at load, so a
    // host raising the polyphony while playing never makes the audio thread allocate.
    static constexpr int polyphonyCeiling = 256;

    SoundFontEngine();
    ~SoundFontEngine();

    SoundFontEngine(const SoundFontEngine&) = delete;
    SoundFontEngine& operator=(const SoundFontEngine&) = delete;

    // Worker (never audio). Parses without the lock and takes the lock only to install the result.
    // On failure the previous instrument keeps playing and errorOut holds one sentence.
    bool loadSoundFont(const juce::File& file, int maxVoicesToUse,
                       const std::vector<PresetInfo>* knownPresets, juce::String& errorOut);

    // Any thread but audio; takes the lock. The old instrument is freed after the lock is released.
    void unload();
    // Any thread but audio; take the lock.
    std::vector<PresetInfo> getPresets() const;
    EngineMode getMode() const;
    juce::String getLoadedFile() const;

    // Any thread but audio; takes the lock. How the next SFZ loads keep their samples: an instrument
    // whose decoded samples exceed thresholdMegabytes streams from disk, keeping preloadMilliseconds of
    // each sample in memory. The instrument already loaded keeps its way.
    void setSfzStreaming(int thresholdMegabytes, int preloadMilliseconds);
    int getSfzStreamThresholdMegabytes() const;
    int getSfzPreloadMilliseconds() const;
    // Any thread but audio; takes the lock. Frames streamed voices of the loaded SFZ instrument found
    // missing (late from the disk) since it was loaded.
    int getSfzStreamUnderruns() const;

    // Any thread but audio (reads the file); no lock: shares no state with an engine. Reads the
    // presets of an .sf2 or .sf3 (headers only, nothing decoded) or .sfz file.
    static bool scanSoundFontPresets(const juce::File& file, std::vector<PresetInfo>& presetsOut,
                                     juce::String& errorOut);

    // ---- Lock held for everything below. ----

    // Message (prepareToPlay); sizes the render scratch for blocks of newBlockSize, so it may allocate.
    void prepare(double newSampleRate, int newBlockSize);
    // Message (releaseResources): every voice silenced, every channel and glide back to its start.
    void resetPlaybackState();
    // Message or worker (a preset selection, with the processor's callbacks suspended).
    bool selectBankProgram(int bank, int program);

    // Audio (the parameter copy at the start of every block) and message (end of prepareToPlay).
    // Allocation-free: the voice pools are reserved up to polyphonyCeiling at load.
    void setMasterVolume(float value);
    void setPolyphony(int voices);
    void setTranspose(float semitones);
    void setPitchBendRange(float semitones);
    void setGlissandoTimeMs(float milliseconds);
    void setSweepOffsetSemitones(float semitones);
    void setGlideMode(int mode);

    // Audio. A block larger than the one prepared is rendered in pieces, never by growing a buffer.
    void handleMidiMessage(const juce::MidiMessage& message) noexcept;
    // The same for raw bytes, so that the block loop never builds a juce::MidiMessage (a long
    // system-exclusive message would allocate).
    void handleMidiBytes(const juce::uint8* data, int size) noexcept;
    void renderRange(juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void handleClassicNoteOn(int channel, int note, float velocity) noexcept;
    // Audio (every block) or worker. Offline (the host renders faster than real time, the render
    // tool): streamed voices wait for the disk, so the result is the one memory would give.
    void setNonRealtime(bool offline) noexcept;

    // SF2 helpers; they need a loaded kit instance. configureLoadedFont: message or worker (a load,
    // prepare); the others also audio.
    void configureLoadedFont();
    void initialiseChannels() noexcept;
    void applyChannelPitchBendRange() noexcept;
    void applyChannelTuningFromGlide() noexcept;

    // Any. The tuning in semitones that applyChannelTuningFromGlide gives the kit for a channel.
    float computeChannelTuning(int channel) const noexcept;

    // Any. Read-only views for the processor, the editor's snapshot and tests.
    bool hasInstrument() const noexcept { return mode != EngineMode::None; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }
    int getMaxVoices() const noexcept { return maxVoices; }
    float getMasterVolume() const noexcept { return masterVolume; }
    float getTransposeSemitones() const noexcept { return transposeSemitones; }
    float getPitchBendRange() const noexcept { return pitchBendRange; }
    float getGlissandoTimeMs() const noexcept { return glissandoTimeMs; }
    float getSweepOffsetSemitones() const noexcept { return sweepOffsetSemitones; }
    int getGlideMode() const noexcept { return static_cast<int>(glideMode); }
    int getCurrentBank() const noexcept { return currentBank; }
    int getCurrentProgram() const noexcept { return currentProgram; }
    std::size_t getRenderScratchSize() const noexcept { return renderScratch.size(); }
    corvilane::sf2::Synth* getSynth() const noexcept { return synth.get(); }
    SfzState* getSfzState() const noexcept { return sfzState.get(); }

    // Any thread but audio; takes the lock. The opcodes the loaded SFZ instrument uses that the sampler
    // ignores (each once, in file order; empty for SF2 or nothing loaded), and the same as the few words
    // that follow "Loaded <file> - " in the status: "3 opcodes not supported: eq1_freq, lfo2_wave,
    // effect1" (empty when there are none).
    juce::StringArray getUnsupportedOpcodes() const;
    juce::String getUnsupportedOpcodesSummary() const;

    // Any thread but audio (copies the held keys); takes the lock. A copy of one channel's SF2 glide.
    ChannelGlide getChannelGlide(int channel) const;

    // Guards every member. Recursive: an operation called with the lock held by the same thread
    // proceeds.
    juce::CriticalSection lock;

private:
    GlideSettings glideSettings() const noexcept;
    void resetAllChannelGlides() noexcept;
    void resetChannelGlide(int channel) noexcept;
    void applyKitVolume() noexcept;

    void handleSf2NoteOn(int channel, int key, int velocity) noexcept;
    void handleSf2NoteOff(int channel, int key) noexcept;
    void renderSf2Range(juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void advanceGlides(int samples) noexcept;

    EngineMode mode = EngineMode::None;
    std::unique_ptr<corvilane::sf2::Synth> synth;
    std::unique_ptr<SfzState> sfzState;
    juce::String loadedFile;
    std::vector<PresetInfo> presets;
    std::vector<float> renderScratch;
    double sampleRate = 44100.0;
    int blockSize = 512;
    int maxVoices = 64;
    float masterVolume = 0.85f;
    float transposeSemitones = 0.0f;
    float pitchBendRange = 2.0f;
    float glissandoTimeMs = 0.0f;
    float sweepOffsetSemitones = -2.0f;
    GlideMode glideMode = GlideMode::sweep;
    std::array<ChannelGlide, numChannels> channelGlides;
    int currentBank = 0;
    int currentProgram = 0;
    int sfzStreamThresholdMegabytes = 256; // as defaultSfzStreamThresholdMegabytes
    int sfzPreloadMilliseconds = 250;      // as defaultSfzPreloadMilliseconds
    bool nonRealtime = false;
};
