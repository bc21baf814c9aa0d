#pragma once

// Decodes the audio files an SFZ instrument names into 32-bit float buffers, once per file per load.
//
// Everything here runs on the loading thread, never on the audio thread: nothing is streamed while
// playing, so a load decodes every sample into memory before the instrument is installed.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/sfz/SfzTypes.h"

struct LoadedSample
{
    std::shared_ptr<const juce::AudioBuffer<float>> sampleData;
    double sourceSampleRate = 44100.0;
    // The loop stored in the file (a WAV's smpl chunk), end exclusive; -1 when it has none.
    int loopStart = -1, loopEnd = -1;

    bool hasLoop() const noexcept { return loopStart >= 0 && loopEnd > loopStart; }
};

// WAV (the default), AIFF, FLAC, Ogg Vorbis and MP3, in that order.
void registerSfzSampleFormats(juce::AudioFormatManager& formatManager);

// Longest sample accepted, in frames.
constexpr std::int64_t maxSfzSampleFrames = 2147483647;

// The same audio backwards, its stored loop mirrored with it.
LoadedSample reverseSfzSample(const LoadedSample& sample);

// Decodes the whole file: 1 channel for a mono file, the first 2 for anything wider. Fails with
// "The sample format is unsupported: ", "The sample could not be loaded: " or "The sample could not be
// read: " followed by the file name. A header that promises more audio than the file can hold is
// refused before any buffer is allocated, so a hostile file cannot exhaust the memory.
bool decodeSfzSample(juce::AudioFormatManager& formatManager, const juce::File& file, LoadedSample& sampleOut,
                     juce::String& errorOut);

// The per-load cache: a file named by many regions is decoded once and its buffer shared. Keyed by
// the full path's bytes; it lives only as long as one load.
class SfzSampleCache
{
public:
    explicit SfzSampleCache(juce::AudioFormatManager& formatManager) : formats(formatManager) {}

    // The sample for the file, decoding it on the first request.
    bool get(const juce::File& file, LoadedSample& sampleOut, juce::String& errorOut);

    // The sample a region plays: its file (played backwards for direction=reverse, which is made
    // once per file) or its generator.
    bool getForRegion(const ParsedSfzRegion& region, LoadedSample& sampleOut, juce::String& errorOut);

    std::size_t size() const noexcept { return samples.size(); }

private:
    juce::AudioFormatManager& formats;
    std::unordered_map<std::string, LoadedSample> samples;
    std::unordered_map<std::string, LoadedSample> reversedSamples;
    std::unordered_map<int, LoadedSample> generators;
};
