#pragma once

// The host-facing object: an instrument that takes MIDI and produces stereo (or mono) audio.
//
// Threads: the host calls processBlock on its audio thread and everything else on its message
// thread, except get/setStateInformation (any host thread). Locks, outermost first: the catalogue
// lock may be held while the engine lock is taken, never the reverse; the debug log lock is
// innermost.

#include "engine/SoundFontEngine.h"
#include "library/LibraryTypes.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>
#include <vector>

class OrvalisAudioProcessor : public juce::AudioProcessor,
                              public juce::ChangeBroadcaster,
                              public juce::AsyncUpdater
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
    void setStatusText(const juce::String& text);
    juce::String getStatusText() const;

    // Switches all 16 channels to one preset of the loaded file. Message thread or a worker; the
    // host gets silence while the engine switches.
    bool selectPreset(int bank, int program);

    // Names as the user sees them. Any thread; they take the engine lock briefly.
    juce::String getPresetDisplayName(int bank, int program) const;
    static juce::String getExpandedPresetDisplayName(const SoundFontEngine::PresetInfo& preset);
    std::vector<SoundFontEngine::PresetInfo> getPresetsForBank(int bank) const;

    SoundFontEngine& getEngine() noexcept { return engine; }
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
    void unloadSoundFont();
    // Any thread, no lock: whether the restore or the hydration worker is busy (tools and tests
    // wait on these).
    bool isRestoreInProgress() const noexcept { return restoreInProgress.load(); }
    bool isHydrationInProgress() const noexcept { return hydrationInProgress.load(); }

    // ---- Storage locations ----

    // Any thread; pure path computations, nothing is created on disk.
    static juce::File getDefaultLibraryStorageDirectory();
    static juce::File getGlobalLibraryStateFile();
    // Any thread; takes the catalogue lock. The folder imports go to now: the custom storage
    // folder when one is set, the default otherwise.
    juce::File getLibraryStorageDirectory() const;
    // Any thread; takes the catalogue lock. Full path of the folder above, for the settings view.
    juce::String getLibraryStoragePathDisplayText() const;
    // Any thread; take the catalogue lock. Empty means the default folder.
    void setCustomStoragePath(const juce::String& path);
    juce::String getCustomStoragePath() const;

    // ---- Catalogue and the library state file ----

    // Any thread; takes the catalogue lock while serialising only, then replaces the file
    // atomically. An unwritable folder skips the save silently.
    void saveGlobalLibraryState();
    // Any thread; take the catalogue lock. Replace the child "ImportedLibraries" of the tree with
    // the catalogue / replace the catalogue from it (favourites are pruned against it).
    void serialiseImportedLibraries(juce::ValueTree& tree) const;
    void deserialiseImportedLibraries(const juce::ValueTree& tree);

    // Any thread; take the catalogue lock. Copies for callers that are not the editor.
    std::vector<ImportedSoundFont> getLibraries() const;
    std::vector<FavoriteInstrument> getFavorites() const;
    int getSelectedLibraryIndex() const;
    juce::String getCurrentSoundFontPath() const;
    // Any thread; take the catalogue lock. Whether the user turned the free sounds pack
    // recommendation off for good.
    bool isFreeBundleRecommendationDismissed() const;
    void setFreeBundleRecommendationDismissed(bool dismissed);

    // ---- Import, removal and renaming ----

    // Message thread. Copies the file (and every file an SFZ needs) into a fresh folder of the
    // storage folder without the catalogue lock, then appends the library under it; reports the
    // outcome in the status text. True when the library was added.
    bool importSoundFont(const juce::File& file, bool loadAfterImport);
    // Message thread; catalogue lock for the catalogue change only, files are deleted without it.
    void removeImportedLibrary(int libraryIndex);
    // Message thread; takes the catalogue lock.
    void renameImportedLibrary(int libraryIndex, const juce::String& newName);

    // ---- Included libraries ----

    // Construction or the host thread that restores a session. Lists and scans the included
    // folders without the catalogue lock, then merges under it; saves and notifies when changed.
    void syncIncludedLibrariesFromDisk();

    // ---- Loading libraries and background hydration ----

    // Message thread. Makes sure the library's presets are known and loads its first preset.
    bool loadImportedLibrary(int libraryIndex);
    // Message thread. Loads the library's file on the restore thread when it is not the current
    // one, or switches the preset at once when it is.
    bool loadImportedPreset(int libraryIndex, int bank, int program);
    // Message thread. Copies the entry; scans its file without the catalogue lock when its preset
    // cache is empty and stores the result only into the entry that still holds that library.
    bool ensureImportedLibraryPresetsLoaded(int libraryIndex, ImportedSoundFont& entryOut,
                                            juce::String& errorOut);
    // Message thread; takes the catalogue lock. -1 clears the selection.
    void selectImportedLibrary(int libraryIndex);
    // Construction or session restore. Starts the hydration thread unless one is running.
    void startBackgroundLibraryHydration();
    // Hydration thread only: scans every library whose preset cache is empty, without the lock.
    void hydrateImportedLibrariesInBackground();

    // ---- Favourites ----

    // Message thread; catalogue lock for the list change, then reports in the status and saves.
    void toggleFavoriteInstrument(int libraryIndex, int bank, int program);
    // Any thread; takes the catalogue lock.
    bool isFavoriteInstrument(int libraryIndex, int bank, int program) const;
    // The caller holds the catalogue lock. Drops favourites whose library left the catalogue.
    void pruneFavoriteInstrumentsForAvailableLibraries();
    // Any thread; take the catalogue lock. Same shape as the two catalogue serialisers.
    void serialiseFavoriteInstruments(juce::ValueTree& tree) const;
    void deserialiseFavoriteInstruments(const juce::ValueTree& tree);

private:
    // Construction only: reads the library state file into the catalogue.
    void loadGlobalLibraryState();
    // Any thread; take the catalogue lock. What the two deserialisers do once a list was read.
    void replaceCatalogue(std::vector<ImportedSoundFont> newLibraries, int newSelectedLibraryIndex);
    void replaceFavorites(std::vector<FavoriteInstrument> newFavorites);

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

    // Guards statusText and every library member below down to freeBundleRecommendationDismissed.
    // Recursive: pruning and serialising run inside operations that already hold it. May be held
    // while the engine lock is taken, never the reverse.
    mutable juce::CriticalSection catalogueLock;
    std::vector<ImportedSoundFont> libraries;
    std::vector<FavoriteInstrument> favorites;
    juce::String currentSoundFontPath;
    juce::String statusText{"Import an SF2 or SFZ to get started."};
    juce::String customStoragePath;

    std::thread hydrationThread;
    std::thread restoreThread;

    // Guards the pending restore request; held alone.
    juce::CriticalSection restoreLock;
    juce::String pendingRestorePath;
    int pendingRestoreBank = 0;
    int pendingRestoreProgram = 0;
    // Whether a request waits; its path may be empty, which asks for an unload.
    bool pendingRestoreRequested = false;

    std::atomic<bool> hydrationInProgress{false};
    std::atomic<bool> restoreInProgress{false};

    int selectedLibraryIndex = -1;
    bool freeBundleRecommendationDismissed = false;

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
