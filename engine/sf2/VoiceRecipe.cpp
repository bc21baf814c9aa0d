#include "sf2/VoiceRecipe.h"

namespace corvilane::sf2
{

namespace
{
void applyGenerators(const SoundFontData& font, const Zone& zone, float* values) noexcept
{
    const GenEntry* entries = font.generators.data() + zone.genBegin;
    for (int i = 0; i < zone.genCount; ++i)
        values[entries[i].op] = entries[i].value;
}

// Adds modulator to a list, replacing an identical one already there. False when the list is full.
bool putModulator(Modulator* list, int& count, const Modulator& modulator) noexcept
{
    for (int i = 0; i < count; ++i)
        if (sameModulator(list[i], modulator))
        {
            list[i] = modulator;
            return true;
        }
    if (count >= kMaxVoiceModulators)
        return false;
    list[count++] = modulator;
    return true;
}

// The modulators of a zone with its global zone's underneath: the zone's own replace identical
// global ones.
int layeredModulators(const SoundFontData& font, const std::vector<Zone>& zones, const ZoneList& list,
                      const Zone& zone, Modulator* out) noexcept
{
    int count = 0;
    if (list.globalZone >= 0)
    {
        const Zone& global = zones[static_cast<std::size_t>(list.globalZone)];
        for (int i = 0; i < global.modCount; ++i)
            putModulator(out, count, font.modulators[global.modBegin + static_cast<std::uint32_t>(i)]);
    }
    for (int i = 0; i < zone.modCount; ++i)
        putModulator(out, count, font.modulators[zone.modBegin + static_cast<std::uint32_t>(i)]);
    return count;
}
} // namespace

void buildVoiceRecipe(const SoundFontData& font, const ZoneList& presetZones, const Zone& presetZone,
                      const ZoneList& instrumentZones, const Zone& instrumentZone, VoiceRecipe& out) noexcept
{
    const GenValues& defaults = defaultGenValues();
    for (int op = 0; op < GenFileCount; ++op)
        out.gens[op] = defaults[static_cast<std::size_t>(op)];
    if (instrumentZones.globalZone >= 0)
        applyGenerators(font, font.instrumentZones[static_cast<std::size_t>(instrumentZones.globalZone)],
                        out.gens);
    applyGenerators(font, instrumentZone, out.gens);

    float offsets[GenFileCount] = {};
    if (presetZones.globalZone >= 0)
        applyGenerators(font, font.presetZones[static_cast<std::size_t>(presetZones.globalZone)], offsets);
    applyGenerators(font, presetZone, offsets);
    for (int op = 0; op < GenFileCount; ++op)
        out.gens[op] += offsets[op];

    out.sampleIndex = instrumentZone.link;

    // Defaults first; instrument modulators replace identical defaults, including the ones the
    // channel carries out.
    out.modulatorCount = 0;
    out.replacedChannelDefaults = 0;
    for (int i = 0; i < kDefaultModulatorCount; ++i)
        out.modulators[out.modulatorCount++] = defaultModulators()[i];
    Modulator layer[kMaxVoiceModulators];
    const int instrumentCount =
        layeredModulators(font, font.instrumentZones, instrumentZones, instrumentZone, layer);
    for (int i = 0; i < instrumentCount; ++i)
        if (putModulator(out.modulators, out.modulatorCount, layer[i]))
            out.replacedChannelDefaults |= replacedChannelDefault(layer[i]);
    // Preset modulators add to whatever the instrument already does.
    const int presetCount = layeredModulators(font, font.presetZones, presetZones, presetZone, layer);
    for (int i = 0; i < presetCount && out.modulatorCount < kMaxVoiceModulators; ++i)
        out.modulators[out.modulatorCount++] = layer[i];
}

} // namespace corvilane::sf2
