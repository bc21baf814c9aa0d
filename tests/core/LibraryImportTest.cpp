// The import's rules without a processor: required files, folder names, the layout below the import
// folder and the staging copy, on real files in a temporary folder.

#include "library/LibraryImport.h"
#include "tests/core/ImportTestSupport.h"
#include "tests/core/TestFolders.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using importtest::listTree;
using importtest::writeSfz;

namespace
{
const juce::String uuidDigits = "0123456789abcdef0123456789abcdef";

class LibraryImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = createUniqueTestFolder("library-import");
        storage = folder.getChildFile("storage");
        storage.createDirectory();
    }
    void TearDown() override { folder.deleteRecursively(); }

    // Collects and stages instrument; expects both steps to succeed and returns the import folder.
    juce::File stage(const juce::File& instrument, juce::File& stagedOut)
    {
        std::vector<juce::File> files;
        juce::String error;
        EXPECT_TRUE(collectRequiredImportFiles(instrument, files, error)) << error;
        juce::File importFolder;
        EXPECT_TRUE(stageImportFiles(instrument, files, storage, uuidDigits, importFolder, stagedOut, error))
            << error;
        return importFolder;
    }

    juce::File folder, storage;
};
} // namespace

TEST(ImportFolderName, SanitisesReservedAndNonAsciiCharacters)
{
    const std::pair<juce::String, juce::String> cases[] = {
        {"My:Bank?2", "My-Bank-2"},
        {"Grand Piano", "Grand Piano"},
        {"a\\b/c*d\"e<f>g|h", "a-b-c-d-e-f-g-h"},
        {"v1.2_final (wet)", "v1.2_final wet"},
        {juce::CharPointer_UTF8("\xc3\x9c"
                                "ber Strings"),
         "ber Strings"},
        {juce::CharPointer_UTF8("\xe5\xbc\xa6\xe6\xa5\xbd"), "ImportedInstrument"},
        {"", "ImportedInstrument"},
    };
    for (const auto& [baseName, expected] : cases)
        EXPECT_EQ(sanitiseImportFolderName(baseName), expected) << baseName;
}

TEST(ImportFolderName, RecognisesOnlyTheImportShape)
{
    const std::pair<juce::String, bool> cases[] = {
        {uuidDigits + "_Grand Piano", true},
        {uuidDigits + "_x", true},
        {uuidDigits + "_", false},                         // no name
        {uuidDigits + "-Grand", false},                    // wrong separator
        {"0123456789ABCDEF0123456789abcdef_Grand", false}, // upper case digits
        {"0123456789abcdef0123456789abcde_Grand", false},  // 31 digits
        {"g123456789abcdef0123456789abcdef_Grand", false}, // not hex
        {"included-0123456789abcdef01234567", false},
        {"Samples", false},
        {"", false},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(isImportFolderName(name), expected) << name;
}

TEST(ImportLayout, CommonRootIsTheDeepestSharedFolder)
{
    struct Case
    {
        std::vector<juce::String> files;
        juce::String root;
    };
    const Case cases[] = {
        {{"/a/b/i.sfz"}, "/a/b"},
        {{"/a/b/i.sfz", "/a/b/Samples/x/s.wav"}, "/a/b"},
        {{"/a/b/Inst/i.sfz", "/a/b/Samples/s.wav"}, "/a/b"},
        {{"/a/b/c/d/i.sfz", "/a/z/y/s.wav", "/a/b/c/t.wav"}, "/a"},
        {{"/a/i.sfz", "/z/s.wav"}, "/"},
        {{"/A/b/i.sfz", "/a/B/c/s.wav"}, "/A/b"}, // compared without regard to case
    };
    for (const auto& c : cases)
    {
        std::vector<juce::File> files;
        for (const auto& path : c.files)
            files.emplace_back(path);
        EXPECT_EQ(findCommonImportRoot(files).getFullPathName(), c.root) << c.files.front();
    }
    EXPECT_EQ(findCommonImportRoot({}), juce::File());
}

TEST(ImportLayout, RelativePathsStayBelowTheImportFolder)
{
    const juce::File root("/a/b");
    EXPECT_EQ(getImportRelativePath(juce::File("/a/b/Inst/i.sfz"), root), "Inst/i.sfz");
    EXPECT_EQ(getImportRelativePath(juce::File("/a/b/s.wav"), root), "s.wav");
    // A file outside the root keeps only its name rather than climbing out of the import folder.
    EXPECT_EQ(getImportRelativePath(juce::File("/a/c/s.wav"), root), "s.wav");
    EXPECT_EQ(getImportRelativePath(juce::File("/a/b"), root), "b");
}

TEST_F(LibraryImport, Sf2IsCopiedAloneIntoAFolderNamedAfterIt)
{
    const auto instrument = writeSmallSoundFont(folder.getChildFile("source/My:Bank?2.sf2"));
    juce::File staged;
    const auto importFolder = stage(instrument, staged);

    EXPECT_EQ(importFolder.getFileName(), uuidDigits + "_My-Bank-2");
    EXPECT_EQ(importFolder.getParentDirectory(), storage);
    EXPECT_EQ(staged, importFolder.getChildFile("My:Bank?2.sf2"));
    EXPECT_EQ(listTree(importFolder), juce::StringArray{"My:Bank?2.sf2"});
    juce::MemoryBlock original, copy;
    instrument.loadFileAsData(original);
    staged.loadFileAsData(copy);
    EXPECT_EQ(original, copy);
}

TEST_F(LibraryImport, SfzKeepsItsSiblingSamplesFolderAndIncludes)
{
    const auto source = folder.getChildFile("Strings Library");
    source.getChildFile("Inst/common.sfzh").create();
    source.getChildFile("Inst/common.sfzh").replaceWithText("// shared opcodes\n");
    const auto instrument = writeSfz(source.getChildFile("Inst/Strings.sfz"),
                                     {"../Samples/a.wav", "../Samples/b.wav", "../Samples/a.wav"});
    instrument.replaceWithText("#include \"common.sfzh\"\n" + instrument.loadFileAsString());
    juce::File staged;
    const auto importFolder = stage(instrument, staged);

    EXPECT_EQ(listTree(importFolder),
              (juce::StringArray{"Inst/Strings.sfz", "Inst/common.sfzh", "Samples/a.wav", "Samples/b.wav"}));
    EXPECT_EQ(staged, importFolder.getChildFile("Inst/Strings.sfz"));
}

TEST_F(LibraryImport, DefinedPathsAreFollowedAndGeneratorsNeedNothing)
{
    const auto source = folder.getChildFile("Pads");
    importtest::writeTinyWav(source.getChildFile("Samples/warm.wav"));
    importtest::writeTinyWav(source.getChildFile("Samples/unused.wav")); // named by no region
    source.getChildFile("Parts/layer.sfzh").create();
    source.getChildFile("Parts/layer.sfzh").replaceWithText("<region> sample=$DIR/warm.wav\n");
    const auto instrument = source.getChildFile("Pad.sfz");
    instrument.replaceWithText("#define $DIR Samples\n#define $PARTS Parts\n"
                               "<region> sample=*sine\n<region> sample=*noise\n"
                               "#include \"$PARTS/layer.sfzh\"\n");
    juce::File staged;
    const auto importFolder = stage(instrument, staged);

    EXPECT_EQ(listTree(importFolder), (juce::StringArray{"Pad.sfz", "Parts/layer.sfzh", "Samples/warm.wav"}));
}

TEST_F(LibraryImport, FarAwaySamplesKeepTheirRelativeLayout)
{
    const auto sample = importtest::writeTinyWav(folder.getChildFile("elsewhere/deep/s.wav"));
    const auto instrument = writeSfz(folder.getChildFile("here/a/b/Lead.sfz"), {sample.getFullPathName()});
    juce::File staged;
    const auto importFolder = stage(instrument, staged);

    EXPECT_EQ(listTree(importFolder), (juce::StringArray{"elsewhere/deep/s.wav", "here/a/b/Lead.sfz"}));
    EXPECT_EQ(staged, importFolder.getChildFile("here/a/b/Lead.sfz"));
}

TEST_F(LibraryImport, CollectingReportsMissingFilesAndSfzErrors)
{
    std::vector<juce::File> files;
    juce::String error;
    EXPECT_FALSE(collectRequiredImportFiles(folder.getChildFile("gone.sf2"), files, error));
    EXPECT_EQ(error, "The selected instrument file does not exist.");

    const auto missingSample = folder.getChildFile("Missing.sfz");
    missingSample.replaceWithText("<region> sample=nothing.wav\n");
    EXPECT_FALSE(collectRequiredImportFiles(missingSample, files, error));
    EXPECT_TRUE(error.startsWith("Missing sample referenced by Missing.sfz")) << error;
}

// Each failure leaves the storage folder exactly as it was: empty.
TEST_F(LibraryImport, FailedStagingLeavesNothingBehind)
{
    const auto instrument = writeSfz(folder.getChildFile("src/Pad.sfz"), {"s1.wav", "s2.wav"});
    std::vector<juce::File> files;
    juce::String error;
    ASSERT_TRUE(collectRequiredImportFiles(instrument, files, error)) << error;

    int copies = 0;
    const RegularFileCopier diskFullOnSecond = [&](const juce::File& from, const juce::File& to)
    {
        return ++copies < 2 && copyRegularFile(from, to);
    };
    const RegularFileCopier sourceVanishes = [&](const juce::File& from, const juce::File& to)
    {
        from.deleteFile(); // gone between the check and the copy
        return copyRegularFile(from, to);
    };

    struct Case
    {
        const char* name;
        juce::File instrument;
        std::vector<juce::File> files;
        RegularFileCopier copier;
        juce::String message;
    };
    const auto copyMessage = "Could not copy the imported instrument files into the local library.";
    const Case cases[] = {
        {"disk full", instrument, files, diskFullOnSecond, copyMessage},
        {"source missing",
         instrument,
         {instrument, folder.getChildFile("src/nothing.wav")},
         copyRegularFile,
         copyMessage},
        {"nothing staged", folder.getChildFile("src/Other.sfz"), files, copyRegularFile,
         "The imported instrument could not be staged into the local library."},
        {"name too long", folder.getChildFile("src/" + juce::String::repeatedString("n", 300) + ".sfz"),
         files, copyRegularFile, "Could not create a local folder for the imported instrument."},
    };
    for (const auto& c : cases)
    {
        juce::File importFolder, staged;
        juce::String message;
        EXPECT_FALSE(stageImportFiles(c.instrument, c.files, storage, uuidDigits, importFolder, staged,
                                      message, c.copier))
            << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_TRUE(listTree(storage).isEmpty()) << c.name;
        EXPECT_EQ(storage.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0) << c.name;
    }
}

TEST_F(LibraryImport, AFileInTheWayOfASubfolderFailsTheStructure)
{
    const auto instrument = writeSfz(folder.getChildFile("src/Inst/Keys.sfz"), {"../Samples/k.wav"});
    std::vector<juce::File> files;
    juce::String error;
    ASSERT_TRUE(collectRequiredImportFiles(instrument, files, error));

    // The copier puts a file where the Samples folder belongs before the second copy needs it.
    const RegularFileCopier blockSamples = [&](const juce::File& from, const juce::File& to)
    {
        to.getParentDirectory().getSiblingFile("Samples").create();
        return copyRegularFile(from, to);
    };
    juce::File importFolder, staged;
    EXPECT_FALSE(
        stageImportFiles(instrument, files, storage, uuidDigits, importFolder, staged, error, blockSamples));
    EXPECT_EQ(error, "Could not create the imported instrument folder structure.");
    EXPECT_EQ(storage.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
}

TEST_F(LibraryImport, CopiesRegularFilesAndLinksToThemButNeverDevicesOrFifos)
{
    juce::MemoryBlock bytes((3 << 20) + 5); // more than one read/write chunk
    juce::Random random(7);
    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = static_cast<char>(random.nextInt(256));
    const auto regular = folder.getChildFile("big.wav");
    regular.replaceWithData(bytes.getData(), bytes.getSize());
    const auto link = folder.getChildFile("link.wav");
    ASSERT_TRUE(regular.createSymbolicLink(link, true));
    const auto fifo = folder.getChildFile("fifo.wav");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto linkToDevice = folder.getChildFile("zero.wav");
    ASSERT_TRUE(juce::File("/dev/zero").createSymbolicLink(linkToDevice, true));

    const std::pair<juce::File, bool> cases[] = {
        {regular, true},
        {link, true},
        {fifo, false},
        {linkToDevice, false},
        {juce::File("/dev/zero"), false},
        {folder, false},
        {folder.getChildFile("absent.wav"), false},
    };
    for (const auto& [source, copies] : cases)
    {
        const auto destination = storage.getChildFile("copy.wav");
        EXPECT_EQ(isRegularFile(source), copies) << source.getFullPathName();
        EXPECT_EQ(copyRegularFile(source, destination), copies) << source.getFullPathName();
        EXPECT_EQ(destination.existsAsFile(), copies) << source.getFullPathName();
        if (copies)
        {
            juce::MemoryBlock copy;
            destination.loadFileAsData(copy);
            EXPECT_EQ(copy, bytes);
        }
        destination.deleteFile();
    }
}

// A full disk, made real with a file size limit: the copy fails and leaves no partial file.
TEST_F(LibraryImport, CopyThatRunsOutOfSpaceFailsAndRemovesThePartialFile)
{
    const auto source = folder.getChildFile("big.wav");
    source.replaceWithData(juce::MemoryBlock(2 << 20, true).getData(), 2 << 20);
    const auto destination = storage.getChildFile("big.wav");

    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    limited.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool copied = copyRegularFile(source, destination);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(copied);
    EXPECT_FALSE(destination.exists());
}
