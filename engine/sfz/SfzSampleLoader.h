#pragma once

// Reads the audio files an SFZ instrument names, once per file per load, into samples kept at the
// width the file stores them (SfzSampleData). An instrument whose decoded audio is larger than the
// streaming threshold keeps only the head of each sample in memory; the disk thread reads the rest
// while it plays.
//
// Everything here runs on the loading thread, never on the audio thread.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/sfz/SfzSampleData.h"
#include "engine/sfz/SfzTypes.h"

struct LoadedSample
{
    std::shared_ptr<const SfzSampleData> sampleData;
    double sourceSampleRate = 44100.0;
    // The loop stored in the file (a WAV's smpl chunk), end exclusive; -1 when it has none.
    int loopStart = -1, loopEnd = -1;

    bool hasLoop() const noexcept { return loopStart >= 0 && loopEnd > loopStart; }
};

// What a file's header says, checked: enough to plan a load before any audio is read.
struct SfzSampleInfo
{
    int frames = 0;
    int channels = 1; // kept: 1 for a mono file, 2 for anything wider
    SfzSampleWidth width = SfzSampleWidth::int16;
    double sourceSampleRate = 44100.0;
    int loopStart = -1, loopEnd = -1;
    juce::int64 fileBytes = 0;

    juce::int64 decodedBytes() const noexcept
    {
        return static_cast<juce::int64>(frames) * channels * sfzBytesPerValue(width);
    }
};

// WAV (the default), AIFF, FLAC, Ogg Vorbis and MP3, in that order.
void registerSfzSampleFormats(juce::AudioFormatManager& formatManager);

// Longest sample accepted, in frames.
constexpr std::int64_t maxSfzSampleFrames = 2147483647;

// A reader for the file: the first registered format that takes it (a WAV whose header says 0 Hz is
// read as 44100 Hz). Null when none does.
std::unique_ptr<juce::AudioFormatReader> openSfzSampleReader(juce::AudioFormatManager& formatManager,
                                                             const juce::File& file);

// Opens the file and checks its header: fails with "The sample format is unsupported: " or "The
// sample could not be loaded: " followed by the file name. A header that promises more audio than the
// file can hold is refused before any buffer is allocated, so a hostile file cannot exhaust the memory;
// an uncompressed file cut short is taken for the frames it still holds.
bool probeSfzSample(juce::AudioFormatManager& formatManager, const juce::File& file, SfzSampleInfo& infoOut,
                    juce::String& errorOut);

// Reads the file's first headFrames frames (all of them when headFrames is negative or larger), or its
// last ones backwards for a reversed sample: 1 channel for a mono file, the first 2 for anything wider.
// Fails as probeSfzSample does, or with "The sample could not be read: " + the file name.
struct SfzSampleRequest
{
    int headFrames = -1;
    bool reversed = false;
    int streamIndex = -1; // the place a streamed sample takes in its state's list
};
bool decodeSfzSample(juce::AudioFormatManager& formatManager, const juce::File& file, LoadedSample& sampleOut,
                     juce::String& errorOut, const SfzSampleRequest& request = {});

// The per-load cache: a file named by many regions is read once and its sample shared (a reversed
// copy once more). Keyed by the full path's bytes; it lives only as long as one load.
class SfzSampleCache
{
public:
    explicit SfzSampleCache(juce::AudioFormatManager& formatManager) : formats(formatManager) {}

    // Checks every file the regions name, in region order, and works out how much of each a looping
    // region needs in memory. The first file that fails ends it with that file's message.
    bool probe(const std::vector<ParsedSfzRegion>& regions, juce::String& errorOut);
    // The memory every probed sample would take read whole (reversed copies included).
    juce::int64 decodedBytes() const noexcept;
    // From now on samples keep only their head: preloadSeconds of audio, or up to the end of the
    // loop a region plays from memory, whichever is longer.
    void streamWithPreload(double preloadSeconds) noexcept;
    bool isStreaming() const noexcept { return streaming; }

    // The sample a region plays: its file (played backwards for direction=reverse) or its generator.
    bool getForRegion(const ParsedSfzRegion& region, LoadedSample& sampleOut, juce::String& errorOut);

    // The streamed samples, in the order of their streamIndex.
    const std::vector<std::shared_ptr<const SfzSampleData>>& streamedSamples() const noexcept
    {
        return streamed;
    }

    std::size_t size() const noexcept { return samples.size(); }

private:
    struct Entry
    {
        SfzSampleInfo info;
        int framesNeeded = 0; // the frames looping regions read from memory
        bool probed = false;
        LoadedSample sample;
    };
    static std::string keyFor(const juce::File& file, bool reversed);
    bool probeRegion(const ParsedSfzRegion& region, juce::String& errorOut);
    Entry& probedEntry(const juce::File& file, bool reversed);

    juce::AudioFormatManager& formats;
    std::unordered_map<std::string, Entry> samples;
    std::unordered_map<int, LoadedSample> generators;
    std::vector<std::shared_ptr<const SfzSampleData>> streamed;
    bool streaming = false;
    double preloadSeconds = 0.0;
};
