#include "plugin/PresetNames.h"

#include <gtest/gtest.h>

namespace
{
struct NameCase
{
    int bank, program;
    const char* storedName;
    const char* shownName;
};

class ExpandedPresetName : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(ExpandedPresetName, FollowsTheGeneralMidiNameOnlyWhenTheStoredNameBeginsIt)
{
    const auto& c = GetParam();
    const SoundFontEngine::PresetInfo preset{c.bank, c.program, 0, juce::String::fromUTF8(c.storedName)};
    EXPECT_EQ(PresetNames::expandPresetName(preset), juce::String::fromUTF8(c.shownName));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandedPresetName,
    ::testing::Values(NameCase{0, 0, "Acoustic Grand Pian", "Acoustic Grand Piano"},
                      NameCase{0, 0, "Acoustic Grand", "Acoustic Grand Piano"},
                      NameCase{0, 0, "Grand Piano", "Grand Piano"},
                      NameCase{0, 59, "Muted Trumpet", "Muted_Trumpet"},
                      NameCase{0, 75, "pan flute", "Pan_Flute"},
                      NameCase{0, 3, "Honky Tonk", "Honky-tonk Piano"}, NameCase{0, 127, "Gun", "Gunshot"},
                      NameCase{0, 5, "", ""}, NameCase{0, 5, "--!!", "--!!"},
                      NameCase{128, 0, "Standard", "Standard"}, NameCase{128, 0, "Acoustic", "Acoustic"},
                      NameCase{8, 0, "Acoustic", "Acoustic"}, NameCase{0, 128, "Acoustic", "Acoustic"},
                      NameCase{0, -1, "Acoustic", "Acoustic"}));

TEST(PresetNames, TableHasAllGeneralMidiNamesInProgramOrder)
{
    EXPECT_EQ(PresetNames::getGeneralMidiName(0), "Acoustic Grand Piano");
    EXPECT_EQ(PresetNames::getGeneralMidiName(24), "Acoustic Guitar nylon");
    EXPECT_EQ(PresetNames::getGeneralMidiName(59), "Muted_Trumpet");
    EXPECT_EQ(PresetNames::getGeneralMidiName(75), "Pan_Flute");
    EXPECT_EQ(PresetNames::getGeneralMidiName(103), "FX 8 sci-fi");
    EXPECT_EQ(PresetNames::getGeneralMidiName(127), "Gunshot");
    EXPECT_EQ(PresetNames::getGeneralMidiName(128), juce::String());
    for (int program = 0; program < 128; ++program)
        EXPECT_TRUE(PresetNames::getGeneralMidiName(program).isNotEmpty()) << program;
}

TEST(PresetNames, DisplayNameHasBankAndProgramInBrackets)
{
    const std::vector<SoundFontEngine::PresetInfo> presets{
        {0, 0, 0, "Piano 1"}, {0, 0, 1, "Acoustic Grand"}, {3, 7, 2, "Odd"}, {-1, -2, 3, "Negative"}};
    EXPECT_EQ(PresetNames::formatPresetDisplayName(presets, 0, 0), "[0:0] Piano 1") << "first match wins";
    EXPECT_EQ(PresetNames::formatPresetDisplayName(presets, 3, 7), "[3:7] Odd");
    EXPECT_EQ(PresetNames::formatPresetDisplayName(presets, -1, -2), "[-1:-2] Negative");
    EXPECT_EQ(PresetNames::formatPresetDisplayName(presets, 0, 99), "[0:99]");
}

TEST(PresetNames, KeyKeepsOnlyLowerCaseLettersAndDigits)
{
    EXPECT_EQ(PresetNames::makeNameKey("Lead 8 (Bass-Lead)_x"), "lead8bassleadx");
    EXPECT_EQ(PresetNames::makeNameKey(juce::String::fromUTF8("Caf\xc3\xa9 9")), "caf9");
}
} // namespace
