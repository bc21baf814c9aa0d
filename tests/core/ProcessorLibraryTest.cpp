#include "library/IncludedLibraries.h"
#include "library/LibraryStateFile.h"
#include "plugin/PluginProcessor.h"
#include "support/DebugLog.h"
#include "tests/core/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
int countLogLinesContaining(const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines(getDebugLogFile().loadFileAsString());
    int count = 0;
    for (const auto& line : lines)
        count += line.contains(text) ? 1 : 0;
    return count;
}

} // namespace

TEST_F(LibraryTest, StorageLocationsFollowTheConfigHome)
{
    const auto config = getConfigHome();
    EXPECT_EQ(OrvalisAudioProcessor::getGlobalLibraryStateFile(),
              config.getChildFile("Application Support/corvilane/library_state.xml"));
    EXPECT_EQ(OrvalisAudioProcessor::getDefaultLibraryStorageDirectory(),
              config.getChildFile("Application Support/Orvalis/ImportedSoundFonts"));

    const auto included = AppDataPaths::getIncludedSoundFontDirectories();
    ASSERT_EQ(included.size(), 4);
    EXPECT_EQ(included[0], config.getChildFile("Application Support/corvilane/IncludedSoundFonts"));
    EXPECT_EQ(included[1], config.getChildFile("corvilane/IncludedSoundFonts"));
    const auto common = juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory);
    EXPECT_EQ(included[2], common.getChildFile("Application Support/corvilane/IncludedSoundFonts"));
    EXPECT_EQ(included[3], common.getChildFile("corvilane/IncludedSoundFonts"));

    OrvalisAudioProcessor processor;
    const auto defaultPath = OrvalisAudioProcessor::getDefaultLibraryStorageDirectory().getFullPathName();
    EXPECT_EQ(processor.getLibraryStoragePathDisplayText(), defaultPath);
    EXPECT_FALSE(OrvalisAudioProcessor::getDefaultLibraryStorageDirectory().exists());
    processor.setCustomStoragePath("  \t ");
    EXPECT_EQ(processor.getLibraryStoragePathDisplayText(), defaultPath);
    processor.setCustomStoragePath("/srv/My Sounds");
    EXPECT_EQ(processor.getLibraryStoragePathDisplayText(), "/srv/My Sounds");
}

TEST_F(LibraryTest, LibrariesAndFavouritesSurviveANewProcessor)
{
    const auto importedFile = writeSmallSoundFont(getConfigHome().getChildFile("Imported/My Bank.sf2"));
    const auto includedFile = writeSmallSoundFont(getUserIncludedFolder().getChildFile("Starter.sf2"));
    writeStateWithImportedLibrary(importedFile.getFullPathName());
    OrvalisAudioProcessor::setTheme(0);

    {
        OrvalisAudioProcessor processor;
        EXPECT_EQ(OrvalisAudioProcessor::getTheme(), 1);
        EXPECT_TRUE(processor.isFreeBundleRecommendationDismissed());
        const auto libraries = processor.getLibraries();
        ASSERT_EQ(libraries.size(), 2u);
        EXPECT_EQ(libraries[0].displayName, "My Bank");
        EXPECT_FALSE(libraries[0].isIncludedContent);
        EXPECT_EQ(libraries[1].displayName, "Starter");
        EXPECT_TRUE(libraries[1].isIncludedContent);
        EXPECT_EQ(libraries[1].storedFilePath, includedFile.getFullPathName());
        ASSERT_EQ(libraries[1].presets.size(), 1u);
        EXPECT_EQ(libraries[1].presets[0].name, "Sine");
        EXPECT_EQ(processor.getSelectedLibraryIndex(), -1);
        // The favourite of a library that is not in the catalogue was pruned.
        ASSERT_EQ(processor.getFavorites().size(), 1u);

        processor.toggleFavoriteInstrument(1, 0, 0);
        EXPECT_TRUE(processor.isFavoriteInstrument(1, 0, 0));
    }

    OrvalisAudioProcessor reopened;
    const auto libraries = reopened.getLibraries();
    ASSERT_EQ(libraries.size(), 2u);
    EXPECT_EQ(libraries[0].identifier, "0123456789abcdef0123456789abcdef");
    ASSERT_EQ(libraries[0].presets.size(), 1u);
    EXPECT_EQ(libraries[0].presets[0].name, "Harp");
    EXPECT_EQ(libraries[1].identifier, IncludedLibraries::makeIdentifier(includedFile.getFullPathName()));
    const auto favorites = reopened.getFavorites();
    ASSERT_EQ(favorites.size(), 2u);
    EXPECT_EQ(favorites[0].program, 3);
    EXPECT_EQ(favorites[1].libraryIdentifier, libraries[1].identifier);
    EXPECT_TRUE(reopened.isFavoriteInstrument(0, 0, 3));
    EXPECT_TRUE(reopened.isFavoriteInstrument(1, 0, 0));
    EXPECT_TRUE(reopened.isFreeBundleRecommendationDismissed());
}

TEST_F(LibraryTest, SynchronisingAnUnchangedDiskWritesNothing)
{
    writeSmallSoundFont(getUserIncludedFolder().getChildFile("Starter.sf2"));
    OrvalisAudioProcessor processor;
    ASSERT_TRUE(stateFile().existsAsFile()) << "the first sight of a starter sound is saved";

    // A second instance finds the catalogue it would write and leaves the file alone.
    const juce::Time longAgo(2001, 0, 1, 0, 0);
    ASSERT_TRUE(stateFile().setLastModificationTime(longAgo));
    OrvalisAudioProcessor second;
    EXPECT_EQ(stateFile().getLastModificationTime(), longAgo);

    stateFile().deleteFile();
    processor.syncIncludedLibrariesFromDisk();
    EXPECT_FALSE(stateFile().exists());
}

TEST_F(LibraryTest, StateFileFoundOnlyInTheSecondUserFolderIsRead)
{
    const auto importedFile = writeSmallSoundFont(getConfigHome().getChildFile("Imported/My Bank.sf2"));
    writeStateWithImportedLibrary(importedFile.getFullPathName());
    const auto fallback = getConfigHome().getChildFile("corvilane/library_state.xml");
    fallback.getParentDirectory().createDirectory();
    ASSERT_TRUE(stateFile().moveFileTo(fallback));

    OrvalisAudioProcessor processor;
    ASSERT_EQ(processor.getLibraries().size(), 1u);
    EXPECT_EQ(processor.getLibraries()[0].displayName, "My Bank");
}

namespace
{
struct BadStateCase
{
    const char* name;
    juce::String content;
    size_t expectedLibraries; // besides the one included starter sound
};

// ctest lists a case by its name rather than by the bytes of the struct.
void PrintTo(const BadStateCase& badState, std::ostream* stream)
{
    *stream << badState.name;
}

class BadLibraryState : public LibraryTest, public ::testing::WithParamInterface<BadStateCase>
{
};

juce::String validStateWithOneLibrary()
{
    return LibraryStateFile::createStateText(*LibraryStateFile::createStateXml(
        0, false, {{"abc", "Kept", "/nowhere/Kept.sf2", false, {{0, 0, 0, "P"}}}}, {{"abc", 0, 0}}));
}
} // namespace

TEST_P(BadLibraryState, ProcessorStillConstructsAndTheNextSaveIsValid)
{
    writeSmallSoundFont(getUserIncludedFolder().getChildFile("Starter.sf2"));
    stateFile().getParentDirectory().createDirectory();
    stateFile().replaceWithText(GetParam().content);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    OrvalisAudioProcessor processor;
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 1000.0);

    const auto libraries = processor.getLibraries();
    ASSERT_EQ(libraries.size(), GetParam().expectedLibraries + 1);
    EXPECT_EQ(libraries.back().displayName, "Starter");

    processor.saveGlobalLibraryState();
    juce::String error;
    const auto written = LibraryStateFile::readStateFile(stateFile(), error);
    ASSERT_NE(written, nullptr) << error;
    EXPECT_EQ(LibraryStateFile::readLibraries(*written, {})->size(), GetParam().expectedLibraries + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BadLibraryState,
    ::testing::Values(
        BadStateCase{"Empty", "", 0}, BadStateCase{"NotXml", "this is not xml at all {]", 0},
        BadStateCase{"Truncated", validStateWithOneLibrary().dropLastCharacters(40), 0},
        BadStateCase{"OtherRootTag", validStateWithOneLibrary().replace("OrvalisState", "SomethingElse"), 1},
        BadStateCase{"NonNumericNumbers",
                     validStateWithOneLibrary()
                         .replace("selectedBank=\"0\"", "selectedBank=\"lots\"")
                         .replace("editorTheme=\"0\"", "editorTheme=\"dark\""),
                     1},
        BadStateCase{
            "EntityExpansion",
            "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY a \"&a;&a;\">]><OrvalisState x=\"&a;\">"
            "<ImportedLibraries><ImportedLibrary identifier=\"&a;\"/></ImportedLibraries></OrvalisState>",
            0},
        BadStateCase{"BinaryGarbage", juce::String::repeatedString("\x01\x02<\xff", 1000), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Every saved state the state fuzzer stopped on, as a library state file (they once crashed or hung
// the XML reader): the processor must come up with the catalogue a well-formed file holds, and with
// an empty one when the reader refuses the file, instead of crashing or hanging the host.
TEST_F(LibraryTest, StateFilesThatBrokeTheXmlReaderLoadOrAreIgnored)
{
    std::vector<std::pair<juce::String, juce::MemoryBlock>> contents;
    const auto findings = juce::File(CORVILANE_TEST_DATA_DIR)
                              .getChildFile("state-regressions")
                              .findChildFiles(juce::File::findFiles, false, "*.bin");
    ASSERT_FALSE(findings.isEmpty());
    for (const auto& finding : findings)
    {
        juce::MemoryBlock blob;
        ASSERT_TRUE(finding.loadFileAsData(blob));
        // The session blob's text, without the host layout's eight-byte header.
        contents.emplace_back(
            finding.getFileName(),
            juce::MemoryBlock(static_cast<const char*>(blob.getData()) + 8, blob.getSize() - 8));
    }
    // A state file cut off in the middle of a two-byte character.
    const auto text = validStateWithOneLibrary().replace("Kept", juce::CharPointer_UTF8("K\xc3\xa9pt"));
    const auto cut = text.toRawUTF8();
    contents.emplace_back("cut character", juce::MemoryBlock(cut, static_cast<std::size_t>(
                                                                      std::strstr(cut, "\xc3") - cut + 1)));

    stateFile().getParentDirectory().createDirectory();
    for (const auto& [name, content] : contents)
    {
        ASSERT_TRUE(stateFile().replaceWithData(content.getData(), content.getSize()));
        juce::String error;
        const auto document = LibraryStateFile::readStateFile(stateFile(), error);
        const auto held = document != nullptr ? LibraryStateFile::readLibraries(*document, {}) : std::nullopt;
        OrvalisAudioProcessor processor;
        EXPECT_EQ(processor.getLibraries().size(), held ? held->size() : 0u) << name;
        if (name == "cut character")
            EXPECT_EQ(document, nullptr);
    }
}

TEST_F(LibraryTest, HugeCatalogueFromTheStateFileIsReadWhole)
{
    std::vector<ImportedSoundFont> libraries(100000);
    for (std::size_t index = 0; index < libraries.size(); ++index)
        libraries[index] = {juce::String(static_cast<int>(index)), "L", "/nowhere/L.sf2", false, {}};
    stateFile().getParentDirectory().createDirectory();
    ASSERT_TRUE(LibraryStateFile::writeStateFile(stateFile(),
                                                 *LibraryStateFile::createStateXml(0, false, libraries, {})));

    OrvalisAudioProcessor processor;
    EXPECT_EQ(processor.getLibraries().size(), libraries.size());
    EXPECT_EQ(countLogLinesContaining("Ignoring library state"), 0);
}

TEST_F(LibraryTest, UnreadableStateLogsOneLine)
{
    stateFile().getParentDirectory().createDirectory();
    stateFile().replaceWithText("<OrvalisState><ImportedLibraries>");
    OrvalisAudioProcessor processor;
    EXPECT_EQ(countLogLinesContaining("Ignoring library state"), 1);
    EXPECT_TRUE(processor.getLibraries().empty());
}
