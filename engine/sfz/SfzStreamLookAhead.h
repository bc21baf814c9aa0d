#pragma once

// How far ahead the disk must read for a streaming instrument: a voice played above its region's key
// centre reads its sample faster (two octaves up, four times as many frames a second), so the rings
// of the stream pool are sized at load for the fastest of the instrument's regions. Loading thread.

#include "engine/sfz/SfzState.h"

#include <memory>
#include <vector>

// Frames a second of its own sample that the fastest streamed region can be read at: its sample rate
// raised by the highest pitch its keys, tuning, transposition, velocity and random pitch and the
// bend up reach (bendRangeSemitones: the player's range, for regions without bend_up).
// Envelopes, LFOs and controllers may go further; the ring's bound keeps those within reason.
double sfzHighestStreamedReadRate(
    const std::vector<std::shared_ptr<const SoundFontEngine::SfzState::Region>>& regions,
    double bendRangeSemitones) noexcept;
