// Removal deletes an import folder and nothing else: never a user's own file, never through a link.

#include "library/ImportedLibraryPayload.h"
#include "tests/core/ImportTestSupport.h"
#include "tests/core/TestFolders.h"

#include <gtest/gtest.h>

using importtest::listTree;

namespace
{
const juce::String importName = "0123456789abcdef0123456789abcdef_Strings";

class ImportedLibraryPayload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = createUniqueTestFolder("library-payload");
        storage = folder.getChildFile("storage");
        importFolder = storage.getChildFile(importName);
        for (const auto* path : {"Inst/Strings.sfz", "Samples/a.wav", "Samples/b.wav"})
            importFolder.getChildFile(path).create();
        userFile = folder.getChildFile("My Banks/Own.sf2");
        userFile.create();
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder, storage, importFolder, userFile;
};
} // namespace

TEST_F(ImportedLibraryPayload, FindsTheNearestImportFolderByName)
{
    EXPECT_EQ(findImportFolderHolding(importFolder.getChildFile("Inst/Strings.sfz")), importFolder);
    EXPECT_EQ(findImportFolderHolding(importFolder), importFolder);
    EXPECT_EQ(findImportFolderHolding(importFolder.getChildFile("gone/missing.sf2")), importFolder);
    EXPECT_EQ(findImportFolderHolding(userFile), juce::File());
    EXPECT_EQ(findImportFolderHolding(juce::File()), juce::File());
}

TEST_F(ImportedLibraryPayload, DeletesTheWholeImportFolderOfAFileInASubfolder)
{
    deleteImportedLibraryPayload(importFolder.getChildFile("Inst/Strings.sfz").getFullPathName(), storage);
    EXPECT_FALSE(importFolder.exists());
    EXPECT_TRUE(storage.isDirectory());
}

TEST_F(ImportedLibraryPayload, DeletesAnImportMadeIntoAnEarlierStorageFolder)
{
    const auto newStorage = folder.getChildFile("new storage");
    newStorage.createDirectory();
    deleteImportedLibraryPayload(importFolder.getChildFile("Inst/Strings.sfz").getFullPathName(), newStorage);
    EXPECT_FALSE(importFolder.exists());
    EXPECT_TRUE(storage.isDirectory());
}

// Paths that name no import: every file stays on disk.
TEST_F(ImportedLibraryPayload, LeavesEverythingWhenNoImportFolderHoldsThePath)
{
    const auto storageNamedLikeAnImport = folder.getChildFile(importName);
    const juce::String cases[] = {
        userFile.getFullPathName(),
        userFile.getParentDirectory().getFullPathName(),
        storage.getChildFile("loose.sf2").getFullPathName(),
        // Climbs out of the import folder with ".." to the user's file.
        importFolder.getFullPathName() + "/../../My Banks/Own.sf2",
        "",
        "relative/" + importName + "/x.sf2",
    };
    storage.getChildFile("loose.sf2").create();
    for (const auto& path : cases)
    {
        deleteImportedLibraryPayload(path, storage);
        EXPECT_TRUE(userFile.existsAsFile()) << path;
        EXPECT_TRUE(storage.getChildFile("loose.sf2").existsAsFile()) << path;
        EXPECT_EQ(listTree(importFolder).size(), 3) << path;
    }

    // A storage folder that happens to have the import shape is never deleted.
    storageNamedLikeAnImport.getChildFile("x.sf2").create();
    deleteImportedLibraryPayload(storageNamedLikeAnImport.getChildFile("x.sf2").getFullPathName(),
                                 storageNamedLikeAnImport);
    EXPECT_TRUE(storageNamedLikeAnImport.getChildFile("x.sf2").existsAsFile());
}

TEST_F(ImportedLibraryPayload, NeverFollowsLinksOutOfTheImportFolder)
{
    const auto userSamples = folder.getChildFile("User Samples");
    userSamples.getChildFile("precious.wav").create();
    ASSERT_TRUE(userSamples.createSymbolicLink(importFolder.getChildFile("Linked"), true));
    ASSERT_TRUE(userFile.createSymbolicLink(importFolder.getChildFile("Inst/own.sf2"), true));

    deleteImportedLibraryPayload(importFolder.getChildFile("Inst/Strings.sfz").getFullPathName(), storage);
    EXPECT_FALSE(importFolder.exists());
    EXPECT_TRUE(userSamples.getChildFile("precious.wav").existsAsFile());
    EXPECT_TRUE(userFile.existsAsFile());

    // An import folder that is itself a link: the link goes, what it points to stays.
    const auto linkedImport = storage.getChildFile("fedcba9876543210fedcba9876543210_Linked");
    ASSERT_TRUE(userSamples.createSymbolicLink(linkedImport, true));
    deleteImportedLibraryPayload(linkedImport.getChildFile("precious.wav").getFullPathName(), storage);
    EXPECT_FALSE(linkedImport.existsAsFile() || linkedImport.isSymbolicLink());
    EXPECT_TRUE(userSamples.getChildFile("precious.wav").existsAsFile());
}
