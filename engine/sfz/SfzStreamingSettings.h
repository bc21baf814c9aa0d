#pragma once

// When an SFZ instrument streams from disk, and how much of each sample stays in memory.

#include <juce_core/juce_core.h>

// Instruments whose decoded samples take more than this stay on disk, but for each sample's head.
constexpr juce::int64 defaultSfzStreamThresholdBytes = 256 * 1024 * 1024;
// The head each streamed sample keeps in memory (or up to its loop's end, when that is later): the
// time the disk thread has to bring in the rest after a note starts.
constexpr double defaultSfzPreloadSeconds = 0.25;
constexpr int defaultSfzStreamThresholdMegabytes = 256;
constexpr int defaultSfzPreloadMilliseconds = 250;
