#include "plugin/PluginProcessor.h"
#include "tests/core/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
float peakOf(const juce::AudioBuffer<float>& buffer)
{
    return buffer.getMagnitude(0, 0, buffer.getNumSamples());
}

// Renders seconds of audio from the engine in blocks of 512.
juce::AudioBuffer<float> render(SoundFontEngine& engine, double seconds)
{
    juce::AudioBuffer<float> buffer(2, static_cast<int>(seconds * 48000.0));
    buffer.clear();
    const juce::ScopedLock lock(engine.lock);
    for (int start = 0; start < buffer.getNumSamples(); start += 512)
        engine.renderRange(buffer, start, juce::jmin(512, buffer.getNumSamples() - start));
    return buffer;
}

void sendNote(SoundFontEngine& engine, bool on, int key, int velocity)
{
    const juce::uint8 bytes[3] = {static_cast<juce::uint8>(on ? 0x90 : 0x80), static_cast<juce::uint8>(key),
                                  static_cast<juce::uint8>(velocity)};
    const juce::ScopedLock lock(engine.lock);
    engine.handleMidiBytes(bytes, 3);
}
} // namespace

// The install script fills the per-user included folder of this test's temporary home; a new
// processor then lists both starter libraries, scanned, and the synthesised SFZ plays with two
// velocity layers, a looped sustain and a release sample.
TEST_F(LibraryTest, InstalledStarterSoundsAreListedAndPlay)
{
    if (!juce::File("/usr/share/sounds/sf2/TimGM6mb.sf2").existsAsFile())
        GTEST_SKIP() << "TimGM6mb.sf2 is not installed";
    const auto script = juce::File(CORVILANE_SCRIPTS_DIR).getChildFile("install-starter-sounds");
    const auto command = "'" + script.getFullPathName() + "' >/dev/null";
    ASSERT_EQ(std::system(command.toRawUTF8()), 0);
    const auto sfzFile =
        getConfigHome().getChildFile("corvilane/IncludedSoundFonts/Glass Keys/Glass Keys.sfz");
    const auto modified = sfzFile.getLastModificationTime();
    ASSERT_EQ(std::system(command.toRawUTF8()), 0);
    EXPECT_EQ(sfzFile.getLastModificationTime(), modified) << "a second install rewrites nothing";

    OrvalisAudioProcessor processor;
    const auto libraries = processor.getLibraries();
    ASSERT_EQ(libraries.size(), 2u);
    juce::StringArray names;
    for (const auto& library : libraries)
    {
        EXPECT_TRUE(library.isIncludedContent);
        names.add(library.displayName);
        if (library.displayName == "TimGM6mb")
            EXPECT_GT(library.presets.size(), 100u);
        else
            EXPECT_EQ(library.presets.size(), 1u);
    }
    EXPECT_TRUE(names.contains("TimGM6mb") && names.contains("Glass Keys")) << names.joinIntoString(", ");

    SoundFontEngine engine;
    {
        const juce::ScopedLock lock(engine.lock);
        engine.prepare(48000.0, 512);
    }
    juce::String error;
    ASSERT_TRUE(engine.loadSoundFont(sfzFile, 64, nullptr, error)) << error;

    // Soft and hard notes come from different layers: far more than the velocity curve alone.
    sendNote(engine, true, 60, 30);
    const float soft = peakOf(render(engine, 0.3));
    sendNote(engine, false, 60, 0);
    render(engine, 2.0);
    sendNote(engine, true, 60, 127);
    const float hard = peakOf(render(engine, 0.3));
    EXPECT_GT(hard, soft * 3.0f);

    // Held far beyond the sample's length, the note still sounds: the sustain loops.
    render(engine, 2.7);
    EXPECT_GT(peakOf(render(engine, 0.2)), 0.01f);

    // After a full release, a note-off alone plays the key-up sample.
    sendNote(engine, false, 60, 0);
    render(engine, 2.0);
    EXPECT_LT(peakOf(render(engine, 0.1)), 1.0e-4f);
    sendNote(engine, false, 60, 0);
    EXPECT_GT(peakOf(render(engine, 0.1)), 1.0e-3f);
}
