/*
 * Checks how the library catalogue, the favourites and two editor settings are written to and read
 * back from the saved state. Text is made by createStateXml then createStateText and read by
 * parseStateText, either as XML elements or converted to a ValueTree, the shape a host session
 * arrives in; both paths must give the same catalogue. Other tests fix the exact text layout,
 * lenient attribute reading, inference of the included flag from folders, bounds on the selected
 * index and refusal of DOCTYPE documents, and one writes a real file.
 */
#include "library/LibraryStateFile.h"
#include "library/Favorites.h"
#include "tests/core/LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Three entries chosen to cover a name with XML-special characters, an included library with
// presets in three banks, and one with no presets, whose empty list must survive the round trip.
std::vector<ImportedSoundFont> makeCatalogue()
{
    ImportedSoundFont imported;
    imported.identifier = "0123456789abcdef0123456789abcdef";
    imported.displayName = "Strings & \"Pads\" <1>";
    imported.storedFilePath = "/home/user/Imported/0123_Strings/Strings.sfz";
    imported.presets = {{0, 0, 0, "Strings"}};

    ImportedSoundFont included;
    included.identifier = "included-a5326ae9d999613282703d1e";
    included.displayName = "Piano";
    included.storedFilePath = "/opt/corvilane/IncludedSoundFonts/Piano.sf2";
    included.isIncludedContent = true;
    included.presets = {{0, 0, 0, "Grand"}, {128, 0, 1, "Standard Kit"}, {8, 4, 2, "Detuned EP"}};

    ImportedSoundFont unscanned;
    unscanned.identifier = "fedcba9876543210fedcba9876543210";
    unscanned.displayName = "Not Scanned Yet";
    unscanned.storedFilePath = "/home/user/Imported/fedc_Bank/Bank.sf2";
    return {imported, included, unscanned};
}

// Compares field by field; the size assertions end this helper early rather than index past either
// list, and the trace names the entry in any failure.
void expectSameCatalogue(const std::vector<ImportedSoundFont>& actual,
                         const std::vector<ImportedSoundFont>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index)
    {
        SCOPED_TRACE(expected[index].displayName);
        EXPECT_EQ(actual[index].identifier, expected[index].identifier);
        EXPECT_EQ(actual[index].displayName, expected[index].displayName);
        EXPECT_EQ(actual[index].storedFilePath, expected[index].storedFilePath);
        EXPECT_EQ(actual[index].isIncludedContent, expected[index].isIncludedContent);
        ASSERT_EQ(actual[index].presets.size(), expected[index].presets.size());
        for (std::size_t preset = 0; preset < expected[index].presets.size(); ++preset)
        {
            EXPECT_EQ(actual[index].presets[preset].bank, expected[index].presets[preset].bank);
            EXPECT_EQ(actual[index].presets[preset].program, expected[index].presets[preset].program);
            EXPECT_EQ(actual[index].presets[preset].presetIndex, expected[index].presets[preset].presetIndex);
            EXPECT_EQ(actual[index].presets[preset].name, expected[index].presets[preset].name);
        }
    }
}

// Parsed into the value tree shape a host session arrives in.
juce::ValueTree parse(const juce::String& text)
{
    // A parse failure gives an invalid tree and the error text is dropped, so callers check
    // isValid or the read result.
    juce::String error;
    const auto xml = LibraryStateFile::parseStateText(text, error);
    return xml != nullptr ? juce::ValueTree::fromXml(*xml) : juce::ValueTree();
}

juce::String stateText(int theme, bool dismissed, const std::vector<ImportedSoundFont>& libraries,
                       const std::vector<FavoriteInstrument>& favorites)
{
    // Same path as the saved file: the state built as XML, then turned into text.
    return LibraryStateFile::createStateText(
        *LibraryStateFile::createStateXml(theme, dismissed, libraries, favorites));
}
} // namespace

TEST(LibraryStateFile, CatalogueAndFavouritesSurviveTheTextRoundTrip)
{
    const auto catalogue = makeCatalogue();
    const std::vector<FavoriteInstrument> favorites{{"included-a5326ae9d999613282703d1e", 128, 0},
                                                    {"0123456789abcdef0123456789abcdef", 0, 0}};

    // Theme 1 and a true dismissed flag, so reading them back cannot pass on zero or false values.
    const auto text = stateText(1, true, catalogue, favorites);
    const auto state = parse(text);
    ASSERT_TRUE(state.isValid());

    // The file is read as elements, a session as a value tree: both give the same catalogue.
    juce::String error;
    const auto element = LibraryStateFile::parseStateText(text, error);
    ASSERT_NE(element, nullptr) << error;
    // An empty folder list, so the included flag comes only from the attribute written.
    const auto fromElements = LibraryStateFile::readLibraries(*element, {});
    ASSERT_TRUE(fromElements.has_value());
    expectSameCatalogue(*fromElements, catalogue);
    ASSERT_TRUE(Favorites::readFavorites(*element).has_value());
    EXPECT_EQ(Favorites::readFavorites(*element)->size(), favorites.size());

    // The two settings are read straight from root attributes of the tree.
    EXPECT_EQ(static_cast<int>(state.getProperty("editorTheme")), 1);
    EXPECT_TRUE(static_cast<bool>(state.getProperty("freeBundleRecommendationDismissed")));
    const auto libraries = LibraryStateFile::readLibraries(state, {});
    ASSERT_TRUE(libraries.has_value());
    expectSameCatalogue(*libraries, catalogue);

    const auto readBack = Favorites::readFavorites(state);
    ASSERT_TRUE(readBack.has_value());
    ASSERT_EQ(readBack->size(), 2u);
    EXPECT_EQ((*readBack)[0].libraryIdentifier, favorites[0].libraryIdentifier);
    // Bank 128 comes back unchanged, and the favourites keep their written order.
    EXPECT_EQ((*readBack)[0].bank, 128);
    EXPECT_EQ((*readBack)[1].libraryIdentifier, favorites[1].libraryIdentifier);
}

TEST(LibraryStateFile, TextHasTheStoredLayout)
{
    ImportedSoundFont library;
    library.identifier = "abc";
    library.displayName = "A";
    library.storedFilePath = "/x/A.sf2";
    library.presets = {{0, 5, 0, "P"}};
    const auto text = stateText(0, false, {library}, {{"abc", 0, 5}});

    // Declaration, blank line, attributes in order, flags as 1/0, CR LF only, two-space indents.
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                "<OrvalisState editorTheme=\"0\" freeBundleRecommendationDismissed=\"0\">\r\n"
                                "  <ImportedLibraries>\r\n"))
        << text;
    EXPECT_TRUE(text.contains("isIncludedContent=\"0\"")) << text;
    EXPECT_TRUE(text.contains(
        "<Preset selectedBank=\"0\" selectedProgram=\"5\" presetIndex=\"0\" presetName=\"P\"/>"));
    EXPECT_LT(text.indexOf("<ImportedLibraries>"), text.indexOf("<FavoriteInstruments>"));
    // Once every CR LF pair is removed no lone LF or CR may remain, so every line ends in CR LF.
    EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n'));
    EXPECT_FALSE(text.replace("\r\n", "").containsChar('\r'));
}

TEST(LibraryStateFile, SessionTreesHoldTheSameListsAsTheFile)
{
    const auto catalogue = makeCatalogue();
    const std::vector<FavoriteInstrument> favorites{{"a", 1, 2}, {"b", 3, 4}};
    // The tree forms a session stores and the XML forms the file stores must serialise to
    // identical text.
    EXPECT_EQ(LibraryStateFile::createLibrariesTree(catalogue).createXml()->toString(),
              LibraryStateFile::createLibrariesXml(catalogue)->toString());
    EXPECT_EQ(Favorites::createFavoritesTree(favorites).createXml()->toString(),
              Favorites::createFavoritesXml(favorites)->toString());
}

TEST(LibraryStateFile, EmptyCatalogueStillWritesBothLists)
{
    // Both lists are present even when empty, which matters because a missing list and an empty
    // one are read differently.
    const auto state = parse(stateText(0, false, {}, {}));
    EXPECT_TRUE(state.getChildWithName("ImportedLibraries").isValid());
    EXPECT_TRUE(state.getChildWithName("FavoriteInstruments").isValid());
}

TEST(LibraryStateFile, MissingListLeavesCatalogueAloneWhileEmptyListEmptiesIt)
{
    // No ImportedLibraries child gives no value, which leaves the current catalogue as it is; an
    // empty child gives an empty list, which empties it.
    EXPECT_FALSE(LibraryStateFile::readLibraries(parse("<OrvalisState/>"), {}).has_value());
    const auto empty =
        LibraryStateFile::readLibraries(parse("<OrvalisState><ImportedLibraries/></OrvalisState>"), {});
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    // Favourites follow the same rule when their list is absent.
    EXPECT_FALSE(Favorites::readFavorites(parse("<OrvalisState/>")).has_value());
}

TEST(LibraryStateFile, ReadsLenientlyAndWithoutDroppingEntries)
{
    // Another root tag, other child tags, text for numbers, a huge number, no preset list,
    // a favourite without identifier (skipped) and one without bank (bank 0).
    const auto state = parse(R"(<Something>
        <ImportedLibraries>
          <Whatever identifier="a" storedFilePath="/gone/A.sf2" isIncludedContent="yes">
            <PresetList><Preset selectedBank="x" selectedProgram="12abc" presetIndex="99999999999" presetName="N"/></PresetList>
          </Whatever>
          <ImportedLibrary identifier="b" isIncludedContent="TRUE"/>
          <ImportedLibrary identifier="c" isIncludedContent="2"/>
          <ImportedLibrary identifier="d" isIncludedContent="no"/>
        </ImportedLibraries>
        <FavoriteInstruments>
          <FavoriteInstrument selectedBank="3" selectedProgram="4"/>
          <FavoriteInstrument libraryIdentifier="a" selectedProgram="7"/>
          <FavoriteInstrument libraryIdentifier="a" selectedProgram="7"/>
        </FavoriteInstruments>
      </Something>)");
    // Entries are read whatever their tag, so the Whatever child is the first library, and none is
    // dropped for a missing name or path.
    const auto libraries = LibraryStateFile::readLibraries(state, {});
    ASSERT_TRUE(libraries.has_value());
    ASSERT_EQ(libraries->size(), 4u);
    EXPECT_EQ((*libraries)[0].displayName, juce::String());
    ASSERT_EQ((*libraries)[0].presets.size(), 1u);
    // Numbers are read leniently: "x" gives 0, "12abc" its leading 12, and 99999999999, past the
    // int range, is clamped to the largest int.
    EXPECT_EQ((*libraries)[0].presets[0].bank, 0);
    EXPECT_EQ((*libraries)[0].presets[0].program, 12);
    EXPECT_EQ((*libraries)[0].presets[0].presetIndex, std::numeric_limits<int>::max());
    EXPECT_TRUE((*libraries)[1].presets.empty());
    // The flag reads true for "yes", "TRUE" and "2" and false for "no".
    EXPECT_TRUE((*libraries)[0].isIncludedContent);
    EXPECT_TRUE((*libraries)[1].isIncludedContent);
    EXPECT_TRUE((*libraries)[2].isIncludedContent);
    EXPECT_FALSE((*libraries)[3].isIncludedContent);

    const auto favorites = Favorites::readFavorites(state);
    ASSERT_TRUE(favorites.has_value());
    // The favourite without a library identifier is skipped; the two identical ones are both kept,
    // not merged, and a missing bank reads as 0.
    ASSERT_EQ(favorites->size(), 2u);
    EXPECT_EQ((*favorites)[0].bank, 0);
    EXPECT_EQ((*favorites)[0].program, 7);
}

TEST(LibraryStateFile, MissingIncludedFlagIsInferredFromTheFolder)
{
    const juce::Array<juce::File> includedFolders{
        juce::File("/home/u/.config/Application Support/corvilane/IncludedSoundFonts"),
        juce::File("/opt/corvilane/IncludedSoundFonts")};
    const auto state = parse(R"(<OrvalisState><ImportedLibraries>
        <ImportedLibrary storedFilePath="/home/u/.config/Application Support/corvilane/IncludedSoundFonts/deep/er/Piano.sf2"/>
        <ImportedLibrary storedFilePath="/opt/corvilane/IncludedSoundFonts/Kit.sfz"/>
        <ImportedLibrary storedFilePath="/opt/corvilane/IncludedSoundFontsElsewhere/Kit.sfz"/>
        <ImportedLibrary storedFilePath="/home/u/Imported/Piano.sf2"/>
        <ImportedLibrary storedFilePath=""/>
        <ImportedLibrary storedFilePath="/opt/corvilane/IncludedSoundFonts/Kit.sfz" isIncludedContent="0"/>
      </ImportedLibraries></OrvalisState>)");
    // A library without the flag counts as included only when its path lies inside one of the
    // folders, at any depth; "IncludedSoundFontsElsewhere" shares the folder's name as a prefix
    // but is not inside it, an empty path matches nothing, and an explicit "0" wins over a
    // matching folder.
    const auto libraries = LibraryStateFile::readLibraries(state, includedFolders);
    ASSERT_TRUE(libraries.has_value());
    const std::vector<bool> expected{true, true, false, false, false, false};
    ASSERT_EQ(libraries->size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index)
        EXPECT_EQ((*libraries)[index].isIncludedContent, expected[index])
            << (*libraries)[index].storedFilePath;
}

TEST(LibraryStateFile, SelectedLibraryIndexOutsideTheCatalogueReadsAsNone)
{
    const std::vector<std::pair<const char*, int>> cases{{"<S selectedLibraryIndex=\"2\"/>", 2},
                                                         {"<S selectedLibraryIndex=\"5\"/>", -1},
                                                         {"<S selectedLibraryIndex=\"3\"/>", -1},
                                                         {"<S selectedLibraryIndex=\"-7\"/>", -1},
                                                         {"<S/>", -1},
                                                         {"<S selectedLibraryIndex=\"0\"/>", 0}};
    // With a catalogue of three, only 0 to 2 are kept; 3, 5, a negative index and a missing
    // attribute all read as -1.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(LibraryStateFile::readSelectedLibraryIndex(parse(text), 3), expected) << text;
}

TEST(LibraryStateFile, ReplacingAListLeavesExactlyOneAfterTheOtherChildren)
{
    auto tree =
        parse("<OrvalisState><ImportedLibraries/><PARAM id=\"x\"/><ImportedLibraries/></OrvalisState>");
    // Both ImportedLibraries children are removed and the new one is added after PARAM, leaving
    // two children, the last holding makeCatalogue's three entries.
    LibraryStateFile::replaceChildOfType(tree, LibraryStateFile::createLibrariesTree(makeCatalogue()));
    ASSERT_EQ(tree.getNumChildren(), 2);
    EXPECT_EQ(tree.getChild(0).getType().toString(), "PARAM");
    EXPECT_EQ(tree.getChild(1).getNumChildren(), 3);
}

TEST(LibraryStateFile, RefusesDocumentTypesSoEntitiesCannotExpand)
{
    // A "billion laughs" document, a self-referencing entity and an external one.
    juce::String laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
    // Each level's entity repeats the one below it ten times, so lol9 would expand to 10^9 copies
    // of "lol" if entities were honoured.
    for (int level = 1; level < 10; ++level)
        laughs << "<!ENTITY lol" << level << " \""
               << juce::String::repeatedString("&lol" + juce::String(level - 1) + ";", 10) << "\">";
    laughs << "]><OrvalisState a=\"&lol9;\"/>";
    // The last document hides a lowercase doctype behind a declaration and a comment; every one
    // must be refused with a null result and a non-empty error.
    const juce::StringArray documents{
        laughs, "<!DOCTYPE s [<!ENTITY a \"&a;\">]><OrvalisState a=\"&a;\"/>",
        "<!DOCTYPE s [<!ENTITY e SYSTEM \"/etc/passwd\">]><OrvalisState a=\"&e;\"/>",
        "<?xml version=\"1.0\"?>\n<!-- saved by hand -->\n<!doctype s [<!ENTITY a \"&a;\">]><OrvalisState "
        "a=\"&a;\"/>"};
    for (const auto& document : documents)
    {
        juce::String error;
        EXPECT_EQ(LibraryStateFile::parseStateText(document, error), nullptr);
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(LibraryStateFile, WriteReplacesTheFileWholeOrNotAtAll)
{
    const auto folder = getConfigHome().getChildFile("write-test");
    const auto file = folder.getChildFile("nested/library_state.xml");
    const auto state = LibraryStateFile::createStateXml(0, false, makeCatalogue(), {});
    // The write succeeds into a nested folder, and the file holds exactly the text createStateText
    // makes for the same state.
    ASSERT_TRUE(LibraryStateFile::writeStateFile(file, *state));
    EXPECT_EQ(file.loadFileAsString(), LibraryStateFile::createStateText(*state));
    // No temporary file is left beside it.
    EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(
                  juce::File::findFilesAndDirectories + juce::File::ignoreHiddenFiles, "*"),
              1);
    // Counting once without and once with hidden files shows no leftover of either kind beside the
    // written file.
    EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);

    // A folder that cannot be created (a file stands in its way): nothing is written.
    const auto blocker = folder.getChildFile("blocked");
    blocker.replaceWithText("not a folder");
    EXPECT_FALSE(LibraryStateFile::writeStateFile(blocker.getChildFile("library_state.xml"), *state));
    // The blocking file's own text is checked too, so the failed write must not have touched it.
    EXPECT_EQ(blocker.loadFileAsString(), "not a folder");
}
