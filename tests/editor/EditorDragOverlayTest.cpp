// Files dragged over the window: which drags it accepts, and the overlay that invites the drop on
// the Library Browser tab only.

#include "EditorTestSupport.h"

TEST(EditorDrag, AcceptsADragThatNamesAnInstrumentFileByItsExtension)
{
    struct Case
    {
        juce::StringArray paths;
        bool accepted;
    };
    const Case cases[] = {
        {{"/music/Piano.sf2"}, true},
        {{"/music/General MIDI.SF3"}, true},
        {{"/music/notes.txt", "/music/Strings.SFZ"}, true},
        // Only the name counts: a folder called like a SoundFont is accepted here and skipped at import.
        {{"/music/Folder.sf2"}, true},
        {{"/music/notes.txt", "/music/loop.wav"}, false},
        {{"/music/sf2"}, false},
        {{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrvalisAudioProcessorEditor::fileArrayContainsSoundFont(c.paths), c.accepted)
            << c.paths.joinIntoString(", ");
}

TEST(EditorDrag, TheOverlayShowsOnlyOnTheLibraryBrowserWhileInstrumentFilesAreOverIt)
{
    const ScopedTheme scopedTheme(0);
    const auto accent = PluginEditorShared::palette().accent;
    // A point on the overlay's 2-pixel outline, halfway down its left edge.
    const auto outlineIsGold = [&](const EditorWindow& window)
    {
        const auto pixel = window.snapshot().getPixelAt(18, 343);
        return std::abs(pixel.getRed() - accent.getRed()) < 24 &&
               std::abs(pixel.getBlue() - accent.getBlue()) < 24;
    };
    struct Case
    {
        int tab;
        juce::StringArray paths;
        bool overlay;
    };
    const Case cases[] = {
        {1, {"/music/Piano.sf2"}, true},
        {1, {"/music/notes.txt"}, false},
        {0, {"/music/Piano.sf2"}, false},
        {2, {"/music/Piano.sf2"}, false},
    };
    for (const auto& c : cases)
    {
        EditorWindow window;
        window.editor->selectTab(c.tab);
        window.editor->fileDragEnter(c.paths, 200, 200);
        EXPECT_EQ(outlineIsGold(window), c.overlay) << "tab " << c.tab << " " << c.paths[0];
        window.editor->fileDragExit(c.paths);
        EXPECT_FALSE(outlineIsGold(window)) << "tab " << c.tab << " after the drag left";
    }
}

TEST(EditorDrag, TheOverlaysInvitationShowsOverTheControls)
{
    for (const int theme : {0, 1})
    {
        const ScopedTheme scopedTheme(theme);
        EditorWindow window;
        // A library whose presets fill the results list with opaque cards.
        OrvalisAudioProcessor::UiSnapshot snapshot;
        std::vector<SoundFontEngine::PresetInfo> presets;
        for (int program = 0; program < 20; ++program)
            presets.push_back({0, program, program, "Preset " + juce::String(program)});
        snapshot.libraries = {{"aaaa", "Strings", "/library/aaaa/Strings.sf2", false, presets}};
        snapshot.importedLibraryCount = 1;
        window.editor->refreshFromSnapshot(snapshot);
        window.editor->selectTab(1);
        // Bright ink across the middle of the results list: only the invitation draws text that
        // light there (the cards' titles are below and above the probed band's threshold).
        const auto brightInkAcrossTheMiddle = [&]
        {
            const auto image = window.snapshot();
            int ink = 0;
            for (int y = image.getHeight() / 2 - 10; y < image.getHeight() / 2 + 10; ++y)
                for (int x = 430; x < 740; ++x)
                {
                    const auto pixel = image.getPixelAt(x, y);
                    ink += pixel.getRed() > 0xd0 && pixel.getGreen() > 0xd0 && pixel.getBlue() > 0xd0 ? 1 : 0;
                }
            return ink;
        };
        EXPECT_EQ(brightInkAcrossTheMiddle(), 0) << "theme " << theme;
        window.editor->fileDragEnter({"/music/Piano.sf2"}, 200, 200);
        EXPECT_GT(brightInkAcrossTheMiddle(), 150) << "theme " << theme;
    }
}
