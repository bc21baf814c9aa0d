// What the window shows for a given processor snapshot: header and status lines, patch label,
// selectors, the two result lists and their labels.

#include "EditorTestSupport.h"

#include <functional>

namespace
{
using Snapshot = OrvalisAudioProcessor::UiSnapshot;

ImportedSoundFont library(const juce::String& identifier, const juce::String& name, bool included,
                          std::vector<SoundFontEngine::PresetInfo> presets)
{
    return {identifier, name, "/library/" + identifier + "/" + name + ".sf2", included, std::move(presets)};
}

// Two libraries (one imported, one included) and a loaded General MIDI bank with drums.
Snapshot baseSnapshot()
{
    Snapshot snapshot;
    snapshot.statusText = "Import an SF2 or SFZ to get started.";
    snapshot.libraries = {
        library("aaaa", "Strings", false, {{0, 0, 0, "Acoustic Grand Pian"}, {0, 48, 1, "Warm Strings"}}),
        library("included-bbbb", "Starter Kit", true, {{128, 0, 0, "Standard"}})};
    snapshot.importedLibraryCount = 1;
    snapshot.includedLibraryCount = 1;
    return snapshot;
}

void load(Snapshot& snapshot, int libraryIndex)
{
    snapshot.hasLoadedInstrument = true;
    snapshot.selectedLibraryIndex = libraryIndex;
    snapshot.loadedFileName = "Grand.Piano.sf2";
    snapshot.currentPresets = {
        {0, 0, 0, "Acoustic Grand Pian"}, {0, 48, 1, "Warm Strings"}, {128, 0, 2, "Standard"}};
    snapshot.statusText = "Ready: [0:0] Acoustic Grand Piano";
}

struct RefreshCase
{
    const char* name;
    std::function<void(Snapshot&)> prepare;
    const char* header;
    const char* status;
    const char* patch;
    bool unloadEnabled, removeEnabled;
    int libraryBoxIndex;
    const char* renameText;
};

// ctest lists a case by its name rather than by the bytes of the struct.
void PrintTo(const RefreshCase& refreshCase, std::ostream* stream)
{
    *stream << refreshCase.name;
}

class RefreshTexts : public ::testing::TestWithParam<RefreshCase>
{
};

juce::String textOf(EditorWindow& window, const char* id)
{
    if (auto* label = dynamic_cast<juce::Label*>(&window.find(id)))
        return label->getText();
    if (auto* editor = dynamic_cast<juce::TextEditor*>(&window.find(id)))
        return editor->getText();
    return dynamic_cast<juce::Button&>(window.find(id)).getButtonText();
}

TEST_P(RefreshTexts, FollowTheSnapshot)
{
    const auto& c = GetParam();
    EditorWindow window;
    auto snapshot = baseSnapshot();
    c.prepare(snapshot);
    window.editor->refreshFromSnapshot(snapshot);

    EXPECT_EQ(textOf(window, "headerStatusLabel"), c.header);
    EXPECT_EQ(textOf(window, "statusLabel"), c.status);
    EXPECT_EQ(textOf(window, "currentPatchLabel"), c.patch);
    EXPECT_EQ(textOf(window, "libraryFileCaptionLabel"), "Library File");
    EXPECT_EQ(window.find("unloadButton").isEnabled(), c.unloadEnabled);
    EXPECT_EQ(window.find("removeButton").isEnabled(), c.removeEnabled);
    EXPECT_EQ(window.find("renameButton").isEnabled(), c.removeEnabled);
    EXPECT_EQ(dynamic_cast<juce::ComboBox&>(window.find("libraryBox")).getSelectedItemIndex(),
              c.libraryBoxIndex);
    EXPECT_EQ(textOf(window, "renameEditor"), c.renameText);
}

INSTANTIATE_TEST_SUITE_P(
    Snapshots, RefreshTexts,
    ::testing::Values(
        RefreshCase{
            "NoInstrument", [](Snapshot&) {},
            "No patch loaded. Drag and drop an SF2 or SFZ file here, or click Import SF2/SFZ to get started.",
            "", "No patch loaded", false, false, 0, ""},
        RefreshCase{"RestoreInProgress",
                    [](Snapshot& s)
                    {
                        s.restoreInProgress = true;
                        s.selectedLibraryIndex = 0;
                        s.statusText = "Loading Strings...";
                    },
                    "Loading library in the background: Strings", "Loading selected soundbank...",
                    "Loading...", false, true, 1, "Strings"},
        RefreshCase{"Loaded", [](Snapshot& s) { load(s, 0); }, "Loaded: Strings",
                    "Ready: [0:0] Acoustic Grand Piano", "[0:0] Acoustic Grand Piano", true, true, 1,
                    "Strings"},
        RefreshCase{"LoadedIncludedLibrary", [](Snapshot& s) { load(s, 1); }, "Loaded: Starter Kit",
                    "Ready: [0:0] Acoustic Grand Piano", "[0:0] Acoustic Grand Piano", true, false, 2,
                    "Starter Kit"},
        RefreshCase{"SelectionPastTheEnd", [](Snapshot& s) { load(s, 7); }, "Loaded: Grand.Piano",
                    "Ready: [0:0] Acoustic Grand Piano", "[0:0] Acoustic Grand Piano", true, false, -1, ""},
        RefreshCase{"PresetTheFileLacks",
                    [](Snapshot& s)
                    {
                        load(s, 0);
                        s.currentBank = 3;
                        s.currentProgram = 7;
                    },
                    "Loaded: Strings", "Ready: [0:0] Acoustic Grand Piano", "[3:7]", true, true, 1,
                    "Strings"},
        RefreshCase{
            "FailureWithoutInstrument",
            [](Snapshot& s) { s.statusText = "The selected instrument file does not exist."; },
            "No patch loaded. Drag and drop an SF2 or SFZ file here, or click Import SF2/SFZ to get started.",
            "The selected instrument file does not exist.", "No patch loaded", false, false, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditorRefresh, BankItemsNameTheDrumBankAndListTheChosenBanksPresets)
{
    EditorWindow window;
    auto snapshot = baseSnapshot();
    load(snapshot, 0);
    window.editor->refreshFromSnapshot(snapshot);

    auto& banks = dynamic_cast<juce::ComboBox&>(window.find("bankBox"));
    ASSERT_EQ(banks.getNumItems(), 2);
    EXPECT_EQ(banks.getItemText(0), "Bank 0");
    EXPECT_EQ(banks.getItemId(0), 1);
    EXPECT_EQ(banks.getItemText(1), "Bank 128 (Drums)");
    EXPECT_EQ(banks.getItemId(1), 2);
    EXPECT_EQ(banks.getSelectedItemIndex(), 0);

    auto& libraries = dynamic_cast<juce::ComboBox&>(window.find("libraryBox"));
    EXPECT_EQ(libraries.getItemText(0), "None");
    EXPECT_EQ(libraries.getItemId(2), 3);

    auto& presets = dynamic_cast<juce::ListBox&>(window.find("mainPresetList"));
    ASSERT_EQ(presets.getModel()->getNumRows(), 2);
    EXPECT_EQ(presets.getSelectedRow(), 0); // the playing preset
    EXPECT_EQ(textOf(window, "presetListHeaderLabel"), "Presets (2)");
    EXPECT_TRUE(window.find("addFavouriteButton").isEnabled());
}

TEST(EditorRefresh, MainListIsEmptyWithoutASelectedLibraryEvenWhenLoaded)
{
    EditorWindow window;
    auto snapshot = baseSnapshot();
    load(snapshot, -1);
    window.editor->refreshFromSnapshot(snapshot);

    EXPECT_EQ(dynamic_cast<juce::ListBox&>(window.find("mainPresetList")).getModel()->getNumRows(), 0);
    EXPECT_EQ(textOf(window, "presetListHeaderLabel"), "Bank Presets");
    EXPECT_EQ(textOf(window, "findPresetCaptionLabel"), "Find Preset");
    EXPECT_FALSE(window.find("addFavouriteButton").isEnabled());
    EXPECT_EQ(textOf(window, "addFavouriteButton"), "Add Favourite");
}

TEST(EditorRefresh, SearchFollowsTypingScopeAndFavourites)
{
    EditorWindow window;
    auto snapshot = baseSnapshot();
    load(snapshot, 0);
    snapshot.favorites = {{"aaaa", 0, 48}};
    window.editor->refreshFromSnapshot(snapshot);
    window.editor->selectTab(1);

    auto& results = dynamic_cast<juce::ListBox&>(window.find("searchList"));
    EXPECT_EQ(results.getModel()->getNumRows(), 3);
    EXPECT_EQ(results.getSelectedRow(), 0);
    EXPECT_EQ(textOf(window, "searchSummaryLabel"), "1 included, 1 imported file, 3 matching instruments");
    EXPECT_TRUE(window.find("addToFavouritesButton").isEnabled());
    EXPECT_EQ(textOf(window, "addToFavouritesButton"), "Add To Favourites");

    // Typing runs the search at once, across the join of title and subtitle.
    auto& search = dynamic_cast<juce::TextEditor&>(window.find("searchEditor"));
    search.setText("  PIANO strings ");
    runMessageLoopFor(20);
    EXPECT_EQ(results.getModel()->getNumRows(), 1);

    search.setText("strings  [0:48]");
    runMessageLoopFor(20);
    EXPECT_EQ(results.getModel()->getNumRows(), 1);
    EXPECT_EQ(results.getSelectedRow(), -1); // the playing preset is not among them
    EXPECT_FALSE(window.find("addToFavouritesButton").isEnabled());

    search.clear();
    runMessageLoopFor(20);
    dynamic_cast<juce::Button&>(window.find("favouritesScopeButton")).triggerClick();
    runMessageLoopFor(20);
    EXPECT_EQ(results.getModel()->getNumRows(), 1);
    EXPECT_EQ(textOf(window, "searchSummaryLabel"), "1 included, 1 imported file, 1 matching instruments");

    snapshot.favorites.clear();
    window.editor->refreshFromSnapshot(snapshot);
    EXPECT_EQ(results.getModel()->getNumRows(), 0);
    EXPECT_EQ(textOf(window, "searchSummaryLabel"), "1 included, 1 imported file, 0 matching instruments");
}

TEST(EditorRefresh, StatusOnlyChangeLeavesTheListsAsTheyAreAndOtherChangesRebuildThem)
{
    EditorWindow window;
    auto snapshot = baseSnapshot();
    load(snapshot, 0);
    snapshot.favorites = {{"aaaa", 0, 48}};
    window.editor->refreshFromSnapshot(snapshot);
    auto& results = dynamic_cast<juce::ListBox&>(window.find("searchList"));
    auto& presets = dynamic_cast<juce::ListBox&>(window.find("mainPresetList"));
    const auto* searchRows = window.editor->getSearchResults().data();
    const auto* mainRows = window.editor->getMainPresetResults().data();
    ASSERT_EQ(window.editor->getSearchResults().size(), 3u);
    ASSERT_EQ(window.editor->getMainPresetResults().size(), 2u);

    snapshot.statusText = "Loading Strings...";
    window.editor->refreshFromSnapshot(snapshot);
    EXPECT_EQ(textOf(window, "statusLabel"), "Loading Strings...");
    EXPECT_EQ(window.editor->getSearchResults().data(), searchRows) << "the search rows were rebuilt";
    EXPECT_EQ(window.editor->getMainPresetResults().data(), mainRows) << "the bank's rows were rebuilt";
    EXPECT_EQ(results.getSelectedRow(), 0);
    EXPECT_EQ(presets.getSelectedRow(), 0);

    // Each change the lists show must still reach them.
    const std::function<void(Snapshot&)> changes[] = {
        [](Snapshot& s) { s.libraries[0].displayName = "Strings Renamed"; },
        [](Snapshot& s) { s.favorites.clear(); },
        [](Snapshot& s) {
            s.libraries[1].presets = std::vector<SoundFontEngine::PresetInfo>{{128, 0, 0, "Standard"}};
        },
        [](Snapshot& s) { s.currentProgram = 48; },
    };
    for (const auto& change : changes)
    {
        searchRows = window.editor->getSearchResults().data();
        change(snapshot);
        window.editor->refreshFromSnapshot(snapshot);
        EXPECT_NE(window.editor->getSearchResults().data(), searchRows);
    }
    EXPECT_EQ(window.editor->getSearchResults()[0].subtitle, "Strings Renamed  [0:0]");
    EXPECT_FALSE(window.editor->getSearchResults()[1].isFavourite);
    EXPECT_EQ(results.getSelectedRow(), 1) << "the playing row follows the program";
}

TEST(EditorRefresh, FavouritesViewListsFavouritesOfEveryLibrary)
{
    EditorWindow window;
    auto snapshot = baseSnapshot();
    load(snapshot, 0);
    snapshot.favorites = {{"included-bbbb", 128, 0}, {"aaaa", 0, 0}};
    window.editor->refreshFromSnapshot(snapshot);

    dynamic_cast<juce::Button&>(window.find("favouritesViewButton")).triggerClick();
    runMessageLoopFor(20);
    auto& presets = dynamic_cast<juce::ListBox&>(window.find("mainPresetList"));
    ASSERT_EQ(presets.getModel()->getNumRows(), 2);
    EXPECT_EQ(textOf(window, "presetListHeaderLabel"), "Favourites (2)");
    EXPECT_EQ(textOf(window, "findPresetCaptionLabel"), "Find Favourite");
    EXPECT_EQ(presets.getSelectedRow(), 0); // the playing preset, first in catalogue order
    EXPECT_EQ(textOf(window, "addFavouriteButton"), "Remove Favourite");
}

TEST(EditorRefresh, RenameFieldTakesTheLibrarysNameAtEveryRefresh)
{
    EditorWindow window;
    auto snapshot = baseSnapshot();
    snapshot.selectedLibraryIndex = 0;
    window.editor->refreshFromSnapshot(snapshot);
    auto& rename = dynamic_cast<juce::TextEditor&>(window.find("renameEditor"));
    rename.setText("Half-typed new na");
    window.editor->refreshFromSnapshot(snapshot);
    EXPECT_EQ(rename.getText(), "Strings");
}
} // namespace

TEST(EditorRefresh, PresetListHeaderStaysOnOneLineWithItsCountAtEveryBankSize)
{
    for (const int count : {0, 2, 128, 10000})
    {
        EditorWindow window;
        auto snapshot = baseSnapshot();
        load(snapshot, 0);
        snapshot.currentPresets.clear();
        for (int index = 0; index < count; ++index)
            snapshot.currentPresets.push_back({0, index % 128, index, "Preset " + juce::String(index)});
        if (count == 0)
            snapshot.currentPresets.push_back({1, 0, 0, "Elsewhere"}); // the chosen bank holds none
        window.editor->refreshFromSnapshot(snapshot);

        auto& header = dynamic_cast<juce::Label&>(window.find("presetListHeaderLabel"));
        const auto text = header.getText();
        const auto textArea = header.getBorderSize().subtractedFrom(header.getLocalBounds());
        EXPECT_TRUE(text.contains("(" + juce::String(count) + ")")) << text;
        EXPECT_LE(header.getFont().getStringWidthFloat(text), (float)textArea.getWidth()) << text;
        EXPECT_GE(header.getFont().getHeight(), 10.0f) << text;
    }
}
