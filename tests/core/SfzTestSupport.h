#pragma once

// Shared pieces of the SFZ sampler tests: a temporary folder of fixtures (SFZ text and WAVs written by
// the test itself), an engine with an SFZ instrument loaded, and short ways to send MIDI and render.

#include "engine/SoundFontEngine.h"
#include "engine/sfz/SfzState.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sfztest
{
using SfzState = SoundFontEngine::SfzState;

// A folder that exists for the lifetime of the object.
class TempFolder
{
public:
    TempFolder() : folder(juce::File::createTempFile("corvilane-sfz-test")) { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File file(const juce::String& name) const { return folder.getChildFile(name); }

    juce::File writeText(const juce::String& name, const juce::String& text) const
    {
        auto target = file(name);
        target.replaceWithText(text);
        return target;
    }

    juce::File writeWav(const juce::String& name, const std::vector<float>& interleaved, int channels = 1,
                        std::uint32_t sampleRate = 48000,
                        corvilane::test::WavEncoding encoding = corvilane::test::WavEncoding::float32) const
    {
        return writeWav(name, interleaved, {channels, sampleRate, encoding});
    }

    juce::File writeWav(const juce::String& name, const std::vector<float>& interleaved,
                        const corvilane::test::WavFormat& format) const
    {
        auto target = file(name);
        corvilane::test::writeWavFile(target.getFullPathName().toStdString(), interleaved, format);
        return target;
    }

    const juce::File folder;
};

// Frame i holds i * step (a ramp shows exactly which frame was read, fractions included).
inline std::vector<float> ramp(int frames, float step = 0.001f)
{
    std::vector<float> values(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        values[static_cast<std::size_t>(i)] = static_cast<float>(i) * step;
    return values;
}

inline std::vector<float> constant(int frames, float value, int channels = 1)
{
    return std::vector<float>(static_cast<std::size_t>(frames * channels), value);
}

inline std::vector<float> sine(int frames, double frequency, double sampleRate)
{
    std::vector<float> values(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        values[static_cast<std::size_t>(i)] =
            static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate));
    return values;
}

// A seed that makes the next juce::Random::nextFloat() return exactly target (target * 2^32 must be an
// integer below 2^32). The generator is seed' = seed * a + 11 (mod 2^48), drawing bits 16..47; a is odd,
// so the step can be run backwards.
inline juce::int64 seedForNextFloat(double target)
{
    const std::uint64_t a = 0x5deece66dULL;
    std::uint64_t inverse = a; // Newton's iteration for the inverse modulo 2^64
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - a * inverse;
    const std::uint64_t wantedBits = static_cast<std::uint64_t>(target * 4294967296.0);
    const std::uint64_t next = wantedBits << 16;
    return static_cast<juce::int64>(((next - 11) * inverse) & 0xffffffffffffULL);
}

// An engine with the SFZ route driven directly, the way block processing drives it.
class SfzEngine
{
public:
    explicit SfzEngine(double sampleRate = 48000.0, int blockSize = 512)
    {
        const juce::ScopedLock lock(engine.lock);
        engine.prepare(sampleRate, blockSize);
    }

    bool load(const juce::File& file, int voices = 64)
    {
        lastError.clear();
        return engine.loadSoundFont(file, voices, nullptr, lastError);
    }

    SfzState& state() const
    {
        auto* sfz = engine.getSfzState();
        EXPECT_NE(sfz, nullptr);
        return *sfz;
    }

    void send(std::initializer_list<int> bytes)
    {
        std::vector<juce::uint8> data;
        for (const int byte : bytes)
            data.push_back(static_cast<juce::uint8>(byte));
        const juce::ScopedLock lock(engine.lock);
        engine.handleMidiBytes(data.data(), static_cast<int>(data.size()));
    }

    void noteOn(int channel, int key, int velocity = 127) { send({0x90 | channel, key, velocity}); }
    void noteOff(int channel, int key, int velocity = 64) { send({0x80 | channel, key, velocity}); }
    void controller(int channel, int number, int value) { send({0xB0 | channel, number, value}); }
    void pitchWheel(int channel, int value) { send({0xE0 | channel, value & 0x7F, (value >> 7) & 0x7F}); }

    // Renders numSamples into a fresh buffer (cleared, as block processing leaves it).
    juce::AudioBuffer<float> render(int numSamples, int channels = 2)
    {
        juce::AudioBuffer<float> buffer(channels, numSamples);
        buffer.clear();
        const juce::ScopedLock lock(engine.lock);
        engine.renderRange(buffer, 0, numSamples);
        return buffer;
    }

    // Voices in start order, oldest first.
    std::vector<const SfzState::Voice*> activeVoices() const
    {
        std::vector<const SfzState::Voice*> result;
        for (const auto& voice : state().voices)
            if (voice.active)
                result.push_back(&voice);
        std::sort(result.begin(), result.end(),
                  [](const auto* a, const auto* b) { return a->startOrder < b->startOrder; });
        return result;
    }

    // Position of a voice's region in the instrument, or -1.
    int regionIndex(const SfzState::Voice& voice) const
    {
        const auto& regions = state().regions;
        for (std::size_t i = 0; i < regions.size(); ++i)
            if (regions[i] == voice.region)
                return static_cast<int>(i);
        return -1;
    }

    SoundFontEngine engine;
    juce::String lastError;
};

// Frames per output sample for a semitone offset at equal source and output rates.
inline double ratioForSemitones(double semitones)
{
    return std::exp2(semitones / 12.0);
}
} // namespace sfztest
