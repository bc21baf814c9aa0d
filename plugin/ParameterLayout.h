#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The seven automatable parameters, their IDs as hosts store them, and their ranges.
namespace ParameterIds
{
inline constexpr const char* masterVolume = "masterVolume";
inline constexpr const char* polyphony = "polyphony";
inline constexpr const char* transpose = "transpose";
inline constexpr const char* pitchBendRange = "pitchBendRange";
inline constexpr const char* glissandoTimeMs = "glissandoTimeMs";
inline constexpr const char* glideMode = "glideMode";
inline constexpr const char* sweepOffsetSemitones = "sweepOffsetSemitones";
} // namespace ParameterIds

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// The glide modes in parameter order: "Sweep", "Slide", "Legato", "Always", "Stepped".
const juce::StringArray& getGlideModeNames();
