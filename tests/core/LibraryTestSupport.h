#pragma once

// Fixtures of the library tests: a clean per-user config folder, the folders the product looks
// in, and small instrument files written by the test.

#include "support/AppDataPaths.h"
#include "support/Sf2Writer.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

inline juce::File getConfigHome()
{
    return juce::File(juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", {}));
}

// The first per-user included sounds folder, where the starter sounds are installed.
inline juce::File getUserIncludedFolder()
{
    return AppDataPaths::getIncludedSoundFontDirectories().getFirst();
}

// A one-preset SoundFont ("Sine", bank 0, program 0) at the given path.
inline juce::File writeSmallSoundFont(const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    const auto font = corvilane::test::simpleSineFont(2000);
    file.replaceWithData(font.bytes.data(), font.bytes.size());
    return file;
}

// The same bank compressed, as an .sf3 file holds it.
inline juce::File writeSmallCompressedSoundFont(const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    const auto font = corvilane::test::simpleCompressedSineFont(2000);
    file.replaceWithData(font.bytes.data(), font.bytes.size());
    return file;
}

// A one-region SFZ with its short sample beside it.
inline juce::File writeTinySfz(const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    const auto sample = file.getSiblingFile(file.getFileNameWithoutExtension() + ".wav");
    corvilane::test::writeWavFile(sample.getFullPathName().toStdString(), std::vector<float>(100, 0.25f), {});
    file.replaceWithText("<region> sample=" + sample.getFileName() + "\n");
    return file;
}

// Every library test starts from an empty per-user config folder: the test process may run
// several tests one after the other in the same temporary home.
class LibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(getConfigHome().getFullPathName().startsWith(
            juce::File::getSpecialLocation(juce::File::tempDirectory).getFullPathName()))
            << "library tests must run in a temporary home";
        getConfigHome().deleteRecursively();
        getConfigHome().createDirectory();
    }
};

// The library state file of the temporary home.
inline juce::File stateFile()
{
    return AppDataPaths::getGlobalLibraryStateFile();
}

// A state file with one imported library (cached presets) and a favourite of it.
inline void writeStateWithImportedLibrary(const juce::String& storedFilePath)
{
    stateFile().getParentDirectory().createDirectory();
    stateFile().replaceWithText(R"(<?xml version="1.0" encoding="UTF-8"?>
<OrvalisState editorTheme="1" freeBundleRecommendationDismissed="1">
  <ImportedLibraries>
    <ImportedLibrary identifier="0123456789abcdef0123456789abcdef" displayName="My Bank"
                     storedFilePath=")" +
                                storedFilePath + R"(" isIncludedContent="0">
      <PresetList>
        <Preset selectedBank="0" selectedProgram="3" presetIndex="0" presetName="Harp"/>
      </PresetList>
    </ImportedLibrary>
  </ImportedLibraries>
  <FavoriteInstruments>
    <FavoriteInstrument libraryIdentifier="0123456789abcdef0123456789abcdef" selectedBank="0" selectedProgram="3"/>
    <FavoriteInstrument libraryIdentifier="gone" selectedBank="0" selectedProgram="1"/>
  </FavoriteInstruments>
</OrvalisState>
)");
}
