#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

// What the command line asked for.
struct RenderOptions
{
    juce::File instrument;
    // A saved session (the host's state blob, or its XML text) to restore instead of --instrument.
    juce::File state;
    juce::File midi;
    juce::File output;
    double sampleRate = 48000.0;
    int blockSize = 512;
    std::optional<int> bank;
    std::optional<int> program;
    std::optional<int> polyphony;
    std::vector<std::pair<juce::String, double>> parameterValues;
    double tailSeconds = 2.0;
    // SFZ streaming: the size above which an instrument streams, and the head kept of each sample.
    std::optional<int> streamThresholdMegabytes;
    std::optional<int> preloadMilliseconds;
};

// Reads argv; on failure returns false with one sentence in errorOut.
bool parseRenderOptions(const juce::StringArray& arguments, RenderOptions& options, juce::String& errorOut);

const char* getRenderUsage();
