#pragma once

// The included starter sounds: instrument files found in the included sounds folders, listed in
// the catalogue in place (never copied) under identifiers derived from their paths. Plain
// functions: listing and scanning touch the disk and run without any lock; only the merge runs
// under the library's catalogue lock.

#include "library/LibraryTypes.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace IncludedLibraries
{
// "included-" and the first 24 lowercase hex digits of the SHA-256 of the path's UTF-8 bytes,
// taken after backslashes become slashes and the path is lowercased: stable across runs and
// letter case, new when the file moves.
juce::String makeIdentifier(const juce::String& fullPath);

// Every file below the existing folders, recursively, folder by folder in the given order.
// Symbolic links are followed, but a link back into a folder already walked is not, so the walk
// always ends.
juce::Array<juce::File> findCandidateFiles(const juce::Array<juce::File>& folders);

// One included library per candidate that is an existing regular .sf2, .sf3 or .sfz file (extension in
// any case), with its presets scanned; a file that cannot be scanned is still listed, with an
// empty cache.
std::vector<ImportedSoundFont> scanIncludedLibraries(const juce::Array<juce::File>& candidates);

struct MergeResult
{
    std::vector<ImportedSoundFont> catalogue;
    bool changed = false;
};

// The catalogue's imported libraries in their order, followed by the included ones found now. A
// new entry whose scan came back empty keeps the presets an included entry of the same path had,
// so a file that is busy for a moment does not lose its cache. Changed when the count differs or
// any position differs in identifier, name, path, included flag or number of presets.
MergeResult mergeIntoCatalogue(std::vector<ImportedSoundFont> current,
                               std::vector<ImportedSoundFont> included);
} // namespace IncludedLibraries
