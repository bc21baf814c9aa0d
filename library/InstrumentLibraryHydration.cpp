// Preset caches: filled on demand for one library before it loads, and by the background hydration
// after start-up or a session restore, where one worker scans every library whose preset cache is
// still empty, so the editor can browse and search all of them without loading.

#include "library/InstrumentLibrary.h"

#include "library/LibraryCatalogue.h"
#include "support/DebugLog.h"

#include <unordered_map>

namespace
{
struct HydrationWorkItem
{
    juce::String identifier;
    juce::File file;
};

struct HydratedLibrary
{
    juce::String identifier;
    std::vector<SoundFontEngine::PresetInfo> presets;
};
const juce::String libraryUnavailableMessage{"That imported library is no longer available."};
const juce::String libraryChangedMessage{"That imported library changed while it was loading."};
} // namespace

bool InstrumentLibrary::ensureImportedLibraryPresetsLoaded(int libraryIndex, ImportedSoundFont& entryOut,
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
        errorOut = LibraryCatalogue::missingFromStorageMessage(entryOut);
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
        host.libraryChanged();
        return true;
    }

    errorOut = scanError.isNotEmpty() ? scanError : "No presets were found in " + entryOut.displayName + ".";
    return false;
}

void InstrumentLibrary::joinHydration()
{
    // The worker finishes its current file; there is no cancellation.
    if (hydrationThread.joinable())
        hydrationThread.join();
}

void InstrumentLibrary::startBackgroundLibraryHydration()
{
    appendDebugLog("startBackgroundLibraryHydration requested");

    // The catalogue lock covers the flag change and the thread handle together: a worker clears
    // the flag under the same lock, so a second start can get past the flag only once this one has
    // finished storing its handle.
    const juce::ScopedLock scopedLock(catalogueLock);
    if (hydrationInProgress.exchange(true))
    {
        appendDebugLog("startBackgroundLibraryHydration skipped: already in progress");
        return;
    }

    if (hydrationThread.joinable())
    {
        // The previous worker cleared the flag as its last locked step; it is exiting.
        appendDebugLog("Joining previous library hydration thread");
        hydrationThread.join();
    }
    hydrationThread = std::thread([this] { hydrateImportedLibrariesInBackground(); });
}

void InstrumentLibrary::hydrateImportedLibrariesInBackground()
{
    ScopedDebugTimer timer("hydrateImportedLibrariesInBackground");

    std::vector<HydrationWorkItem> work;
    {
        const juce::ScopedLock scopedLock(catalogueLock);
        for (const auto& entry : libraries)
            if (entry.presets.empty() && entry.storedFilePath.isNotEmpty())
                work.push_back({entry.identifier, juce::File(entry.storedFilePath)});

        if (work.empty())
            hydrationInProgress = false;
    }
    if (work.empty())
    {
        // Nothing changed, so the editor has nothing new to show.
        appendDebugLog("No library hydration work pending");
        return;
    }

    appendDebugLog("Hydrating " + juce::String(static_cast<int>(work.size())) + " library preset caches");

    // Scans read files and can take long: no lock is held, so loads, the editor and the host's
    // state calls carry on meanwhile.
    std::vector<HydratedLibrary> results;
    for (const auto& item : work)
    {
        appendDebugLog("Hydrating library presets for " + item.identifier + " from " +
                       item.file.getFullPathName());
        HydratedLibrary result{item.identifier, {}};
        juce::String error;
        if (SoundFontEngine::scanSoundFontPresets(item.file, result.presets, error) &&
            !result.presets.empty())
            results.push_back(std::move(result));
        else
            appendDebugLog("Library hydration scan failed for " + item.file.getFullPathName() + ": " + error);
    }

    bool anyFilled = false;
    if (!results.empty())
    {
        const juce::ScopedLock scopedLock(catalogueLock);
        // The catalogue may have been replaced or edited meanwhile: a result goes only to the first
        // library that still carries its identifier, and only while that one still has no presets.
        std::unordered_map<juce::String, std::size_t, LibraryCatalogue::StringHash> firstIndexByIdentifier;
        for (std::size_t index = 0; index < libraries.size(); ++index)
            firstIndexByIdentifier.emplace(libraries[index].identifier, index);

        for (auto& result : results)
        {
            const auto match = firstIndexByIdentifier.find(result.identifier);
            if (match == firstIndexByIdentifier.end())
                continue;
            auto& entry = libraries[match->second];
            if (entry.presets.empty())
            {
                entry.presets = std::move(result.presets);
                anyFilled = true;
            }
        }
    }
    if (anyFilled)
        saveGlobalLibraryState();

    {
        const juce::ScopedLock scopedLock(catalogueLock);
        hydrationInProgress = false;
    }
    host.libraryChanged();
}
