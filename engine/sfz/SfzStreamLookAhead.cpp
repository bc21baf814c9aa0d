#include "engine/sfz/SfzStreamLookAhead.h"

#include <algorithm>
#include <cmath>

double sfzHighestStreamedReadRate(
    const std::vector<std::shared_ptr<const SoundFontEngine::SfzState::Region>>& regions,
    double bendRangeSemitones) noexcept
{
    double highest = 0.0;
    for (const auto& region : regions)
    {
        if (region == nullptr || region->sampleData == nullptr || !region->sampleData->isStreamed())
            continue;
        // Key tracking may be negative: then the lowest key is the highest pitch.
        const double perKey = static_cast<double>(region->pitchKeytrack) / 100.0;
        const double keys = std::max(perKey * (region->hiKey - region->pitchKeycenter),
                                     perKey * (region->loKey - region->pitchKeycenter));
        const double bend = region->ownBendRange ? std::max(0.0, static_cast<double>(region->bendUp)) / 100.0
                                                 : std::max(0.0, bendRangeSemitones);
        const double drawn =
            (std::max(0.0f, region->pitchVeltrack) + std::max(0.0f, region->pitchRandom)) / 100.0;
        const double semitones =
            keys + static_cast<double>(region->tune) / 100.0 + region->transpose + bend + drawn;
        highest = std::max(highest, region->sourceSampleRate * std::exp2(semitones / 12.0));
    }
    return highest;
}
