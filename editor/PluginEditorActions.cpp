#include "editor/PluginEditor.h"

#include "editor/PluginEditorShared.h"
#include "engine/InstrumentFileTypes.h"
#include "library/LibraryImport.h"

// What the window's controls do. Each action makes one or two processor calls that return at once
// and leaves what the user sees to the refresh that the processor's change notification brings;
// loading happens on the processor's background restore. Message thread only.

const char* const OrvalisAudioProcessorEditor::downloadPageAddress = "https://corvilane.org/download";

namespace
{
void openDownloadPage()
{
    juce::URL(OrvalisAudioProcessorEditor::downloadPageAddress).launchInDefaultBrowser();
}
} // namespace

void OrvalisAudioProcessorEditor::connectActions()
{
    importButton.onClick = [this]
    {
        // While the worker has work the button reads "Cancel Import".
        if (processor.isImportInProgress())
            processor.cancelImports();
        else
            launchFileChooser();
    };
    unloadButton.onClick = [this]
    {
        processor.unloadSoundFont();
    };
    themeBox.onChange = [this]
    {
        switchTheme();
    };
    removeButton.onClick = [this]
    {
        if (selectedLibraryIndex >= 0)
            processor.removeImportedLibrary(selectedLibraryIndex);
    };
    renameButton.onClick = [this]
    {
        if (selectedLibraryIndex >= 0)
            processor.renameImportedLibrary(selectedLibraryIndex, renameEditor.getText());
    };
    allScopeButton.onClick = [this]
    {
        setSearchScope(0);
    };
    favouritesScopeButton.onClick = [this]
    {
        setSearchScope(1);
    };
    addToFavouritesButton.onClick = [this]
    {
        toggleFavourite(searchResults, selectedSearchResultIndex);
    };
    bankViewButton.onClick = [this]
    {
        setMainPresetView(0);
    };
    favouritesViewButton.onClick = [this]
    {
        setMainPresetView(1);
    };
    addFavouriteButton.onClick = [this]
    {
        toggleFavourite(mainPresetResults, selectedMainResultIndex);
    };
    getFreeSoundsButton.onClick = []
    {
        openDownloadPage();
    };
    getLatestVersionButton.onClick = []
    {
        openDownloadPage();
    };
    chooseFolderButton.onClick = [this]
    {
        launchStorageFolderChooser();
    };
    useDefaultButton.onClick = [this]
    {
        resetStorageFolder();
    };
    bankBox.onChange = [this]
    {
        chooseBank();
    };
    libraryBox.onChange = [this]
    {
        chooseLibrary();
    };
    searchEditor.onTextChange = [this]
    {
        refreshSearchResults();
    };
    findPresetEditor.onTextChange = [this]
    {
        refreshMainPresetResults();
    };
}

void OrvalisAudioProcessorEditor::setSearchScope(int scope)
{
    searchScope = scope;
    refreshSearchResults();
    updateVisibleTab();
    repaint();
}

void OrvalisAudioProcessorEditor::setMainPresetView(int view)
{
    mainPresetView = view;
    refreshMainPresetResults();
    updateVisibleTab();
    repaint();
}

void OrvalisAudioProcessorEditor::toggleFavourite(const std::vector<SearchResult>& rows, int row)
{
    // Rows of no library cannot be favourites: a favourite names its library.
    if (row < 0 || row >= (int)rows.size() || rows[(size_t)row].libraryIndex < 0)
        return;
    const auto result = rows[(size_t)row];
    processor.toggleFavoriteInstrument(result.libraryIndex, result.bank, result.program);
}

void OrvalisAudioProcessorEditor::chooseBank()
{
    if (isUpdatingBankBox)
        return;
    const auto index = bankBox.getSelectedItemIndex();
    if (index < 0 || index >= (int)bankNumbers.size())
        return;
    const auto presets = processor.getPresetsForBank(bankNumbers[(size_t)index]);
    if (!presets.empty())
        processor.selectPreset(presets.front().bank, presets.front().program);
}

void OrvalisAudioProcessorEditor::chooseLibrary()
{
    if (isUpdatingLibraryBox)
        return;
    const auto index = libraryBox.getSelectedItemIndex();
    if (index == 0)
    {
        processor.selectImportedLibrary(-1);
        processor.unloadSoundFont();
    }
    else if (isValidLibraryIndex(index - 1))
    {
        processor.selectImportedLibrary(index - 1);
        processor.loadImportedLibrary(index - 1);
    }
}

int OrvalisAudioProcessorEditor::getTheme()
{
    return OrvalisAudioProcessor::getTheme();
}

void OrvalisAudioProcessorEditor::setTheme(int theme)
{
    OrvalisAudioProcessor::setTheme(theme);
}

void OrvalisAudioProcessorEditor::showCurrentThemeInChooser()
{
    themeBox.setSelectedItemIndex(getTheme() == 1 ? 1 : 0, juce::dontSendNotification);
}

void OrvalisAudioProcessorEditor::switchTheme()
{
    setTheme(themeBox.getSelectedItemIndex() == 1 ? 1 : 0);
    processor.saveGlobalLibraryState();
    themeChanges->sendChangeMessage();
    repaint();
}

void OrvalisAudioProcessorEditor::resetStorageFolder()
{
    processor.setCustomStoragePath({});
    processor.setStatusText("Saved-bank storage folder reset to the default location.");
    processor.triggerAsyncUpdate();
    storagePathEditor.setText(processor.getLibraryStoragePathDisplayText(), false);
    showCurrentThemeInChooser();
}

void OrvalisAudioProcessorEditor::useStorageFolder(const juce::File& folder)
{
    if (!folder.exists() && !folder.createDirectory().wasOk())
    {
        processor.setStatusText("Could not create the selected storage folder.");
        return;
    }
    processor.setCustomStoragePath(folder.getFullPathName());
    processor.setStatusText("Saved-bank storage folder updated for future imports.");
    processor.triggerAsyncUpdate();
    storagePathEditor.setText(processor.getLibraryStoragePathDisplayText(), false);
}

void OrvalisAudioProcessorEditor::importDraggedFiles(const juce::StringArray& paths)
{
    std::vector<juce::File> files;
    for (const auto& path : paths)
        if (isImportableInstrumentFile(juce::File(path)))
            files.push_back(juce::File(path));
    if (files.empty())
        return;
    processor.queueImports(files, true);
    importProgressDisplay.watchIfImporting();
}

void OrvalisAudioProcessorEditor::launchFileChooser()
{
    fileChooser = std::make_unique<juce::FileChooser>(
        "Import SF2 or SFZ files", juce::File::getSpecialLocation(juce::File::userHomeDirectory),
        InstrumentFileTypes::chooserPattern);
    const juce::Component::SafePointer<OrvalisAudioProcessorEditor> window(this);
    fileChooser->launchAsync(juce::FileBrowserComponent::openMode |
                                 juce::FileBrowserComponent::canSelectFiles |
                                 juce::FileBrowserComponent::canSelectMultipleItems,
                             [window](const juce::FileChooser& chooser)
                             {
                                 if (window == nullptr)
                                     return;
                                 juce::StringArray paths;
                                 for (const auto& file : chooser.getResults())
                                     paths.add(file.getFullPathName());
                                 window->importDraggedFiles(paths);
                             });
}

void OrvalisAudioProcessorEditor::launchStorageFolderChooser()
{
    const juce::File current(processor.getLibraryStoragePathDisplayText());
    const bool startsInCurrent =
        processor.getLibraryStoragePathDisplayText().isNotEmpty() && current.exists();
    fileChooser = std::make_unique<juce::FileChooser>(
        "Choose saved-bank storage folder",
        startsInCurrent ? current : juce::File::getSpecialLocation(juce::File::userHomeDirectory),
        juce::String());
    const juce::Component::SafePointer<OrvalisAudioProcessorEditor> window(this);
    fileChooser->launchAsync(juce::FileBrowserComponent::openMode |
                                 juce::FileBrowserComponent::canSelectDirectories,
                             [window](const juce::FileChooser& chooser)
                             {
                                 if (window == nullptr)
                                     return;
                                 const auto chosen = chooser.getResult();
                                 if (chosen.getFullPathName().isNotEmpty())
                                     window->useStorageFolder(chosen);
                             });
}

void OrvalisAudioProcessorEditor::maybeShowFreeBundleRecommendation()
{
    if (freeBundlePromptShown || !isShowing())
        return;
    // The counts come from the snapshot this refresh just took; the dismissal is read afresh.
    if (includedLibraryCount < 1 || importedLibraryCount > 0 ||
        processor.isFreeBundleRecommendationDismissed())
        return;

    freeBundlePromptShown = true;
    const juce::Component::SafePointer<OrvalisAudioProcessorEditor> window(this);
    juce::AlertWindow::showAsync(
        juce::MessageBoxOptions()
            .withIconType(juce::MessageBoxIconType::InfoIcon)
            .withTitle("Free Sounds Pack")
            .withMessage("corvilane includes starter sounds. Want to download the free sounds pack for more "
                         "instruments?")
            .withButton("Download Pack")
            .withButton("Maybe Later")
            .withButton("Don't Show Again")
            .withAssociatedComponent(this),
        [window](int buttonResult)
        {
            if (window != nullptr)
                window->answerFreeBundleRecommendation(buttonResult);
        });
}

void OrvalisAudioProcessorEditor::answerFreeBundleRecommendation(int buttonResult)
{
    // A three-button alert answers 1, 2 and 0 for its first, second and third button.
    if (buttonResult == 1)
        openDownloadPage();
    else if (buttonResult == 0)
    {
        processor.setFreeBundleRecommendationDismissed(true);
        processor.saveGlobalLibraryState();
        processor.triggerAsyncUpdate();
    }
}
