#include "editor/InstrumentSearch.h"

#include "plugin/PresetNames.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace InstrumentSearch
{
bool operator==(const Result& a, const Result& b)
{
    return a.libraryIndex == b.libraryIndex && a.bank == b.bank && a.program == b.program &&
           a.isFavourite == b.isFavourite && a.title == b.title && a.subtitle == b.subtitle;
}
} // namespace InstrumentSearch

namespace
{
using InstrumentSearch::FavouriteSet;
using InstrumentSearch::Result;
using Preset = SoundFontEngine::PresetInfo;

ImportedSoundFont makeLibrary(const juce::String& identifier, const juce::String& displayName,
                              std::vector<Preset> presets, bool included = false)
{
    return {identifier, displayName, "/library/" + identifier + ".sf2", included, std::move(presets)};
}

std::vector<Result> searchFor(const std::vector<ImportedSoundFont>& libraries,
                              const std::vector<FavoriteInstrument>& favourites, const juce::String& typed,
                              bool favouritesOnly = false)
{
    return InstrumentSearch::searchLibraries(libraries, FavouriteSet(libraries, favourites),
                                             InstrumentSearch::normaliseQuery(typed), favouritesOnly);
}

// The search as the window defines it, written the plain way: every preset's texts are built and
// lower-cased, and each favourite is looked up in the list.
std::vector<Result> searchThePlainWay(const std::vector<ImportedSoundFont>& libraries,
                                      const std::vector<FavoriteInstrument>& favourites,
                                      const juce::String& typed, bool favouritesOnly)
{
    const auto query = typed.trim().toLowerCase();
    std::vector<Result> results;
    for (size_t i = 0; i < libraries.size(); ++i)
        for (const auto& preset : libraries[i].presets)
        {
            const auto title = PresetNames::expandPresetName(preset);
            const auto subtitle = libraries[i].displayName + "  [" + juce::String(preset.bank) + ":" +
                                  juce::String(preset.program) + "]";
            bool isFavourite = false;
            for (const auto& favourite : favourites)
                isFavourite =
                    isFavourite || (favourite.libraryIdentifier == libraries[i].identifier &&
                                    favourite.bank == preset.bank && favourite.program == preset.program);
            if ((query.isEmpty() || (title + " " + subtitle).toLowerCase().contains(query)) &&
                (!favouritesOnly || isFavourite))
                results.push_back({(int)i, preset.bank, preset.program, isFavourite, title, subtitle});
        }
    return results;
}

std::vector<ImportedSoundFont> pianoAndStrings()
{
    return {makeLibrary("aaaa", "Strings Lib", {{0, 0, 0, "Acoustic Grand Pian"}, {128, 0, 1, "Standard"}}),
            makeLibrary("bbbb",
                        juce::String::fromUTF8("\xc3\x9c"
                                               "bel \xce\xa9"
                                               "rgel"),
                        {{0, 19, 0, "Pipes"}})};
}

struct QueryCase
{
    const char* typed;
    int expectedCount;
};

class SearchQuery : public ::testing::TestWithParam<QueryCase>
{
};

TEST_P(SearchQuery, MatchesTheLowerCasedTitleAndSubtitleJoinedByOneSpace)
{
    EXPECT_EQ((int)searchFor(pianoAndStrings(), {}, juce::String::fromUTF8(GetParam().typed)).size(),
              GetParam().expectedCount)
        << GetParam().typed;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchQuery,
    ::testing::Values(QueryCase{"", 3}, QueryCase{"   ", 3}, QueryCase{"  PIANO ", 1},
                      QueryCase{"piano strings", 1},  // from the end of the title into the subtitle
                      QueryCase{"piano  strings", 0}, // the join is exactly one space
                      QueryCase{"grand pian", 1},     // the expanded name, not the stored one
                      QueryCase{"lib  [0:0]", 1},     // two spaces before the bracket
                      QueryCase{"[128:0]", 1}, QueryCase{"STANDARD STRINGS", 1},
                      QueryCase{"piano drums", 0}, // words are not matched one by one
                      // Letters beyond ASCII are kept, lower-cased as juce::String does it.
                      QueryCase{"\xc3\x9c"
                                "BEL \xce\xa9"
                                "RGEL",
                                1},
                      QueryCase{"lib", 2}, QueryCase{"zither", 0}));

TEST(InstrumentSearch, AgreesWithThePlainWayOnAMixedCatalogue)
{
    // Names that exercise every branch: cut-off General MIDI names, own names, drums, punctuation,
    // letters beyond ASCII and a library that shares another's identifier.
    const char* const names[] = {
        "Acoustic Grand Pian", "Grand Piano", "Muted Trumpet",         "pan flute",      "--!!",    "",
        "Honky Tonk",          "Gun",         "\xc3\x84rger \xc3\x9f", "Str\xc3\xafngs", "Standard"};
    std::mt19937 random(7);
    std::vector<ImportedSoundFont> libraries;
    for (int i = 0; i < 6; ++i)
    {
        std::vector<Preset> presets;
        for (int p = 0; p < 40; ++p)
        {
            const int bank = random() % 4 == 0 ? 128 : (int)(random() % 2);
            presets.push_back(
                {bank, (int)(random() % 130), p, juce::String::fromUTF8(names[random() % std::size(names)])});
        }
        libraries.push_back(makeLibrary(
            i == 5 ? "id1" : "id" + juce::String(i),
            i % 2 ? "Bank " + juce::String(i) : juce::String::fromUTF8("\xc3\x89tude"), presets, i == 0));
    }
    std::vector<FavoriteInstrument> favourites{{"ID1", 0, 0}, {"gone", 0, 0}};
    for (int f = 0; f < 60; ++f)
        favourites.push_back(
            {"id" + juce::String((int)(random() % 6)), (int)(random() % 2), (int)(random() % 130)});

    for (const char* typed : {"", "piano", " a", "[0:", "1]", "trumpet bank", "\xc3\xa4rger",
                              "\xc3\xa9TUDE  [1", "pan_flute", "-!", "n 3  [128"})
        for (bool favouritesOnly : {false, true})
        {
            const auto query = juce::String::fromUTF8(typed);
            EXPECT_EQ(searchFor(libraries, favourites, query, favouritesOnly),
                      searchThePlainWay(libraries, favourites, query, favouritesOnly))
                << "query \"" << typed << "\", favourites only " << favouritesOnly;
        }
}

// An index built on the previous one reuses the rows of libraries that did not change; after each
// kind of change it must list exactly what a fresh index lists.
TEST(InstrumentSearch, IndexBuiltOnThePreviousOneAgreesWithAFreshOneAfterEveryChange)
{
    using Catalogue = std::vector<ImportedSoundFont>;
    using Favourites = std::vector<FavoriteInstrument>;
    struct Change
    {
        const char* name;
        std::function<void(Catalogue&, Favourites&)> apply;
    };
    const Change changes[] = {
        {"nothing",
         [](Catalogue&, Favourites&) {
         }},
        {"a library rescanned",
         [](Catalogue& c, Favourites&)
         {
             c[1].presets = std::vector<Preset>{{0, 19, 0, "Church Organ"}};
         }},
        {"a library renamed",
         [](Catalogue& c, Favourites&)
         {
             c[0].displayName = "Renamed";
         }},
        {"a favourite added",
         [](Catalogue&, Favourites& f)
         {
             f.push_back({"bbbb", 0, 19});
         }},
        {"a favourite removed",
         [](Catalogue&, Favourites& f)
         {
             f.clear();
         }},
        {"the first library removed",
         [](Catalogue& c, Favourites&)
         {
             c.erase(c.begin());
         }},
        {"a library appended",
         [](Catalogue& c, Favourites&)
         {
             c.push_back(makeLibrary("cccc", "Third", {{0, 40, 0, "Violin"}}));
         }},
    };
    for (const auto& change : changes)
    {
        auto libraries = pianoAndStrings();
        Favourites favourites{{"aaaa", 128, 0}};
        const InstrumentSearch::SearchIndex previous(libraries, FavouriteSet(libraries, favourites));
        change.apply(libraries, favourites);
        const FavouriteSet favouriteSet(libraries, favourites);
        const InstrumentSearch::SearchIndex rebuilt(libraries, favouriteSet, previous);
        for (const char* typed : {"", "organ", "renamed", "[128"})
            for (bool favouritesOnly : {false, true})
                EXPECT_EQ(rebuilt.find(typed, favouritesOnly),
                          searchThePlainWay(libraries, favourites, typed, favouritesOnly))
                    << change.name << ", query \"" << typed << "\", favourites only " << favouritesOnly;
    }
}

TEST(InstrumentSearch, KeepsCatalogueOrderThenStoredPresetOrder)
{
    const std::vector<ImportedSoundFont> libraries{
        makeLibrary("b", "Zeta", {{0, 5, 0, "Five"}, {0, 1, 1, "One"}}),
        makeLibrary("a", "Alpha", {{128, 0, 0, "Kit"}, {0, 1, 1, "Uno"}})};
    const auto results = searchFor(libraries, {}, "");
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].title, "Five");
    EXPECT_EQ(results[1].title, "One");
    EXPECT_EQ(results[2].subtitle, "Alpha  [128:0]");
    EXPECT_EQ(results[3].libraryIndex, 1);
}

TEST(InstrumentSearch, FavouritesNameTheirLibraryByExactIdentifier)
{
    const std::vector<ImportedSoundFont> libraries{
        makeLibrary("abc", "One", {{0, 0, 0, "A"}, {0, 1, 1, "B"}}),
        makeLibrary("ABC", "Two", {{0, 0, 0, "A"}}), makeLibrary("abc", "Copy", {{0, 0, 0, "A"}})};
    const FavouriteSet favourites(libraries, {{"abc", 0, 0}, {"missing", 0, 1}});
    EXPECT_TRUE(favourites.contains(0, 0, 0));
    EXPECT_FALSE(favourites.contains(0, 0, 1));
    EXPECT_FALSE(favourites.contains(1, 0, 0)); // identifiers are case-sensitive
    EXPECT_TRUE(favourites.contains(2, 0, 0));  // every entry with the identifier counts
    EXPECT_FALSE(favourites.contains(3, 0, 0));

    const auto onlyFavourites =
        searchFor(libraries, std::vector<FavoriteInstrument>{{"abc", 0, 0}}, "", true);
    ASSERT_EQ(onlyFavourites.size(), 2u);
    EXPECT_TRUE(onlyFavourites[0].isFavourite);
    EXPECT_EQ(onlyFavourites[1].libraryIndex, 2);
}

TEST(InstrumentSearch, FavouritesScopeWithoutFavouritesFindsNothing)
{
    const auto results = searchFor(pianoAndStrings(), {}, "", true);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(InstrumentSearch::makeSummaryText(1, 1, (int)results.size()),
              "1 included, 1 imported file, 0 matching instruments");
}

TEST(InstrumentSearch, LibraryWithEmptyPresetCacheContributesNothing)
{
    const std::vector<ImportedSoundFont> libraries{makeLibrary("a", "Not Scanned Yet", {})};
    EXPECT_TRUE(searchFor(libraries, std::vector<FavoriteInstrument>{{"a", 0, 0}}, "").empty());
}

TEST(InstrumentSearch, SummaryCountsWithSingularAndPluralForms)
{
    EXPECT_EQ(InstrumentSearch::makeSummaryText(3, 1, 42),
              "3 included libraries, 1 imported file, 42 matching instruments");
    EXPECT_EQ(InstrumentSearch::makeSummaryText(1, 0, 1),
              "1 included, 0 imported files, 1 matching instruments");
    EXPECT_EQ(InstrumentSearch::makeSummaryText(0, 2, 0),
              "0 included libraries, 2 imported files, 0 matching instruments");
}

TEST(BankPresetList, SubtitlesProgramsAndMarksFavouritesOnlyOfANamedLibrary)
{
    const std::vector<ImportedSoundFont> libraries{makeLibrary("a", "Lib", {})};
    const FavouriteSet favourites(libraries, {{"a", 0, 5}});
    const std::vector<Preset> bank{{0, 0, 0, "Acoustic Grand"}, {0, 5, 1, "Keys"}, {0, 12, 2, "Mallets"}};

    const auto all = InstrumentSearch::listBankPresets(bank, 0, 1, favourites, "");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].title, "Acoustic Grand Piano");
    EXPECT_EQ(all[1].subtitle, "Program 5");
    EXPECT_TRUE(all[1].isFavourite);
    EXPECT_FALSE(all[2].isFavourite);

    const auto matched = InstrumentSearch::listBankPresets(bank, 0, 1, favourites, "keys program 5");
    ASSERT_EQ(matched.size(), 1u);
    EXPECT_EQ(matched[0].program, 5);

    // An index past the catalogue's end marks nothing, though the rows keep it.
    const auto pastTheEnd =
        InstrumentSearch::listBankPresets(bank, 1, 1, FavouriteSet(libraries, {{"a", 0, 5}}), "");
    EXPECT_FALSE(pastTheEnd[1].isFavourite);
    EXPECT_EQ(pastTheEnd[1].libraryIndex, 1);
}

TEST(InstrumentSearch, PlayingRowMatchesLibraryBankAndProgram)
{
    const std::vector<Result> rows{
        {1, 0, 5, false, "", ""}, {-1, 0, 7, false, "", ""}, {0, 0, 5, false, "", ""}};
    EXPECT_EQ(InstrumentSearch::findPlayingRow(rows, 0, 0, 5, false), 2);
    EXPECT_EQ(InstrumentSearch::findPlayingRow(rows, 1, 0, 5, false), 0);
    EXPECT_EQ(InstrumentSearch::findPlayingRow(rows, 0, 0, 7, false), -1);
    EXPECT_EQ(InstrumentSearch::findPlayingRow(rows, 0, 0, 7, true), 1);
    EXPECT_EQ(InstrumentSearch::findPlayingRow(rows, 2, 0, 5, false), -1);
}
} // namespace
