#pragma once

// Some tools write WAV files whose format chunk gives a sample rate of 0 Hz. JUCE's WAV reader refuses
// them, yet the audio itself is intact and these files play as 44100 Hz audio elsewhere, so the
// sample loader retries them through a stream that reads 44100 in place of the 0.

#include <juce_core/juce_core.h>

#include <memory>

// A stream over the file that reports 44100 Hz in the format chunk, or null when the file is not a
// RIFF/RF64 WAVE file whose format chunk gives 0 Hz (or cannot be opened).
std::unique_ptr<juce::InputStream> openWavWithZeroRateRepaired(const juce::File& file);
