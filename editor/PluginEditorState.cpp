#include "editor/PluginEditor.h"

#include "editor/SnapshotChanges.h"

// The window follows the processor by showing one snapshot at each change notification; it never
// polls. What the snapshot did not change is kept: most notifications bring only a new status
// line, and with a large library the lists and the search index are the costly part. Programmatic
// selections happen under the guard flags, so a refresh never loads or selects anything in the
// processor.

namespace
{
// The size of the window's captions (Core sets them), which the preset list's header starts from.
constexpr float captionTextSize = 13.0f;

// The processor's first status, which the header line already says in full.
const char* const initialStatusText = "Import an SF2 or SFZ to get started.";

void setButtonTextIfChanged(juce::TextButton& button, const juce::String& text)
{
    if (button.getButtonText() != text)
        button.setButtonText(text);
}
} // namespace

bool OrvalisAudioProcessorEditor::isValidLibraryIndex(int index) const noexcept
{
    return index >= 0 && index < (int)libraries.size();
}

void OrvalisAudioProcessorEditor::refreshFromProcessor()
{
    refreshFromSnapshot(processor.getUiSnapshot());
}

void OrvalisAudioProcessorEditor::refreshFromSnapshot(const OrvalisAudioProcessor::UiSnapshot& snapshot)
{
    // The first refresh builds everything; later ones only what changed.
    const bool everything = !hasShownSnapshot;
    hasShownSnapshot = true;
    const bool librariesChanged =
        everything || !SnapshotChanges::haveSameLibraries(libraries, snapshot.libraries);
    const bool favouritesChanged =
        everything || !SnapshotChanges::haveSameFavorites(favorites, snapshot.favorites);
    const bool instrumentChanged =
        everything || !SnapshotChanges::haveSamePresets(currentPresets, snapshot.currentPresets) ||
        currentBank != snapshot.currentBank;
    const bool selectionChanged = selectedLibraryIndex != snapshot.selectedLibraryIndex ||
                                  hasLoadedInstrument != snapshot.hasLoadedInstrument ||
                                  currentProgram != snapshot.currentProgram ||
                                  importedLibraryCount != snapshot.importedLibraryCount ||
                                  includedLibraryCount != snapshot.includedLibraryCount;

    if (librariesChanged)
        libraries = snapshot.libraries;
    if (favouritesChanged)
        favorites = snapshot.favorites;
    if (librariesChanged || favouritesChanged)
    {
        favouriteSet = InstrumentSearch::FavouriteSet(libraries, favorites);
        searchIndex = InstrumentSearch::SearchIndex(libraries, favouriteSet, searchIndex);
    }
    if (instrumentChanged)
        currentPresets = snapshot.currentPresets;
    selectedLibraryIndex = snapshot.selectedLibraryIndex;
    hasLoadedInstrument = snapshot.hasLoadedInstrument;
    restoreInProgress = snapshot.restoreInProgress;
    importedLibraryCount = snapshot.importedLibraryCount;
    includedLibraryCount = snapshot.includedLibraryCount;
    currentBank = snapshot.currentBank;
    currentProgram = snapshot.currentProgram;

    refreshHeader(snapshot);
    if (instrumentChanged)
        refreshBanks(snapshot);
    refreshLibrarySelectors(librariesChanged || selectionChanged);
    storagePathEditor.setText(processor.getLibraryStoragePathDisplayText(), false);
    showCurrentThemeInChooser();
    sfzStreamingControls.showCurrentChoice();
    maybeShowFreeBundleRecommendation();
    if (librariesChanged || favouritesChanged || instrumentChanged || selectionChanged)
    {
        refreshMainPresetResults();
        refreshSearchResults();
    }
    else
    {
        // The rows stand; only a row the user picked since goes back to the one that plays, as a
        // rebuild would have done.
        selectPlayingMainRow();
        selectPlayingSearchRow();
    }
    // A running import keeps the status line; a finished one gives the Import button back at once.
    if (importProgressDisplay.isWatching())
        importProgressDisplay.update();
}

void OrvalisAudioProcessorEditor::refreshHeader(const OrvalisAudioProcessor::UiSnapshot& snapshot)
{
    juce::String header;
    if (restoreInProgress)
    {
        header = "Loading library in the background";
        if (isValidLibraryIndex(selectedLibraryIndex))
            header << ": " << libraries[(size_t)selectedLibraryIndex].displayName;
    }
    else if (hasLoadedInstrument)
        header = "Loaded: " + describeCurrentLibrary(snapshot);
    else
        header =
            "No patch loaded. Drag and drop an SF2 or SFZ file here, or click Import SF2/SFZ to get started.";
    headerStatusLabel.setText(header, juce::dontSendNotification);

    auto status = snapshot.statusText;
    if (restoreInProgress)
        status = "Loading selected soundbank...";
    else if (!hasLoadedInstrument && status == initialStatusText)
        status = {};
    statusLabel.setText(status, juce::dontSendNotification);

    const bool removable = isValidLibraryIndex(selectedLibraryIndex) &&
                           !libraries[(size_t)selectedLibraryIndex].isIncludedContent;
    unloadButton.setEnabled(hasLoadedInstrument);
    removeButton.setEnabled(removable);
    renameButton.setEnabled(removable);
    libraryBox.setEnabled(!libraries.empty());

    libraryFileCaptionLabel.setText("Library File", juce::dontSendNotification);
    currentPatchLabel.setText(restoreInProgress ? juce::String("Loading...")
                                                : describeCurrentPreset(snapshot),
                              juce::dontSendNotification);
}

void OrvalisAudioProcessorEditor::refreshBanks(const OrvalisAudioProcessor::UiSnapshot& snapshot)
{
    bankNumbers.clear();
    for (const auto& preset : snapshot.currentPresets)
        if (std::find(bankNumbers.begin(), bankNumbers.end(), preset.bank) == bankNumbers.end())
            bankNumbers.push_back(preset.bank);

    bankBox.clear(juce::dontSendNotification);
    for (size_t k = 0; k < bankNumbers.size(); ++k)
        bankBox.addItem(bankNumbers[k] == 128 ? juce::String("Bank 128 (Drums)")
                                              : "Bank " + juce::String(bankNumbers[k]),
                        (int)k + 1);
    bankBox.setEnabled(!bankNumbers.empty());

    // The chosen bank's presets in the instrument's order, as the processor lists a bank, from the
    // same snapshot as everything else shown.
    bankPresets.clear();
    if (std::find(bankNumbers.begin(), bankNumbers.end(), currentBank) != bankNumbers.end())
        for (const auto& preset : snapshot.currentPresets)
            if (preset.bank == currentBank)
                bankPresets.push_back(preset);
}

void OrvalisAudioProcessorEditor::refreshLibrarySelectors(bool librariesOrSelectionChanged)
{
    isUpdatingLibraryBox = true;
    if (librariesOrSelectionChanged)
    {
        libraryBox.clear(juce::dontSendNotification);
        libraryBox.addItem("None", 1);
        for (size_t i = 0; i < libraries.size(); ++i)
            libraryBox.addItem(libraries[i].displayName, (int)i + 2);
    }
    // An index past the end selects nothing, as the combo box treats an item that does not exist.
    libraryBox.setSelectedItemIndex(selectedLibraryIndex < 0 ? 0 : selectedLibraryIndex + 1,
                                    juce::dontSendNotification);
    isUpdatingLibraryBox = false;

    isUpdatingBankBox = true;
    const auto bank = std::find(bankNumbers.begin(), bankNumbers.end(), currentBank);
    bankBox.setSelectedItemIndex(bank == bankNumbers.end() ? -1 : (int)(bank - bankNumbers.begin()),
                                 juce::dontSendNotification);
    isUpdatingBankBox = false;

    isUpdatingLibraryList = true;
    if (librariesOrSelectionChanged)
        libraryList.updateContent();
    if (isValidLibraryIndex(selectedLibraryIndex))
        libraryList.selectRow(selectedLibraryIndex, true);
    else
        libraryList.deselectAllRows();
    isUpdatingLibraryList = false;

    if (isValidLibraryIndex(selectedLibraryIndex))
        renameEditor.setText(libraries[(size_t)selectedLibraryIndex].displayName, false);
    else
        renameEditor.clear();
}

void OrvalisAudioProcessorEditor::refreshMainPresetResults()
{
    mainPresetResults.clear();
    selectedMainResultIndex = -1;
    const bool favouritesView = mainPresetView == 1;

    if (!favouritesView && (selectedLibraryIndex < 0 || !hasLoadedInstrument))
    {
        isUpdatingMainPresetList = true;
        mainPresetList.updateContent();
        mainPresetList.deselectAllRows();
        isUpdatingMainPresetList = false;
        findPresetEditor.setTextToShowWhenEmpty("Search presets in this bank", juce::Colours::grey);
        findPresetCaptionLabel.setText("Find Preset", juce::dontSendNotification);
        setPresetListHeader("Bank Presets", "Presets", -1);
        addFavouriteButton.setEnabled(false);
        setButtonTextIfChanged(addFavouriteButton, "Add Favourite");
        return;
    }

    const auto query = InstrumentSearch::normaliseQuery(findPresetEditor.getText());
    mainPresetResults = favouritesView
                            ? searchIndex.find(query, true)
                            : InstrumentSearch::listBankPresets(bankPresets, selectedLibraryIndex,
                                                                (int)libraries.size(), favouriteSet, query);

    isUpdatingMainPresetList = true;
    mainPresetList.updateContent();
    isUpdatingMainPresetList = false;
    selectPlayingMainRow();

    if (favouritesView)
    {
        findPresetEditor.setTextToShowWhenEmpty("Search favourite instruments", juce::Colours::grey);
        findPresetCaptionLabel.setText("Find Favourite", juce::dontSendNotification);
        setPresetListHeader("Favourites", "Favourites", (int)mainPresetResults.size());
    }
    else
    {
        findPresetEditor.setTextToShowWhenEmpty("Search presets in this bank", juce::Colours::grey);
        findPresetCaptionLabel.setText("Find Preset", juce::dontSendNotification);
        setPresetListHeader("Bank Presets", "Presets",
                            bankNumbers.empty() ? -1 : (int)mainPresetResults.size());
    }
}

void OrvalisAudioProcessorEditor::selectPlayingMainRow()
{
    // The list without a library to show has no rows and keeps its disabled button.
    if (mainPresetView != 1 && (selectedLibraryIndex < 0 || !hasLoadedInstrument))
        return;

    selectedMainResultIndex = -1;
    isUpdatingMainPresetList = true;
    if (hasLoadedInstrument)
        selectedMainResultIndex = InstrumentSearch::findPlayingRow(mainPresetResults, selectedLibraryIndex,
                                                                   currentBank, currentProgram, true);
    if (selectedMainResultIndex >= 0)
        mainPresetList.selectRow(selectedMainResultIndex, true);
    else
        mainPresetList.deselectAllRows();
    isUpdatingMainPresetList = false;

    const bool hasRow = selectedMainResultIndex >= 0;
    const auto* row = hasRow ? &mainPresetResults[(size_t)selectedMainResultIndex] : nullptr;
    addFavouriteButton.setEnabled(row != nullptr && row->libraryIndex >= 0);
    setButtonTextIfChanged(addFavouriteButton,
                           row != nullptr && row->isFavourite ? "Remove Favourite" : "Add Favourite");
}

void OrvalisAudioProcessorEditor::refreshSearchResults()
{
    searchResults =
        searchIndex.find(InstrumentSearch::normaliseQuery(searchEditor.getText()), searchScope == 1);

    isUpdatingSearchList = true;
    searchList.updateContent();
    isUpdatingSearchList = false;

    searchSummaryLabel.setText(InstrumentSearch::makeSummaryText(includedLibraryCount, importedLibraryCount,
                                                                 (int)searchResults.size()),
                               juce::dontSendNotification);
    selectPlayingSearchRow();
}

void OrvalisAudioProcessorEditor::selectPlayingSearchRow()
{
    selectedSearchResultIndex = -1;
    isUpdatingSearchList = true;
    if (hasLoadedInstrument)
        selectedSearchResultIndex = InstrumentSearch::findPlayingRow(searchResults, selectedLibraryIndex,
                                                                     currentBank, currentProgram, false);
    if (selectedSearchResultIndex >= 0)
        searchList.selectRow(selectedSearchResultIndex, true);
    else
        searchList.deselectAllRows();
    isUpdatingSearchList = false;

    const auto* row =
        selectedSearchResultIndex >= 0 ? &searchResults[(size_t)selectedSearchResultIndex] : nullptr;
    addToFavouritesButton.setEnabled(row != nullptr);
    setButtonTextIfChanged(addToFavouritesButton,
                           row != nullptr && row->isFavourite ? "Remove Favourite" : "Add To Favourites");
}

void OrvalisAudioProcessorEditor::setPresetListHeader(const juce::String& title,
                                                      const juce::String& shortTitle, int count)
{
    presetListTitle = title;
    presetListShortTitle = shortTitle;
    presetListCount = count;
    fitPresetListHeader();
}

void OrvalisAudioProcessorEditor::fitPresetListHeader()
{
    // The header shares its row with the Bank/Favourites switch and has room for little more than
    // one word; a second line would run into the search caption below. So the longest wording that
    // fits is used, and the caption size shrinks (to no less than 10) only for counts so large
    // that even the short wording does not fit.
    juce::StringArray wordings{presetListTitle};
    if (presetListCount >= 0)
    {
        const auto count = juce::String(presetListCount);
        wordings = {presetListTitle + "  (" + count + ")", presetListTitle + " (" + count + ")",
                    presetListShortTitle + " (" + count + ")"};
    }
    const float available = (float)presetListHeaderLabel.getBorderSize()
                                .subtractedFrom(presetListHeaderLabel.getLocalBounds())
                                .getWidth();
    auto font = presetListHeaderLabel.getFont().withHeight(captionTextSize);
    for (const auto& wording : wordings)
        if (font.getStringWidthFloat(wording) <= available)
        {
            presetListHeaderLabel.setFont(font);
            presetListHeaderLabel.setText(wording, juce::dontSendNotification);
            return;
        }

    const auto& shortest = wordings[wordings.size() - 1];
    const float width = font.getStringWidthFloat(shortest);
    if (width > 0.0f && available > 0.0f)
        font = font.withHeight(std::max(captionTextSize * available / width * 0.98f, 10.0f));
    presetListHeaderLabel.setFont(font);
    presetListHeaderLabel.setText(shortest, juce::dontSendNotification);
}

juce::String OrvalisAudioProcessorEditor::getCurrentPresetDisplayName()
{
    return describeCurrentPreset(processor.getUiSnapshot());
}

juce::String OrvalisAudioProcessorEditor::getCurrentLibraryDisplayName()
{
    return describeCurrentLibrary(processor.getUiSnapshot());
}

juce::String
OrvalisAudioProcessorEditor::describeCurrentPreset(const OrvalisAudioProcessor::UiSnapshot& snapshot) const
{
    const auto label =
        "[" + juce::String(snapshot.currentBank) + ":" + juce::String(snapshot.currentProgram) + "]";
    for (const auto& preset : snapshot.currentPresets)
        if (preset.bank == snapshot.currentBank && preset.program == snapshot.currentProgram)
            return label + " " + OrvalisAudioProcessor::getExpandedPresetDisplayName(preset);
    return snapshot.hasLoadedInstrument ? label : juce::String("No patch loaded");
}

juce::String
OrvalisAudioProcessorEditor::describeCurrentLibrary(const OrvalisAudioProcessor::UiSnapshot& snapshot) const
{
    if (isValidLibraryIndex(selectedLibraryIndex))
        return libraries[(size_t)selectedLibraryIndex].displayName;
    if (snapshot.hasLoadedInstrument)
    {
        const auto& fileName = snapshot.loadedFileName;
        const auto extensionStart = fileName.lastIndexOfChar('.');
        return extensionStart > 0 ? fileName.substring(0, extensionStart) : fileName;
    }
    return selectedLibraryIndex >= 0 ? "Nothing loaded" : "None";
}
