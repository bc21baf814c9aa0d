#include "plugin/Favorites.h"

#include "plugin/LenientValues.h"
#include "plugin/LibraryXmlNames.h"

#include <algorithm>
#include <unordered_set>

namespace Favorites
{
namespace
{
struct StringHash
{
    std::size_t operator()(const juce::String& text) const noexcept
    {
        return static_cast<std::size_t>(text.hash());
    }
};
} // namespace

int findFavorite(const std::vector<FavoriteInstrument>& favorites, const juce::String& libraryIdentifier,
                 int bank, int program)
{
    for (std::size_t index = 0; index < favorites.size(); ++index)
    {
        const auto& favorite = favorites[index];
        if (favorite.bank == bank && favorite.program == program &&
            favorite.libraryIdentifier == libraryIdentifier)
            return static_cast<int>(index);
    }
    return -1;
}

void pruneForAvailableLibraries(std::vector<FavoriteInstrument>& favorites,
                                const std::vector<ImportedSoundFont>& libraries)
{
    std::unordered_set<juce::String, StringHash> identifiers;
    identifiers.reserve(libraries.size());
    for (const auto& library : libraries)
        identifiers.insert(library.identifier);

    favorites.erase(std::remove_if(favorites.begin(), favorites.end(),
                                   [&identifiers](const FavoriteInstrument& favorite)
                                   { return identifiers.count(favorite.libraryIdentifier) == 0; }),
                    favorites.end());
}

juce::ValueTree createFavoritesTree(const std::vector<FavoriteInstrument>& favorites)
{
    juce::ValueTree list(LibraryXmlNames::favoriteInstruments);
    for (const auto& favorite : favorites)
    {
        juce::ValueTree element(LibraryXmlNames::favoriteInstrument);
        element.setProperty(LibraryXmlNames::libraryIdentifier, favorite.libraryIdentifier, nullptr);
        element.setProperty(LibraryXmlNames::selectedBank, favorite.bank, nullptr);
        element.setProperty(LibraryXmlNames::selectedProgram, favorite.program, nullptr);
        list.appendChild(element, nullptr);
    }
    return list;
}

std::optional<std::vector<FavoriteInstrument>> readFavorites(const juce::ValueTree& tree)
{
    const auto list = tree.getChildWithName(LibraryXmlNames::favoriteInstruments);
    if (!list.isValid())
        return std::nullopt;

    std::vector<FavoriteInstrument> favorites;
    favorites.reserve(static_cast<std::size_t>(list.getNumChildren()));
    // The element type of each child is not checked: older files are read as leniently as newer.
    for (const auto& element : list)
    {
        FavoriteInstrument favorite;
        favorite.libraryIdentifier = element.getProperty(LibraryXmlNames::libraryIdentifier).toString();
        if (favorite.libraryIdentifier.isEmpty())
            continue;
        favorite.bank = LenientValues::toInt(element.getProperty(LibraryXmlNames::selectedBank));
        favorite.program = LenientValues::toInt(element.getProperty(LibraryXmlNames::selectedProgram));
        favorites.push_back(std::move(favorite));
    }
    return favorites;
}
} // namespace Favorites
