#pragma once

// The rules of the favourites list: lookup, pruning against the catalogue and its XML form
// ("FavoriteInstruments" holding one "FavoriteInstrument" per favourite, in list order). Plain
// functions over values: the library calls them under its catalogue lock.

#include "library/LibraryTypes.h"
#include "support/UntrustedXml.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <optional>
#include <vector>

namespace Favorites
{
// Position of the favourite with that library identifier (exact comparison), bank and program, or
// -1.
int findFavorite(const std::vector<FavoriteInstrument>& favorites, const juce::String& libraryIdentifier,
                 int bank, int program);

// Erases every favourite whose library is not in the catalogue, keeping the order of the others.
// Linear in favourites plus libraries, so large catalogues stay quick.
void pruneForAvailableLibraries(std::vector<FavoriteInstrument>& favorites,
                                const std::vector<ImportedSoundFont>& libraries);

// A fresh "FavoriteInstruments" element for the list, as XML or as a value tree (same content).
std::unique_ptr<juce::XmlElement> createFavoritesXml(const std::vector<FavoriteInstrument>& favorites);
juce::ValueTree createFavoritesTree(const std::vector<FavoriteInstrument>& favorites);

// The list held by the first "FavoriteInstruments" child, or nothing when there is none. Entries
// without a library identifier are skipped; duplicates stay; missing numbers read as 0 and text
// that is not a number as 0.
std::optional<std::vector<FavoriteInstrument>> readFavorites(const juce::ValueTree& tree);
std::optional<std::vector<FavoriteInstrument>> readFavorites(const juce::XmlElement& root);
std::optional<std::vector<FavoriteInstrument>> readFavorites(const UntrustedXml::Node& root);
} // namespace Favorites
