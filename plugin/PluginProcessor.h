#pragma once

// The host-facing object: an instrument that takes MIDI and produces stereo (or mono) audio. A thin
// owner of the engine, the instrument library and the parameters: the library operations below
// forward to the InstrumentLibrary, which calls back through InstrumentLibrary::Host for statuses,
// notifications and loads.
//
// Threads: the host calls processBlock on its audio thread and everything else on its message
// thread, except get/setStateInformation (any host thread). Locks, outermost first: the catalogue
// lock may be held while the engine lock is taken, never the reverse; the debug log lock is
// innermost.

#include "engine/SoundFontEngine.h"
#include "library/InstrumentLibrary.h"
#include "library/SfzStreamingPreference.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>
#include <vector>

class OrvalisAudioProcessor : public juce::AudioProcessor,
                              public juce::ChangeBroadcaster,
                              public juce::AsyncUpdater,
                              private InstrumentLibrary::Host
{
public:
    OrvalisAudioProcessor();
    ~OrvalisAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void handleAsyncUpdate() override;

    // Copies the seven parameter values into the engine, each under its own short engine lock.
    // Audio thread (start of every block) and message thread (end of prepareToPlay).
    void syncParametersToEngine();

    // Any thread: logs, replaces the status under the catalogue lock, and notifies the editor.
    void setStatusText(const juce::String& text) override;
    juce::String getStatusText() const;

    // Switches all 16 channels to one preset of the loaded file. Message thread or a worker; the
    // host gets silence while the engine switches.
    bool selectPreset(int bank, int program);

    // Names as the user sees them. Any thread; they take the engine lock briefly.
    juce::String getPresetDisplayName(int bank, int program) const override;
    static juce::String getExpandedPresetDisplayName(const SoundFontEngine::PresetInfo& preset);
    std::vector<SoundFontEngine::PresetInfo> getPresetsForBank(int bank) const;

    SoundFontEngine& getEngine() noexcept { return engine; }
    InstrumentLibrary& getLibrary() noexcept { return library; }

    // Any thread, lock-free: the editor theme every window of the process shows, kept by the
    // library (and stored in its state file). 0 "Classic (Metallic)", 1 "Modern (Flat)".
    static int getTheme() noexcept { return InstrumentLibrary::getTheme(); }
    static void setTheme(int theme) noexcept { InstrumentLibrary::setTheme(theme); }
    // Any thread, lock-free: the process-wide SFZ streaming choice (library/SfzStreamingPreference),
    // which every instance's next SFZ load follows. Saving it is saveGlobalLibraryState's.
    static SfzStreamingPreference getSfzStreaming() noexcept { return SfzStreamingPreferences::get(); }
    static void setSfzStreaming(SfzStreamingPreference preference) noexcept
    {
        SfzStreamingPreferences::set(preference);
    }
    juce::AudioProcessorValueTreeState& getParameters() noexcept { return parameters; }

    // ---- Editor snapshot ----

    // A deep copy of everything the editor shows; the editor reads it without any lock.
    struct UiSnapshot
    {
        juce::String loadedFileName; // file name with extension of the loaded file; empty when none
        juce::String currentSoundFontPath;
        juce::String statusText;
        int currentBank = 0;
        int currentProgram = 0;
        int selectedLibraryIndex = -1;
        bool hasLoadedInstrument = false;
        bool restoreInProgress = false;
        int importedLibraryCount = 0;
        int includedLibraryCount = 0;
        bool showFreeBundleRecommendation = false;
        std::vector<SoundFontEngine::PresetInfo> currentPresets;
        std::vector<ImportedSoundFont> libraries;
        std::vector<FavoriteInstrument> favorites;
    };

    // Message thread (the editor, once per change notification). Takes the engine lock for the
    // engine fields, then the catalogue lock for the library fields.
    UiSnapshot getUiSnapshot() const;

    // ---- Session restore ----

    // Caller's thread (host or message thread). Queues the load on the restore thread and returns
    // at once; while a restore runs only the newest request waits. Takes the restore lock.
    void startBackgroundRestore(const juce::String& path, int bank, int program);
    // Restore thread only: loads the request and then every queued one. Takes the catalogue lock,
    // the engine lock (through the engine) and the restore lock, one at a time.
    void restoreSoundFontInBackground(juce::String path, int bank, int program);
    // Any thread except the audio thread: the host gets silence while the engine unloads; then
    // clears the current path and selection under the catalogue lock.
    void unloadSoundFont() override;
    // Any thread, no lock: whether the restore or the hydration worker is busy (tools and tests
    // wait on these).
    bool isRestoreInProgress() const noexcept { return restoreInProgress.load(); }
    bool isHydrationInProgress() const noexcept { return library.isHydrationInProgress(); }

    // ---- Storage locations ----

    // Any thread; pure path computations, nothing is created on disk.
    static juce::File getDefaultLibraryStorageDirectory()
    {
        return InstrumentLibrary::getDefaultLibraryStorageDirectory();
    }
    static juce::File getGlobalLibraryStateFile() { return InstrumentLibrary::getGlobalLibraryStateFile(); }
    // Any thread; takes the catalogue lock. The folder imports go to now: the custom storage
    // folder when one is set, the default otherwise.
    juce::File getLibraryStorageDirectory() const { return library.getLibraryStorageDirectory(); }
    // Any thread; takes the catalogue lock. Full path of the folder above, for the settings view.
    juce::String getLibraryStoragePathDisplayText() const
    {
        return getLibraryStorageDirectory().getFullPathName();
    }
    // Any thread; take the catalogue lock. Empty means the default folder.
    void setCustomStoragePath(const juce::String& path) { library.setCustomStoragePath(path); }
    juce::String getCustomStoragePath() const { return library.getCustomStoragePath(); }

    // ---- Catalogue and the library state file ----

    // Any thread; takes the catalogue lock while serialising only, then replaces the file
    // atomically. An unwritable folder skips the save silently.
    void saveGlobalLibraryState() { library.saveGlobalLibraryState(); }
    // Any thread; take the catalogue lock. Replace the child "ImportedLibraries" of the tree with
    // the catalogue / replace the catalogue from it (favourites are pruned against it).
    void serialiseImportedLibraries(juce::ValueTree& tree) const { library.serialiseImportedLibraries(tree); }
    void deserialiseImportedLibraries(const juce::ValueTree& tree)
    {
        library.deserialiseImportedLibraries(tree);
    }

    // Any thread; take the catalogue lock. Copies for callers that are not the editor.
    std::vector<ImportedSoundFont> getLibraries() const { return library.getLibraries(); }
    std::vector<FavoriteInstrument> getFavorites() const { return library.getFavorites(); }
    int getSelectedLibraryIndex() const { return library.getSelectedLibraryIndex(); }
    juce::String getCurrentSoundFontPath() const { return library.getCurrentSoundFontPath(); }
    // Any thread; take the catalogue lock. Whether the user turned the free sounds pack
    // recommendation off for good.
    bool isFreeBundleRecommendationDismissed() const { return library.isFreeBundleRecommendationDismissed(); }
    void setFreeBundleRecommendationDismissed(bool dismissed)
    {
        library.setFreeBundleRecommendationDismissed(dismissed);
    }

    // ---- Import, removal and renaming ----

    // Message thread. Copies the file (and every file an SFZ needs) into a fresh folder of the
    // storage folder without the catalogue lock, then appends the library under it; reports the
    // outcome in the status text. True when the library was added.
    bool importSoundFont(const juce::File& file, bool loadAfterImport)
    {
        return library.importSoundFont(file, loadAfterImport);
    }
    // Any thread. Queues the importable files on the library's import worker in order; the last
    // one loads once imported when loadLast is set. The window's drops and chooser use this.
    void queueImports(const std::vector<juce::File>& files, bool loadLast = true)
    {
        library.queueImports(files, loadLast);
    }
    // Any thread. Stops the running import (nothing of it stays) and drops the queue.
    void cancelImports() { library.cancelImports(); }
    // Any thread but the import worker's. Cancels and waits for the worker to stop.
    void stopImports() { library.stopImports(); }
    // Any thread but the import worker's. Waits until no import runs or waits; false on time-out.
    bool waitForImports(int timeoutMilliseconds) { return library.waitForImports(timeoutMilliseconds); }
    // Any thread; the worker's small lock only.
    ImportProgress getImportProgress() const { return library.getImportProgress(); }
    bool isImportInProgress() const { return library.isImportInProgress(); }
    // Message thread; catalogue lock for the catalogue change only, files are deleted without it.
    void removeImportedLibrary(int libraryIndex) { library.removeImportedLibrary(libraryIndex); }
    // Message thread; takes the catalogue lock.
    void renameImportedLibrary(int libraryIndex, const juce::String& newName)
    {
        library.renameImportedLibrary(libraryIndex, newName);
    }

    // ---- Included libraries ----

    // Construction or the host thread that restores a session. Lists and scans the included
    // folders without the catalogue lock, then merges under it; saves and notifies when changed.
    void syncIncludedLibrariesFromDisk() { library.syncIncludedLibrariesFromDisk(); }

    // ---- Loading libraries and background hydration ----

    // Message thread, or the library's import worker after an import that should load. Makes sure
    // the library's presets are known and queues its first preset on the restore thread.
    bool loadImportedLibrary(int libraryIndex) override;
    // Message thread. Loads the library's file on the restore thread when it is not the current
    // one, or switches the preset at once when it is.
    bool loadImportedPreset(int libraryIndex, int bank, int program);
    // Message thread. Copies the entry; scans its file without the catalogue lock when its preset
    // cache is empty and stores the result only into the entry that still holds that library.
    bool ensureImportedLibraryPresetsLoaded(int libraryIndex, ImportedSoundFont& entryOut,
                                            juce::String& errorOut)
    {
        return library.ensureImportedLibraryPresetsLoaded(libraryIndex, entryOut, errorOut);
    }
    // Message thread; takes the catalogue lock. -1 clears the selection.
    void selectImportedLibrary(int libraryIndex) { library.selectImportedLibrary(libraryIndex); }
    // Construction or session restore. Starts the hydration thread unless one is running.
    void startBackgroundLibraryHydration() { library.startBackgroundLibraryHydration(); }

    // ---- Favourites ----

    // Message thread; catalogue lock for the list change, then reports in the status and saves.
    void toggleFavoriteInstrument(int libraryIndex, int bank, int program)
    {
        library.toggleFavoriteInstrument(libraryIndex, bank, program);
    }
    // Any thread; takes the catalogue lock.
    bool isFavoriteInstrument(int libraryIndex, int bank, int program) const
    {
        return library.isFavoriteInstrument(libraryIndex, bank, program);
    }
    // Takes the catalogue lock. Drops favourites whose library left the catalogue.
    void pruneFavoriteInstrumentsForAvailableLibraries()
    {
        library.pruneFavoriteInstrumentsForAvailableLibraries();
    }
    // Any thread; take the catalogue lock. Same shape as the two catalogue serialisers.
    void serialiseFavoriteInstruments(juce::ValueTree& tree) const
    {
        library.serialiseFavoriteInstruments(tree);
    }
    void deserialiseFavoriteInstruments(const juce::ValueTree& tree)
    {
        library.deserialiseFavoriteInstruments(tree);
    }

private:
    // Message thread or any worker: the window refreshes from a new snapshot.
    void libraryChanged() override;

    // Restore thread: loads one existing file with audio suspended around the engine load only,
    // selects the bank and program, and returns the status to show.
    juce::String loadInstrumentForRestore(const juce::String& path, int bank, int program);
    // Message thread. The library's entry with its presets known, for the two load operations; an
    // index that names no library gives false silently, a failed preset check reports in the status.
    bool prepareLibraryForLoading(int libraryIndex, ImportedSoundFont& entryOut);
    // Any thread: a non-empty path goes to the background restore; an empty one unloads at once,
    // or, while a restore runs, is queued behind it so that it still comes last.
    void requestRestoreOrUnload(const juce::String& path, int bank, int program);

    juce::AudioProcessorValueTreeState parameters;
    SoundFontEngine engine;
    // The catalogue lock lives in the library: it guards the status text and every library value.
    // It may be held while the engine lock is taken, never the reverse.
    InstrumentLibrary library{*this};

    std::thread restoreThread;

    // Guards the pending restore request; held alone.
    juce::CriticalSection restoreLock;
    juce::String pendingRestorePath;
    int pendingRestoreBank = 0;
    int pendingRestoreProgram = 0;
    // Whether a request waits; its path may be empty, which asks for an unload.
    bool pendingRestoreRequested = false;

    std::atomic<bool> restoreInProgress{false};

    // Cached at construction so that the audio thread reads parameters without any lookup.
    std::atomic<float>* masterVolumeValue = nullptr;
    std::atomic<float>* polyphonyValue = nullptr;
    std::atomic<float>* transposeValue = nullptr;
    std::atomic<float>* pitchBendRangeValue = nullptr;
    std::atomic<float>* glissandoTimeMsValue = nullptr;
    std::atomic<float>* glideModeValue = nullptr;
    std::atomic<float>* sweepOffsetSemitonesValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvalisAudioProcessor)
};
