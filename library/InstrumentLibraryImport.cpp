// The library's import, removal and renaming of libraries. The rules (which files, where they go,
// what may be deleted) live in LibraryImport and ImportedLibraryPayload; these members only run
// them in order and touch the catalogue under its lock for the short steps that change it. No file
// is copied, scanned or deleted while the lock is held, so neither the audio thread nor the editor
// waits on disk work.

#include "library/ImportedLibraryPayload.h"
#include "library/InstrumentLibrary.h"
#include "library/LibraryImport.h"
#include "library/RegularFileCopy.h"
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

// What the copy will write, for its progress; files that vanish count nothing.
juce::int64 totalImportBytes(const std::vector<juce::File>& files)
{
    juce::int64 total = 0;
    for (const auto& file : files)
        total += file.getSize();
    return total;
}
} // namespace

bool InstrumentLibrary::importSoundFont(const juce::File& file, bool loadAfterImport)
{
    ImportControl uncancellable;
    return runImport(file, loadAfterImport, uncancellable) == LibraryImportWorker::Outcome::succeeded;
}

void InstrumentLibrary::queueImports(const std::vector<juce::File>& files, bool loadLast)
{
    std::vector<LibraryImportWorker::Request> requests;
    for (const auto& file : files)
        if (isImportableInstrumentFile(file))
            requests.push_back({file, false});
    // Only the last file of a batch loads, so a drop of many files does not load each in turn.
    if (!requests.empty())
        requests.back().loadAfterImport = loadLast;
    importWorker.enqueue(requests);
}

void InstrumentLibrary::cancelImports()
{
    importWorker.cancelAll();
}

void InstrumentLibrary::stopImports()
{
    importWorker.stop();
}

bool InstrumentLibrary::waitForImports(int timeoutMilliseconds)
{
    return importWorker.waitUntilIdle(timeoutMilliseconds);
}

ImportProgress InstrumentLibrary::getImportProgress() const
{
    return importWorker.getProgress();
}

bool InstrumentLibrary::isImportInProgress() const
{
    return importWorker.isBusy();
}

void InstrumentLibrary::setFileCopier(ReportingFileCopier copier)
{
    fileCopier = std::move(copier);
}

LibraryImportWorker::Outcome InstrumentLibrary::runImport(const juce::File& file, bool loadAfterImport,
                                                          ImportControl& control)
{
    using Outcome = LibraryImportWorker::Outcome;
    const ScopedDebugTimer timer("importSoundFont " + file.getFullPathName());
    const auto fail = [this](const juce::String& message)
    {
        host.setStatusText(message);
        return Outcome::failed;
    };
    const auto cancelled = [this, &file]
    {
        host.setStatusText("Cancelled the import of " + file.getFileName() + "; nothing was added.");
        return Outcome::cancelled;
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
    if (control.isCancelled())
        return cancelled();

    control.beginCopy(file.getFileName(), static_cast<int>(requiredFiles.size()),
                      totalImportBytes(requiredFiles));
    // Each copied block reports its bytes and asks whether to go on; a stopped copy fails the
    // staging, which removes the import folder exactly as after any other failed copy.
    const RegularFileCopier copyReporting =
        [this, &control](const juce::File& source, const juce::File& destination)
    {
        const bool copied = fileCopier(source, destination,
                                       [&control](juce::int64 bytes)
                                       {
                                           control.addCopiedBytes(bytes);
                                           return !control.isCancelled();
                                       });
        control.finishFile();
        return copied;
    };

    juce::File importFolder, stagedFile;
    if (!stageImportFiles(file, requiredFiles, storageFolder, freshUuidDigits(), importFolder, stagedFile,
                          error, copyReporting))
        return control.isCancelled() ? cancelled() : fail(error);

    ImportedSoundFont entry;
    entry.identifier = freshUuidDigits();
    entry.displayName = file.getFileNameWithoutExtension();
    entry.storedFilePath = stagedFile.getFullPathName();
    entry.isIncludedContent = false;
    std::vector<SoundFontEngine::PresetInfo> presets;
    const bool scanned = SoundFontEngine::scanSoundFontPresets(stagedFile, presets, error);
    entry.presets = std::move(presets);
    if (!scanned || control.isCancelled())
    {
        deleteImportedLibraryPayload(importFolder.getFullPathName(), storageFolder);
        return scanned ? cancelled() : fail(error);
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
        if (!host.loadImportedLibrary(libraryIndex))
            return Outcome::failed;
        host.setStatusText("Imported and loaded " + entry.displayName + ".");
    }
    else
    {
        host.setStatusText("Imported " + entry.displayName + " into the local library.");
    }

    saveGlobalLibraryState();
    return Outcome::succeeded;
}

void InstrumentLibrary::removeImportedLibrary(int libraryIndex)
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
        host.setStatusText("Included sounds are managed by corvilane and cannot be removed here.");
        return;
    }

    // The engine must let go of the files before they are deleted.
    if (isPlaying)
        host.unloadSoundFont();

    deleteImportedLibraryPayload(removed.storedFilePath, getLibraryStorageDirectory());
    host.setStatusText("Removed " + removed.displayName + " from the local library.");
    saveGlobalLibraryState();
}

void InstrumentLibrary::renameImportedLibrary(int libraryIndex, const juce::String& newName)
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

    host.setStatusText(status);
    if (renamed)
        saveGlobalLibraryState();
}
