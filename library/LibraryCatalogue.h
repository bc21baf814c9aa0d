#pragma once

// Small rules over the catalogue (the ordered list of libraries) that several library operations
// share. Plain functions over values: the caller holds the catalogue lock when the list is the
// library's own.

#include "library/LibraryTypes.h"

#include <vector>

namespace LibraryCatalogue
{
// A position in the catalogue; negative or too large indexes name no library.
bool isValidLibraryIndex(const std::vector<ImportedSoundFont>& libraries, int libraryIndex) noexcept;

// The first library whose stored file path equals the path exactly (case-sensitive), or -1.
int findLibraryIndexByStoredPath(const std::vector<ImportedSoundFont>& libraries, const juce::String& path);

// The first library with that identifier (exact comparison), or -1.
int findLibraryIndexByIdentifier(const std::vector<ImportedSoundFont>& libraries,
                                 const juce::String& identifier);

int countIncludedLibraries(const std::vector<ImportedSoundFont>& libraries) noexcept;

// The status shown when a library's file is gone from disk.
juce::String missingFromStorageMessage(const ImportedSoundFont& entry);

// Lets identifiers and paths key hash maps, so that lookups over large catalogues stay linear.
struct StringHash
{
    std::size_t operator()(const juce::String& text) const noexcept
    {
        return static_cast<std::size_t>(text.hash());
    }
};
} // namespace LibraryCatalogue
