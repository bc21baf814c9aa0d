#pragma once

// How presets are named for the user: General MIDI names for bank 0, the stored name otherwise.

#include "engine/SoundFontEngine.h"

namespace PresetNames
{
// The General MIDI instrument name of a program 0..127 (empty outside that range).
juce::String getGeneralMidiName(int program);

// Lower case, only a-z and 0-9 kept: "Acoustic Grand Pian" -> "acousticgrandpian".
juce::String makeNameKey(const juce::String& text);

// Whether a bank-0 preset's own (possibly cut-off) name is the start of its program's General MIDI
// name, compared by name keys. Allocates nothing after the first call; any thread.
bool standsForGeneralMidiName(const SoundFontEngine::PresetInfo& preset);

// The General MIDI name when the preset is in bank 0 and its own (possibly cut-off) name is the start
// of that name; the preset's own name otherwise.
juce::String expandPresetName(const SoundFontEngine::PresetInfo& preset);

// "[bank:program] name", or "[bank:program]" when the pair is not in the list.
juce::String formatPresetDisplayName(const std::vector<SoundFontEngine::PresetInfo>& presets, int bank,
                                     int program);
} // namespace PresetNames
