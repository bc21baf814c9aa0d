// The window at work with a real processor and real files in the temporary home: drops, the
// selectors, the theme and storage controls, the free sounds prompt and asynchronous dialogs that
// outlive the window.

#include "EditorTestSupport.h"

#include "core/ImportTestSupport.h"
#include "core/LibraryTestSupport.h"
#include "core/TestFolders.h"

#include <cmath>

namespace
{
int countOpenAlerts()
{
    int count = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        count += dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)) != nullptr ? 1 : 0;
    return count;
}

// Answers an open alert as its button would: the three buttons answer 1, 2 and 0.
void answerAlert(juce::AlertWindow& alert, int buttonResult)
{
    alert.exitModalState(buttonResult);
    runMessageLoopFor(30);
}

// Puts the window on the (virtual) screen, as a host does when the user opens it.
void showOnScreen(juce::Component& window)
{
    window.addToDesktop(0);
    window.setVisible(true);
    runMessageLoopFor(30);
}

juce::String labelText(EditorWindow& window, const char* id)
{
    return dynamic_cast<juce::Label&>(window.find(id)).getText();
}

class EditorActions : public LibraryTest
{
protected:
    // Included sounds written by one test must not reach the windows of the next.
    void TearDown() override { getConfigHome().deleteRecursively(); }
};

TEST_F(EditorActions, DroppedBatchImportsEveryInstrumentAndLoadsOnlyTheLast)
{
    const auto folder = createUniqueTestFolder("drop");
    const auto a = writeSmallSoundFont(folder.getChildFile("a.sf2"));
    const auto notes = folder.getChildFile("notes.txt");
    notes.replaceWithText("not an instrument");
    const auto b = writeTinySfz(folder.getChildFile("b.sfz"));

    EditorWindow window;
    window.editor->filesDropped({a.getFullPathName(), notes.getFullPathName(), b.getFullPathName()}, 40, 40);
    ASSERT_TRUE(waitForImports(window.processor));

    const auto libraries = window.processor.getLibraries();
    ASSERT_EQ(libraries.size(), 2u);
    EXPECT_EQ(libraries[0].displayName, "a");
    EXPECT_EQ(libraries[1].displayName, "b");

    ASSERT_TRUE(waitForRestore(window.processor));
    EXPECT_EQ(window.processor.getCurrentSoundFontPath(), libraries[1].storedFilePath);
    EXPECT_EQ(labelText(window, "headerStatusLabel"), "Loaded: b");
    auto& presets = dynamic_cast<juce::ListBox&>(window.find("mainPresetList"));
    EXPECT_EQ(presets.getModel()->getNumRows(), (int)window.processor.getPresetsForBank(0).size());
    EXPECT_GE(presets.getModel()->getNumRows(), 1);

    // And it sounds.
    window.processor.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
    window.processor.processBlock(buffer, midi);
    EXPECT_GT(buffer.getMagnitude(0, 0, buffer.getNumSamples()), 0.01f);
    window.processor.releaseResources();
}

TEST_F(EditorActions, DropsWithoutAnExistingInstrumentImportNothing)
{
    const auto folder = createUniqueTestFolder("drop-nothing");
    const auto folderNamedLikeAFont = folder.getChildFile("Bank.SF2");
    folderNamedLikeAFont.createDirectory();

    EditorWindow window;
    const juce::StringArray paths{folderNamedLikeAFont.getFullPathName(),
                                  folder.getChildFile("missing.sfz").getFullPathName()};
    // The drag test reads names only, so the window shows the drop overlay...
    EXPECT_TRUE(window.editor->isInterestedInFileDrag(paths));
    // ...but nothing of it can be imported.
    window.editor->filesDropped(paths, 40, 40);
    EXPECT_FALSE(window.processor.isImportInProgress());
    EXPECT_TRUE(window.processor.getLibraries().empty());
}

// A large drop runs in the background: the status line counts, the Import button cancels, and
// the cancelled import leaves nothing behind.
TEST_F(EditorActions, ALargeDropShowsProgressAndTheImportButtonCancelsIt)
{
    const auto folder = createUniqueTestFolder("drop-large");
    const auto instrument = importtest::writeManySampleSfz(folder.getChildFile("Big/Big.sfz"), 20, 4800);
    const auto storage = folder.getChildFile("storage");

    EditorWindow window;
    window.processor.setCustomStoragePath(storage.getFullPathName());
    window.processor.getLibrary().setFileCopier(importtest::copyThenHoldUntilCancelled(3));
    window.editor->filesDropped({instrument.getFullPathName()}, 40, 40);

    auto& importButton = dynamic_cast<juce::Button&>(window.find("importButton"));
    bool sawProgress = false;
    for (int wait = 0; wait < 3000 && window.processor.isImportInProgress() && !sawProgress; ++wait)
    {
        runMessageLoopFor(10);
        sawProgress = labelText(window, "statusLabel").startsWith("Importing Big.sfz: 3 of 21 files");
    }
    ASSERT_TRUE(sawProgress) << labelText(window, "statusLabel");
    EXPECT_EQ(importButton.getButtonText(), "Cancel Import");
    EXPECT_TRUE(window.find("importProgressDisplay").isVisible());

    importButton.triggerClick();
    ASSERT_TRUE(waitForImports(window.processor));
    EXPECT_EQ(importButton.getButtonText(), "Import SF2/SFZ");
    EXPECT_FALSE(window.find("importProgressDisplay").isVisible());
    EXPECT_EQ(labelText(window, "statusLabel"), "Cancelled the import of Big.sfz; nothing was added.");
    EXPECT_TRUE(window.processor.getLibraries().empty());
    EXPECT_TRUE(storage.findChildFiles(juce::File::findFilesAndDirectories, false).isEmpty());
}

// Loads the General MIDI bank straight into the engine, as no library, and refreshes the window.
bool loadGeneralMidiBank(EditorWindow& window)
{
    const auto bank = juce::File(CORVILANE_SOUNDFONT_DIR).getChildFile("TimGM6mb.sf2");
    juce::String error;
    if (!bank.existsAsFile() || !window.processor.getEngine().loadSoundFont(bank, 32, nullptr, error))
        return false;
    window.editor->refreshFromProcessor();
    return true;
}

TEST_F(EditorActions, ChoosingABankSelectsItsFirstPreset)
{
    EditorWindow window;
    if (!loadGeneralMidiBank(window))
        GTEST_SKIP() << "TimGM6mb.sf2 is not installed";

    auto& banks = dynamic_cast<juce::ComboBox&>(window.find("bankBox"));
    const int drums = banks.getNumItems() - 1;
    ASSERT_EQ(banks.getItemText(drums), "Bank 128 (Drums)");
    banks.setSelectedItemIndex(drums);
    runMessageLoopFor(50);
    EXPECT_EQ(window.processor.getEngine().getCurrentBank(), 128);
    EXPECT_EQ(window.processor.getEngine().getCurrentProgram(),
              window.processor.getPresetsForBank(128)[0].program);
}

TEST_F(EditorActions, ChoosingNoneInTheLibraryBoxUnloads)
{
    EditorWindow window;
    if (!loadGeneralMidiBank(window))
        GTEST_SKIP() << "TimGM6mb.sf2 is not installed";
    auto& libraries = dynamic_cast<juce::ComboBox&>(window.find("libraryBox"));
    libraries.setSelectedItemIndex(0, juce::dontSendNotification);
    libraries.onChange();
    EXPECT_EQ(window.processor.getEngine().getMode(), EngineMode::None);
    EXPECT_EQ(window.processor.getSelectedLibraryIndex(), -1);
}

TEST_F(EditorActions, ThemeChoiceIsSavedAndUseDefaultShowsTheDefaultFolderAndTheme)
{
    const ScopedTheme restoreTheme(0);
    EditorWindow window;
    auto& themes = dynamic_cast<juce::ComboBox&>(window.find("themeBox"));
    themes.setSelectedItemIndex(1);
    runMessageLoopFor(30);
    EXPECT_EQ(OrvalisAudioProcessor::getTheme(), 1);
    const auto state = juce::XmlDocument::parse(OrvalisAudioProcessor::getGlobalLibraryStateFile());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getIntAttribute("editorTheme", -1), 1);

    window.processor.setCustomStoragePath(createUniqueTestFolder("storage").getFullPathName());
    themes.setSelectedItemIndex(-1, juce::dontSendNotification);
    dynamic_cast<juce::Button&>(window.find("useDefaultButton")).triggerClick();
    runMessageLoopFor(30);
    EXPECT_EQ(window.processor.getCustomStoragePath(), "");
    EXPECT_EQ(dynamic_cast<juce::TextEditor&>(window.find("storagePathEditor")).getText(),
              OrvalisAudioProcessor::getDefaultLibraryStorageDirectory().getFullPathName());
    EXPECT_EQ(themes.getSelectedItemIndex(), 1);
    EXPECT_EQ(labelText(window, "statusLabel"), "Saved-bank storage folder reset to the default location.");
}

TEST_F(EditorActions, SfzStreamingChoiceIsSavedForEveryInstance)
{
    struct RestoreDefault
    {
        ~RestoreDefault() { OrvalisAudioProcessor::setSfzStreaming({}); }
    } restoreDefault;
    EditorWindow window;
    auto& row = window.find("sfzStreamingControls");
    auto* threshold = dynamic_cast<juce::Slider*>(row.findChildWithID("sfzStreamThresholdSlider"));
    auto* preload = dynamic_cast<juce::Slider*>(row.findChildWithID("sfzPreloadSlider"));
    ASSERT_NE(threshold, nullptr);
    ASSERT_NE(preload, nullptr);
    EXPECT_EQ(threshold->getValue(), 256.0);
    EXPECT_EQ(threshold->getTextFromValue(threshold->getValue()), "Stream above 256 MB");
    EXPECT_EQ(preload->getTextFromValue(preload->getValue()), "Preload 250 ms");

    threshold->setValue(1024.0);
    preload->setValue(600.0);
    runMessageLoopFor(30);
    EXPECT_EQ(OrvalisAudioProcessor::getSfzStreaming(), (SfzStreamingPreference{1024, 600}));
    const auto state = juce::XmlDocument::parse(OrvalisAudioProcessor::getGlobalLibraryStateFile());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getIntAttribute("sfzStreamThresholdMB", -1), 1024);
    EXPECT_EQ(state->getIntAttribute("sfzPreloadMs", -1), 600);

    // A value typed into the box is read for its number.
    EXPECT_EQ(threshold->getValueFromText("Stream above 2048 MB"), 2048.0);
}

TEST_F(EditorActions, FreeSoundsPromptComesOnceAndDontShowAgainLastsForGood)
{
    writeSmallSoundFont(getUserIncludedFolder().getChildFile("Starter.sf2"));
    {
        EditorWindow window;
        ASSERT_EQ(window.processor.getLibraries().size(), 1u);
        runMessageLoopFor(30);
        // Hosts also build windows they never show: those ask nothing.
        EXPECT_EQ(findOpenAlert(), nullptr);

        showOnScreen(*window.editor);
        auto* alert = findOpenAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->getName(), "Free Sounds Pack");

        // Later refreshes of the same window do not ask again.
        window.editor->refreshFromProcessor();
        runMessageLoopFor(30);
        EXPECT_EQ(countOpenAlerts(), 1);

        answerAlert(*alert, 0); // "Don't Show Again"
        EXPECT_TRUE(window.processor.isFreeBundleRecommendationDismissed());
    }

    // A new instance reads the answer from the library state file, and its window stays quiet.
    EditorWindow later;
    EXPECT_TRUE(later.processor.isFreeBundleRecommendationDismissed());
    showOnScreen(*later.editor);
    EXPECT_EQ(findOpenAlert(), nullptr);
}

TEST_F(EditorActions, MaybeLaterLetsTheNextWindowAskAgain)
{
    writeSmallSoundFont(getUserIncludedFolder().getChildFile("Starter.sf2"));
    OrvalisAudioProcessor processor;
    {
        std::unique_ptr<juce::AudioProcessorEditor> first(processor.createEditor());
        showOnScreen(*first);
        auto* alert = findOpenAlert();
        ASSERT_NE(alert, nullptr);
        answerAlert(*alert, 2);
        EXPECT_FALSE(processor.isFreeBundleRecommendationDismissed());
    }
    std::unique_ptr<juce::AudioProcessorEditor> second(processor.createEditor());
    showOnScreen(*second);
    auto* alert = findOpenAlert();
    ASSERT_NE(alert, nullptr);
    answerAlert(*alert, 2);
}

TEST_F(EditorActions, PromptClosesWithItsWindowAndItsAnswerThenDoesNothing)
{
    writeSmallSoundFont(getUserIncludedFolder().getChildFile("Starter.sf2"));
    OrvalisAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> window(processor.createEditor());
    showOnScreen(*window);
    ASSERT_NE(findOpenAlert(), nullptr);

    window.reset();
    runMessageLoopFor(30);
    EXPECT_EQ(countOpenAlerts(), 0);
    EXPECT_FALSE(processor.isFreeBundleRecommendationDismissed());
}

TEST_F(EditorActions, FreeSoundsPromptWearsTheWindowsLookWithASmallIconClearOfTheText)
{
    writeSmallSoundFont(getUserIncludedFolder().getChildFile("Starter.sf2"));
    for (const int theme : {0, 1})
    {
        OrvalisAudioProcessor processor; // reads the saved theme: the test's own comes after it
        const ScopedTheme scopedTheme(theme);
        const auto& colours = PluginEditorShared::palette();
        std::unique_ptr<juce::AudioProcessorEditor> window(processor.createEditor());
        showOnScreen(*window);
        auto* alert = findOpenAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(&alert->getLookAndFeel(), &window->getLookAndFeel());
        EXPECT_EQ(alert->findColour(juce::AlertWindow::textColourId), colours.brightText);

        const auto image = alert->createComponentSnapshot(alert->getLocalBounds(), true, 1.0f);
        const auto icon = EditorLookAndFeel::getAlertIconArea().toNearestInt();
        EXPECT_LE(icon.getHeight(), 24);
        // JUCE's own icon is a large teal disc; none of it may show.
        int teal = 0, goldInIcon = 0, textLeft = image.getWidth();
        const int textBottom = (int)(alert->getHeight() * 0.95f) - 34 - 4;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto pixel = image.getPixelAt(x, y);
                teal +=
                    pixel.getGreen() > pixel.getRed() + 40 && pixel.getBlue() > pixel.getRed() + 40 ? 1 : 0;
                goldInIcon += icon.contains(x, y) && pixel.getRed() > pixel.getBlue() + 60 ? 1 : 0;
                // Title and message ink: the bright text colour, above the buttons.
                if (y < textBottom && pixel.getRed() > 0xc0 && pixel.getGreen() > 0xc0 &&
                    pixel.getBlue() > 0xc0)
                    textLeft = std::min(textLeft, x);
            }
        EXPECT_EQ(teal, 0) << "theme " << theme;
        EXPECT_GT(goldInIcon, 20) << "theme " << theme;
        EXPECT_GT(textLeft, icon.getRight() + 4) << "theme " << theme;
        EXPECT_LT(textLeft, image.getWidth() / 3) << "theme " << theme;
        answerAlert(*alert, 2);
    }
}

TEST_F(EditorActions, ClosingTheWindowWithAChooserOpenDropsIt)
{
    OrvalisAudioProcessor processor;
    for (bool storageChooser : {false, true})
    {
        std::unique_ptr<juce::AudioProcessorEditor> window(processor.createEditor());
        auto* editor = dynamic_cast<OrvalisAudioProcessorEditor*>(window.get());
        if (storageChooser)
            editor->launchStorageFolderChooser();
        else
            editor->launchFileChooser();
        runMessageLoopFor(50);
        window.reset();
        runMessageLoopFor(50);
    }
    EXPECT_TRUE(processor.getLibraries().empty());
    EXPECT_EQ(processor.getCustomStoragePath(), "");
}
} // namespace
