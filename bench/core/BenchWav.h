#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

// Reads a whole WAV (at most 2^26 frames). False when it cannot be read.
bool readWav(const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate);

// The channels averaged into one.
std::vector<float> mixToMonoFloat(const juce::AudioBuffer<float>& buffer);
