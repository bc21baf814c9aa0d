#pragma once

// Playing a parsed document through the sampler, for the fuzzer: its regions that need no file (the
// generators) become an instrument, and the input's bytes become MIDI between short renders.

#include "engine/sfz/SfzTypes.h"

#include <cstddef>
#include <cstdint>

// Aborts when the output stops being finite; returns quietly when nothing can be played.
void playSfzDocument(const ParsedSfzDocument& document, const std::uint8_t* data, std::size_t size);
