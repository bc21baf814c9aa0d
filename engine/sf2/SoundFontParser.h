#pragma once

// Turns the bytes of a SoundFont 2 file into SoundFontData. Every size, count and index is checked
// before it is used; anything inconsistent makes the whole file unreadable (null / false) rather
// than half-loaded.

#include "sf2/ByteReader.h"
#include "sf2/SoundFontData.h"

#include <memory>
#include <vector>

namespace corvilane::sf2
{

// Full load: headers and sample data.
std::shared_ptr<SoundFontData> parseSoundFont(ByteReader& reader) noexcept;

// Headers only: seeks past the sample data, applies the same checks, and yields the same sorted
// preset table as a full load.
bool scanSoundFontPresets(ByteReader& reader, std::vector<PresetHeader>& presetsOut) noexcept;

} // namespace corvilane::sf2
