#include "bench/core/EditorRepaintBench.h"

#include "editor/PluginEditor.h"
#include "editor/PluginEditorShared.h"
#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
struct FrameTimes
{
    double medianMs, worstMs;
};

// Paints the whole window, children included, into one reused software image: what the host's
// window does on a full repaint, minus putting the pixels on screen.
FrameTimes timeRepaints(OrvalisAudioProcessorEditor& editor, int frames)
{
    juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true,
                      juce::SoftwareImageType());
    std::vector<double> times;
    for (int frame = 0; frame < frames + 3; ++frame)
    {
        const auto start = std::chrono::steady_clock::now();
        {
            juce::Graphics g(image);
            editor.paintEntireComponent(g, true);
        }
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        if (frame >= 3) // the first frames fill the glyph and gradient caches
            times.push_back(elapsed.count());
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}
} // namespace

int runEditorRepaintBench(int argc, char** argv)
{
    const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    OrvalisAudioProcessor processor;

    const char* tabNames[] = {"Main", "Library Browser", "Settings"};
    std::printf("%-16s %14s %14s %14s %14s\n", "tab", "Classic med ms", "Classic max ms", "Modern med ms",
                "Modern max ms");
    FrameTimes results[3][2];
    for (int theme = 0; theme < 2; ++theme)
    {
        OrvalisAudioProcessor::setTheme(theme);
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
        auto& window = dynamic_cast<OrvalisAudioProcessorEditor&>(*editor);
        for (int tab = 0; tab < 3; ++tab)
        {
            window.selectTab(tab);
            results[tab][theme] = timeRepaints(window, frames);
        }
    }
    OrvalisAudioProcessor::setTheme(0);

    for (int tab = 0; tab < 3; ++tab)
        std::printf("%-16s %14.2f %14.2f %14.2f %14.2f\n", tabNames[tab], results[tab][0].medianMs,
                    results[tab][0].worstMs, results[tab][1].medianMs, results[tab][1].worstMs);
    std::printf("target: under 8 ms per full repaint in either theme\n");
    return 0;
}
