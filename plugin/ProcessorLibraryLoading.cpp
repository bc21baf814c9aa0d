// Turning a catalogue entry into sound: its preset cache is filled on demand, its file is loaded on
// the restore thread when it is not the current one, and a bank and program are selected.

#include "plugin/PluginProcessor.h"

#include "library/LibraryCatalogue.h"
#include "support/DebugLog.h"

namespace
{
const juce::String libraryUnavailableMessage{"That imported library is no longer available."};
const juce::String libraryChangedMessage{"That imported library changed while it was loading."};

juce::String missingFromStorageMessage(const ImportedSoundFont& entry)
{
    return "The imported instrument is missing from local storage: " + entry.displayName;
}
} // namespace

bool OrvalisAudioProcessor::ensureImportedLibraryPresetsLoaded(int libraryIndex, ImportedSoundFont& entryOut,
                                                               juce::String& errorOut)
{
    ScopedDebugTimer timer("ensureImportedLibraryPresetsLoaded index=" + juce::String(libraryIndex));
    errorOut.clear();

    {
        const juce::ScopedLock scopedLock(catalogueLock);
        if (!LibraryCatalogue::isValidLibraryIndex(libraries, libraryIndex))
        {
            errorOut = libraryUnavailableMessage;
            return false;
        }
        entryOut = libraries[static_cast<std::size_t>(libraryIndex)];
    }

    if (!entryOut.presets.empty())
        return true;

    const juce::File file(entryOut.storedFilePath);
    if (!file.existsAsFile())
    {
        errorOut = missingFromStorageMessage(entryOut);
        return false;
    }

    // The scan reads the file, so it runs without the catalogue lock: the editor's snapshot and
    // the other workers go on meanwhile, and the catalogue may change under us.
    std::vector<SoundFontEngine::PresetInfo> scanned;
    juce::String scanError;
    const bool scanSucceeded = SoundFontEngine::scanSoundFontPresets(file, scanned, scanError);

    if (scanSucceeded && !scanned.empty())
    {
        {
            const juce::ScopedLock scopedLock(catalogueLock);
            // Store only into the entry that still holds the library we scanned: a session
            // restore or a removal may have put another library at this index.
            const bool sameLibrary =
                libraryIndex < static_cast<int>(libraries.size()) &&
                libraries[static_cast<std::size_t>(libraryIndex)].identifier == entryOut.identifier;
            if (!sameLibrary)
            {
                errorOut = libraryChangedMessage;
                return false;
            }
            auto& entry = libraries[static_cast<std::size_t>(libraryIndex)];
            entry.presets = std::move(scanned);
            entryOut = entry;
        }
        saveGlobalLibraryState();
        triggerAsyncUpdate();
        return true;
    }

    errorOut = scanError.isNotEmpty() ? scanError : "No presets were found in " + entryOut.displayName + ".";
    return false;
}

bool OrvalisAudioProcessor::prepareLibraryForLoading(int libraryIndex, ImportedSoundFont& entryOut)
{
    {
        // An index that names no library is a stale click: nothing to say about it.
        const juce::ScopedLock scopedLock(catalogueLock);
        if (!LibraryCatalogue::isValidLibraryIndex(libraries, libraryIndex))
            return false;
    }
    juce::String error;
    if (ensureImportedLibraryPresetsLoaded(libraryIndex, entryOut, error))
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
        setStatusText(missingFromStorageMessage(entry));
        return false;
    }

    // The current path is set as soon as a load is asked for, so it can name a file whose load is
    // still running (or failed). Switching presets is only possible once the engine really holds
    // the file; until then the choice goes to the restore thread, where the newest request wins.
    bool needsLoad = false;
    {
        const juce::ScopedLock scopedLock(catalogueLock);
        if (currentSoundFontPath != entry.storedFilePath)
        {
            currentSoundFontPath = entry.storedFilePath;
            needsLoad = true;
        }
    }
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

void OrvalisAudioProcessor::selectImportedLibrary(int libraryIndex)
{
    {
        const juce::ScopedLock scopedLock(catalogueLock);
        if (libraryIndex != -1 && !LibraryCatalogue::isValidLibraryIndex(libraries, libraryIndex))
            return;
        selectedLibraryIndex = libraryIndex;
    }
    saveGlobalLibraryState();
    triggerAsyncUpdate();
}
