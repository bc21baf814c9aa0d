// The editor's one copy of everything it shows: defaults before any instrument, the library counts
// and the free sounds pack recommendation, and the engine fields after a load.

#include "SessionTestSupport.h"

using namespace sessiontest;

namespace
{
class UiSnapshotTest : public SessionTest
{
protected:
    void TearDown() override
    {
        includedFolder.deleteRecursively();
        SessionTest::TearDown();
    }

    const juce::File includedFolder =
        OrvalisAudioProcessor::getGlobalLibraryStateFile().getSiblingFile("IncludedSoundFonts");
};
} // namespace

TEST_F(UiSnapshotTest, BeforeAnyInstrumentShowsNothingLoaded)
{
    OrvalisAudioProcessor processor;
    ASSERT_TRUE(waitForWorkers(processor));
    const auto snapshot = processor.getUiSnapshot();
    EXPECT_EQ(snapshot.loadedFileName, "");
    EXPECT_FALSE(snapshot.hasLoadedInstrument);
    EXPECT_TRUE(snapshot.currentPresets.empty());
    EXPECT_EQ(snapshot.currentSoundFontPath, "");
    EXPECT_EQ(snapshot.selectedLibraryIndex, -1);
    EXPECT_EQ(snapshot.statusText, "Import an SF2 or SFZ to get started.");
    EXPECT_FALSE(snapshot.restoreInProgress);
}

TEST_F(UiSnapshotTest, CopiesTheLoadedInstrumentAndTheCatalogue)
{
    OrvalisAudioProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    const auto font = writeSineFont(folder, "Sine Lead.sf2");
    const juce::String id{"abcdefabcdefabcdefabcdefabcdefab"};
    applyDocument(processor,
                  {font.getFullPathName(), 0, 0, {{id, "Lead", font.getFullPathName()}}, {{id, 0, 0}}});
    ASSERT_TRUE(waitForWorkers(processor));

    const auto snapshot = processor.getUiSnapshot();
    EXPECT_EQ(snapshot.loadedFileName, "Sine Lead.sf2");
    EXPECT_TRUE(snapshot.hasLoadedInstrument);
    ASSERT_EQ(snapshot.currentPresets.size(), 1u);
    EXPECT_EQ(snapshot.currentPresets[0].name, "Sine");
    ASSERT_EQ(snapshot.libraries.size(), 1u);
    EXPECT_EQ(snapshot.libraries[0].presets.size(), 1u) << "the hydration filled the cache";
    EXPECT_EQ(snapshot.importedLibraryCount, 1);
    EXPECT_EQ(snapshot.includedLibraryCount, 0);
    ASSERT_EQ(snapshot.favorites.size(), 1u);
    EXPECT_EQ(snapshot.favorites[0].libraryIdentifier, id);
}

TEST_F(UiSnapshotTest, RecommendsTheFreePackOnlyWithIncludedSoundsAlone)
{
    struct Case
    {
        bool included, imported, dismissed, recommended;
    };
    for (const auto& example : {Case{true, false, false, true}, Case{true, true, false, false},
                                Case{false, false, false, false}, Case{true, false, true, false}})
    {
        includedFolder.deleteRecursively();
        OrvalisAudioProcessor::getGlobalLibraryStateFile().deleteFile();
        if (example.included)
        {
            includedFolder.createDirectory();
            writeSineFont(includedFolder, "Starter.sf2");
        }
        OrvalisAudioProcessor processor;
        processor.setFreeBundleRecommendationDismissed(example.dismissed);
        SessionDocument document;
        if (example.imported)
            document.libraries.push_back({"99999999999999999999999999999999", "Mine",
                                          writeSineFont(folder, "mine.sf2").getFullPathName()});
        applyDocument(processor, document);
        ASSERT_TRUE(waitForWorkers(processor));

        const auto snapshot = processor.getUiSnapshot();
        EXPECT_EQ(snapshot.includedLibraryCount, example.included ? 1 : 0);
        EXPECT_EQ(snapshot.importedLibraryCount, example.imported ? 1 : 0);
        EXPECT_EQ(snapshot.showFreeBundleRecommendation, example.recommended)
            << example.included << example.imported << example.dismissed;
    }
}

TEST_F(UiSnapshotTest, SnapshotsShareTheLibrariesPresetListsInsteadOfCopyingThem)
{
    OrvalisAudioProcessor processor;
    const auto first = writeSineFont(folder, "First.sf2");
    const auto second = writeSineFont(folder, "Second.sf2");
    applyDocument(processor, {{},
                              0,
                              0,
                              {{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "First", first.getFullPathName()},
                               {"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "Second", second.getFullPathName()}},
                              {}});
    ASSERT_TRUE(waitForWorkers(processor));

    const auto before = processor.getUiSnapshot();
    processor.setStatusText("Only the status line changed.");
    const auto after = processor.getUiSnapshot();
    ASSERT_EQ(before.libraries.size(), 2u);
    ASSERT_EQ(after.libraries.size(), 2u);
    for (std::size_t index = 0; index < 2; ++index)
    {
        EXPECT_FALSE(after.libraries[index].presets.empty()) << index;
        EXPECT_TRUE(after.libraries[index].presets.isSameListAs(before.libraries[index].presets)) << index;
    }

    // A renamed library keeps its list, while the snapshot taken before keeps the name it had.
    processor.renameImportedLibrary(0, "Renamed");
    const auto renamed = processor.getUiSnapshot();
    EXPECT_TRUE(renamed.libraries[0].presets.isSameListAs(before.libraries[0].presets));
    EXPECT_EQ(renamed.libraries[0].displayName, "Renamed");
    EXPECT_EQ(before.libraries[0].displayName, "First");
}
