// Renders the plug-in window into PNG files, one per tab and theme plus the drop overlay, so the
// look can be checked by eye without a host:
//   corvilane-screenshots <output folder>
// Needs an X display (a virtual one is enough); the window is never put on screen.

#include "editor/PluginEditor.h"
#include "editor/PluginEditorShared.h"
#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
bool writePng(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream(image, stream);
}

juce::Image snapshot(OrvalisAudioProcessorEditor& editor)
{
    return editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: corvilane-screenshots <output folder>\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    folder.createDirectory();

    OrvalisAudioProcessor processor;
    const char* themeNames[] = {"classic", "modern"};
    const char* tabNames[] = {"main", "library", "settings"};
    bool ok = true;

    for (int theme = 0; theme < 2; ++theme)
    {
        // A window takes some colours from the theme when it is built, so each theme gets its own.
        PluginEditorShared::currentTheme = theme;
        auto editor = std::unique_ptr<OrvalisAudioProcessorEditor>(
            dynamic_cast<OrvalisAudioProcessorEditor*>(processor.createEditor()));
        for (int tab = 0; tab < 3; ++tab)
        {
            editor->selectTab(tab);
            const auto file =
                folder.getChildFile(juce::String(themeNames[theme]) + "-" + tabNames[tab] + ".png");
            ok = writePng(snapshot(*editor), file) && ok;
            std::cout << file.getFullPathName() << "\n";
        }

        editor->selectTab(1);
        editor->fileDragEnter({"/tmp/Strings.sfz"}, 200, 200);
        const auto overlay = folder.getChildFile(juce::String(themeNames[theme]) + "-drop-overlay.png");
        ok = writePng(snapshot(*editor), overlay) && ok;
        std::cout << overlay.getFullPathName() << "\n";
        editor->fileDragExit({});
    }
    PluginEditorShared::currentTheme = 0;
    return ok ? 0 : 1;
}
