// The preset scan as the library sees it: small files written by the test.

#include "engine/SoundFontEngine.h"
#include "support/Sf2Writer.h"
#include "tests/core/TestFolders.h"

#include <gtest/gtest.h>

namespace
{
using namespace corvilane::test;

class EngineScanFiles : public ::testing::Test
{
protected:
    void SetUp() override { folder = createUniqueTestFolder("scan"); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File write(const char* name, const Sf2File& font) const
    {
        const auto file = folder.getChildFile(name);
        file.replaceWithData(font.bytes.data(), font.bytes.size());
        return file;
    }

    juce::File folder;
};

TEST_F(EngineScanFiles, ListsPresetsByBankThenProgramThenFileOrder)
{
    Sf2Writer writer;
    const int sample = writer.addSample("s", sineFrames(1000, 50), 0, 1000);
    const int instrument = writer.addInstrument({"i", {Sf2Zone{{}, {}, sample}}});
    const Sf2Zone zone{{}, {}, instrument};
    // A name byte above 127 (0xE9, e-acute in Latin-1) stays the character with that code.
    writer.addPreset({"Program Five", 5, 0, {zone}});
    writer.addPreset({"Caf\xE9", 1, 0, {zone}});
    writer.addPreset({"Drums", 0, 128, {zone}});
    writer.addPreset({"Program Five Again", 5, 0, {zone}});

    std::vector<SoundFontEngine::PresetInfo> presets;
    juce::String error;
    ASSERT_TRUE(SoundFontEngine::scanSoundFontPresets(write("order.sf2", writer.build()), presets, error))
        << error;
    ASSERT_EQ(presets.size(), 4u);
    const std::vector<std::tuple<int, int, int>> expected{{0, 1, 0}, {0, 5, 1}, {0, 5, 2}, {128, 0, 3}};
    for (std::size_t index = 0; index < presets.size(); ++index)
    {
        EXPECT_EQ(presets[index].bank, std::get<0>(expected[index])) << index;
        EXPECT_EQ(presets[index].program, std::get<1>(expected[index])) << index;
        EXPECT_EQ(presets[index].presetIndex, std::get<2>(expected[index])) << index;
    }
    EXPECT_EQ(presets[0].name.length(), 4);
    EXPECT_EQ(presets[0].name[3], static_cast<juce::juce_wchar>(0xE9));
    EXPECT_EQ(presets[1].name, "Program Five");
    EXPECT_EQ(presets[2].name, "Program Five Again");
}

// The format calls a preset table with nothing but its terminal record structurally unsound, so such a
// file is refused as unreadable rather than reported as empty.
TEST_F(EngineScanFiles, ASoundFontWithoutPresetsCannotBeOpened)
{
    Sf2Writer writer;
    const int sample = writer.addSample("s", sineFrames(1000, 50), 0, 1000);
    writer.addInstrument({"i", {Sf2Zone{{}, {}, sample}}});
    std::vector<SoundFontEngine::PresetInfo> presets;
    juce::String error;
    EXPECT_FALSE(SoundFontEngine::scanSoundFontPresets(write("empty.sf2", writer.build()), presets, error));
    EXPECT_EQ(error, "The SoundFont could not be opened. Check that it is a valid .sf2 file.");
    EXPECT_TRUE(presets.empty());
}

TEST_F(EngineScanFiles, AnSfzGivesOnePresetNamedAfterTheFile)
{
    folder.getChildFile("a.wav").replaceWithText("not decoded by a scan");
    const auto sfz = folder.getChildFile("Strings.sfz");
    sfz.replaceWithText("<region> sample=a.wav key=60\n");
    std::vector<SoundFontEngine::PresetInfo> presets;
    juce::String error = "stale";
    ASSERT_TRUE(SoundFontEngine::scanSoundFontPresets(sfz, presets, error));
    EXPECT_TRUE(error.isEmpty());
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0].bank, 0);
    EXPECT_EQ(presets[0].program, 0);
    EXPECT_EQ(presets[0].presetIndex, 0);
    EXPECT_EQ(presets[0].name, "Strings");

    sfz.replaceWithText("<region> sample=missing.wav\n");
    EXPECT_FALSE(SoundFontEngine::scanSoundFontPresets(sfz, presets, error));
    EXPECT_TRUE(error.startsWith("Missing sample referenced by Strings.sfz: ")) << error;
    EXPECT_TRUE(presets.empty());
}
} // namespace
