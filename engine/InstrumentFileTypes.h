#pragma once

// Which files are instruments, told by their extension alone (in any case): SoundFonts, plain
// (".sf2") or compressed (".sf3", whose samples are Ogg Vorbis streams), and SFZ definitions. Every
// layer that accepts, lists or offers instrument files asks here, so a new kind of file is added once.
// Any thread; no file is opened.

#include <juce_core/juce_core.h>

namespace InstrumentFileTypes
{
// ".sf2" or ".sf3": played through the SoundFont kit.
bool isSoundFont(const juce::File& file);
// ".sfz": played by the SFZ sampler.
bool isSfz(const juce::File& file);
// Any of the above.
bool isInstrument(const juce::File& file);

// Wildcards for file choosers: "*.sf2;*.sf3;*.sfz".
extern const char* const chooserPattern;
} // namespace InstrumentFileTypes
