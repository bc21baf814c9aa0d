#pragma once

#include "engine/SoundFontEngine.h"

#include <gtest/gtest.h>

// A General MIDI bank from Debian's packages, for engine tests that need a real SoundFont.
inline juce::File getTimGm6mbFile()
{
    return juce::File(CORVILANE_SOUNDFONT_DIR).getChildFile("TimGM6mb.sf2");
}

// An engine prepared at 48 kHz with TimGM6mb loaded; helpers feed it raw MIDI and render.
class LoadedSf2Engine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!getTimGm6mbFile().existsAsFile())
            GTEST_SKIP() << "TimGM6mb.sf2 is not installed";
        {
            const juce::ScopedLock lock(engine.lock);
            engine.prepare(48000.0, 512);
        }
        juce::String error;
        ASSERT_TRUE(engine.loadSoundFont(getTimGm6mbFile(), 64, nullptr, error)) << error;
    }

    void send(std::initializer_list<int> bytes)
    {
        juce::uint8 data[3] = {};
        int size = 0;
        for (const int byte : bytes)
            data[size++] = static_cast<juce::uint8>(byte);
        const juce::ScopedLock lock(engine.lock);
        engine.handleMidiBytes(data, size);
    }

    void noteOn(int key, int channel = 0) { send({0x90 | channel, key, 100}); }
    void noteOff(int key, int channel = 0) { send({0x80 | channel, key, 0}); }

    // Renders in one call, as the block procedure does between two events.
    void render(int samples)
    {
        juce::AudioBuffer<float> buffer(2, samples);
        const juce::ScopedLock lock(engine.lock);
        engine.renderRange(buffer, 0, samples);
    }

    float tuning(int channel = 0)
    {
        const juce::ScopedLock lock(engine.lock);
        return engine.computeChannelTuning(channel);
    }

    void setGlide(int mode, float milliseconds, float sweep = -2.0f)
    {
        const juce::ScopedLock lock(engine.lock);
        engine.setGlideMode(mode);
        engine.setGlissandoTimeMs(milliseconds);
        engine.setSweepOffsetSemitones(sweep);
    }

    SoundFontEngine engine;
};
