#pragma once

// The SoundFont 2.01 synthesis kit: the only face of the kit that the engine sees.
//
// The kit is plain C++17 with no JUCE types so that it can be fuzzed, benchmarked and read alone.
// It keeps the 16 MIDI channel states of one loaded SoundFont and renders its voices.
//
// Threading: a Synth is not thread-safe. The engine serialises every call under its own engine lock;
// render and the channel operations run on the audio thread and allocate nothing once
// setMaxVoices has been called (the voice pool never shrinks; only the voice limit does).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvilane::sf2
{

class ByteReader;
class SoundFontData;
class SynthCore;

// One preset header of the file's preset table.
struct PresetHeader
{
    int bank = 0;    // 0..127 melodic, 128 = drum bank
    int program = 0; // preset number
    // Up to 20 bytes, exactly as stored (8-bit characters; a byte above 127 stays that byte).
    std::string name;
};

class Synth
{
public:
    ~Synth();

    // Parse a whole SoundFont (headers and sample data). Returns null for anything that is not a
    // well-formed SoundFont 2 file: no crash, no out-of-bounds read, no allocation beyond what the
    // file's size justifies. Compressed banks (version 3, Ogg Vorbis samples, ".sf3") are decoded
    // here, on worker threads, before this returns. Any thread but the audio thread.
    static std::unique_ptr<Synth> loadFromFile(const std::string& path);
    static std::unique_ptr<Synth> loadFromMemory(const void* data, std::size_t size);
    static std::unique_ptr<Synth> load(ByteReader& reader);

    // Reads only the preset headers (never the sample data). Gives exactly the preset table that a
    // full load would give. False for a malformed file. Any thread.
    static bool scanPresetsFromFile(const std::string& path, std::vector<PresetHeader>& presetsOut);
    static bool scanPresetsFromMemory(const void* data, std::size_t size,
                                      std::vector<PresetHeader>& presetsOut);

    // One sentence per sample that the load silenced (a compressed sample that does not decode,
    // or decodes shorter than its loop); empty for a sound file. For the caller's log.
    const std::vector<std::string>& getLoadWarnings() const noexcept;

    // The preset table, sorted by bank, then program, then file order.
    int getPresetCount() const noexcept;
    const PresetHeader& getPreset(int index) const noexcept;
    // Index of the first preset with this bank and program in table order, or -1.
    int findPresetIndex(int bank, int program) const noexcept;

    // Output is always stereo, unweaved (left block then right block).
    void setOutput(int sampleRate, float globalGainDb) noexcept;
    // Global linear gain applied to every voice.
    void setVolume(float linearGain) noexcept;
    // Sets how many voices may sound at once (at least 1), growing the pool when it is smaller
    // (the pool never shrinks). Lowering the limit fades the surplus out within a few milliseconds,
    // chosen as stealing chooses. False when growing fails. Engine lock held; allocates only when
    // growing beyond what reserveVoices made room for, so within that room any thread may call it.
    bool setMaxVoices(int maxVoices);
    // Makes room for a pool of up to `capacity` voices without making them playable, so that later
    // setMaxVoices calls up to that size allocate nothing: a host may raise the polyphony parameter
    // while playing, and that reaches setMaxVoices on the audio thread. False when allocation fails.
    // Message thread or a worker; allocates.
    bool reserveVoices(int capacity);
    int getVoicePoolSize() const noexcept;
    int getVoiceLimit() const noexcept;
    int getActiveVoiceCount() const noexcept;

    // Channel operations. Channels 0..15; anything else is ignored.
    // False when the file lacks that bank/program (the channel keeps its preset).
    bool channelSetBankPreset(int channel, int bank, int program) noexcept;
    // The drum-aware program change: see the search order in the implementation.
    bool channelSetPresetNumber(int channel, int program, bool drums) noexcept;
    // Index (into the preset table) of the preset the channel plays now; -1 for a bad channel.
    int getChannelPresetIndex(int channel) const noexcept;
    void channelSetVolume(int channel, float linearGain) noexcept;
    void channelSetPan(int channel, float pan01) noexcept;
    void channelSetPitchRange(int channel, float semitones) noexcept;
    void channelSetTuning(int channel, float semitones) noexcept;
    void channelSetPitchWheel(int channel, int value14bit) noexcept;
    // Velocity 0..1; 0 means note-off.
    void channelNoteOn(int channel, int key, float velocity) noexcept;
    // Releases the voices of the oldest still-sounding note-on of that key on that channel.
    void channelNoteOff(int channel, int key) noexcept;
    void channelController(int channel, int controller, int value) noexcept;

    // Every playing voice ends quickly; channel records go back to their initial state.
    void reset() noexcept;

    // Clears, then renders frameCount frames: left into output[0..frameCount),
    // right into output[frameCount..2*frameCount). Audio thread.
    void render(float* output, int frameCount) noexcept;

private:
    Synth();
    std::shared_ptr<const SoundFontData> font;
    std::unique_ptr<SynthCore> core;
};

} // namespace corvilane::sf2
