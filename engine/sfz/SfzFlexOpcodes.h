#pragma once

// The numbered SFZ 2 envelope and LFO opcodes (eg01_time2, lfo03_pitch, ...): which envelope or LFO,
// which of its fields and which point a lower-case name means, and how its value is read and clamped.

#include "engine/sfz/SfzTypes.h"

#include <string_view>

enum class SfzFlexOpcodeKind
{
    none,
    envelope,
    lfo
};

enum class SfzFlexField
{
    time,
    level,
    shape,
    sustain,
    points,
    freq,
    wave,
    phase,
    delay,
    fade,
    amplitude,
    pitch,
    cutoff,
    cutoff2,
    volume,
    pan
};

struct SfzFlexOpcodeName
{
    SfzFlexOpcodeKind kind = SfzFlexOpcodeKind::none;
    int index = 0; // 0-based: eg01 is 0
    SfzFlexField field = SfzFlexField::time;
    int point = 0; // for time, level and shape
};

// kind none for names that are not such an opcode, or that name an envelope, LFO or point beyond the
// ones a region holds.
SfzFlexOpcodeName findSfzFlexOpcode(std::string_view lowerCaseName) noexcept;

// Reads the value into the region's envelope or LFO, clamped to what the player can rely on.
void applySfzFlexOpcode(const SfzFlexOpcodeName& name, const juce::String& value, ParsedSfzRegion& region);
