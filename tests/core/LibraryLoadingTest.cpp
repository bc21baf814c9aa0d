// Loading libraries from the catalogue (on-demand preset scans, loads through the restore worker,
// preset switches within the current file) and the background hydration of empty preset caches,
// including catalogues that change while a scan runs.

#include "SessionTestSupport.h"

using namespace sessiontest;

namespace
{
// Fixed catalogue identifiers: gateId belongs to the held library that SetUp installs, and duoId
// to the library each test adds in its place.
const juce::String gateId{"00000000000000000000000000000000"};
const juce::String duoId{"11111111111111111111111111111111"};

// Two presets, [0:0] "First" and [0:1] "Second", sharing one sine.
juce::File writeTwoPresetFont(const juce::File& folder, const juce::String& name)
{
    corvilane::test::Sf2Writer writer;
    const int sample = writer.addSample("sine", corvilane::test::sineFrames(4410, 100.0), 0, 4410);
    corvilane::test::Sf2Zone zone;
    zone.gens.push_back(corvilane::test::gen(54, 1));
    zone.link = sample;
    const int instrument = writer.addInstrument({"sine", {zone}});
    corvilane::test::Sf2Zone presetZone;
    presetZone.link = instrument;
    writer.addPreset({"First", 0, 0, {presetZone}});
    writer.addPreset({"Second", 1, 0, {presetZone}});
    // Both presets link the one instrument zone, so they differ only in name and program; the
    // built bytes replace any earlier file of that name.
    const auto font = writer.build();
    auto file = folder.getChildFile(name);
    file.replaceWithData(font.bytes.data(), font.bytes.size());
    return file;
}

// The hydration worker is held at a gate for the whole test, so the catalogues the test installs
// keep their empty caches until the test itself asks for a scan.
class LibraryLoading : public SessionTest
{
protected:
    // Workers are drained after prepareToPlay so that the log tail opened next sees this
    // document's hydration and not an earlier one.
    void SetUp() override
    {
        SessionTest::SetUp();
        processor.prepareToPlay(48000.0, 512);
        ASSERT_TRUE(waitForWorkers(processor));
        const DebugLogTail log;
        // The catalogue holds only the gated SFZ, whose scan holds the hydration worker until
        // hydrationGate is released.
        applyDocument(processor, {{}, 0, 0, {{gateId, "Gate", heldSfz.getFullPathName()}}});
        // The worker has taken its list (only the gate) before any test installs its catalogue.
        ASSERT_TRUE(waitUntil([&] { return log.contains("Hydrating 1 library preset caches"); }));
    }

    void TearDown() override
    {
        // The gate opens first: otherwise the worker, still held, would keep waitForWorkers from
        // returning.
        hydrationGate.release();
        ASSERT_TRUE(waitForWorkers(processor));
        SessionTest::TearDown();
    }

    OrvalisAudioProcessor processor;
    // Members initialise in declaration order, so heldSfz is written before hydrationGate derives
    // its gate file from it.
    const juce::File heldSfz = writeGatedSfz(folder, "held");
    PipeGate hydrationGate{gateFileFor(heldSfz)};
};
} // namespace

TEST_F(LibraryLoading, AnEmptyCacheIsScannedStoredAndSavedBeforeTheFirstPresetLoads)
{
    const auto font = writeTwoPresetFont(folder, "duo.sf2");
    applyDocument(processor, {{}, 0, 0, {{duoId, "Duo", font.getFullPathName()}}});
    const auto stateFile = OrvalisAudioProcessor::getGlobalLibraryStateFile();
    // The state file is deleted after the catalogue is applied, so the presetName it holds
    // afterwards can only come from this load's scan.
    stateFile.deleteFile();

    // The entry has no cached presets; the load scans the file and stores both presets before
    // returning, as the checks right after it show, while the sound itself loads in the
    // background.
    ASSERT_TRUE(processor.loadImportedLibrary(0));
    const auto libraries = processor.getLibraries();
    ASSERT_EQ(libraries[0].presets.size(), 2u);
    EXPECT_EQ(libraries[0].presets[1].name, "Second");
    EXPECT_TRUE(stateFile.loadFileAsString().contains("presetName=\"Second\""));
    EXPECT_EQ(processor.getCurrentSoundFontPath(), font.getFullPathName());

    // The restore is asynchronous; once it ends, program 0 is current, since the library was
    // loaded as a whole.
    ASSERT_TRUE(waitForRestore(processor));
    const auto snapshot = processor.getUiSnapshot();
    EXPECT_EQ(snapshot.loadedFileName, "duo.sf2");
    EXPECT_EQ(snapshot.currentProgram, 0);
    EXPECT_EQ(snapshot.statusText, "Restored duo.sf2");
}

TEST_F(LibraryLoading, APresetOfTheCurrentFileSwitchesWithoutReloading)
{
    const auto font = writeTwoPresetFont(folder, "duo.sf2");
    applyDocument(processor, {{}, 0, 0, {{duoId, "Duo", font.getFullPathName()}}});
    {
        // The restore waits for the audio callback, so the loading message is still up.
        const juce::ScopedLock holdAudio(processor.getCallbackLock());
        ASSERT_TRUE(processor.loadImportedPreset(0, 0, 0));
        EXPECT_EQ(processor.getStatusText(), "Loading Duo...");
    }
    ASSERT_TRUE(waitForRestore(processor));

    const DebugLogTail log;
    // A second preset of the file already loaded: no background restore starts and the program
    // changes directly.
    EXPECT_TRUE(processor.loadImportedPreset(0, 0, 1));
    EXPECT_FALSE(log.contains("startBackgroundRestore"));
    EXPECT_EQ(processor.getStatusText(), "Loaded Duo - [0:1] Second");
    EXPECT_EQ(processor.getUiSnapshot().currentProgram, 1);

    // Bank 3, program 3 is not in Duo: the call fails with a status line and still starts no
    // restore.
    EXPECT_FALSE(processor.loadImportedPreset(0, 3, 3));
    EXPECT_EQ(processor.getStatusText(), "Could not load the selected patch from Duo.");
    EXPECT_FALSE(log.contains("startBackgroundRestore"));
}

TEST_F(LibraryLoading, APresetChosenOnAFileNoLibraryListedSelectsTheLibraryListedForItSince)
{
    const auto font = writeTwoPresetFont(folder, "duo.sf2");
    // The file is loaded directly, with an empty catalogue, so no library is selected.
    applyDocument(processor, {font.getFullPathName(), 0, 0, {}});
    ASSERT_TRUE(waitForRestore(processor));
    ASSERT_EQ(processor.getSelectedLibraryIndex(), -1);

    // Listing the file in a catalogue afterwards does not by itself select it.
    processor.deserialiseImportedLibraries(
        makeSessionTree({{}, 0, 0, {{duoId, "Duo", font.getFullPathName()}}}));
    ASSERT_EQ(processor.getSelectedLibraryIndex(), -1);
    // Program 7 is not in the file, so the failed choice leaves the selection alone; the valid
    // [0:1] then selects library 0, whose path is the current file.
    EXPECT_FALSE(processor.selectPreset(0, 7));
    EXPECT_EQ(processor.getSelectedLibraryIndex(), -1);
    ASSERT_TRUE(processor.selectPreset(0, 1));
    EXPECT_EQ(processor.getSelectedLibraryIndex(), 0);
    EXPECT_EQ(processor.getStatusText(), "Ready: [0:1] Second");
}

TEST_F(LibraryLoading, APresetChosenWhileItsFileStillLoadsIsNotLost)
{
    const auto font = writeTwoPresetFont(folder, "duo.sf2");
    applyDocument(processor, {{}, 0, 0, {{duoId, "Duo", font.getFullPathName()}}});
    {
        const juce::ScopedLock holdAudio(processor.getCallbackLock());
        // Both loads are made while the audio lock keeps the first restore from finishing; the
        // second must still be the program in effect once the restore completes.
        ASSERT_TRUE(processor.loadImportedPreset(0, 0, 0));
        ASSERT_TRUE(processor.loadImportedPreset(0, 0, 1));
    }
    ASSERT_TRUE(waitForRestore(processor));
    EXPECT_EQ(processor.getUiSnapshot().loadedFileName, "duo.sf2");
    EXPECT_EQ(processor.getUiSnapshot().currentProgram, 1);
}

TEST_F(LibraryLoading, FailuresReportOneSentenceAndLoadNothing)
{
    // The same broken file is scanned directly to obtain the exact error text, which is the status
    // expected for that case.
    const auto broken = folder.getChildFile("broken.sf2");
    broken.replaceWithText("not a SoundFont");
    std::vector<SoundFontEngine::PresetInfo> ignored;
    juce::String scanError;
    SoundFontEngine::scanSoundFontPresets(broken, ignored, scanError);
    ASSERT_TRUE(scanError.isNotEmpty());
    // A folder with an instrument's name: it counts as missing, like a path with nothing there.
    folder.getChildFile("folder.sf2").createDirectory();

    struct Case
    {
        LibraryEntry entry;
        const char* status;
    };
    // The second case shows a cached preset list does not stand in for a missing file.
    const std::vector<Case> cases{
        {{duoId, "Gone", folder.getChildFile("gone.sf2").getFullPathName()},
         "The imported instrument is missing from local storage: Gone"},
        {{duoId, "Gone", folder.getChildFile("gone.sf2").getFullPathName(), {preset(0, 0, "Cached")}},
         "The imported instrument is missing from local storage: Gone"},
        {{duoId, "Folder", folder.getChildFile("folder.sf2").getFullPathName()},
         "The imported instrument is missing from local storage: Folder"},
        {{duoId, "Broken", broken.getFullPathName()}, scanError.toRawUTF8()},
    };
    for (const auto& example : cases)
    {
        // Each case replaces the catalogue with its one entry, so index 0 always names it; a
        // failed load must start no restore and leave nothing loaded.
        applyDocument(processor, {{}, 0, 0, {example.entry}});
        EXPECT_FALSE(processor.loadImportedLibrary(0)) << example.status;
        EXPECT_EQ(processor.getStatusText(), example.status);
        EXPECT_FALSE(processor.isRestoreInProgress());
        EXPECT_FALSE(processor.getUiSnapshot().hasLoadedInstrument);
    }

    // An index outside the catalogue is no library: nothing happens and nothing is said.
    processor.setStatusText("unchanged");
    // With one entry in the catalogue, -1, 1 and 99 are all out of range.
    for (const int index : {-1, 1, 99})
    {
        EXPECT_FALSE(processor.loadImportedLibrary(index));
        EXPECT_FALSE(processor.loadImportedPreset(index, 0, 0));
    }
    EXPECT_EQ(processor.getStatusText(), "unchanged");
    ImportedSoundFont entry;
    juce::String error;
    // Index 7 is also out of range; this call reports through its error argument rather than the
    // status text.
    EXPECT_FALSE(processor.ensureImportedLibraryPresetsLoaded(7, entry, error));
    EXPECT_EQ(error, "That imported library is no longer available.");
}

TEST_F(LibraryLoading, ACatalogueReplacedDuringTheScanKeepsTheResultOutOfOtherLibraries)
{
    const auto scanned = writeSineSfz(folder, "scanned", 100000);
    applyDocument(processor, {{}, 0, 0, {{duoId, "Scanned", scanned.getFullPathName()}}});
    const juce::String otherId{"22222222222222222222222222222222"};
    const auto replacement =
        makeSessionTree({{}, 0, 0, {{otherId, "Other", folder.getChildFile("other.sf2").getFullPathName()}}});

    // Starts true so that the EXPECT_FALSE below can only pass once the thread has stored its
    // result.
    bool loaded = true;
    {
        // The log gate stops the loading thread at the start of the SFZ parse, inside the scan, so
        // the catalogue can be swapped while it is held.
        LogGate gate("BEGIN parseSfzFile " + scanned.getFullPathName());
        std::thread editor([&] { loaded = processor.loadImportedLibrary(0); });
        ASSERT_TRUE(gate.waitUntilHeld());
        // A session restore replaces the catalogue while the scan runs (the part of it that logs
        // nothing, since the log is held).
        processor.deserialiseImportedLibraries(replacement);
        gate.release();
        editor.join();
    }

    // The load fails with a status line; the one entry now in the catalogue, Other at index 0,
    // gets none of the scanned presets and no restore begins.
    EXPECT_FALSE(loaded);
    EXPECT_EQ(processor.getStatusText(), "That imported library changed while it was loading.");
    const auto libraries = processor.getLibraries();
    ASSERT_EQ(libraries.size(), 1u);
    EXPECT_EQ(libraries[0].identifier, otherId);
    EXPECT_TRUE(libraries[0].presets.empty());
    EXPECT_FALSE(processor.isRestoreInProgress());
}

TEST_F(LibraryLoading, SelectingALibraryStoresTheChoiceAndSavesIt)
{
    const auto font = writeTwoPresetFont(folder, "duo.sf2");
    // Both entries already carry a cached preset.
    applyDocument(processor, {{},
                              0,
                              0,
                              {{duoId, "Duo", font.getFullPathName(), {preset(0, 0, "First")}},
                               {gateId, "Also", font.getFullPathName(), {preset(0, 0, "First")}}}});
    const auto stateFile = OrvalisAudioProcessor::getGlobalLibraryStateFile();

    struct Case
    {
        int index;
        int expected;
        bool saves;
    };
    // Cases run in order and each depends on the one before: 2 and -2 are out of range, so the
    // selection stays at the 0 chosen just before and no state file is written, while -1 clears
    // the selection and does save.
    for (const auto& example :
         {Case{1, 1, true}, Case{-1, -1, true}, Case{0, 0, true}, Case{2, 0, false}, Case{-2, 0, false}})
    {
        stateFile.deleteFile();
        processor.selectImportedLibrary(example.index);
        EXPECT_EQ(processor.getSelectedLibraryIndex(), example.expected) << example.index;
        EXPECT_EQ(stateFile.existsAsFile(), example.saves) << example.index;
    }
}

// Without a held hydration: these tests watch the worker itself.
class Hydration : public SessionTest
{
protected:
    // No gate: the worker runs freely, and each test drains it before building its catalogue.
    OrvalisAudioProcessor processor;
};

TEST_F(Hydration, ALibraryRemovedDuringItsScanGetsNothingAndNoOtherLibraryDoes)
{
    ASSERT_TRUE(waitForWorkers(processor));
    const auto removed = writeSineSfz(folder, "removed", 100000);
    const auto kept = writeSineSfz(folder, "kept");
    const juce::String removedId{"33333333333333333333333333333333"},
        keptId{"44444444444444444444444444444444"}, newcomerId{"55555555555555555555555555555555"};
    // newcomer.sfz is never written; only its path enters the catalogue.
    const auto newcomer = folder.getChildFile("newcomer.sfz").getFullPathName();
    {
        // The catalogue goes in without a log line, so that only the worker logs behind the gate.
        processor.deserialiseImportedLibraries(makeSessionTree(
            {{},
             0,
             0,
             {{removedId, "Removed", removed.getFullPathName()}, {keptId, "Kept", kept.getFullPathName()}}}));
        LogGate gate("BEGIN parseSfzFile " + removed.getFullPathName());
        // The worker is started with Removed and Kept in the catalogue and is held at Removed's
        // parse.
        processor.startBackgroundLibraryHydration();
        ASSERT_TRUE(gate.waitUntilHeld());
        // The scanned library leaves; another empty one takes its place in the catalogue.
        processor.deserialiseImportedLibraries(makeSessionTree(
            {{}, 0, 0, {{newcomerId, "Newcomer", newcomer}, {keptId, "Kept", kept.getFullPathName()}}}));
        gate.release();
        ASSERT_TRUE(waitForWorkers(processor));
    }

    // Newcomer now sits at index 0, where Removed was; it must get none of Removed's presets,
    // while Kept is scanned and the saved state records it.
    const auto libraries = processor.getLibraries();
    ASSERT_EQ(libraries.size(), 2u);
    EXPECT_TRUE(libraries[0].presets.empty()) << "the removed library's presets went to no other";
    ASSERT_EQ(libraries[1].presets.size(), 1u);
    EXPECT_EQ(libraries[1].presets[0].name, "kept");
    EXPECT_TRUE(OrvalisAudioProcessor::getGlobalLibraryStateFile().loadFileAsString().contains(
        "presetName=\"kept\""));
}

TEST_F(Hydration, ARequestWhileOneRunsIsDroppedAndTheNextPicksUpWhatIsLeft)
{
    ASSERT_TRUE(waitForWorkers(processor));
    const auto gated = writeGatedSfz(folder, "gated");
    PipeGate gate(gateFileFor(gated));
    const auto later = writeSineSfz(folder, "later");
    const juce::String gatedId{"66666666666666666666666666666666"},
        laterId{"77777777777777777777777777777777"};

    // Opened before the first document, so every hydration line after it is seen.
    const DebugLogTail log;
    applyDocument(processor, {{}, 0, 0, {{gatedId, "Gated", gated.getFullPathName()}}});
    ASSERT_TRUE(waitUntil([&] { return log.contains("Hydrating 1 library preset caches"); }));
    // The worker cannot finish before the gate opens, so this request finds it busy.
    applyDocument(processor, {{},
                              0,
                              0,
                              {{gatedId, "Gated", gated.getFullPathName()},
                               {laterId, "Later", later.getFullPathName()}}});
    // The second document asks for hydration while the first is held; the request is skipped
    // rather than queued, so Later stays unscanned.
    EXPECT_TRUE(log.contains("startBackgroundLibraryHydration skipped: already in progress"));
    gate.release();
    ASSERT_TRUE(waitForWorkers(processor));
    // Once released, the gated scan ends in a failure line, which leaves Gated's cache empty.
    EXPECT_TRUE(log.contains("Library hydration scan failed for " + gated.getFullPathName() + ": "));
    EXPECT_TRUE(processor.getLibraries()[1].presets.empty()) << "the dropped request scanned nothing";

    // A new request joins the finished thread and finds two empty caches, Gated's after its
    // failure and Later's, and scans Later to one preset.
    processor.startBackgroundLibraryHydration();
    ASSERT_TRUE(waitForWorkers(processor));
    EXPECT_TRUE(log.contains("Joining previous library hydration thread"));
    EXPECT_TRUE(log.contains("Hydrating 2 library preset caches"));
    EXPECT_EQ(processor.getLibraries()[1].presets.size(), 1u);
}

TEST_F(Hydration, ACatalogueWithEveryCacheFilledHasNothingToDo)
{
    ASSERT_TRUE(waitForWorkers(processor));
    const auto font = writeSineFont(folder, "sine.sf2");
    // The entry is applied with its preset cache already filled.
    applyDocument(processor, {{}, 0, 0, {{duoId, "Sine", font.getFullPathName(), {preset(0, 0, "Sine")}}}});
    ASSERT_TRUE(waitForWorkers(processor));
    // Opened after the catalogue's own hydration has settled, so only the explicit request below
    // is seen.
    const DebugLogTail log;
    processor.startBackgroundLibraryHydration();
    ASSERT_TRUE(waitForWorkers(processor));
    EXPECT_TRUE(log.contains("No library hydration work pending"));
    EXPECT_FALSE(log.contains("Hydrating "));
}
