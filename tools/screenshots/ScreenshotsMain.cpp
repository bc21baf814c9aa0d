// Renders the plug-in window into PNG files, so the look can be checked by eye without a host:
//   corvilane-screenshots <output folder>          every tab in both themes as a new user meets
//       the window (the starter sounds installed, Glass Keys playing), the drop overlay, the free
//       sounds prompt, and the window at work: a bank dropped on it while it loads and once
//       loaded, the Library Browser with search results and favourites
//   corvilane-screenshots <output folder> --empty  every tab in both themes with no library at all
//       ("<theme>-<tab>-empty.png")
// Needs an X display (a virtual one is enough); the window is put on screen only for the prompt.
// Libraries land in $HOME's product folders: run it with a temporary HOME holding the starter
// sounds (scripts/install-starter-sounds) or nothing, as scripts/screenshots does.

#include "editor/PluginEditor.h"
#include "editor/PluginEditorShared.h"
#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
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

const juce::File generalMidiBank("/usr/share/sounds/sf2/TimGM6mb.sf2");
const juce::File largeBank("/usr/share/sounds/sf2/FluidR3_GM.sf2");

// A host installs an X error handler; this tool has only Xlib's default one, which ends the process
// when the prompt's window asks a bare virtual display for window-manager atoms it lacks.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

juce::AlertWindow* findOpenAlert()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)))
            return alert;
    return nullptr;
}

void runMessageLoopFor(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// Lets the import worker finish what was dropped, and the window see it.
void waitForImports(OrvalisAudioProcessor& processor)
{
    for (int wait = 0; wait < 6000 && processor.isImportInProgress(); ++wait)
        runMessageLoopFor(5);
    runMessageLoopFor(20);
}

// Lets the background restore finish and its change notification reach the window.
bool waitForRestore(OrvalisAudioProcessor& processor)
{
    for (int wait = 0; wait < 1000; ++wait)
    {
        runMessageLoopFor(10);
        const auto state = processor.getUiSnapshot();
        if (!state.restoreInProgress && state.hasLoadedInstrument)
        {
            runMessageLoopFor(50);
            return true;
        }
    }
    return false;
}

class Shots
{
public:
    explicit Shots(juce::File folderToUse) : folder(std::move(folderToUse)) {}

    void save(const juce::Image& image, const juce::String& name)
    {
        const auto file = folder.getChildFile(name + ".png");
        ok = writePng(image, file) && ok;
        std::cout << file.getFullPathName() << "\n";
    }

    bool ok = true;

private:
    juce::File folder;
};

// Lets the hydration worker fill every library's preset list, so the search lists them all.
bool waitForHydration(OrvalisAudioProcessor& processor)
{
    for (int wait = 0; wait < 1000; ++wait)
    {
        runMessageLoopFor(10);
        const auto libraries = processor.getLibraries();
        const bool allScanned =
            std::all_of(libraries.begin(), libraries.end(),
                        [](const ImportedSoundFont& library) { return !library.presets.empty(); });
        if (!processor.isHydrationInProgress() && allScanned)
            return true;
    }
    return false;
}

int findLibrary(const OrvalisAudioProcessor& processor, const juce::String& name)
{
    const auto libraries = processor.getLibraries();
    for (size_t index = 0; index < libraries.size(); ++index)
        if (libraries[index].displayName == name)
            return (int)index;
    return -1;
}

const char* const themeNames[] = {"classic", "modern"};
const char* const tabNames[] = {"main", "library", "settings"};

// Every tab of a window on the processor as it stands, named "<theme>-<tab><suffix>.png".
void shootTabs(Shots& shots, OrvalisAudioProcessor& processor, int theme, const juce::String& suffix)
{
    // A window takes some colours from the theme when it is built, so each theme gets its own.
    OrvalisAudioProcessor::setTheme(theme);
    auto editor = std::unique_ptr<OrvalisAudioProcessorEditor>(
        dynamic_cast<OrvalisAudioProcessorEditor*>(processor.createEditor()));
    runMessageLoopFor(50);
    for (int tab = 0; tab < 3; ++tab)
    {
        editor->selectTab(tab);
        shots.save(snapshot(*editor), juce::String(themeNames[theme]) + "-" + tabNames[tab] + suffix);
    }
}

// The window as a new user meets it after installing: the two starter libraries, Glass Keys playing
// on the Main tab, every preset of both in the Library Browser; and the drop overlay over them.
void shootStarterWindow(Shots& shots, OrvalisAudioProcessor& processor, int theme)
{
    shootTabs(shots, processor, theme, {});

    OrvalisAudioProcessor::setTheme(theme);
    auto editor = std::unique_ptr<OrvalisAudioProcessorEditor>(
        dynamic_cast<OrvalisAudioProcessorEditor*>(processor.createEditor()));
    editor->selectTab(1);
    editor->fileDragEnter({"/tmp/Strings.sfz"}, 200, 200);
    shots.save(snapshot(*editor), juce::String(themeNames[theme]) + "-drop-overlay");
    editor->fileDragExit({});
}

// The prompt a window shows when it first comes on screen with only the starter sounds there,
// drawn over the window it belongs to.
void shootFreeSoundsPrompt(Shots& shots, int theme)
{
    OrvalisAudioProcessor processor;
    OrvalisAudioProcessor::setTheme(theme); // after the processor, which reads the saved theme
    auto editor = std::unique_ptr<OrvalisAudioProcessorEditor>(
        dynamic_cast<OrvalisAudioProcessorEditor*>(processor.createEditor()));
    editor->addToDesktop(0);
    editor->setVisible(true);
    runMessageLoopFor(100);
    auto* alert = findOpenAlert();
    if (alert == nullptr)
    {
        std::cerr << "corvilane-screenshots: the free sounds prompt did not appear\n";
        shots.ok = false;
        return;
    }
    auto image = snapshot(*editor);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black.withAlpha(0.35f));
        const auto prompt = alert->createComponentSnapshot(alert->getLocalBounds(), true, 1.0f);
        g.drawImageAt(prompt, (image.getWidth() - prompt.getWidth()) / 2,
                      (image.getHeight() - prompt.getHeight()) / 2);
    }
    shots.save(image, juce::String(themeNames[theme]) + "-prompt-free-sounds");
    alert->exitModalState(2); // "Maybe Later": the next window may ask again
    runMessageLoopFor(50);
}

// A bank dropped on the window: the header while the background restore loads it, the Main tab
// once it plays, then the Library Browser searching every library with a few favourites.
void shootWindowAtWork(Shots& shots, int theme)
{
    const juce::String themeName = theme == 1 ? "modern" : "classic";
    OrvalisAudioProcessor processor;
    // After the processor, which takes the theme saved in the library state file.
    OrvalisAudioProcessor::setTheme(theme);
    processor.setFreeBundleRecommendationDismissed(true);
    auto editor = std::unique_ptr<OrvalisAudioProcessorEditor>(
        dynamic_cast<OrvalisAudioProcessorEditor*>(processor.createEditor()));

    // A large bank takes long enough to load for the window to show it loading; the small one is
    // then dropped on top and stays for the shots that follow.
    if (largeBank.existsAsFile())
    {
        // The copy shows its progress in the status line while it runs; it is held at 40 % for the
        // shot, since a real copy of this size is over before a frame is drawn.
        std::atomic<bool> releaseCopy{false};
        processor.getLibrary().setFileCopier(
            [&releaseCopy](const juce::File& source, const juce::File& destination,
                           const CopyProgress& progress)
            {
                progress(source.getSize() * 2 / 5);
                while (!releaseCopy && progress(0))
                    juce::Thread::sleep(1);
                return copyRegularFileReporting(source, destination, progress);
            });
        editor->filesDropped({largeBank.getFullPathName()}, 300, 300);
        for (int wait = 0; wait < 1000 && processor.getImportProgress().bytesDone == 0; ++wait)
            runMessageLoopFor(5);
        runMessageLoopFor(ImportProgressDisplay::refreshIntervalMs + 20);
        shots.save(snapshot(*editor), themeName + "-dropped-importing");
        releaseCopy = true;
        waitForImports(processor);
        processor.getLibrary().setFileCopier(copyRegularFileReporting);
        shots.save(snapshot(*editor), themeName + "-dropped-loading");
        waitForRestore(processor);
        processor.removeImportedLibrary(findLibrary(processor, largeBank.getFileNameWithoutExtension()));
        runMessageLoopFor(50);
    }
    editor->filesDropped({generalMidiBank.getFullPathName()}, 300, 300);
    waitForImports(processor);
    if (!largeBank.existsAsFile())
        shots.save(snapshot(*editor), themeName + "-dropped-loading");
    if (!waitForRestore(processor))
    {
        std::cerr << "corvilane-screenshots: the dropped bank did not load\n";
        shots.ok = false;
        return;
    }
    processor.selectPreset(0, 48);
    runMessageLoopFor(50);
    shots.save(snapshot(*editor), themeName + "-dropped-loaded");

    for (const int program : {0, 48, 73})
        processor.toggleFavoriteInstrument(processor.getSelectedLibraryIndex(), 0, program);
    runMessageLoopFor(50);
    editor->selectTab(1);
    if (auto* search = dynamic_cast<juce::TextEditor*>(editor->findChildWithID("searchEditor")))
        search->setText("string");
    runMessageLoopFor(50);
    shots.save(snapshot(*editor), themeName + "-library-search");

    if (auto* favourites = dynamic_cast<juce::Button*>(editor->findChildWithID("favouritesScopeButton")))
        favourites->triggerClick();
    if (auto* search = dynamic_cast<juce::TextEditor*>(editor->findChildWithID("searchEditor")))
        search->clear();
    runMessageLoopFor(50);
    shots.save(snapshot(*editor), themeName + "-library-favourites");

    editor->selectTab(0);
    if (auto* favourites = dynamic_cast<juce::Button*>(editor->findChildWithID("favouritesViewButton")))
        favourites->triggerClick();
    runMessageLoopFor(50);
    shots.save(snapshot(*editor), themeName + "-main-favourites");
    editor.reset();

    // The next run starts from the starter sounds alone again (included ones cannot be removed).
    for (int index = (int)processor.getLibraries().size() - 1; index >= 0; --index)
        if (!processor.getLibraries()[(size_t)index].isIncludedContent)
            processor.removeImportedLibrary(index);
}
} // namespace

int main(int argc, char** argv)
{
    const bool emptyLibrary = argc == 3 && juce::String(argv[2]) == "--empty";
    if (argc != 2 && !emptyLibrary)
    {
        std::cerr << "usage: corvilane-screenshots <output folder> [--empty]\n";
        return 2;
    }
    XSetErrorHandler(ignoreXError);
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    folder.createDirectory();
    Shots shots(folder);

    if (emptyLibrary)
    {
        OrvalisAudioProcessor processor;
        for (int theme = 0; theme < 2; ++theme)
            shootTabs(shots, processor, theme, "-empty");
        OrvalisAudioProcessor::setTheme(0);
        return shots.ok ? 0 : 1;
    }

    {
        OrvalisAudioProcessor processor;
        const int glassKeys = findLibrary(processor, "Glass Keys");
        if (glassKeys < 0 || findLibrary(processor, "TimGM6mb") < 0 || !waitForHydration(processor))
        {
            std::cerr << "corvilane-screenshots: the starter sounds are not installed in this home "
                         "(run scripts/install-starter-sounds first)\n";
            return 1;
        }
        processor.selectImportedLibrary(glassKeys);
        processor.loadImportedLibrary(glassKeys);
        if (!waitForRestore(processor))
        {
            std::cerr << "corvilane-screenshots: Glass Keys did not load\n";
            return 1;
        }
        for (int theme = 0; theme < 2; ++theme)
            shootStarterWindow(shots, processor, theme);
    }

    for (int theme = 0; theme < 2; ++theme)
        shootFreeSoundsPrompt(shots, theme);

    if (generalMidiBank.existsAsFile())
        for (int theme = 0; theme < 2; ++theme)
            shootWindowAtWork(shots, theme);
    else
        std::cerr << "corvilane-screenshots: " << generalMidiBank.getFullPathName()
                  << " is missing; skipping the window at work\n";
    OrvalisAudioProcessor::setTheme(0);
    return shots.ok ? 0 : 1;
}
