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
