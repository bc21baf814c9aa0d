// The SFZ streaming choice lives in the global library state: it survives a restart, an older file
// without it gives the defaults, and a hand-edited value is read leniently and kept in range.

#include "library/SfzStreamingPreference.h"
#include "engine/SoundFontEngine.h"
#include "library/InstrumentLibrary.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct RestoreDefaultPreference
{
    ~RestoreDefaultPreference() { SfzStreamingPreferences::set({}); }
};

TEST(SfzStreamingPreference, SavedWithTheLibraryStateAndAppliedToTheNextInstances)
{
    RestoreDefaultPreference restore;
    {
        OrvalisAudioProcessor processor;
        OrvalisAudioProcessor::setSfzStreaming({1024, 500});
        processor.saveGlobalLibraryState();
    }
    const auto text = InstrumentLibrary::getGlobalLibraryStateFile().loadFileAsString();
    EXPECT_TRUE(text.contains("sfzStreamThresholdMB=\"1024\"")) << text;
    EXPECT_TRUE(text.contains("sfzPreloadMs=\"500\""));

    SfzStreamingPreferences::set({});
    OrvalisAudioProcessor next;
    EXPECT_EQ(OrvalisAudioProcessor::getSfzStreaming(), (SfzStreamingPreference{1024, 500}));
    EXPECT_EQ(next.getEngine().getSfzStreamThresholdMegabytes(), 1024);
    EXPECT_EQ(next.getEngine().getSfzPreloadMilliseconds(), 500);
}

TEST(SfzStreamingPreference, ReadLenientlyAndKeptInRange)
{
    RestoreDefaultPreference restore;
    const struct
    {
        const char* threshold;
        const char* preload;
        SfzStreamingPreference expected;
    } cases[] = {
        {nullptr, nullptr, {256, 250}}, // a file from before streaming
        {"0", "0", {0, 0}},             // stream everything, keep no more than a loop needs
        {"512MB", " 80", {512, 80}},
        {"-4", "99999999", {0, SfzStreamingPreference::maxPreloadMilliseconds}},
        {"99999999999", "-1", {SfzStreamingPreference::maxThresholdMegabytes, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.threshold) + " / " + juce::String(c.preload));
        SfzStreamingPreferences::set({});
        juce::XmlElement root("OrvalisState");
        if (c.threshold != nullptr)
            root.setAttribute("sfzStreamThresholdMB", c.threshold);
        if (c.preload != nullptr)
            root.setAttribute("sfzPreloadMs", c.preload);
        SfzStreamingPreferences::readFrom(root);
        EXPECT_EQ(SfzStreamingPreferences::get(), c.expected);
    }
}
} // namespace
