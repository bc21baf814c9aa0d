#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The events of a Standard MIDI File, all tracks merged, placed at exact sample positions through
// the file's tempo map.
struct ScheduledMidiEvent
{
    juce::int64 samplePosition = 0;
    juce::MidiMessage message;
};

// False with one sentence in errorOut when the file is missing or not a readable MIDI file.
bool loadMidiSchedule(const juce::File& file, double sampleRate, std::vector<ScheduledMidiEvent>& eventsOut,
                      juce::String& errorOut);
