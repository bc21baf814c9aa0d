// The state file's streamed writer and in-place reader against the JUCE element forms they
// replace: the same bytes out, the same catalogue in.

#include "library/LibraryStateWriter.h"
#include "library/Favorites.h"
#include "library/LibraryStateFile.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using Preset = SoundFontEngine::PresetInfo;

struct StateCase
{
    const char* name;
    int theme;
    bool dismissed;
    std::vector<ImportedSoundFont> libraries;
    std::vector<FavoriteInstrument> favorites;
};

// Every string attribute meets what the element writer escapes: markup characters, quotes, tabs
// and line breaks, letters beyond ASCII, a character outside the basic plane, control characters,
// and names long enough to wrap their line, alone or together.
std::vector<StateCase> makeCases()
{
    const auto awkward = juce::String::fromUTF8("A&B <\"quoted\"> it's \\ \t tab\r\nnew \xc3\xa9t\xc3\xa9 "
                                                "\xf0\x9f\x8e\xb9 \x01 {[|]}~%*");
    const juce::String longName(
        "A display name that by itself runs well past the sixty characters of one line");
    ImportedSoundFont awkwardLibrary{"0123456789abcdef0123456789abcdef", awkward,
                                     "/home/user/Imported/" + awkward + "/Bank.sf2", false,
                                     std::vector<Preset>{{0, 0, 0, awkward},
                                                         {128, 127, 1, ""},
                                                         {std::numeric_limits<int>::min(), -1,
                                                          std::numeric_limits<int>::max(), longName}}};
    ImportedSoundFont longLibrary{"included-a5326ae9d999613282703d1e", longName, "/opt/" + longName + ".sfz",
                                  true, std::vector<Preset>{{0, 5, 0, "Short"}}};
    ImportedSoundFont unscanned{"", "", "", false, {}};
    // Lines that end just short of, at and just past the wrapping length.
    std::vector<ImportedSoundFont> everyLength;
    for (int length = 0; length < 90; ++length)
        everyLength.push_back(
            {juce::String::repeatedString("i", length), juce::String::repeatedString("d", length / 2), "/p",
             length % 2 == 0,
             std::vector<Preset>{{length, 0, 0, juce::String::repeatedString("n", length)}}});
    return {
        {"names of every length around the line wrap", 0, false, everyLength, {}},
        {"nothing at all", 0, false, {}, {}},
        {"awkward texts, long lines, extreme numbers",
         -3,
         true,
         {awkwardLibrary, longLibrary, unscanned},
         {{awkward, std::numeric_limits<int>::min(), 7}, {longName, 0, std::numeric_limits<int>::max()}}},
        {"favourites without libraries", 1, false, {}, {{"gone", 0, 0}}},
    };
}

std::string elementText(const StateCase& c)
{
    const auto state = LibraryStateFile::createStateXml(c.theme, c.dismissed, c.libraries, c.favorites);
    SfzStreamingPreferences::writeTo(*state);
    const auto text = LibraryStateFile::createStateText(*state);
    return text.toStdString();
}

std::string streamedText(const StateCase& c)
{
    juce::MemoryOutputStream stream;
    EXPECT_TRUE(LibraryStateWriter::writeState(stream, c.theme, c.dismissed, c.libraries, c.favorites,
                                               SfzStreamingPreferences::get()));
    return {static_cast<const char*>(stream.getData()), stream.getDataSize()};
}

void expectSameLibraries(const std::vector<ImportedSoundFont>& actual,
                         const std::vector<ImportedSoundFont>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index)
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(actual[index].identifier, expected[index].identifier);
        EXPECT_EQ(actual[index].displayName, expected[index].displayName);
        EXPECT_EQ(actual[index].storedFilePath, expected[index].storedFilePath);
        EXPECT_EQ(actual[index].isIncludedContent, expected[index].isIncludedContent);
        ASSERT_EQ(actual[index].presets.size(), expected[index].presets.size());
        for (std::size_t preset = 0; preset < expected[index].presets.size(); ++preset)
        {
            const auto& a = actual[index].presets[preset];
            const auto& e = expected[index].presets[preset];
            EXPECT_EQ(a.bank, e.bank);
            EXPECT_EQ(a.program, e.program);
            EXPECT_EQ(a.presetIndex, e.presetIndex);
            EXPECT_EQ(a.name, e.name);
        }
    }
}

// Reads the text both ways, in place and through JUCE elements, and expects the same catalogue,
// favourites and selection, or the same refusal.
void expectBothReadersAgree(const std::string& text)
{
    SCOPED_TRACE(text);
    juce::String error;
    const auto elements =
        LibraryStateFile::parseStateText(juce::String::fromUTF8(text.data(), (int)text.size()), error);
    const auto document = UntrustedXml::parseDocument(text.data(), text.size());
    ASSERT_EQ(document != nullptr, elements != nullptr);
    if (elements == nullptr)
        return;
    const auto root = document->getRoot();
    const juce::Array<juce::File> included{juce::File("/opt/included")};

    const auto inPlace = LibraryStateFile::readLibraries(root, included);
    const auto fromElements = LibraryStateFile::readLibraries(*elements, included);
    ASSERT_EQ(inPlace.has_value(), fromElements.has_value());
    if (inPlace.has_value())
    {
        expectSameLibraries(*inPlace, *fromElements);
        EXPECT_EQ(LibraryStateFile::readSelectedLibraryIndex(root, (int)inPlace->size()),
                  LibraryStateFile::readSelectedLibraryIndex(*elements, (int)fromElements->size()));
    }

    const auto favoritesInPlace = Favorites::readFavorites(root);
    const auto favoritesFromElements = Favorites::readFavorites(*elements);
    ASSERT_EQ(favoritesInPlace.has_value(), favoritesFromElements.has_value());
    if (favoritesInPlace.has_value())
    {
        ASSERT_EQ(favoritesInPlace->size(), favoritesFromElements->size());
        for (std::size_t index = 0; index < favoritesInPlace->size(); ++index)
        {
            EXPECT_EQ((*favoritesInPlace)[index].libraryIdentifier,
                      (*favoritesFromElements)[index].libraryIdentifier);
            EXPECT_EQ((*favoritesInPlace)[index].bank, (*favoritesFromElements)[index].bank);
            EXPECT_EQ((*favoritesInPlace)[index].program, (*favoritesFromElements)[index].program);
        }
    }
}
} // namespace

TEST(LibraryStateWriter, WritesTheSameBytesAsTheElementWriter)
{
    for (const auto& c : makeCases())
        EXPECT_EQ(streamedText(c), elementText(c)) << c.name;
}

TEST(LibraryStateWriter, ReadsWhatItWroteBackIntoTheSameCatalogue)
{
    for (const auto& c : makeCases())
    {
        SCOPED_TRACE(c.name);
        const auto text = streamedText(c);
        const auto document = UntrustedXml::parseDocument(text.data(), text.size());
        ASSERT_NE(document, nullptr);
        const auto libraries = LibraryStateFile::readLibraries(document->getRoot(), {});
        ASSERT_TRUE(libraries.has_value());
        expectSameLibraries(*libraries, c.libraries);
        expectBothReadersAgree(text);
    }
}

// Files edited by hand or by other tools: the in-place reader must read them as the element
// reader always has, down to its leniencies.
TEST(LibraryStateReader, ReadsHandEditedFilesAsTheElementReaderDoes)
{
    const char* const documents[] = {
        // Numbers with white space, signs, trailing text, overflow, nothing, letters.
        R"(<s selectedLibraryIndex=" 1"><ImportedLibraries><ImportedLibrary identifier="a">)"
        R"(<PresetList><Preset selectedBank=" 7" selectedProgram="+5" presetIndex="12abc" presetName="x"/>)"
        R"(<Preset selectedBank="99999999999" selectedProgram="-99999999999" presetIndex="" />)"
        R"(<Preset selectedBank="abc" selectedProgram="&#x661;" presetIndex="-" /></PresetList>)"
        R"(</ImportedLibrary><ImportedLibrary/></ImportedLibraries></s>)",
        // Tags in another letter case, a repeated attribute, text between elements, a child of
        // another type, and a missing "isIncludedContent" inside and outside the included folder.
        R"(<s><importedlibraries>text<ImportedLibrary identifier="a" identifier="b" storedFilePath="/opt/included/x.sf2">)"
        R"(<presetlist>more<Other selectedBank="3"/><![CDATA[cdata]]></presetlist></ImportedLibrary>)"
        R"(<ImportedLibrary storedFilePath="/elsewhere/y.sf2" isIncludedContent="yes"/>)"
        R"(<ImportedLibrary storedFilePath="relative/z.sf2"/></importedlibraries>)"
        R"(<FavoriteInstruments>t<FavoriteInstrument libraryIdentifier="a" selectedBank="1"/>)"
        R"(<FavoriteInstrument selectedBank="2"/></FavoriteInstruments></s>)",
        // No libraries and no favourites at all; a second list of each is ignored.
        R"(<s editorTheme="1"/>)",
        R"(<s><ImportedLibraries/><ImportedLibraries><ImportedLibrary/></ImportedLibraries></s>)",
        // Refused by both: broken markup, a document type, invalid UTF-8.
        R"(<s><ImportedLibraries></s>)",
        R"(<!DOCTYPE s><s/>)",
        "<s a=\"\xff\"/>",
    };
    for (const char* document : documents)
        expectBothReadersAgree(document);
}
