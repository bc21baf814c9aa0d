#include "tools/render/MidiSchedule.h"

#include <algorithm>
#include <cmath>

bool loadMidiSchedule(const juce::File& file, double sampleRate, std::vector<ScheduledMidiEvent>& eventsOut,
                      juce::String& errorOut)
{
    eventsOut.clear();
    if (!file.existsAsFile())
    {
        errorOut = "The MIDI file does not exist: " + file.getFullPathName();
        return false;
    }

    juce::FileInputStream stream(file);
    juce::MidiFile midiFile;
    if (!stream.openedOk() || !midiFile.readFrom(stream, true) || midiFile.getTimeFormat() == 0)
    {
        errorOut = "The MIDI file could not be read: " + file.getFullPathName();
        return false;
    }

    // Seconds from the tempo map: every track is timed against the tempo events of all tracks.
    midiFile.convertTimestampTicksToSeconds();

    for (int track = 0; track < midiFile.getNumTracks(); ++track)
    {
        const auto* sequence = midiFile.getTrack(track);
        for (const auto* holder : *sequence)
        {
            const auto& message = holder->message;
            if (message.isMetaEvent())
                continue;
            const double seconds = juce::jmax(0.0, message.getTimeStamp());
            eventsOut.push_back({static_cast<juce::int64>(std::llround(seconds * sampleRate)), message});
        }
    }

    // Stable, so that events at the same instant keep their track and file order.
    std::stable_sort(eventsOut.begin(), eventsOut.end(),
                     [](const auto& a, const auto& b) { return a.samplePosition < b.samplePosition; });
    return true;
}
