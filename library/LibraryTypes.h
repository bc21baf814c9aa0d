#pragma once

// The values that make up the instrument library: one catalogue entry and one favourite. Plain
// copyable values, handed between the library, its worker threads, the processor and the editor.

#include "engine/SoundFontEngine.h"
#include "library/SharedPresetList.h"

#include <juce_core/juce_core.h>

#include <vector>

// One library of the catalogue: a file the user imported (copied into local storage) or an
// included starter sound found on disk.
struct ImportedSoundFont
{
    // Stable key that favourites refer to: 32 lowercase hex digits for imports, "included-" and 24
    // hex digits for included sounds.
    juce::String identifier;
    juce::String displayName;
    // Absolute path of the .sf2 or .sfz file that is loaded for this library.
    juce::String storedFilePath;
    // Included sounds are managed by the product: they can neither be removed nor renamed.
    bool isIncludedContent = false;
    // Cached preset list, so the library can be browsed without loading it; empty until scanned.
    // Shared between every copy of the entry (snapshots, saves) until it is replaced.
    SharedPresetList presets;
};

// A preset the user marked, named by its library's identifier so that it survives renames and
// reordering of the catalogue.
struct FavoriteInstrument
{
    juce::String libraryIdentifier;
    int bank = 0;
    int program = 0;
};
