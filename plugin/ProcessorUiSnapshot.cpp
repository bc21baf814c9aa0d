// One deep copy of everything the window shows, so the editor never reads the processor field by
// field while workers change it.

#include "plugin/PluginProcessor.h"

#include "library/LibraryCatalogue.h"

OrvalisAudioProcessor::UiSnapshot OrvalisAudioProcessor::getUiSnapshot() const
{
    UiSnapshot snapshot;

    // Two groups, each consistent in itself: a load that finishes between them can show the new
    // instrument with the previous status, and the notification that follows corrects it.
    {
        const juce::ScopedLock engineLock(engine.lock);
        const auto loadedFile = engine.getLoadedFile();
        snapshot.loadedFileName =
            loadedFile.isEmpty() ? juce::String() : juce::File(loadedFile).getFileName();
        snapshot.hasLoadedInstrument = engine.getMode() != EngineMode::None;
        snapshot.currentBank = engine.getCurrentBank();
        snapshot.currentProgram = engine.getCurrentProgram();
        snapshot.currentPresets = engine.getPresets();
    }
    snapshot.restoreInProgress = restoreInProgress.load();

    const juce::ScopedLock scopedLock(catalogueLock);
    snapshot.currentSoundFontPath = currentSoundFontPath;
    snapshot.statusText = statusText;
    snapshot.selectedLibraryIndex = selectedLibraryIndex;
    snapshot.includedLibraryCount = LibraryCatalogue::countIncludedLibraries(libraries);
    snapshot.importedLibraryCount = static_cast<int>(libraries.size()) - snapshot.includedLibraryCount;
    snapshot.showFreeBundleRecommendation = snapshot.includedLibraryCount > 0 &&
                                            snapshot.importedLibraryCount == 0 &&
                                            !freeBundleRecommendationDismissed;
    snapshot.libraries = libraries;
    snapshot.favorites = favorites;
    return snapshot;
}
