#pragma once

// The fuzzer links JUCE's core module alone, without the plug-in's debug log: the parser's scope timer
// becomes a no-op here.

#include <juce_core/juce_core.h>

inline void appendDebugLog(const juce::String&) {}

class ScopedDebugTimer
{
public:
    explicit ScopedDebugTimer(juce::String) {}
};
