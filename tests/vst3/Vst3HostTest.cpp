// Hosts the built VST3 through JUCE's own VST3 hosting, as a DAW would: a session state saved by one
// instance is restored into a fresh one, which must then play.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

std::unique_ptr<juce::AudioPluginInstance> createInstance(juce::VST3PluginFormat& format, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, CORVILANE_VST3_BUNDLE);
    if (found.isEmpty())
    {
        error = "no plug-in found in " CORVILANE_VST3_BUNDLE;
        return {};
    }
    auto instance = format.createInstanceFromDescription(*found[0], sampleRate, blockSize, error);
    if (instance != nullptr)
    {
        instance->setPlayConfigDetails(0, 2, sampleRate, blockSize);
        instance->prepareToPlay(sampleRate, blockSize);
    }
    return instance;
}

// The plug-in loads instruments on a worker of its own: keep playing notes until it sounds.
bool soundsWithin(juce::AudioPluginInstance& instance, double seconds)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline)
    {
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.9f), 0);
        buffer.clear();
        instance.processBlock(buffer, midi);
        if (buffer.getMagnitude(0, blockSize) > 0.001f)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The state JUCE's VST3 host keeps: the component's own state (the plug-in's blob) in base64.
juce::MemoryBlock hostStateForPluginBlob(const juce::MemoryBlock& pluginBlob)
{
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")->addTextElement(pluginBlob.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary(state, hostState);
    return hostState;
}
} // namespace

TEST(Vst3Host, ASavedSessionRestoresIntoAFreshInstanceAndPlays)
{
    const juce::File soundFont(CORVILANE_SOUNDFONT_DIR "/TimGM6mb.sf2");
    if (!soundFont.existsAsFile())
        GTEST_SKIP() << "TimGM6mb.sf2 is not installed";

    juce::VST3PluginFormat format;
    juce::String error;
    juce::MemoryBlock saved;
    {
        auto first = createInstance(format, error);
        ASSERT_NE(first, nullptr) << error;
        EXPECT_EQ(first->getName(), "corvilane");
        EXPECT_FALSE(soundsWithin(*first, 0.05)) << "nothing is loaded yet";

        juce::XmlElement document("OrvalisState");
        document.setAttribute("sf2Path", soundFont.getFullPathName());
        document.setAttribute("selectedBank", 0);
        document.setAttribute("selectedProgram", 24);
        juce::MemoryBlock pluginBlob;
        juce::AudioProcessor::copyXmlToBinary(document, pluginBlob);
        const auto hostState = hostStateForPluginBlob(pluginBlob);
        first->setStateInformation(hostState.getData(), static_cast<int>(hostState.getSize()));
        ASSERT_TRUE(soundsWithin(*first, 30.0)) << "the instrument named by the state never played";

        first->getStateInformation(saved);
        first->releaseResources();
    }
    ASSERT_GT(saved.getSize(), 0u);

    auto second = createInstance(format, error);
    ASSERT_NE(second, nullptr) << error;
    EXPECT_FALSE(soundsWithin(*second, 0.05));
    second->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    EXPECT_TRUE(soundsWithin(*second, 30.0)) << "the restored session never played";

    // What the fresh instance saves names the same instrument and preset.
    juce::MemoryBlock resaved;
    second->getStateInformation(resaved);
    const auto hostXml =
        juce::AudioProcessor::getXmlFromBinary(resaved.getData(), static_cast<int>(resaved.getSize()));
    ASSERT_NE(hostXml, nullptr);
    juce::MemoryBlock pluginBlob;
    ASSERT_TRUE(pluginBlob.fromBase64Encoding(hostXml->getChildByName("IComponent")->getAllSubText()));
    const auto pluginXml =
        juce::AudioProcessor::getXmlFromBinary(pluginBlob.getData(), static_cast<int>(pluginBlob.getSize()));
    ASSERT_NE(pluginXml, nullptr);
    EXPECT_EQ(pluginXml->getStringAttribute("sf2Path"), soundFont.getFullPathName());
    EXPECT_EQ(pluginXml->getIntAttribute("selectedProgram"), 24);
    second->releaseResources();
}

TEST(Vst3Host, OpensThePluginsOwnWindowAtItsDesignedSize)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = createInstance(format, error);
    ASSERT_NE(instance, nullptr) << error;
    ASSERT_TRUE(instance->hasEditor());

    // The host sees the view the plug-in reports: its own window, not a generic parameter list.
    std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getWidth(), 940);
    EXPECT_EQ(editor->getHeight(), 686);
    editor.reset();
    instance->releaseResources();
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Plug-ins are created on the message thread: this one.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
