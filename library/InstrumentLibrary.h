#pragma once

// The instrument library of one plug-in instance: the catalogue of libraries with its state file,
// the included starter sounds, favourites, import, removal and renaming, the background preset
// scan (hydration), and the library's part of the host session. The rules live in the free
// functions beside this file; this class owns the state they work on, the catalogue lock and the
// hydration worker.
//
// It knows nothing of the processor or of the engine instance: where an operation must report a
// status, tell the window that something changed, load an instrument or let go of one, it calls
// its Host, which the processor implements. Preset scans go through the engine's static scanner.
//
// Threads and locks: see library/README.md. The catalogue lock guards every member below it in
// this class; it may be held while the engine lock is taken, never the reverse.

#include "library/ImportProgress.h"
#include "library/LibraryImportWorker.h"
#include "library/LibraryTypes.h"
#include "library/RegularFileCopy.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

class InstrumentLibrary
{
public:
    // What the library asks of its owner. Every call is made without the catalogue lock held.
    class Host
    {
    public:
        virtual ~Host() = default;
        // Logs the text, makes it the status line and tells the window. Any thread.
        virtual void setStatusText(const juce::String& text) = 0;
        // Tells the window that the catalogue changed, without a new status. Any thread.
        virtual void libraryChanged() = 0;
        // Loads a library of the catalogue (its first preset). Message thread, or the import
        // worker after an import that should load.
        virtual bool loadImportedLibrary(int libraryIndex) = 0;
        // The engine lets go of the loaded instrument before its files are deleted. Message thread.
        virtual void unloadSoundFont() = 0;
        // The preset's name as the user sees it, from the loaded instrument. Any thread.
        virtual juce::String getPresetDisplayName(int bank, int program) const = 0;
    };

    // What the window shows of the library, copied in one locked step.
    struct Snapshot
    {
        juce::String currentSoundFontPath;
        juce::String statusText;
        int selectedLibraryIndex = -1;
        int importedLibraryCount = 0;
        int includedLibraryCount = 0;
        bool showFreeBundleRecommendation = false;
        std::vector<ImportedSoundFont> libraries;
        std::vector<FavoriteInstrument> favorites;
    };

    // The library's part of the host session's attributes, copied in one locked step.
    struct SessionSelection
    {
        juce::String currentSoundFontPath;
        int selectedLibraryIndex = -1;
        juce::String customStoragePath;
    };

    explicit InstrumentLibrary(Host& host);
    // Stops the import worker (cancelling what runs) and joins the hydration worker (it finishes
    // its current file).
    ~InstrumentLibrary();

    // ---- The process-wide editor theme, stored in the library state file ----

    // Any thread, lock-free. 0 is "Classic (Metallic)", 1 "Modern (Flat)".
    static int getTheme() noexcept;
    static void setTheme(int theme) noexcept;

    // ---- Storage locations ----

    // Any thread; pure path computations, nothing is created on disk.
    static juce::File getDefaultLibraryStorageDirectory();
    static juce::File getGlobalLibraryStateFile();
    // Any thread; take the catalogue lock. The custom storage folder when one is set, the default
    // otherwise; empty custom path means the default.
    juce::File getLibraryStorageDirectory() const;
    void setCustomStoragePath(const juce::String& path);
    juce::String getCustomStoragePath() const;

    // ---- Status text and the current instrument's path ----

    // Any thread; take the catalogue lock. The status line, stored only: the Host announces it.
    void storeStatusText(const juce::String& text);
    juce::String getStatusText() const;

    // Any thread; take the catalogue lock. The path of the instrument asked for last (it may still
    // be loading, or have failed).
    juce::String getCurrentSoundFontPath() const;
    // Sets the current path; true when it changed.
    bool setCurrentSoundFontPath(const juce::String& path);
    // Sets the current path and, when no library is selected, selects the one holding that file.
    void setCurrentSoundFontPathAndSelectItsLibrary(const juce::String& path);
    // When no library is selected, selects the one holding the current file.
    void selectLibraryOfCurrentSoundFontIfNone();
    // No current instrument and no selection.
    void clearCurrentSoundFont();
    // The cached presets of the first library stored at that path that has any; empty otherwise.
    SharedPresetList findCachedPresets(const juce::String& path) const;

    // ---- Catalogue and the library state file ----

    // Construction only: reads the library state file (theme, prompt setting, catalogue,
    // favourites), then synchronises the included libraries. An unreadable file changes nothing.
    void loadGlobalLibraryState();
    // Any thread; takes the catalogue lock while copying only, then replaces the file atomically.
    // An unwritable folder skips the save silently.
    void saveGlobalLibraryState();
    // Any thread; take the catalogue lock. Replace the tree's "ImportedLibraries" child with the
    // catalogue / replace the catalogue from it (favourites are pruned against it).
    void serialiseImportedLibraries(juce::ValueTree& tree) const;
    void deserialiseImportedLibraries(const juce::ValueTree& tree);
    // Any thread; take the catalogue lock. Same shape for the favourites.
    void serialiseFavoriteInstruments(juce::ValueTree& tree) const;
    void deserialiseFavoriteInstruments(const juce::ValueTree& tree);

    // Any thread; take the catalogue lock.
    std::vector<ImportedSoundFont> getLibraries() const;
    std::vector<FavoriteInstrument> getFavorites() const;
    int getSelectedLibraryIndex() const;
    int getLibraryCount() const;
    bool isFreeBundleRecommendationDismissed() const;
    void setFreeBundleRecommendationDismissed(bool dismissed);
    Snapshot getSnapshot() const;
    SessionSelection getSessionSelection() const;

    // Message thread; takes the catalogue lock. -1 clears the selection. Saves and notifies.
    void selectImportedLibrary(int libraryIndex);
    // True when the index names a library now. Takes the catalogue lock.
    bool isValidLibraryIndex(int libraryIndex) const;

    // ---- Import, removal and renaming ----

    // Message thread. Copies the file (and every file an SFZ needs) into a fresh folder of the
    // storage folder without the catalogue lock, then appends the library under it; reports the
    // outcome in the status text. True when the library was added.
    bool importSoundFont(const juce::File& file, bool loadAfterImport);
    // Any thread. Queues the importable files in order on the import worker (others are skipped);
    // the last one loads once it is imported when loadLast is set. Returns at once.
    void queueImports(const std::vector<juce::File>& files, bool loadLast = true);
    // Any thread. Stops the running import at its next copied block (its folder is removed, as
    // after a failure) and drops the queue.
    void cancelImports();
    // Any thread but the worker's. Cancels everything and waits for the worker to stop.
    void stopImports();
    // Any thread but the worker's. Waits until no import runs or waits; false on time-out.
    bool waitForImports(int timeoutMilliseconds);
    // Any thread; a small lock of the worker's, never the catalogue lock.
    ImportProgress getImportProgress() const;
    bool isImportInProgress() const;
    // Before any import: how imports copy each file (copyRegularFileReporting unless a test
    // observes or holds the copies).
    void setFileCopier(ReportingFileCopier copier);

    // Message thread; catalogue lock for the catalogue change only, files are deleted without it.
    void removeImportedLibrary(int libraryIndex);
    // Message thread; takes the catalogue lock.
    void renameImportedLibrary(int libraryIndex, const juce::String& newName);

    // ---- Included libraries ----

    // Construction or the host thread that restores a session. Lists and scans the included
    // folders without the catalogue lock, then merges under it; saves and notifies when changed.
    void syncIncludedLibrariesFromDisk();

    // ---- Preset caches and background hydration ----

    // Message thread. Copies the entry; scans its file without the catalogue lock when its preset
    // cache is empty and stores the result only into the entry that still holds that library.
    bool ensureImportedLibraryPresetsLoaded(int libraryIndex, ImportedSoundFont& entryOut,
                                            juce::String& errorOut);
    // Construction or session restore. Starts the hydration thread unless one is running.
    void startBackgroundLibraryHydration();
    // Any thread, no lock.
    bool isHydrationInProgress() const noexcept { return hydrationInProgress.load(); }
    // Owner's destructor: waits for the hydration worker to finish its current file.
    void joinHydration();

    // ---- Favourites ----

    // Message thread; catalogue lock for the list change, then reports in the status and saves.
    void toggleFavoriteInstrument(int libraryIndex, int bank, int program);
    // Any thread; takes the catalogue lock.
    bool isFavoriteInstrument(int libraryIndex, int bank, int program) const;
    // Takes the catalogue lock (recursive, so callers may hold it). Drops favourites whose library
    // left the catalogue.
    void pruneFavoriteInstrumentsForAvailableLibraries();

private:
    // The import's steps on the calling thread (the worker's, or the caller's for importSoundFont):
    // copy, scan, then the catalogue change under the lock; reports its outcome in the status.
    LibraryImportWorker::Outcome runImport(const juce::File& file, bool loadAfterImport,
                                           ImportControl& control);
    // Hydration thread only: scans every library whose preset cache is empty, without the lock.
    void hydrateImportedLibrariesInBackground();
    // Any thread; take the catalogue lock.
    void replaceCatalogue(std::vector<ImportedSoundFont> newLibraries, int newSelectedLibraryIndex);
    void replaceFavorites(std::vector<FavoriteInstrument> newFavorites);

    Host& host;

    // Recursive: pruning and serialising run inside operations that already hold it.
    mutable juce::CriticalSection catalogueLock;
    std::vector<ImportedSoundFont> libraries;
    std::vector<FavoriteInstrument> favorites;
    juce::String currentSoundFontPath;
    juce::String statusText{"Import an SF2 or SFZ to get started."};
    juce::String customStoragePath;
    int selectedLibraryIndex = -1;
    bool freeBundleRecommendationDismissed = false;

    // The handle is replaced under the catalogue lock, together with the flag.
    std::thread hydrationThread;
    std::atomic<bool> hydrationInProgress{false};

    ReportingFileCopier fileCopier = copyRegularFileReporting;

    // Declared last, so it is stopped first: a running import still uses everything above.
    LibraryImportWorker importWorker{
        [this](const LibraryImportWorker::Request& request, ImportControl& control)
        {
            return runImport(request.file, request.loadAfterImport, control);
        }};

    JUCE_DECLARE_NON_COPYABLE(InstrumentLibrary)
};
