#pragma once

// Just enough of a Standard MIDI File reader to drive the kit with the same song FluidSynth
// renders, so render timings compare like with like.

#include <cstdint>
#include <string>
#include <vector>

namespace corvilane::bench
{

struct MidiEvent
{
    double seconds = 0;
    std::uint8_t status = 0; // channel voice message status byte
    std::uint8_t data1 = 0, data2 = 0;
};

// Channel messages of every track merged in time order. False when the file cannot be read.
bool readMidiFile(const std::string& path, std::vector<MidiEvent>& events);

} // namespace corvilane::bench
