// The library's favourites: the list lives under the catalogue lock; the rules are Favorites'.

#include "library/Favorites.h"
#include "library/InstrumentLibrary.h"
#include "library/LibraryCatalogue.h"
#include "library/LibraryStateFile.h"

void InstrumentLibrary::toggleFavoriteInstrument(int libraryIndex, int bank, int program)
{
    juce::String displayName;
    bool added = false;
    {
        const juce::ScopedLock scopedLock(catalogueLock);
        if (!LibraryCatalogue::isValidLibraryIndex(libraries, libraryIndex))
            return;
        const auto& library = libraries[static_cast<std::size_t>(libraryIndex)];
        displayName = library.displayName;
        const int existing = Favorites::findFavorite(favorites, library.identifier, bank, program);
        added = existing < 0;
        if (added)
            favorites.push_back({library.identifier, bank, program});
        else
            favorites.erase(favorites.begin() + existing);
    }

    // Status and file after the lock: the status takes it again briefly, the file write not at all.
    const auto presetName = host.getPresetDisplayName(bank, program);
    if (added)
        host.setStatusText("Added " + displayName + " - " + presetName + " to favourites.");
    else
        host.setStatusText("Removed " + presetName + " from favourites.");
    saveGlobalLibraryState();
}

bool InstrumentLibrary::isFavoriteInstrument(int libraryIndex, int bank, int program) const
{
    const juce::ScopedLock scopedLock(catalogueLock);
    if (!LibraryCatalogue::isValidLibraryIndex(libraries, libraryIndex))
        return false;
    return Favorites::findFavorite(favorites, libraries[static_cast<std::size_t>(libraryIndex)].identifier,
                                   bank, program) >= 0;
}

void InstrumentLibrary::pruneFavoriteInstrumentsForAvailableLibraries()
{
    const juce::ScopedLock scopedLock(catalogueLock);
    Favorites::pruneForAvailableLibraries(favorites, libraries);
}

void InstrumentLibrary::serialiseFavoriteInstruments(juce::ValueTree& tree) const
{
    std::vector<FavoriteInstrument> favoritesToSave;
    {
        const juce::ScopedLock scopedLock(catalogueLock);
        favoritesToSave = favorites;
    }
    LibraryStateFile::replaceChildOfType(tree, Favorites::createFavoritesTree(favoritesToSave));
}

void InstrumentLibrary::deserialiseFavoriteInstruments(const juce::ValueTree& tree)
{
    if (auto readFavorites = Favorites::readFavorites(tree))
        replaceFavorites(std::move(*readFavorites));
}

void InstrumentLibrary::replaceFavorites(std::vector<FavoriteInstrument> newFavorites)
{
    // No pruning here: the synchronisation that follows every read prunes against the final
    // catalogue.
    const juce::ScopedLock scopedLock(catalogueLock);
    favorites = std::move(newFavorites);
}
