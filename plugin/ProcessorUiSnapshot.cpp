// One copy of everything the window shows, so the editor never reads the processor field by field
// while workers change it. The libraries' preset lists are immutable and shared, so the copy costs
// a pointer per library however many presets they hold.

#include "plugin/PluginProcessor.h"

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

    auto catalogue = library.getSnapshot();
    snapshot.currentSoundFontPath = std::move(catalogue.currentSoundFontPath);
    snapshot.statusText = std::move(catalogue.statusText);
    snapshot.selectedLibraryIndex = catalogue.selectedLibraryIndex;
    snapshot.includedLibraryCount = catalogue.includedLibraryCount;
    snapshot.importedLibraryCount = catalogue.importedLibraryCount;
    snapshot.showFreeBundleRecommendation = catalogue.showFreeBundleRecommendation;
    snapshot.libraries = std::move(catalogue.libraries);
    snapshot.favorites = std::move(catalogue.favorites);
    return snapshot;
}
