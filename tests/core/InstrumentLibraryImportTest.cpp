// Import, removal and renaming of the instrument library: real files in a temporary folder, a real
// catalogue and the real library state file. The library runs alone with a recording host; the
// last test goes through the processor, as the window and the library tool use it.

#include "plugin/PluginProcessor.h"
#include "support/DebugLog.h"
#include "tests/core/ImportTestSupport.h"
#include "tests/core/RecordingLibraryHost.h"
#include "tests/core/SessionTestSupport.h"
#include "tests/core/TestFolders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using importtest::listTree;
using importtest::writeSfz;
using importtest::writeTinyWav;

namespace
{
const char* const copyMessage = "Could not copy the imported instrument files into the local library.";

class InstrumentLibraryImport : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        folder = createUniqueTestFolder("library-import");
        storage = folder.getChildFile("storage");
        stateFile = InstrumentLibrary::getGlobalLibraryStateFile();
        host = std::make_unique<RecordingLibraryHost>();
        library = &host->library;
        library->setCustomStoragePath(storage.getFullPathName());
    }
    void TearDown() override
    {
        library = nullptr;
        host.reset();
        folder.deleteRecursively();
    }

    juce::File importFolderOf(int libraryIndex) const
    {
        const auto libraries = library->getLibraries();
        auto file = juce::File(libraries.at(static_cast<size_t>(libraryIndex)).storedFilePath);
        while (file.getParentDirectory() != storage && file != file.getParentDirectory())
            file = file.getParentDirectory();
        return file;
    }

    juce::String stateText() const
    {
        return stateFile.existsAsFile() ? stateFile.loadFileAsString() : juce::String();
    }

    juce::File folder, storage, stateFile;
    std::unique_ptr<RecordingLibraryHost> host;
    InstrumentLibrary* library = nullptr;
};
} // namespace

TEST_F(InstrumentLibraryImport, SfzIsCopiedWithItsSamplesScannedListedAndSaved)
{
    const auto instrument = writeSfz(folder.getChildFile("Library/Inst/My:Strings?2.sfz"),
                                     {"../Samples/a.wav", "../Samples/b.wav"});
    ASSERT_TRUE(library->importSoundFont(instrument, false)) << library->getStatusText();
    EXPECT_EQ(library->getStatusText(), "Imported My:Strings?2 into the local library.");

    const auto libraries = library->getLibraries();
    ASSERT_EQ(libraries.size(), 1u);
    const auto& entry = libraries.front();
    const auto importFolder = importFolderOf(0);
    EXPECT_TRUE(importFolder.getFileName().endsWith("_My-Strings-2"));
    EXPECT_EQ(listTree(importFolder),
              (juce::StringArray{"Inst/My:Strings?2.sfz", "Samples/a.wav", "Samples/b.wav"}));
    EXPECT_EQ(entry.storedFilePath, importFolder.getChildFile("Inst/My:Strings?2.sfz").getFullPathName());
    EXPECT_EQ(entry.displayName, "My:Strings?2");
    EXPECT_FALSE(entry.isIncludedContent);
    EXPECT_EQ(entry.presets.size(), 1u);
    // Two separate UUIDs: the identifier is not the folder's.
    EXPECT_EQ(entry.identifier.length(), 32);
    EXPECT_TRUE(entry.identifier.containsOnly("0123456789abcdef"));
    EXPECT_FALSE(importFolder.getFileName().startsWith(entry.identifier));
    EXPECT_EQ(library->getSelectedLibraryIndex(), 0);

    // A restart reads it back from the state file.
    RecordingLibraryHost restarted;
    restarted.library.loadGlobalLibraryState();
    const auto restored = restarted.library.getLibraries();
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored.front().identifier, entry.identifier);
    EXPECT_EQ(restored.front().storedFilePath, entry.storedFilePath);
}

TEST_F(InstrumentLibraryImport, SameFileTwiceGivesTwoLibrariesAndNonAsciiNamesAFallbackFolder)
{
    const auto instrument =
        writeSmallSoundFont(folder.getChildFile(juce::CharPointer_UTF8("\xe5\xbc\xa6.sf2")));
    ASSERT_TRUE(library->importSoundFont(instrument, false));
    ASSERT_TRUE(library->importSoundFont(instrument, false));

    const auto libraries = library->getLibraries();
    ASSERT_EQ(libraries.size(), 2u);
    EXPECT_NE(libraries[0].identifier, libraries[1].identifier);
    EXPECT_NE(importFolderOf(0), importFolderOf(1));
    EXPECT_TRUE(importFolderOf(0).getFileName().endsWith("_ImportedInstrument"));
    EXPECT_EQ(library->getSelectedLibraryIndex(), 1);
}

// Every bad input gives its message and leaves the disk, the catalogue and the state file as they
// were.
TEST_F(InstrumentLibraryImport, BadInputLeavesNothingBehind)
{
    ASSERT_TRUE(library->importSoundFont(writeSmallSoundFont(folder.getChildFile("Kept.sf2")), false));
    const auto keptTree = listTree(storage);
    const auto keptState = stateText();
    ASSERT_TRUE(keptState.contains("Kept"));

    const auto source = folder.getChildFile("sources");
    const auto fifo = source.getChildFile("fifo.wav");
    source.createDirectory();
    ::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600);
    juce::File("/dev/zero").createSymbolicLink(source.getChildFile("zero.wav"), true);
    const auto unreadable = writeSmallSoundFont(source.getChildFile("Locked.sf2"));
    ::chmod(unreadable.getFullPathName().toRawUTF8(), 0);
    const auto brokenSf2 = source.getChildFile("Broken.sf2");
    brokenSf2.replaceWithText("this is no SoundFont");
    // Fits the file system as a file name, not with the UUID and "_" in front of it.
    const auto longName = source.getChildFile(juce::String::repeatedString("n", 240) + ".sf2");
    writeSmallSoundFont(source.getChildFile("long.sf2")).moveFileTo(longName);
    const auto fileInTheWay = folder.getChildFile("in the way");
    fileInTheWay.create();

    struct Case
    {
        const char* name;
        juce::File file;
        juce::String message; // a prefix for messages that name the file
        juce::File storageFolder = {};
    };
    const juce::String onlySf2AndSfz = "Only .sf2, .sf3 and .sfz files can be imported.";
    const juce::String cannotCreateStorage = "Could not create the local instrument library folder.";
    std::vector<Case> cases = {
        {"missing file", source.getChildFile("absent.sf2"), onlySf2AndSfz},
        {"wrong extension", writeTinyWav(source.getChildFile("sample.wav")), onlySf2AndSfz},
        {"folder named like a bank", source.getChildFile("x.sf2"), onlySf2AndSfz},
        {"missing sample", writeSfz(source.getChildFile("Gap.sfz"), {"a.wav"}),
         "Missing sample referenced by Gap.sfz"},
        {"sample is a FIFO", writeSfz(source.getChildFile("Fifo.sfz"), {"fifo.wav"}), copyMessage},
        {"sample links to a device", writeSfz(source.getChildFile("Zero.sfz"), {"zero.wav"}), copyMessage},
        {"not a SoundFont", brokenSf2, "", {}},
        {"storage is a file", writeSmallSoundFont(source.getChildFile("A.sf2")), cannotCreateStorage,
         fileInTheWay},
        {"storage below a file", writeSmallSoundFont(source.getChildFile("B.sf2")), cannotCreateStorage,
         fileInTheWay.getChildFile("storage")},
        {"name too long", longName, "Could not create a local folder for the imported instrument."},
    };
    source.getChildFile("x.sf2").createDirectory();
    source.getChildFile("Gap.sfz").replaceWithText("<region> sample=a.wav\n");
    source.getChildFile("a.wav").deleteFile();
    if (::geteuid() != 0) // the superuser reads every file
        cases.push_back({"unreadable source", unreadable, copyMessage});

    for (const auto& c : cases)
    {
        library->setCustomStoragePath(c.storageFolder == juce::File() ? storage.getFullPathName()
                                                                      : c.storageFolder.getFullPathName());
        EXPECT_FALSE(library->importSoundFont(c.file, false)) << c.name;
        const auto status = library->getStatusText();
        if (c.message.isEmpty())
            EXPECT_TRUE(status.isNotEmpty() && !status.startsWith("Imported")) << c.name << ": " << status;
        else
            EXPECT_TRUE(status.startsWith(c.message)) << c.name << ": " << status;
        EXPECT_EQ(listTree(storage), keptTree) << c.name;
        EXPECT_EQ(library->getLibraries().size(), 1u) << c.name;
        EXPECT_EQ(stateText(), keptState) << c.name;
        EXPECT_FALSE(fileInTheWay.isDirectory()) << c.name;
    }
}

// The last file of a drop asks the host to load it; removing the library that plays asks the host
// to unload it while its files are still there, and only then deletes them.
TEST_F(InstrumentLibraryImport, ImportWithLoadAsksForTheLoadAndRemovalUnloadsBeforeDeleting)
{
    const auto instrument = writeSfz(folder.getChildFile("Kit/Inst/Kit.sfz"), {"../Samples/s.wav"});
    ASSERT_TRUE(library->importSoundFont(instrument, true)) << library->getStatusText();
    EXPECT_EQ(host->loadRequests, std::vector<int>{0});
    EXPECT_EQ(library->getStatusText(), "Imported and loaded Kit.");

    const auto stored = library->getLibraries().at(0).storedFilePath;
    const auto importFolder = importFolderOf(0);
    EXPECT_EQ(library->getCurrentSoundFontPath(), stored);
    EXPECT_TRUE(stateText().contains(stored));

    bool filesThereAtUnload = false;
    host->onUnload = [&]
    {
        filesThereAtUnload = juce::File(stored).existsAsFile();
    };
    library->removeImportedLibrary(0);
    EXPECT_EQ(host->unloads, 1);
    EXPECT_TRUE(filesThereAtUnload);
    EXPECT_EQ(library->getStatusText(), "Removed Kit from the local library.");
    EXPECT_TRUE(library->getCurrentSoundFontPath().isEmpty());
    EXPECT_EQ(library->getSelectedLibraryIndex(), -1);
    EXPECT_FALSE(importFolder.exists());
    EXPECT_TRUE(instrument.existsAsFile());
}

TEST_F(InstrumentLibraryImport, RemovalAdjustsSelectionAndFavouritesAndDeletesTheImportFolder)
{
    for (const auto* name : {"A.sf2", "B.sf2", "C.sf2"})
        ASSERT_TRUE(library->importSoundFont(writeSmallSoundFont(folder.getChildFile(name)), false));
    const auto folderOfC = importFolderOf(2);
    const auto identifierOfB = library->getLibraries()[1].identifier;
    library->toggleFavoriteInstrument(1, 0, 0);
    library->toggleFavoriteInstrument(2, 0, 0);
    ASSERT_EQ(library->getFavorites().size(), 2u);

    // The last of three is selected; removing it selects the new last one.
    ASSERT_EQ(library->getSelectedLibraryIndex(), 2);
    library->removeImportedLibrary(2);
    EXPECT_EQ(library->getStatusText(), "Removed C from the local library.");
    EXPECT_FALSE(folderOfC.exists());
    EXPECT_EQ(library->getSelectedLibraryIndex(), 1);
    ASSERT_EQ(library->getFavorites().size(), 1u);
    EXPECT_EQ(library->getFavorites()[0].libraryIdentifier, identifierOfB);
    EXPECT_FALSE(stateText().contains("\"C\""));

    // Removing before the selection moves it up with its library.
    library->removeImportedLibrary(0);
    EXPECT_EQ(library->getSelectedLibraryIndex(), 0);
    EXPECT_EQ(library->getLibraries()[0].identifier, identifierOfB);

    // Out of range: nothing changes, not even the status.
    library->removeImportedLibrary(1);
    library->removeImportedLibrary(-1);
    EXPECT_EQ(library->getLibraries().size(), 1u);
    EXPECT_EQ(library->getStatusText(), "Removed A from the local library.");

    library->removeImportedLibrary(0);
    EXPECT_EQ(library->getSelectedLibraryIndex(), -1);
    EXPECT_TRUE(library->getLibraries().empty());
    EXPECT_TRUE(listTree(storage).isEmpty());
    EXPECT_TRUE(storage.isDirectory());
}

TEST_F(InstrumentLibraryImport, RemovalAfterTheStorageSettingChangedDeletesTheOldImportFolder)
{
    const auto instrument = writeSfz(folder.getChildFile("Set/Inst/Kit.sfz"), {"../Samples/k.wav"});
    ASSERT_TRUE(library->importSoundFont(instrument, false));
    const auto importFolder = importFolderOf(0);

    library->setCustomStoragePath(folder.getChildFile("other storage").getFullPathName());
    library->removeImportedLibrary(0);
    // The whole import goes, samples included, though the SFZ lies in a subfolder of it.
    EXPECT_FALSE(importFolder.exists());
    EXPECT_TRUE(storage.isDirectory());
    EXPECT_TRUE(instrument.existsAsFile());
}

// A library can arrive from a session or a state file with any path; removing it never deletes
// the user's own files, and included sounds are refused.
TEST_F(InstrumentLibraryImport, RemovalKeepsFilesNoImportMadeAndRefusesIncludedSounds)
{
    const auto ownBank = writeSmallSoundFont(folder.getChildFile("My Banks/Own.sf2"));
    const auto storedBank = writeSmallSoundFont(storage.getChildFile("Loose.sf2"));
    juce::ValueTree state("OrvalisState");
    juce::ValueTree list("ImportedLibraries");
    const std::tuple<const char*, juce::File, bool> entries[] = {
        {"Own", ownBank, false}, {"Loose", storedBank, false}, {"Starter", ownBank, true}};
    for (const auto& [name, file, included] : entries)
    {
        juce::ValueTree library("ImportedLibrary");
        library.setProperty("identifier", juce::Uuid().toString(), nullptr);
        library.setProperty("displayName", name, nullptr);
        library.setProperty("storedFilePath", file.getFullPathName(), nullptr);
        library.setProperty("isIncludedContent", included, nullptr);
        list.appendChild(library, nullptr);
    }
    state.appendChild(list, nullptr);
    library->deserialiseImportedLibraries(state);
    ASSERT_EQ(library->getLibraries().size(), 3u);

    library->removeImportedLibrary(2);
    EXPECT_EQ(library->getStatusText(),
              "Included sounds are managed by corvilane and cannot be removed here.");
    library->renameImportedLibrary(2, "Mine");
    EXPECT_EQ(library->getStatusText(), "Included sounds keep their built-in names.");
    EXPECT_EQ(library->getLibraries()[2].displayName, "Starter");

    library->removeImportedLibrary(1);
    library->removeImportedLibrary(0);
    EXPECT_EQ(library->getStatusText(), "Removed Own from the local library.");
    ASSERT_EQ(library->getLibraries().size(), 1u);
    EXPECT_TRUE(ownBank.existsAsFile());
    EXPECT_TRUE(storedBank.existsAsFile());
}

TEST_F(InstrumentLibraryImport, RenameTrimsAndRefusesBlankNames)
{
    ASSERT_TRUE(library->importSoundFont(writeSmallSoundFont(folder.getChildFile("Pad.sf2")), false));
    const auto importFolder = importFolderOf(0);

    library->renameImportedLibrary(0, "  Warm Pad \t");
    EXPECT_EQ(library->getStatusText(), "Renamed imported library to Warm Pad.");
    EXPECT_EQ(library->getLibraries()[0].displayName, "Warm Pad");
    EXPECT_TRUE(stateText().contains("Warm Pad"));
    EXPECT_TRUE(importFolder.isDirectory()); // the folder keeps its name

    library->renameImportedLibrary(0, "   ");
    EXPECT_EQ(library->getStatusText(), "Library name cannot be empty.");
    EXPECT_EQ(library->getLibraries()[0].displayName, "Warm Pad");

    library->renameImportedLibrary(3, "Nowhere");
    EXPECT_EQ(library->getStatusText(), "Library name cannot be empty.");
}

namespace
{
// The same operations through the processor, which owns a library whose host is the processor
// itself: a load really plays, a removal really unloads the engine.
class ProcessorImport : public InstrumentLibraryImport
{
protected:
    void SetUp() override
    {
        InstrumentLibraryImport::SetUp();
        processor = std::make_unique<OrvalisAudioProcessor>();
        processor->setCustomStoragePath(storage.getFullPathName());
        library = &processor->getLibrary();
    }
    void TearDown() override
    {
        library = nullptr;
        processor.reset();
        InstrumentLibraryImport::TearDown();
    }

    std::unique_ptr<OrvalisAudioProcessor> processor;
};
} // namespace

// The last file of a drop is loaded at once; removing the library that plays unloads it before its
// files are deleted.
TEST_F(ProcessorImport, ImportWithLoadPlaysTheCopyAndRemovingItUnloadsFirst)
{
    const auto instrument = writeSfz(folder.getChildFile("Kit/Inst/Kit.sfz"), {"../Samples/s.wav"});
    ASSERT_TRUE(processor->importSoundFont(instrument, true)) << processor->getStatusText();
    ASSERT_TRUE(sessiontest::waitForRestore(*processor));
    EXPECT_TRUE(getDebugLogFile().loadFileAsString().contains("status: Imported and loaded Kit."));

    const auto stored = processor->getLibraries().at(0).storedFilePath;
    const auto importFolder = importFolderOf(0);
    EXPECT_EQ(processor->getCurrentSoundFontPath(), stored);
    EXPECT_EQ(processor->getEngine().getMode(), EngineMode::Sfz);
    EXPECT_EQ(processor->getEngine().getLoadedFile(), stored);
    EXPECT_TRUE(stateText().contains(stored));

    processor->removeImportedLibrary(0);
    EXPECT_EQ(processor->getStatusText(), "Removed Kit from the local library.");
    EXPECT_EQ(processor->getEngine().getMode(), EngineMode::None);
    EXPECT_TRUE(processor->getCurrentSoundFontPath().isEmpty());
    EXPECT_EQ(processor->getSelectedLibraryIndex(), -1);
    EXPECT_FALSE(importFolder.exists());
    EXPECT_TRUE(instrument.existsAsFile());
}

TEST_F(ProcessorImport, CompressedBankIsCopiedAloneScannedAndLoaded)
{
    const auto bank = writeSmallCompressedSoundFont(folder.getChildFile("Banks/Choir.SF3"));
    writeSmallSoundFont(folder.getChildFile("Banks/Neighbour.sf2"));
    ASSERT_TRUE(processor->importSoundFont(bank, true)) << processor->getStatusText();
    ASSERT_TRUE(sessiontest::waitForRestore(*processor));
    EXPECT_TRUE(getDebugLogFile().loadFileAsString().contains("status: Imported and loaded Choir."));

    const auto libraries = processor->getLibraries();
    ASSERT_EQ(libraries.size(), 1u);
    EXPECT_EQ(listTree(importFolderOf(0)), juce::StringArray{"Choir.SF3"});
    ASSERT_EQ(libraries[0].presets.size(), 1u);
    EXPECT_EQ(libraries[0].presets[0].name, "Sine");
    EXPECT_EQ(processor->getEngine().getMode(), EngineMode::SoundFont2);
    EXPECT_EQ(processor->getEngine().getLoadedFile(), libraries[0].storedFilePath);
}
