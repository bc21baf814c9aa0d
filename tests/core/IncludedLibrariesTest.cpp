#include "library/IncludedLibraries.h"
#include "library/LibraryCatalogue.h"
#include "tests/core/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
ImportedSoundFont makeLibrary(const juce::String& identifier, bool included, int presetCount)
{
    ImportedSoundFont library;
    library.identifier = identifier;
    library.displayName = identifier;
    library.storedFilePath = "/lib/" + identifier + ".sf2";
    library.isIncludedContent = included;
    for (int program = 0; program < presetCount; ++program)
        library.presets.push_back({0, program, program, "P" + juce::String(program)});
    return library;
}
} // namespace

TEST(IncludedLibraries, IdentifierIsTheLowercasePathDigestAndIgnoresLetterCase)
{
    // Reference digests from Python's hashlib over the lowercased, slash-only path.
    EXPECT_EQ(IncludedLibraries::makeIdentifier("/opt/corvilane/IncludedSoundFonts/Piano.sf2"),
              "included-a5326ae9d999613282703d1e");
    EXPECT_EQ(IncludedLibraries::makeIdentifier("/OPT/corvilane/includedsoundfonts/PIANO.SF2"),
              "included-a5326ae9d999613282703d1e");
    EXPECT_EQ(IncludedLibraries::makeIdentifier("C:\\Sounds\\Grand Piano.sfz"),
              "included-c11d3c78bc1ae2ea89f84a89");
    EXPECT_NE(IncludedLibraries::makeIdentifier("/opt/corvilane/IncludedSoundFonts/Piano2.sf2"),
              IncludedLibraries::makeIdentifier("/opt/corvilane/IncludedSoundFonts/Piano.sf2"));
}

TEST_F(LibraryTest, IncludedScanListsInstrumentFilesAndSurvivesHostileFolders)
{
    const auto first = getConfigHome().getChildFile("first");
    const auto second = getConfigHome().getChildFile("second");
    writeSmallSoundFont(first.getChildFile("Piano.sf2"));
    writeSmallSoundFont(first.getChildFile("deep/er/Upper.SF2"));
    writeTinySfz(first.getChildFile("Pad.sfz"));
    writeSmallCompressedSoundFont(first.getChildFile("Choir.SF3"));
    first.getChildFile("Broken.sf2").replaceWithText("not a soundfont");
    first.getChildFile("notes.txt").replaceWithText("ignored");
    first.getChildFile("Folder.sf2").createDirectory();
    writeSmallSoundFont(first.getChildFile("Folder.sf2/Inside.sf2"));
    ASSERT_EQ(
        symlink("/nonexistent/Gone.sf2", first.getChildFile("Dangling.sf2").getFullPathName().toRawUTF8()),
        0);
    ASSERT_EQ(symlink(first.getFullPathName().toRawUTF8(),
                      first.getChildFile("deep/loop").getFullPathName().toRawUTF8()),
              0);
    writeSmallSoundFont(second.getChildFile("Piano.sf2"));

    const auto candidates =
        IncludedLibraries::findCandidateFiles({first, getConfigHome().getChildFile("absent"), second});
    const auto libraries = IncludedLibraries::scanIncludedLibraries(candidates);

    juce::StringArray names;
    for (const auto& library : libraries)
    {
        EXPECT_TRUE(library.isIncludedContent);
        EXPECT_EQ(library.identifier, IncludedLibraries::makeIdentifier(library.storedFilePath));
        names.add(library.displayName);
    }
    // The loop through the symlink does not list the folder a second time.
    EXPECT_EQ(names.size(), 7) << names.joinIntoString(", ");
    for (const auto* expected : {"Piano", "Upper", "Pad", "Choir", "Broken", "Inside"})
        EXPECT_TRUE(names.contains(expected)) << expected;
    EXPECT_FALSE(names.contains("Dangling"));
    EXPECT_FALSE(names.contains("Folder"));

    // Files of the first folder come before those of the second; same names stay apart.
    EXPECT_EQ(libraries.back().storedFilePath, second.getChildFile("Piano.sf2").getFullPathName());
    juce::StringArray pianoIdentifiers;
    for (const auto& library : libraries)
    {
        if (library.displayName == "Piano")
            pianoIdentifiers.add(library.identifier);
        if (library.displayName == "Broken")
            EXPECT_TRUE(library.presets.empty());
        if (library.displayName == "Piano" || library.displayName == "Pad" || library.displayName == "Choir")
            EXPECT_EQ(library.presets.size(), 1u) << library.displayName;
    }
    ASSERT_EQ(pianoIdentifiers.size(), 2);
    EXPECT_NE(pianoIdentifiers[0], pianoIdentifiers[1]);
}

TEST(IncludedLibraries, MergePutsImportedFirstAndKeepsAKnownCacheWhenAScanComesBackEmpty)
{
    const std::vector<ImportedSoundFont> current{
        makeLibrary("included-old", true, 2), makeLibrary("imp1", false, 1),
        makeLibrary("included-busy", true, 3), makeLibrary("imp2", false, 0)};
    auto busyNow = makeLibrary("included-busy", true, 0);
    auto fresh = makeLibrary("included-new", true, 1);

    const auto result = IncludedLibraries::mergeIntoCatalogue(current, {busyNow, fresh});
    ASSERT_EQ(result.catalogue.size(), 4u);
    EXPECT_EQ(result.catalogue[0].identifier, "imp1");
    EXPECT_EQ(result.catalogue[1].identifier, "imp2");
    EXPECT_EQ(result.catalogue[2].identifier, "included-busy");
    EXPECT_EQ(result.catalogue[2].presets.size(), 3u);
    EXPECT_EQ(result.catalogue[3].identifier, "included-new");
    EXPECT_TRUE(result.changed);

    // The same disk again: nothing changed.
    const auto again = IncludedLibraries::mergeIntoCatalogue(result.catalogue, {busyNow, fresh});
    EXPECT_FALSE(again.changed);
}

TEST(IncludedLibraries, MergeNoticesEveryKindOfChange)
{
    const std::vector<ImportedSoundFont> current{makeLibrary("imp", false, 1),
                                                 makeLibrary("included-a", true, 2)};
    auto renamed = makeLibrary("included-a", true, 2);
    renamed.displayName = "Other";
    auto morePresets = makeLibrary("included-a", true, 4);
    auto moved = makeLibrary("included-a", true, 2);
    moved.storedFilePath = "/elsewhere/a.sf2";

    EXPECT_FALSE(
        IncludedLibraries::mergeIntoCatalogue(current, {makeLibrary("included-a", true, 2)}).changed);
    EXPECT_TRUE(IncludedLibraries::mergeIntoCatalogue(current, {renamed}).changed);
    EXPECT_TRUE(IncludedLibraries::mergeIntoCatalogue(current, {morePresets}).changed);
    EXPECT_TRUE(IncludedLibraries::mergeIntoCatalogue(current, {moved}).changed);
    EXPECT_TRUE(IncludedLibraries::mergeIntoCatalogue(current, {}).changed);
    // Imported libraries that followed included ones move in front: a change of order.
    EXPECT_TRUE(IncludedLibraries::mergeIntoCatalogue({current[1], current[0]}, {current[1]}).changed);
}

TEST(LibraryCatalogue, LookupsAreExactAndIndexesOutsideNameNoLibrary)
{
    auto upper = makeLibrary("included-b", true, 1);
    upper.storedFilePath = "/lib/IMP.sf2";
    const std::vector<ImportedSoundFont> catalogue{makeLibrary("imp", false, 1), upper,
                                                   makeLibrary("included-c", true, 0)};

    for (const int index : {-1, 3, 1000})
        EXPECT_FALSE(LibraryCatalogue::isValidLibraryIndex(catalogue, index)) << index;
    EXPECT_TRUE(LibraryCatalogue::isValidLibraryIndex(catalogue, 2));
    // Stored paths and identifiers compare case-sensitively.
    EXPECT_EQ(LibraryCatalogue::findLibraryIndexByStoredPath(catalogue, "/lib/imp.sf2"), 0);
    EXPECT_EQ(LibraryCatalogue::findLibraryIndexByStoredPath(catalogue, "/lib/IMP.sf2"), 1);
    EXPECT_EQ(LibraryCatalogue::findLibraryIndexByStoredPath(catalogue, "/lib/Imp.sf2"), -1);
    EXPECT_EQ(LibraryCatalogue::findLibraryIndexByIdentifier(catalogue, "included-c"), 2);
    EXPECT_EQ(LibraryCatalogue::findLibraryIndexByIdentifier(catalogue, "IMP"), -1);
    EXPECT_EQ(LibraryCatalogue::countIncludedLibraries(catalogue), 2);
}
