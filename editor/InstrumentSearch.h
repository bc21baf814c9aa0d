#pragma once

// The rows of the window's two preset lists, built from one processor snapshot: the Library
// Browser's search over every cached preset of every library, and the Main tab's bank presets or
// favourites.
//
// The search runs on every keystroke, over tens of thousands of presets with large libraries, so
// it must keep up with typing. Everything a keystroke does not change is prepared once per
// snapshot: the favourites as a set (not looked up in the processor's list, preset by preset,
// under its lock), every preset's row with its texts, and the lower-cased text the query is
// matched against. A keystroke then makes one pass over that text and copies the matching rows.
//
// Threads: none of their own; the editor calls them on the message thread. No locks.

#include "library/LibraryTypes.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

namespace InstrumentSearch
{
// One row of a result list. A negative libraryIndex means the row belongs to no library.
struct Result
{
    int libraryIndex = -1;
    int bank = 0;
    int program = 0;
    bool isFavourite = false; // a favourite when the list was built
    juce::String title;       // the expanded preset name
    juce::String subtitle;    // "Library  [bank:program]" in the search, "Program n" in a bank's list
};

// The favourites of one snapshot, keyed by catalogue position. A favourite names its library by
// identifier, so it counts for every catalogue entry with that identifier (compared exactly).
class FavouriteSet
{
public:
    struct Key
    {
        int libraryIndex, bank, program;
        bool operator<(const Key& other) const noexcept;
    };

    // The favourites of one library: none or a handful, searched in place.
    struct OfLibrary
    {
        const Key* first = nullptr;
        const Key* last = nullptr;
        bool contains(int bank, int program) const noexcept;
    };

    FavouriteSet() = default;
    FavouriteSet(const std::vector<ImportedSoundFont>& libraries,
                 const std::vector<FavoriteInstrument>& favorites);

    bool contains(int libraryIndex, int bank, int program) const noexcept;
    OfLibrary ofLibrary(int libraryIndex) const noexcept;
    bool isEmpty() const noexcept { return keys.empty(); }

private:
    std::vector<Key> keys; // sorted
};

// The query as it is matched: trimmed and lower-cased.
juce::String normaliseQuery(const juce::String& typedText);

// Every cached preset of every library, as rows in catalogue order, then stored preset order,
// ready to be searched.
class SearchIndex
{
public:
    SearchIndex() = default;
    SearchIndex(const std::vector<ImportedSoundFont>& libraries, const FavouriteSet& favourites);
    // The same, reusing the rows of every library of the previous index that did not change: same
    // place in the catalogue, same name, the very same preset list and the same favourites. A
    // refresh after one library was scanned or one favourite toggled rebuilds that library only.
    SearchIndex(const std::vector<ImportedSoundFont>& libraries, const FavouriteSet& favourites,
                const SearchIndex& previous);

    // The rows whose lower-cased "title subtitle" contains the query, in index order; only
    // favourites when favouritesOnly is set. Also the Main tab's favourites view, which lists
    // exactly the favourite rows.
    std::vector<Result> find(const juce::String& normalisedQuery, bool favouritesOnly) const;

    // The rows of one library, made from what decides them; shared between an index and the next.
    struct LibraryRows;

private:
    std::vector<std::shared_ptr<const LibraryRows>> libraryRows; // in catalogue order
};

// A one-off search: the index built and searched at once.
std::vector<Result> searchLibraries(const std::vector<ImportedSoundFont>& libraries,
                                    const FavouriteSet& favourites, const juce::String& normalisedQuery,
                                    bool favouritesOnly);

// The Main tab's bank view: the presets of the chosen bank, subtitled "Program n", marked as
// favourites of libraryIndex when it names a library (libraryCount is the catalogue's size).
std::vector<Result> listBankPresets(const std::vector<SoundFontEngine::PresetInfo>& bankPresets,
                                    int libraryIndex, int libraryCount, const FavouriteSet& favourites,
                                    const juce::String& normalisedQuery);

// The row that shows what is playing: the first with that bank and program whose library is
// libraryIndex (or, when rowsWithoutLibraryCount is set, no library); -1 when there is none.
int findPlayingRow(const std::vector<Result>& rows, int libraryIndex, int bank, int program,
                   bool rowsWithoutLibraryCount);

// "3 included libraries, 1 imported file, 42 matching instruments"; one included library reads
// "1 included".
juce::String makeSummaryText(int includedLibraryCount, int importedLibraryCount, int resultCount);
} // namespace InstrumentSearch
