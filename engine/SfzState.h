#pragma once

// A complete SFZ instrument as the engine plays it: regions, the voice pool, 16 channel states and
// the round-robin counters. Built off the audio thread by buildSfzState, then swapped into the
// engine under its lock; every member function below runs with the engine lock held.

#include "engine/SoundFontEngine.h"

struct SoundFontEngine::SfzState
{
    bool hasRegions() const noexcept;

    // Message thread or worker; may allocate (resizes the voice pool).
    void prepare(double sampleRate, int maxVoices);
    void setMaxVoices(int maxVoices);

    // Audio thread or any lock holder; allocation-free.
    void setMasterGain(float gain) noexcept;
    void setTranspose(float semitones) noexcept;
    void setPitchBendRange(float semitones) noexcept;
    void setGlide(float glissandoTimeMs, float sweepOffsetSemitones, int glideMode) noexcept;
    void stopEverything() noexcept;
    void handleMidiBytes(const juce::uint8* data, int size) noexcept;
    void render(juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
};

// Parses the SFZ file, decodes every sample and builds a playable state. Any thread but the audio
// thread; takes no engine lock.
bool buildSfzState(const juce::File& file, std::unique_ptr<SoundFontEngine::SfzState>& stateOut,
                   juce::String& errorOut);
