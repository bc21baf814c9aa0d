// The instrument library alone, with a recording host in place of the processor: favourites,
// the included sounds' synchronisation, saving and the session tree forms.

#include "tests/core/LibraryTestSupport.h"
#include "tests/core/RecordingLibraryHost.h"

#include <gtest/gtest.h>

namespace
{
class InstrumentLibraryAlone : public LibraryTest
{
};

// What a processor does with its library when it is constructed, but the background scan.
InstrumentLibrary& openLibrary(RecordingLibraryHost& host)
{
    host.library.loadGlobalLibraryState();
    host.library.syncIncludedLibrariesFromDisk();
    return host.library;
}
} // namespace

TEST_F(InstrumentLibraryAlone, SynchronisationDropsVanishedIncludedFilesAndTheirFavourites)
{
    const auto importedFile = writeSmallSoundFont(getConfigHome().getChildFile("Imported/My Bank.sf2"));
    writeStateWithImportedLibrary(importedFile.getFullPathName());
    const auto starter = writeSmallSoundFont(getUserIncludedFolder().getChildFile("Starter.sf2"));
    writeTinySfz(getConfigHome().getChildFile("corvilane/IncludedSoundFonts/Other.sfz"));

    RecordingLibraryHost host;
    auto& library = openLibrary(host);
    ASSERT_EQ(library.getLibraries().size(), 3u);
    library.toggleFavoriteInstrument(1, 0, 0);
    library.toggleFavoriteInstrument(2, 0, 0);
    ASSERT_EQ(library.getFavorites().size(), 3u);

    ASSERT_TRUE(starter.moveFileTo(starter.getSiblingFile("Renamed.sf2")));
    library.syncIncludedLibrariesFromDisk();
    auto libraries = library.getLibraries();
    ASSERT_EQ(libraries.size(), 3u);
    EXPECT_EQ(libraries[0].displayName, "My Bank");
    EXPECT_EQ(libraries[1].displayName, "Renamed");
    EXPECT_EQ(libraries[2].displayName, "Other");
    auto favorites = library.getFavorites();
    ASSERT_EQ(favorites.size(), 2u) << "the moved file's favourite is gone, the others stay in order";
    EXPECT_EQ(favorites[0].libraryIdentifier, libraries[0].identifier);
    EXPECT_EQ(favorites[1].libraryIdentifier, libraries[2].identifier);

    // No included folders at all: only the imported library stays.
    getUserIncludedFolder().deleteRecursively();
    getConfigHome().getChildFile("corvilane").deleteRecursively();
    library.syncIncludedLibrariesFromDisk();
    libraries = library.getLibraries();
    ASSERT_EQ(libraries.size(), 1u);
    EXPECT_EQ(libraries[0].displayName, "My Bank");
    EXPECT_EQ(library.getFavorites().size(), 1u);

    // What the file now says matches what the library holds.
    RecordingLibraryHost reopenedHost;
    auto& reopened = openLibrary(reopenedHost);
    EXPECT_EQ(reopened.getLibraries().size(), 1u);
    EXPECT_EQ(reopened.getFavorites().size(), 1u);
}

TEST_F(InstrumentLibraryAlone, TogglingAFavouriteTwiceRestoresTheListAndSavesEachTime)
{
    writeSmallSoundFont(getUserIncludedFolder().getChildFile("Starter.sf2"));
    RecordingLibraryHost host;
    auto& library = openLibrary(host);
    library.toggleFavoriteInstrument(0, 0, 7);
    EXPECT_EQ(library.getStatusText(), "Added Starter - Preset 0:7 to favourites.");
    EXPECT_TRUE(library.isFavoriteInstrument(0, 0, 7));
    EXPECT_FALSE(library.isFavoriteInstrument(0, 0, 8));

    stateFile().deleteFile();
    library.toggleFavoriteInstrument(0, 0, 7);
    EXPECT_EQ(library.getStatusText(), "Removed Preset 0:7 from favourites.");
    EXPECT_TRUE(library.getFavorites().empty());
    EXPECT_TRUE(stateFile().existsAsFile());

    for (const int index : {-1, 1, 1000})
    {
        library.toggleFavoriteInstrument(index, 0, 7);
        EXPECT_FALSE(library.isFavoriteInstrument(index, 0, 7)) << index;
    }
    EXPECT_TRUE(library.getFavorites().empty());
}

TEST_F(InstrumentLibraryAlone, SaveIntoAnUnwritableFolderIsSkipped)
{
    writeSmallSoundFont(getUserIncludedFolder().getChildFile("Starter.sf2"));
    RecordingLibraryHost host;
    auto& library = openLibrary(host);
    // A file where the product folder should be: it cannot be created, nothing is written.
    const auto productFolder = stateFile().getParentDirectory();
    const auto blockedState = getConfigHome().getChildFile("blocked");
    productFolder.moveFileTo(blockedState);
    productFolder.replaceWithText("in the way");

    library.toggleFavoriteInstrument(0, 0, 0);
    EXPECT_EQ(productFolder.loadFileAsString(), "in the way");
    EXPECT_EQ(library.getFavorites().size(), 1u);
}

TEST_F(InstrumentLibraryAlone, SerialisersReplaceTheListsOfASessionTree)
{
    const auto importedFile = writeSmallSoundFont(getConfigHome().getChildFile("Imported/My Bank.sf2"));
    writeStateWithImportedLibrary(importedFile.getFullPathName());
    RecordingLibraryHost host;
    auto& library = openLibrary(host);

    juce::ValueTree session("OrvalisState");
    session.appendChild(juce::ValueTree("FavoriteInstruments"), nullptr);
    session.appendChild(juce::ValueTree("PARAM"), nullptr);
    session.appendChild(juce::ValueTree("ImportedLibraries"), nullptr);
    library.serialiseImportedLibraries(session);
    library.serialiseFavoriteInstruments(session);
    ASSERT_EQ(session.getNumChildren(), 3);
    EXPECT_EQ(session.getChild(0).getType().toString(), "PARAM");
    EXPECT_EQ(session.getChild(1).getNumChildren(), 1);
    EXPECT_EQ(session.getChild(2).getNumChildren(), 1);

    // Reading a session selects the saved library when it exists.
    session.setProperty("selectedLibraryIndex", 0, nullptr);
    library.deserialiseImportedLibraries(session);
    EXPECT_EQ(library.getSelectedLibraryIndex(), 0);
    session.setProperty("selectedLibraryIndex", 1, nullptr);
    library.deserialiseImportedLibraries(session);
    EXPECT_EQ(library.getSelectedLibraryIndex(), -1);
}
