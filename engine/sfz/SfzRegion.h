#pragma once

// Turns one parsed region and its decoded sample into the region the sampler plays.

#include "engine/sfz/SfzState.h"

// offset is kept inside the sample; end becomes an exclusive frame index inside it (an SFZ end value
// counts frames from the file's start); loop points are copied as written and bounded when played,
// taken from the sample's stored loop where the SFZ gives none. A reversed region's positions are
// mirrored into its reversed sample; a generator loops over its whole table.
SoundFontEngine::SfzState::Region makeSfzRegion(const ParsedSfzRegion& parsed, const LoadedSample& sample);
