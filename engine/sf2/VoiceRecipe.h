#pragma once

// What one sounding (preset zone, instrument zone) pair starts a voice with: the summed generator
// values and the modulator list, both merged the way the format layers them:
//  - instrument generators: defaults, then the instrument's global zone, then the zone itself;
//  - preset generators: offsets (global zone, then zone) added on top;
//  - modulators: the built-in defaults, replaced by identical instrument modulators (a zone's own
//    replacing its global zone's), then the preset's modulators added alongside. An instrument
//    modulator identical to a default the channel carries out (volume, expression, pan) joins
//    the list and marks that default as replaced.

#include "sf2/Generators.h"
#include "sf2/Modulators.h"
#include "sf2/SoundFontData.h"

namespace corvilane::sf2
{

constexpr int kMaxVoiceModulators = 48;

struct VoiceRecipe
{
    // Generator values before modulation, in the generator's own units, not yet clamped.
    float gens[GenFileCount] = {};
    Modulator modulators[kMaxVoiceModulators];
    int modulatorCount = 0;
    std::uint8_t replacedChannelDefaults = 0; // ChannelDefault bits
    int sampleIndex = 0;
};

void buildVoiceRecipe(const SoundFontData& font, const ZoneList& presetZones, const Zone& presetZone,
                      const ZoneList& instrumentZones, const Zone& instrumentZone, VoiceRecipe& out) noexcept;

} // namespace corvilane::sf2
