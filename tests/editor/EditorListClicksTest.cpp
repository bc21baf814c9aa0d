// Clicking rows of the window's three lists: what each asks the processor for, with real files in
// the temporary home, and what it must not do while the window fills a list itself.

#include "EditorTestSupport.h"

#include "core/LibraryTestSupport.h"
#include "core/TestFolders.h"

namespace
{
juce::File getTimGm6mbFile()
{
    return juce::File(CORVILANE_SOUNDFONT_DIR).getChildFile("TimGM6mb.sf2");
}

juce::ListBox& list(EditorWindow& window, const char* id)
{
    return dynamic_cast<juce::ListBox&>(window.find(id));
}

// A window on a processor with two imported libraries: a one-preset SFZ (index 0) and the General
// MIDI bank TimGM6mb (index 1), neither loaded nor selected.
class EditorListClicks : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        if (!getTimGm6mbFile().existsAsFile())
            GTEST_SKIP() << "TimGM6mb.sf2 is not installed";
        const auto folder = createUniqueTestFolder("list-clicks");
        window = std::make_unique<EditorWindow>();
        ASSERT_TRUE(window->processor.importSoundFont(writeTinySfz(folder.getChildFile("Pad.sfz")), false));
        ASSERT_TRUE(window->processor.importSoundFont(getTimGm6mbFile(), false));
        // An import selects its library; start from no selection, so every row is a new choice.
        window->processor.selectImportedLibrary(-1);
        window->editor->refreshFromProcessor();
    }

    void TearDown() override
    {
        window.reset();
        getConfigHome().deleteRecursively();
    }

    // The row of a library's bank and program in the unfiltered search list the window shows.
    int searchRowOf(int libraryIndex, int bank, int program)
    {
        const auto snapshot = window->processor.getUiSnapshot();
        const auto rows = InstrumentSearch::searchLibraries(
            snapshot.libraries, {snapshot.libraries, snapshot.favorites}, {}, false);
        return InstrumentSearch::findPlayingRow(rows, libraryIndex, bank, program, false);
    }

    std::unique_ptr<EditorWindow> window;
};

TEST_F(EditorListClicks, LibraryRowLoadsTheLibrary)
{
    list(*window, "libraryList").selectRow(1);
    EXPECT_EQ(window->processor.getSelectedLibraryIndex(), 1);
    ASSERT_TRUE(waitForRestore(window->processor));
    EXPECT_EQ(window->processor.getCurrentSoundFontPath(),
              window->processor.getLibraries()[1].storedFilePath);
    EXPECT_EQ(dynamic_cast<juce::Label&>(window->find("headerStatusLabel")).getText(), "Loaded: TimGM6mb");
}

TEST_F(EditorListClicks, SearchRowOfAnotherLibraryLoadsThatPreset)
{
    list(*window, "libraryList").selectRow(0);
    ASSERT_TRUE(waitForRestore(window->processor));

    const int row = searchRowOf(1, 0, 40);
    ASSERT_GE(row, 0);
    list(*window, "searchList").selectRow(row);
    ASSERT_TRUE(waitForRestore(window->processor));
    EXPECT_EQ(window->processor.getCurrentSoundFontPath(),
              window->processor.getLibraries()[1].storedFilePath);
    EXPECT_EQ(window->processor.getEngine().getCurrentBank(), 0);
    EXPECT_EQ(window->processor.getEngine().getCurrentProgram(), 40);
    // The refresh that follows shows the playing preset as the selected search row.
    EXPECT_EQ(list(*window, "searchList").getSelectedRow(), row);
}

TEST_F(EditorListClicks, MainRowOfTheLoadedLibrarySwitchesThePresetAtOnce)
{
    list(*window, "libraryList").selectRow(1);
    ASSERT_TRUE(waitForRestore(window->processor));
    auto& presets = list(*window, "mainPresetList");
    ASSERT_GT(presets.getModel()->getNumRows(), 10);

    presets.selectRow(10);
    EXPECT_EQ(window->processor.getEngine().getCurrentProgram(),
              window->processor.getPresetsForBank(0)[10].program);
    runMessageLoopFor(30);
    EXPECT_EQ(presets.getSelectedRow(), 10);
    EXPECT_FALSE(window->processor.getUiSnapshot().restoreInProgress);
}

TEST_F(EditorListClicks, RowsTheWindowSelectsItselfAndDeselectionsAskNothing)
{
    // A snapshot naming another library than the processor's makes the refresh select that row
    // itself, under the guard: the processor is not asked to select or load it.
    const int selectedBefore = window->processor.getSelectedLibraryIndex();
    auto snapshot = window->processor.getUiSnapshot();
    snapshot.selectedLibraryIndex = selectedBefore == 0 ? 1 : 0;
    window->editor->refreshFromSnapshot(snapshot);
    EXPECT_EQ(list(*window, "libraryList").getSelectedRow(), snapshot.selectedLibraryIndex);

    for (const char* id : {"libraryList", "searchList", "mainPresetList"})
        list(*window, id).getModel()->selectedRowsChanged(-1);
    runMessageLoopFor(30);
    EXPECT_EQ(window->processor.getSelectedLibraryIndex(), selectedBefore);
    EXPECT_FALSE(window->processor.getUiSnapshot().restoreInProgress);
    EXPECT_EQ(window->processor.getEngine().getMode(), EngineMode::None);
}
} // namespace

namespace
{
juce::Button& button(EditorWindow& window, const char* id)
{
    return dynamic_cast<juce::Button&>(window.find(id));
}

TEST_F(EditorListClicks, FavouriteButtonsToggleThePlayingRow)
{
    list(*window, "libraryList").selectRow(1);
    ASSERT_TRUE(waitForRestore(window->processor));

    // Main tab: the playing preset's row is selected, so its button adds it.
    ASSERT_TRUE(button(*window, "addFavouriteButton").isEnabled());
    button(*window, "addFavouriteButton").triggerClick();
    runMessageLoopFor(50);
    EXPECT_TRUE(window->processor.isFavoriteInstrument(1, 0, 0));
    EXPECT_EQ(button(*window, "addFavouriteButton").getButtonText(), "Remove Favourite");

    // The Library Browser's button acts on the same row there, and takes it away again.
    window->editor->selectTab(1);
    EXPECT_EQ(button(*window, "addToFavouritesButton").getButtonText(), "Remove Favourite");
    button(*window, "addToFavouritesButton").triggerClick();
    runMessageLoopFor(50);
    EXPECT_FALSE(window->processor.isFavoriteInstrument(1, 0, 0));
    EXPECT_EQ(button(*window, "addToFavouritesButton").getButtonText(), "Add To Favourites");
}

TEST_F(EditorListClicks, RenameAndRemoveActOnTheSelectedLibrary)
{
    window->processor.selectImportedLibrary(0);
    runMessageLoopFor(50);
    ASSERT_TRUE(button(*window, "renameButton").isEnabled());

    dynamic_cast<juce::TextEditor&>(window->find("renameEditor")).setText("Warm Pad");
    button(*window, "renameButton").triggerClick();
    runMessageLoopFor(50);
    EXPECT_EQ(window->processor.getLibraries()[0].displayName, "Warm Pad");
    EXPECT_EQ(dynamic_cast<juce::ComboBox&>(window->find("libraryBox")).getItemText(1), "Warm Pad");

    button(*window, "removeButton").triggerClick();
    runMessageLoopFor(50);
    ASSERT_EQ(window->processor.getLibraries().size(), 1u);
    EXPECT_EQ(window->processor.getLibraries()[0].displayName, "TimGM6mb");
    EXPECT_EQ(list(*window, "libraryList").getModel()->getNumRows(), 1);
}
} // namespace
