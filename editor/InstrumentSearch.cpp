#include "editor/InstrumentSearch.h"

#include "plugin/PresetNames.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace
{
// Lower-casing exactly as juce::String::toLowerCase does it, character by character, with the
// ASCII answers looked up once: the search lower-cases every preset's texts on every keystroke.
struct Lowering
{
    std::array<char, 128> ascii{};

    Lowering()
    {
        for (int c = 0; c < 128; ++c)
            ascii[(size_t)c] = (char)juce::CharacterFunctions::toLowerCase((juce::juce_wchar)c);
    }

    juce::juce_wchar lower(juce::juce_wchar c) const
    {
        return c < 128 ? (juce::juce_wchar)(unsigned char)ascii[(size_t)c]
                       : juce::CharacterFunctions::toLowerCase(c);
    }
};

const Lowering& lowering()
{
    static const Lowering instance;
    return instance;
}

void appendUtf8(std::string& out, juce::juce_wchar c)
{
    char bytes[4];
    const auto count = juce::CharPointer_UTF8::getBytesRequiredFor(c);
    juce::CharPointer_UTF8 writer(bytes);
    writer.write(c);
    out.append(bytes, count);
}

// Calls visit with every character of the text, lower-cased. Names are nearly always ASCII, so
// bytes below 0x80 skip the UTF-8 decoder.
template <typename Visit> void forEachLoweredCharacter(const juce::String& text, Visit&& visit)
{
    const auto& table = lowering();
    const char* bytes = text.toRawUTF8();
    while (*bytes != 0)
    {
        const auto byte = (unsigned char)*bytes;
        if (byte < 0x80)
        {
            visit((juce::juce_wchar)(unsigned char)table.ascii[byte]);
            ++bytes;
            continue;
        }
        juce::CharPointer_UTF8 character(bytes);
        visit(table.lower(character.getAndAdvance()));
        bytes = character.getAddress();
    }
}

void appendLowered(std::string& out, const juce::String& text)
{
    forEachLoweredCharacter(text,
                            [&out](juce::juce_wchar c)
                            {
                                if (c < 0x80)
                                    out.push_back((char)c);
                                else
                                    appendUtf8(out, c);
                            });
}

void appendNumber(std::string& out, int value)
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
    out.append(digits, end);
}

// A General MIDI name with what the search needs of it, prepared once.
struct GeneralMidiName
{
    juce::String name;
    std::string lowered;
};

const std::array<GeneralMidiName, 128>& generalMidiNames()
{
    static const auto table = []
    {
        std::array<GeneralMidiName, 128> names;
        for (int program = 0; program < 128; ++program)
        {
            auto& entry = names[(size_t)program];
            entry.name = PresetNames::getGeneralMidiName(program);
            appendLowered(entry.lowered, entry.name);
        }
        return names;
    }();
    return table;
}

// The General MIDI name a bank-0 preset is shown with, or null when it keeps its own name.
const GeneralMidiName* findExpandedGeneralMidiName(const SoundFontEngine::PresetInfo& preset)
{
    return PresetNames::standsForGeneralMidiName(preset) ? &generalMidiNames()[(size_t)preset.program]
                                                         : nullptr;
}

juce::String expandedTitle(const SoundFontEngine::PresetInfo& preset, const GeneralMidiName* expandedName)
{
    return expandedName != nullptr ? expandedName->name : preset.name;
}
} // namespace

namespace InstrumentSearch
{
bool FavouriteSet::Key::operator<(const Key& other) const noexcept
{
    return std::tie(libraryIndex, bank, program) < std::tie(other.libraryIndex, other.bank, other.program);
}

FavouriteSet::FavouriteSet(const std::vector<ImportedSoundFont>& libraries,
                           const std::vector<FavoriteInstrument>& favorites)
{
    if (favorites.empty())
        return;

    std::vector<std::pair<juce::String, int>> indexByIdentifier;
    indexByIdentifier.reserve(libraries.size());
    for (size_t i = 0; i < libraries.size(); ++i)
        indexByIdentifier.emplace_back(libraries[i].identifier, (int)i);
    std::sort(indexByIdentifier.begin(), indexByIdentifier.end());

    for (const auto& favourite : favorites)
    {
        auto entry = std::lower_bound(indexByIdentifier.begin(), indexByIdentifier.end(),
                                      std::make_pair(favourite.libraryIdentifier, -1));
        for (; entry != indexByIdentifier.end() && entry->first == favourite.libraryIdentifier; ++entry)
            keys.push_back({entry->second, favourite.bank, favourite.program});
    }
    std::sort(keys.begin(), keys.end());
}

bool FavouriteSet::contains(int libraryIndex, int bank, int program) const noexcept
{
    return std::binary_search(keys.begin(), keys.end(), Key{libraryIndex, bank, program});
}

FavouriteSet::OfLibrary FavouriteSet::ofLibrary(int libraryIndex) const noexcept
{
    const auto byLibrary = [](const Key& a, const Key& b)
    {
        return a.libraryIndex < b.libraryIndex;
    };
    const auto range = std::equal_range(keys.begin(), keys.end(), Key{libraryIndex, 0, 0}, byLibrary);
    return {keys.data() + (range.first - keys.begin()), keys.data() + (range.second - keys.begin())};
}

bool FavouriteSet::OfLibrary::contains(int bank, int program) const noexcept
{
    for (auto key = first; key != last; ++key)
        if (key->bank == bank && key->program == program)
            return true;
    return false;
}

juce::String normaliseQuery(const juce::String& typedText)
{
    return typedText.trim().toLowerCase();
}

struct SearchIndex::LibraryRows
{
    // What the rows were made from: equal inputs give equal rows.
    int libraryIndex = -1;
    juce::String displayName;
    SharedPresetList presets;
    std::vector<FavouriteSet::Key> favourites;

    std::vector<Result> rows;
    // Every row's lower-cased "title subtitle", each ended by a zero byte, which no query holds, so
    // a match never runs from one row into the next.
    std::string text;
    std::vector<size_t> rowStarts; // where each row's text begins, and the end of the text last

    bool isMadeFrom(int index, const ImportedSoundFont& library,
                    const FavouriteSet::OfLibrary& libraryFavourites) const noexcept
    {
        if (libraryIndex != index || !presets.isSameListAs(library.presets) ||
            displayName != library.displayName ||
            favourites.size() != (size_t)(libraryFavourites.last - libraryFavourites.first))
            return false;
        for (size_t k = 0; k < favourites.size(); ++k)
        {
            const auto& was = favourites[k];
            const auto& now = libraryFavourites.first[k];
            if (was.bank != now.bank || was.program != now.program)
                return false;
        }
        return true;
    }

    void appendMatches(const std::string& query, bool favouritesOnly, std::vector<Result>& results) const
    {
        if (query.empty())
        {
            for (const auto& row : rows)
                if (!favouritesOnly || row.isFavourite)
                    results.push_back(row);
            return;
        }
        // One pass over the library's text; each match names its row, and the search goes on from
        // the next row's start, so a row is listed once.
        for (auto position = text.find(query); position != std::string::npos;)
        {
            const auto next = std::upper_bound(rowStarts.begin(), rowStarts.end(), position);
            const auto& row = rows[(size_t)(next - rowStarts.begin()) - 1];
            if (!favouritesOnly || row.isFavourite)
                results.push_back(row);
            position = next == rowStarts.end() ? std::string::npos : text.find(query, *next);
        }
    }
};

namespace
{
std::shared_ptr<const SearchIndex::LibraryRows>
makeLibraryRows(int libraryIndex, const ImportedSoundFont& library,
                const FavouriteSet::OfLibrary& libraryFavourites)
{
    auto made = std::make_shared<SearchIndex::LibraryRows>();
    made->libraryIndex = libraryIndex;
    made->displayName = library.displayName;
    made->presets = library.presets;
    made->favourites.assign(libraryFavourites.first, libraryFavourites.last);
    made->rows.reserve(library.presets.size());
    made->rowStarts.reserve(library.presets.size() + 1);

    auto& text = made->text;
    const auto displayName = library.displayName.toStdString();
    std::string subtitle, loweredSubtitleStart;
    appendLowered(loweredSubtitleStart, library.displayName);
    loweredSubtitleStart += "  [";

    for (const auto& preset : library.presets)
    {
        const auto* expandedName = findExpandedGeneralMidiName(preset);
        made->rowStarts.push_back(text.size());
        if (expandedName != nullptr)
            text += expandedName->lowered;
        else
            appendLowered(text, preset.name);
        text.push_back(' ');
        text += loweredSubtitleStart;
        appendNumber(text, preset.bank);
        text.push_back(':');
        appendNumber(text, preset.program);
        text.push_back(']');
        text.push_back('\0');

        subtitle.assign(displayName).append("  [");
        appendNumber(subtitle, preset.bank);
        subtitle.push_back(':');
        appendNumber(subtitle, preset.program);
        subtitle.push_back(']');
        made->rows.push_back({libraryIndex, preset.bank, preset.program,
                              libraryFavourites.contains(preset.bank, preset.program),
                              expandedTitle(preset, expandedName),
                              juce::String::fromUTF8(subtitle.data(), (int)subtitle.size())});
    }
    made->rowStarts.push_back(text.size());
    return made;
}
} // namespace

SearchIndex::SearchIndex(const std::vector<ImportedSoundFont>& libraries, const FavouriteSet& favourites)
    : SearchIndex(libraries, favourites, SearchIndex())
{
}

SearchIndex::SearchIndex(const std::vector<ImportedSoundFont>& libraries, const FavouriteSet& favourites,
                         const SearchIndex& previous)
{
    libraryRows.reserve(libraries.size());
    for (size_t i = 0; i < libraries.size(); ++i)
    {
        const auto libraryIndex = (int)i;
        const auto libraryFavourites = favourites.ofLibrary(libraryIndex);
        if (i < previous.libraryRows.size() &&
            previous.libraryRows[i]->isMadeFrom(libraryIndex, libraries[i], libraryFavourites))
            libraryRows.push_back(previous.libraryRows[i]);
        else
            libraryRows.push_back(makeLibraryRows(libraryIndex, libraries[i], libraryFavourites));
    }
}

std::vector<Result> SearchIndex::find(const juce::String& normalisedQuery, bool favouritesOnly) const
{
    std::vector<Result> results;
    const auto query = normalisedQuery.toStdString();
    for (const auto& library : libraryRows)
        library->appendMatches(query, favouritesOnly, results);
    return results;
}

std::vector<Result> searchLibraries(const std::vector<ImportedSoundFont>& libraries,
                                    const FavouriteSet& favourites, const juce::String& normalisedQuery,
                                    bool favouritesOnly)
{
    return SearchIndex(libraries, favourites).find(normalisedQuery, favouritesOnly);
}

std::vector<Result> listBankPresets(const std::vector<SoundFontEngine::PresetInfo>& bankPresets,
                                    int libraryIndex, int libraryCount, const FavouriteSet& favourites,
                                    const juce::String& normalisedQuery)
{
    std::vector<Result> results;
    const bool namesLibrary = libraryIndex >= 0 && libraryIndex < libraryCount;
    const auto query = normalisedQuery.toStdString();
    std::string text;
    for (const auto& preset : bankPresets)
    {
        const auto* expandedName = findExpandedGeneralMidiName(preset);
        if (!query.empty())
        {
            text.clear();
            appendLowered(text, expandedTitle(preset, expandedName));
            text += " program ";
            appendNumber(text, preset.program);
            if (text.find(query) == std::string::npos)
                continue;
        }
        const bool isFavourite =
            namesLibrary && favourites.contains(libraryIndex, preset.bank, preset.program);
        results.push_back({libraryIndex, preset.bank, preset.program, isFavourite,
                           expandedTitle(preset, expandedName), "Program " + juce::String(preset.program)});
    }
    return results;
}

int findPlayingRow(const std::vector<Result>& rows, int libraryIndex, int bank, int program,
                   bool rowsWithoutLibraryCount)
{
    for (size_t row = 0; row < rows.size(); ++row)
    {
        const auto& candidate = rows[row];
        const bool libraryMatches =
            candidate.libraryIndex == libraryIndex || (rowsWithoutLibraryCount && candidate.libraryIndex < 0);
        if (libraryMatches && candidate.bank == bank && candidate.program == program)
            return (int)row;
    }
    return -1;
}

juce::String makeSummaryText(int includedLibraryCount, int importedLibraryCount, int resultCount)
{
    return juce::String(includedLibraryCount) + " included" +
           (includedLibraryCount == 1 ? "" : " libraries") + ", " + juce::String(importedLibraryCount) +
           " imported" + (importedLibraryCount == 1 ? " file" : " files") + ", " + juce::String(resultCount) +
           " matching instruments";
}
} // namespace InstrumentSearch
