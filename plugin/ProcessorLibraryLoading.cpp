// Turning a catalogue entry into sound: the library fills its preset cache on demand, its file is
// loaded on the restore thread when it is not the current one, and a bank and program are selected.

#include "plugin/PluginProcessor.h"

#include "library/LibraryCatalogue.h"
#include "support/DebugLog.h"

bool OrvalisAudioProcessor::prepareLibraryForLoading(int libraryIndex, ImportedSoundFont& entryOut)
{
    // An index that names no library is a stale click: nothing to say about it.
    if (!library.isValidLibraryIndex(libraryIndex))
        return false;
    juce::String error;
    if (library.ensureImportedLibraryPresetsLoaded(libraryIndex, entryOut, error))
        return true;
    setStatusText(error);
    return false;
}

bool OrvalisAudioProcessor::loadImportedLibrary(int libraryIndex)
{
    appendDebugLog("loadImportedLibrary index=" + juce::String(libraryIndex));
    ImportedSoundFont entry;
    if (!prepareLibraryForLoading(libraryIndex, entry))
        return false;
    const auto& first = entry.presets.front();
    return loadImportedPreset(libraryIndex, first.bank, first.program);
}

bool OrvalisAudioProcessor::loadImportedPreset(int libraryIndex, int bank, int program)
{
    ScopedDebugTimer timer("loadImportedPreset library=" + juce::String(libraryIndex) +
                           " bank=" + juce::String(bank) + " program=" + juce::String(program));
    ImportedSoundFont entry;
    if (!prepareLibraryForLoading(libraryIndex, entry))
        return false;

    if (!juce::File(entry.storedFilePath).existsAsFile())
    {
        setStatusText(LibraryCatalogue::missingFromStorageMessage(entry));
        return false;
    }

    // The current path is set as soon as a load is asked for, so it can name a file whose load is
    // still running (or failed). Switching presets is only possible once the engine really holds
    // the file; until then the choice goes to the restore thread, where the newest request wins.
    bool needsLoad = library.setCurrentSoundFontPath(entry.storedFilePath);
    if (!needsLoad && engine.getLoadedFile() != entry.storedFilePath)
        needsLoad = true;

    if (needsLoad)
    {
        setStatusText("Loading " + entry.displayName + "...");
        startBackgroundRestore(entry.storedFilePath, bank, program);
        return true;
    }

    if (selectPreset(bank, program))
    {
        setStatusText("Loaded " + entry.displayName + " - " + getPresetDisplayName(bank, program));
        return true;
    }
    setStatusText("Could not load the selected patch from " + entry.displayName + ".");
    return false;
}
