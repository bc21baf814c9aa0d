#include "editor/SnapshotChanges.h"

#include <algorithm>

namespace SnapshotChanges
{
bool haveSameLibraries(const std::vector<ImportedSoundFont>& shown,
                       const std::vector<ImportedSoundFont>& incoming) noexcept
{
    return std::equal(shown.begin(), shown.end(), incoming.begin(), incoming.end(),
                      [](const ImportedSoundFont& a, const ImportedSoundFont& b)
                      {
                          return a.presets.isSameListAs(b.presets) && a.identifier == b.identifier &&
                                 a.displayName == b.displayName && a.storedFilePath == b.storedFilePath &&
                                 a.isIncludedContent == b.isIncludedContent;
                      });
}

bool haveSameFavorites(const std::vector<FavoriteInstrument>& shown,
                       const std::vector<FavoriteInstrument>& incoming) noexcept
{
    return std::equal(shown.begin(), shown.end(), incoming.begin(), incoming.end(),
                      [](const FavoriteInstrument& a, const FavoriteInstrument& b) {
                          return a.bank == b.bank && a.program == b.program &&
                                 a.libraryIdentifier == b.libraryIdentifier;
                      });
}

bool haveSamePresets(const std::vector<SoundFontEngine::PresetInfo>& shown,
                     const std::vector<SoundFontEngine::PresetInfo>& incoming) noexcept
{
    return std::equal(shown.begin(), shown.end(), incoming.begin(), incoming.end(),
                      [](const SoundFontEngine::PresetInfo& a, const SoundFontEngine::PresetInfo& b) {
                          return a.bank == b.bank && a.program == b.program &&
                                 a.presetIndex == b.presetIndex && a.name == b.name;
                      });
}
} // namespace SnapshotChanges
