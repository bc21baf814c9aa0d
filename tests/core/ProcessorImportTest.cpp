// Import, removal and renaming through the processor, as the window and the library tool use them:
// real files in a temporary folder, a real catalogue and the real library state file.

#include "plugin/PluginProcessor.h"
#include "support/DebugLog.h"
#include "tests/core/ImportTestSupport.h"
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

class ProcessorImport : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        folder = createUniqueTestFolder("processor-import");
        storage = folder.getChildFile("storage");
        stateFile = OrvalisAudioProcessor::getGlobalLibraryStateFile();
        processor = std::make_unique<OrvalisAudioProcessor>();
        processor->setCustomStoragePath(storage.getFullPathName());
    }
    void TearDown() override
    {
        processor.reset();
        folder.deleteRecursively();
    }

    juce::File importFolderOf(int libraryIndex) const
    {
        const auto libraries = processor->getLibraries();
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
    std::unique_ptr<OrvalisAudioProcessor> processor;
};
} // namespace

TEST_F(ProcessorImport, SfzIsCopiedWithItsSamplesScannedListedAndSaved)
{
    const auto instrument = writeSfz(folder.getChildFile("Library/Inst/My:Strings?2.sfz"),
                                     {"../Samples/a.wav", "../Samples/b.wav"});
    ASSERT_TRUE(processor->importSoundFont(instrument, false)) << processor->getStatusText();
    EXPECT_EQ(processor->getStatusText(), "Imported My:Strings?2 into the local library.");

    const auto libraries = processor->getLibraries();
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
    EXPECT_EQ(processor->getSelectedLibraryIndex(), 0);

    // A restart reads it back from the state file.
    processor = std::make_unique<OrvalisAudioProcessor>();
    const auto restored = processor->getLibraries();
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored.front().identifier, entry.identifier);
    EXPECT_EQ(restored.front().storedFilePath, entry.storedFilePath);
}

TEST_F(ProcessorImport, SameFileTwiceGivesTwoLibrariesAndNonAsciiNamesAFallbackFolder)
{
    const auto instrument =
        writeSmallSoundFont(folder.getChildFile(juce::CharPointer_UTF8("\xe5\xbc\xa6.sf2")));
    ASSERT_TRUE(processor->importSoundFont(instrument, false));
    ASSERT_TRUE(processor->importSoundFont(instrument, false));

    const auto libraries = processor->getLibraries();
    ASSERT_EQ(libraries.size(), 2u);
    EXPECT_NE(libraries[0].identifier, libraries[1].identifier);
    EXPECT_NE(importFolderOf(0), importFolderOf(1));
    EXPECT_TRUE(importFolderOf(0).getFileName().endsWith("_ImportedInstrument"));
    EXPECT_EQ(processor->getSelectedLibraryIndex(), 1);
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

// Every bad input gives its message and leaves the disk, the catalogue and the state file as they
// were.
TEST_F(ProcessorImport, BadInputLeavesNothingBehind)
{
    ASSERT_TRUE(processor->importSoundFont(writeSmallSoundFont(folder.getChildFile("Kept.sf2")), false));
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
        processor->setCustomStoragePath(c.storageFolder == juce::File() ? storage.getFullPathName()
                                                                        : c.storageFolder.getFullPathName());
        EXPECT_FALSE(processor->importSoundFont(c.file, false)) << c.name;
        const auto status = processor->getStatusText();
        if (c.message.isEmpty())
            EXPECT_TRUE(status.isNotEmpty() && !status.startsWith("Imported")) << c.name << ": " << status;
        else
            EXPECT_TRUE(status.startsWith(c.message)) << c.name << ": " << status;
        EXPECT_EQ(listTree(storage), keptTree) << c.name;
        EXPECT_EQ(processor->getLibraries().size(), 1u) << c.name;
        EXPECT_EQ(stateText(), keptState) << c.name;
        EXPECT_FALSE(fileInTheWay.isDirectory()) << c.name;
    }
}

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

TEST_F(ProcessorImport, RemovalAdjustsSelectionAndFavouritesAndDeletesTheImportFolder)
{
    for (const auto* name : {"A.sf2", "B.sf2", "C.sf2"})
        ASSERT_TRUE(processor->importSoundFont(writeSmallSoundFont(folder.getChildFile(name)), false));
    const auto folderOfC = importFolderOf(2);
    const auto identifierOfB = processor->getLibraries()[1].identifier;
    processor->toggleFavoriteInstrument(1, 0, 0);
    processor->toggleFavoriteInstrument(2, 0, 0);
    ASSERT_EQ(processor->getFavorites().size(), 2u);

    // The last of three is selected; removing it selects the new last one.
    ASSERT_EQ(processor->getSelectedLibraryIndex(), 2);
    processor->removeImportedLibrary(2);
    EXPECT_EQ(processor->getStatusText(), "Removed C from the local library.");
    EXPECT_FALSE(folderOfC.exists());
    EXPECT_EQ(processor->getSelectedLibraryIndex(), 1);
    ASSERT_EQ(processor->getFavorites().size(), 1u);
    EXPECT_EQ(processor->getFavorites()[0].libraryIdentifier, identifierOfB);
    EXPECT_FALSE(stateText().contains("\"C\""));

    // Removing before the selection moves it up with its library.
    processor->removeImportedLibrary(0);
    EXPECT_EQ(processor->getSelectedLibraryIndex(), 0);
    EXPECT_EQ(processor->getLibraries()[0].identifier, identifierOfB);

    // Out of range: nothing changes, not even the status.
    processor->removeImportedLibrary(1);
    processor->removeImportedLibrary(-1);
    EXPECT_EQ(processor->getLibraries().size(), 1u);
    EXPECT_EQ(processor->getStatusText(), "Removed A from the local library.");

    processor->removeImportedLibrary(0);
    EXPECT_EQ(processor->getSelectedLibraryIndex(), -1);
    EXPECT_TRUE(processor->getLibraries().empty());
    EXPECT_TRUE(listTree(storage).isEmpty());
    EXPECT_TRUE(storage.isDirectory());
}

TEST_F(ProcessorImport, RemovalAfterTheStorageSettingChangedDeletesTheOldImportFolder)
{
    const auto instrument = writeSfz(folder.getChildFile("Set/Inst/Kit.sfz"), {"../Samples/k.wav"});
    ASSERT_TRUE(processor->importSoundFont(instrument, false));
    const auto importFolder = importFolderOf(0);

    processor->setCustomStoragePath(folder.getChildFile("other storage").getFullPathName());
    processor->removeImportedLibrary(0);
    // The whole import goes, samples included, though the SFZ lies in a subfolder of it.
    EXPECT_FALSE(importFolder.exists());
    EXPECT_TRUE(storage.isDirectory());
    EXPECT_TRUE(instrument.existsAsFile());
}

// A library can arrive from a session or a state file with any path; removing it never deletes
// the user's own files, and included sounds are refused.
TEST_F(ProcessorImport, RemovalKeepsFilesNoImportMadeAndRefusesIncludedSounds)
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
    processor->deserialiseImportedLibraries(state);
    ASSERT_EQ(processor->getLibraries().size(), 3u);

    processor->removeImportedLibrary(2);
    EXPECT_EQ(processor->getStatusText(),
              "Included sounds are managed by corvilane and cannot be removed here.");
    processor->renameImportedLibrary(2, "Mine");
    EXPECT_EQ(processor->getStatusText(), "Included sounds keep their built-in names.");
    EXPECT_EQ(processor->getLibraries()[2].displayName, "Starter");

    processor->removeImportedLibrary(1);
    processor->removeImportedLibrary(0);
    EXPECT_EQ(processor->getStatusText(), "Removed Own from the local library.");
    ASSERT_EQ(processor->getLibraries().size(), 1u);
    EXPECT_TRUE(ownBank.existsAsFile());
    EXPECT_TRUE(storedBank.existsAsFile());
}

TEST_F(ProcessorImport, RenameTrimsAndRefusesBlankNames)
{
    ASSERT_TRUE(processor->importSoundFont(writeSmallSoundFont(folder.getChildFile("Pad.sf2")), false));
    const auto importFolder = importFolderOf(0);

    processor->renameImportedLibrary(0, "  Warm Pad \t");
    EXPECT_EQ(processor->getStatusText(), "Renamed imported library to Warm Pad.");
    EXPECT_EQ(processor->getLibraries()[0].displayName, "Warm Pad");
    EXPECT_TRUE(stateText().contains("Warm Pad"));
    EXPECT_TRUE(importFolder.isDirectory()); // the folder keeps its name

    processor->renameImportedLibrary(0, "   ");
    EXPECT_EQ(processor->getStatusText(), "Library name cannot be empty.");
    EXPECT_EQ(processor->getLibraries()[0].displayName, "Warm Pad");

    processor->renameImportedLibrary(3, "Nowhere");
    EXPECT_EQ(processor->getStatusText(), "Library name cannot be empty.");
}
