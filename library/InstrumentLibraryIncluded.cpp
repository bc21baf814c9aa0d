// Keeps the catalogue's included starter sounds in step with the included sounds folders.

#include "library/IncludedLibraries.h"
#include "library/InstrumentLibrary.h"
#include "library/LibraryCatalogue.h"
#include "support/AppDataPaths.h"

void InstrumentLibrary::syncIncludedLibrariesFromDisk()
{
    // Listing and scanning read files: done before the lock, so the editor's snapshot and the
    // audio thread's preset switches are never held up by the disk.
    auto included = IncludedLibraries::scanIncludedLibraries(
        IncludedLibraries::findCandidateFiles(AppDataPaths::getIncludedSoundFontDirectories()));

    bool changed = false;
    {
        const juce::ScopedLock scopedLock(catalogueLock);
        auto merged = IncludedLibraries::mergeIntoCatalogue(std::move(libraries), std::move(included));
        changed = merged.changed;
        libraries = std::move(merged.catalogue);
        pruneFavoriteInstrumentsForAvailableLibraries();
        selectedLibraryIndex =
            LibraryCatalogue::findLibraryIndexByStoredPath(libraries, currentSoundFontPath);
    }

    // An unchanged disk writes nothing, so instances starting side by side do not rewrite the file.
    if (changed)
    {
        saveGlobalLibraryState();
        host.libraryChanged();
    }
}
