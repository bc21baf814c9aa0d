// Opening and closing the window, as hosts do many times a session, while the processor keeps
// changing on other threads.

#include "EditorTestSupport.h"

#include "plugin/ParameterLayout.h"

#include <atomic>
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

    // What the restore and hydration workers do: replace the instrument and report through the status.
    std::thread loader(
        [&]
        {
            for (int round = 0; !stop.load(); ++round)
            {
                juce::String error;
                if (getTimGm6mbFile().existsAsFile())
                    processor.getEngine().loadSoundFont(getTimGm6mbFile(), 32, nullptr, error);
                processor.setStatusText("Loaded round " + juce::String(round));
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
    loader.join();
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
    // The theme selector shows no choice until the user makes one.
    EXPECT_EQ(dynamic_cast<juce::ComboBox&>(window.find("themeBox")).getSelectedItemIndex(), -1);
}
