#pragma once

// What changed between the snapshot a window last showed and a new one. Most change notifications
// bring only a new status line; with a large library, rebuilding the lists and the search for
// each of them made the window stutter. These comparisons let a refresh redo only what a change
// touches. Preset lists are compared by identity: the library hands out the same shared list
// until the list itself is replaced, so an unchanged library costs a pointer comparison.
//
// Threads: none of their own; message thread. No locks.

#include "library/LibraryTypes.h"

#include <vector>

namespace SnapshotChanges
{
// Same libraries in the same order: identifiers, names, paths, kinds, and the very same preset
// lists.
bool haveSameLibraries(const std::vector<ImportedSoundFont>& shown,
                       const std::vector<ImportedSoundFont>& incoming) noexcept;

// Same favourites in the same order.
bool haveSameFavorites(const std::vector<FavoriteInstrument>& shown,
                       const std::vector<FavoriteInstrument>& incoming) noexcept;

// Same presets, compared by value: the loaded instrument's list is copied into every snapshot.
bool haveSamePresets(const std::vector<SoundFontEngine::PresetInfo>& shown,
                     const std::vector<SoundFontEngine::PresetInfo>& incoming) noexcept;
} // namespace SnapshotChanges
