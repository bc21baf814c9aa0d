// Opening and closing the window, as hosts do many times a session, while the processor keeps
// changing on other threads.

#include "EditorTestSupport.h"

#include "plugin/ParameterLayout.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
juce::File getTimGm6mbFile()
{
    return juce::File(CORVILANE_SOUNDFONT_DIR).getChildFile("TimGM6mb.sf2");
}
} // namespace

TEST(EditorLifecycle, OpensAndClosesManyTimesWhileWorkersChangeTheProcessor)
{
    OrvalisAudioProcessor processor;
    std::atomic<bool> stop{false};

    // A host restoring sessions from its own thread: every other state names the bank (and lists it
    // as a library with no cached presets, so the hydration scans it), the next one names nothing.
    // The processor's restore and hydration workers then load, unload and report while windows open.
    std::thread sessions(
        [&]
        {
            for (int round = 0; !stop.load(); ++round)
            {
                juce::XmlElement state("OrvalisState");
                if (round % 2 == 0 && getTimGm6mbFile().existsAsFile())
                {
                    state.setAttribute("sf2Path", getTimGm6mbFile().getFullPathName());
                    auto* library = state.createNewChildElement("ImportedLibraries")
                                        ->createNewChildElement("ImportedLibrary");
                    library->setAttribute("identifier", "0123456789abcdef0123456789abcdef");
                    library->setAttribute("displayName", "Bank " + juce::String(round));
                    library->setAttribute("storedFilePath", getTimGm6mbFile().getFullPathName());
                    library->setAttribute("isIncludedContent", 0);
                }
                juce::MemoryBlock blob;
                juce::AudioProcessor::copyXmlToBinary(state, blob);
                processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });
    // What a host's automation does: move parameters from its own threads.
    std::thread automation(
        [&]
        {
            auto* volume = processor.getParameters().getParameter(ParameterIds::masterVolume);
            auto* mode = processor.getParameters().getParameter(ParameterIds::glideMode);
            for (int step = 0; !stop.load(); ++step)
            {
                volume->setValueNotifyingHost((float)(step % 100) / 100.0f);
                mode->setValueNotifyingHost((float)(step % 5) / 4.0f);
                std::this_thread::yield();
            }
        });

    for (int opening = 0; opening < 60; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
        ASSERT_NE(editor, nullptr);
        auto* window = dynamic_cast<OrvalisAudioProcessorEditor*>(editor.get());
        ASSERT_NE(window, nullptr);
        window->selectTab(opening % 3);
        // Let notifications and attachment updates reach the open window, then paint it.
        runMessageLoopFor(5);
        editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
        // Closing with notifications still queued: they must find no dead window.
        processor.setStatusText("Closing " + juce::String(opening));
    }
    runMessageLoopFor(20);

    stop = true;
    sessions.join();
    automation.join();
    runMessageLoopFor(20);
}

TEST(EditorLifecycle, ControlsFollowTheirParameters)
{
    EditorWindow window;
    auto& parameters = window.processor.getParameters();
    parameters.getParameter(ParameterIds::polyphony)->setValueNotifyingHost(1.0f);
    parameters.getParameter(ParameterIds::glideMode)->setValueNotifyingHost(1.0f);
    runMessageLoopFor(50);

    auto& polyphony = dynamic_cast<juce::Slider&>(window.find("polyphonySlider"));
    EXPECT_EQ(polyphony.getValue(), polyphony.getMaximum());
    EXPECT_EQ(dynamic_cast<juce::ComboBox&>(window.find("glideModeBox")).getText(), "Stepped");
}
