// Saved states come from project files that users share: anything outside the host layout, broken
// or hostile XML must change nothing, and large but well-formed documents must stay bounded.

#include "plugin/SessionStateBlob.h"
#include "SessionTestSupport.h"

using namespace sessiontest;

namespace
{
juce::MemoryBlock rawBlob(std::initializer_list<int> bytes)
{
    juce::MemoryBlock block;
    for (const int byte : bytes)
        block.append(&byte, 1);
    return block;
}

juce::String nested(int depth)
{
    return juce::String::repeatedString("<a>", depth) + juce::String::repeatedString("</a>", depth);
}
} // namespace

class BadSessionState : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        processor.prepareToPlay(48000.0, 512);
        const auto font = writeSineFont(folder, "kept.sf2");
        applyDocument(
            processor,
            {font.getFullPathName(),
             0,
             0,
             {{"abababababababababababababababab", "Kept", font.getFullPathName(), {preset(0, 0, "Sine")}}}});
        EXPECT_TRUE(waitForWorkers(processor));
    }

    OrvalisAudioProcessor processor;
};

TEST_F(BadSessionState, BlobsOutsideTheLayoutOrNotXmlChangeNothing)
{
    const auto valid = wrapState(makeSessionTree({}));
    auto wrongMagic = valid;
    static_cast<char*>(wrongMagic.getData())[0] = 'X';
    auto negativeLength = valid;
    static_cast<juce::uint8*>(negativeLength.getData())[7] = 0xff;
    auto shortLength = valid;
    static_cast<juce::uint32*>(shortLength.getData())[1] = 20; // cuts the XML in the middle

    const auto billionLaughs =
        "<?xml version=\"1.0\"?><!DOCTYPE OrvalisState [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c "
        "\"&b;&b;&b;&b;&b;&b;&b;&b;"
        "&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
        "<OrvalisState sf2Path=\"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"/>";

    const std::vector<std::pair<const char*, juce::MemoryBlock>> blobs{
        {"empty", {}},
        {"eight bytes", rawBlob({0x56, 0x43, 0x32, 0x21, 0, 0, 0, 0})},
        {"another magic number", wrongMagic},
        {"negative length", negativeLength},
        {"length cutting the XML", shortLength},
        {"not XML", wrapText("this is not a saved state")},
        {"entity expansion", wrapText(billionLaughs)},
        {"deep nesting", wrapText("<OrvalisState>" + nested(100000) + "</OrvalisState>")},
        // A lead byte with no continuation at the very end: JUCE's reader would run past the text.
        {"broken UTF-8", rawBlob({0x56, 0x43, 0x32, 0x21, 6, 0, 0, 0, '<', 'a', '>', 'x', 0xff, 't', 0})},
    };

    juce::MemoryBlock before;
    processor.getStateInformation(before);
    for (const auto& [name, blob] : blobs)
    {
        const DebugLogTail log;
        applyState(processor, blob);
        EXPECT_FALSE(log.contains("Restored state")) << name;
        juce::MemoryBlock after;
        processor.getStateInformation(after);
        EXPECT_EQ(after, before) << name;
        EXPECT_EQ(processor.getUiSnapshot().loadedFileName, "kept.sf2") << name;
    }
    processor.setStateInformation(nullptr, 100);
    EXPECT_EQ(processor.getUiSnapshot().loadedFileName, "kept.sf2");
}

TEST_F(BadSessionState, ParameterValuesOutOfRangeAreClamped)
{
    struct Case
    {
        const char* id;
        const char* value;
        float expected;
    };
    auto tree = makeSessionTree({});
    const std::vector<Case> cases{{"masterVolume", "1e9", 1.5f},
                                  {"polyphony", "-40", 8.0f},
                                  {"transpose", "99", 24.0f},
                                  {"glideMode", "17", 4.0f},
                                  {"sweepOffsetSemitones", "not a number", 0.0f}};
    for (const auto& example : cases)
    {
        juce::ValueTree parameter("PARAM");
        parameter.setProperty("id", example.id, nullptr);
        parameter.setProperty("value", example.value, nullptr);
        tree.appendChild(parameter, nullptr);
    }
    applyState(processor, wrapState(tree));
    for (const auto& example : cases)
        EXPECT_FLOAT_EQ(processor.getParameters().getRawParameterValue(example.id)->load(), example.expected)
            << example.id;
}

TEST_F(BadSessionState, LargeWellFormedDocumentsAreReadWhole)
{
    // A library name of 50 MB and a catalogue of 100,000 libraries with as many favourites: read
    // in full, in time proportional to their size.
    const auto huge = juce::String::repeatedString("x", 50 * 1024 * 1024);
    applyDocument(
        processor,
        {{},
         0,
         0,
         {{"cdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcd", huge, "/nowhere/huge.sf2", {preset(0, 0, "Sine")}}}});
    ASSERT_EQ(processor.getLibraries().size(), 1u);
    EXPECT_EQ(processor.getLibraries()[0].displayName.length(), huge.length());

    SessionDocument many;
    for (int index = 0; index < 100000; ++index)
    {
        const auto identifier = juce::String::toHexString(index).paddedLeft('0', 32);
        many.libraries.push_back({identifier,
                                  "Library " + juce::String(index),
                                  "/nowhere/" + juce::String(index) + ".sf2",
                                  {preset(0, 0, "Sine")}});
        many.favorites.push_back({identifier, 0, 0});
    }
    applyDocument(processor, many);
    ASSERT_TRUE(waitForWorkers(processor));
    EXPECT_EQ(processor.getLibraries().size(), 100000u);
    EXPECT_EQ(processor.getFavorites().size(), 100000u);
    EXPECT_EQ(processor.getUiSnapshot().libraries.size(), 100000u);
}

// Every input the state fuzzer ever stopped on, replayed: none may crash, hang or leave the
// processor unable to save and play.
TEST_F(BadSessionState, FuzzerFindingsStayFixed)
{
    const auto findings = juce::File(CORVILANE_TEST_DATA_DIR)
                              .getChildFile("state-regressions")
                              .findChildFiles(juce::File::findFiles, false, "*.bin");
    for (const auto& finding : findings)
    {
        juce::MemoryBlock blob;
        ASSERT_TRUE(finding.loadFileAsData(blob));
        applyState(processor, blob);
        ASSERT_TRUE(waitForWorkers(processor)) << finding.getFileName();
        juce::MemoryBlock saved;
        processor.getStateInformation(saved);
        EXPECT_GT(saved.getSize(), 9u) << finding.getFileName();
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);
    }
}
