#include "library/Favorites.h"

#include "library/LenientValues.h"
#include "library/LibraryCatalogue.h"
#include "library/LibraryXmlNames.h"
#include "library/XmlNodeAccess.h"

#include <algorithm>
#include <unordered_set>

namespace Favorites
{
namespace
{
template <typename Node> std::optional<std::vector<FavoriteInstrument>> readFavoritesFrom(const Node& root)
{
    std::optional<std::vector<FavoriteInstrument>> result;
    XmlNodeAccess::withFirstChildOfType(
        root, LibraryXmlNames::favoriteInstruments,
        [&result](const auto& list)
        {
            auto& favorites = result.emplace();
            favorites.reserve(static_cast<std::size_t>(XmlNodeAccess::countChildren(list)));
            // The element type of each child is not checked: files are read as leniently as
            // they were always read.
            XmlNodeAccess::forEachChild(
                list,
                [&favorites](const auto& element)
                {
                    FavoriteInstrument favorite;
                    favorite.libraryIdentifier =
                        XmlNodeAccess::text(element, LibraryXmlNames::libraryIdentifier);
                    if (favorite.libraryIdentifier.isEmpty())
                        return;
                    favorite.bank = XmlNodeAccess::integer(element, LibraryXmlNames::selectedBank);
                    favorite.program = XmlNodeAccess::integer(element, LibraryXmlNames::selectedProgram);
                    favorites.push_back(std::move(favorite));
                });
        });
    return result;
}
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
    std::unordered_set<juce::String, LibraryCatalogue::StringHash> identifiers;
    identifiers.reserve(libraries.size());
    for (const auto& library : libraries)
        identifiers.insert(library.identifier);

    favorites.erase(std::remove_if(favorites.begin(), favorites.end(),
                                   [&identifiers](const FavoriteInstrument& favorite)
                                   { return identifiers.count(favorite.libraryIdentifier) == 0; }),
                    favorites.end());
}

std::unique_ptr<juce::XmlElement> createFavoritesXml(const std::vector<FavoriteInstrument>& favorites)
{
    auto list = std::make_unique<juce::XmlElement>(LibraryXmlNames::favoriteInstruments);
    std::vector<std::unique_ptr<juce::XmlElement>> elements;
    elements.reserve(favorites.size());
    for (const auto& favorite : favorites)
    {
        auto element = std::make_unique<juce::XmlElement>(LibraryXmlNames::favoriteInstrument);
        element->setAttribute(LibraryXmlNames::libraryIdentifier, favorite.libraryIdentifier);
        element->setAttribute(LibraryXmlNames::selectedBank, favorite.bank);
        element->setAttribute(LibraryXmlNames::selectedProgram, favorite.program);
        elements.push_back(std::move(element));
    }
    XmlNodeAccess::appendChildrenInOrder(*list, std::move(elements));
    return list;
}

juce::ValueTree createFavoritesTree(const std::vector<FavoriteInstrument>& favorites)
{
    return juce::ValueTree::fromXml(*createFavoritesXml(favorites));
}

std::optional<std::vector<FavoriteInstrument>> readFavorites(const juce::ValueTree& tree)
{
    return readFavoritesFrom(tree);
}

std::optional<std::vector<FavoriteInstrument>> readFavorites(const juce::XmlElement& root)
{
    return readFavoritesFrom(root);
}

std::optional<std::vector<FavoriteInstrument>> readFavorites(const UntrustedXml::Node& root)
{
    return readFavoritesFrom(root);
}
} // namespace Favorites
