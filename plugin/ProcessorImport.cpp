// The processor's import, removal and renaming of libraries. The rules (which files, where they go,
// what may be deleted) live in LibraryImport and ImportedLibraryPayload; these members only run
// them in order and touch the catalogue under its lock for the short steps that change it. No file
// is copied, scanned or deleted while the lock is held, so neither the audio thread nor the editor
// waits on disk work.

#include "library/ImportedLibraryPayload.h"
#include "library/LibraryImport.h"
#include "plugin/PluginProcessor.h"
#include "support/DebugLog.h"

#include <algorithm>

namespace
{
// 32 lowercase hex digits of a fresh random UUID: the import folder and the library identifier
// each take one of their own.
juce::String freshUuidDigits()
{
    return juce::Uuid().toString();
}
} // namespace

bool OrvalisAudioProcessor::importSoundFont(const juce::File& file, bool loadAfterImport)
{
    const ScopedDebugTimer timer("importSoundFont " + file.getFullPathName());
    const auto fail = [this](const juce::String& message)
    {
        setStatusText(message);
        return false;
    };

    if (!isImportableInstrumentFile(file))
        return fail(notImportableMessage);

    // A file standing where the folder should be counts as a folder that cannot be created.
    const auto storageFolder = getLibraryStorageDirectory();
    if (!storageFolder.isDirectory() && !storageFolder.createDirectory())
        return fail("Could not create the local instrument library folder.");

    std::vector<juce::File> requiredFiles;
    juce::String error;
    if (!collectRequiredImportFiles(file, requiredFiles, error))
        return fail(error);

    juce::File importFolder, stagedFile;
    if (!stageImportFiles(file, requiredFiles, storageFolder, freshUuidDigits(), importFolder, stagedFile,
                          error))
        return fail(error);

    ImportedSoundFont entry;
    entry.identifier = freshUuidDigits();
    entry.displayName = file.getFileNameWithoutExtension();
    entry.storedFilePath = stagedFile.getFullPathName();
    entry.isIncludedContent = false;
    if (!SoundFontEngine::scanSoundFontPresets(stagedFile, entry.presets, error))
    {
        deleteImportedLibraryPayload(importFolder.getFullPathName(), storageFolder);
        return fail(error);
    }

    int libraryIndex = -1;
    {
        const juce::ScopedLock scopedLock(catalogueLock);
        libraries.push_back(entry);
        libraryIndex = static_cast<int>(libraries.size()) - 1;
        selectedLibraryIndex = libraryIndex;
    }

    if (loadAfterImport)
    {
        // A failed load keeps its own message; the library stays, already copied and listed.
        if (!loadImportedLibrary(libraryIndex))
            return false;
        setStatusText("Imported and loaded " + entry.displayName + ".");
    }
    else
    {
        setStatusText("Imported " + entry.displayName + " into the local library.");
    }

    saveGlobalLibraryState();
    return true;
}

void OrvalisAudioProcessor::removeImportedLibrary(int libraryIndex)
{
    ImportedSoundFont removed;
    bool isIncluded = false;
    bool isPlaying = false;
    {
        const juce::ScopedLock scopedLock(catalogueLock);
        if (libraryIndex < 0 || libraryIndex >= static_cast<int>(libraries.size()))
            return;

        const auto position = libraries.begin() + libraryIndex;
        isIncluded = position->isIncludedContent;
        if (!isIncluded)
        {
            removed = *position;
            libraries.erase(position);
            favorites.erase(std::remove_if(favorites.begin(), favorites.end(),
                                           [&](const FavoriteInstrument& favorite)
                                           { return favorite.libraryIdentifier == removed.identifier; }),
                            favorites.end());

            const int lastIndex = static_cast<int>(libraries.size()) - 1;
            if (selectedLibraryIndex == libraryIndex)
                selectedLibraryIndex = std::min(libraryIndex, lastIndex);
            else if (selectedLibraryIndex > libraryIndex)
                --selectedLibraryIndex;

            isPlaying = currentSoundFontPath == removed.storedFilePath;
        }
    }

    if (isIncluded)
    {
        setStatusText("Included sounds are managed by corvilane and cannot be removed here.");
        return;
    }

    // The engine must let go of the files before they are deleted.
    if (isPlaying)
        unloadSoundFont();

    deleteImportedLibraryPayload(removed.storedFilePath, getLibraryStorageDirectory());
    setStatusText("Removed " + removed.displayName + " from the local library.");
    saveGlobalLibraryState();
}

void OrvalisAudioProcessor::renameImportedLibrary(int libraryIndex, const juce::String& newName)
{
    const auto trimmedName = newName.trim();
    juce::String status;
    bool renamed = false;
    {
        const juce::ScopedLock scopedLock(catalogueLock);
        if (libraryIndex < 0 || libraryIndex >= static_cast<int>(libraries.size()))
            return;

        auto& entry = libraries[static_cast<size_t>(libraryIndex)];
        if (entry.isIncludedContent)
            status = "Included sounds keep their built-in names.";
        else if (trimmedName.isEmpty())
            status = "Library name cannot be empty.";
        else
        {
            // Only the shown name changes; the folder on disk keeps the name it was imported with.
            entry.displayName = trimmedName;
            status = "Renamed imported library to " + trimmedName + ".";
            renamed = true;
        }
    }

    setStatusText(status);
    if (renamed)
        saveGlobalLibraryState();
}
