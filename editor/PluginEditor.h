#pragma once

// The plug-in window: a header with the title, the status lines, the import and unload buttons and
// three tabs ("Main", "Library Browser", "Settings"). It exists only while the host shows it.
//
// Files by concern: PluginEditorCore.cpp builds the window and switches tabs, PluginEditorLayout
// places it, PluginEditorPaint.cpp draws what lies behind the controls, PluginEditorLookAndFeel the
// controls themselves, PluginEditorListModels the three lists' rows.
//
// Threads: message thread only, for everything here. The window shows a snapshot of the processor
// and never holds a processor lock while drawing.

#include "editor/ImportProgressDisplay.h"
#include "editor/InstrumentSearch.h"
#include "editor/PluginEditorLookAndFeel.h"
#include "editor/SfzStreamingControls.h"
#include "library/LibraryTypes.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class OrvalisAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::ChangeListener,
                                    public juce::FileDragAndDropTarget
{
public:
    using EditorLookAndFeel = ::EditorLookAndFeel;

    // One row of the Library Browser's instrument search or of the Main tab's preset list.
    using SearchResult = InstrumentSearch::Result;
    using MainPresetResult = SearchResult;

    class LibraryListModel : public juce::ListBoxModel
    {
    public:
        explicit LibraryListModel(OrvalisAudioProcessorEditor& owner) : editor(&owner) {}
        int getNumRows() override;
        void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
        // A row the user picked; -1 (deselection) and rows picked while the window fills the list
        // do nothing.
        void selectedRowsChanged(int lastRowSelected) override;

    private:
        OrvalisAudioProcessorEditor* editor;
    };

    class SearchListModel : public juce::ListBoxModel
    {
    public:
        explicit SearchListModel(OrvalisAudioProcessorEditor& owner) : editor(&owner) {}
        int getNumRows() override;
        void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
        // A row the user picked; -1 (deselection) and rows picked while the window fills the list
        // do nothing.
        void selectedRowsChanged(int lastRowSelected) override;

    private:
        OrvalisAudioProcessorEditor* editor;
    };

    class MainPresetListModel : public juce::ListBoxModel
    {
    public:
        explicit MainPresetListModel(OrvalisAudioProcessorEditor& owner) : editor(&owner) {}
        int getNumRows() override;
        void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
        // A row the user picked; -1 (deselection) and rows picked while the window fills the list
        // do nothing.
        void selectedRowsChanged(int lastRowSelected) override;

    private:
        OrvalisAudioProcessorEditor* editor;
    };

    // Builds the whole window at 940 x 686 with the Main tab showing, and starts listening to the
    // processor's change notifications. Message thread.
    explicit OrvalisAudioProcessorEditor(OrvalisAudioProcessor& processorToEdit);

    // Stops listening first, so no notification can reach a half-destroyed window. Message thread.
    ~OrvalisAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    // The drop overlay, drawn over the controls so that its invitation is never hidden by them.
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    // A change notification from the processor. Message thread.
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    // Shows one tab (0 Main, 1 Library Browser, 2 Settings), as its tab button does. Message thread.
    void selectTab(int tabIndex);

    // Shows only the current tab's controls and colours the tab and segment buttons. Message thread.
    void updateVisibleTab();

    // Shows one processor snapshot, rebuilding only what changed since the last one (a new status
    // line alone rebuilds no list). Message thread.
    void refreshFromProcessor();
    // The same from a given snapshot: what the window shows depends on nothing else. Message thread.
    void refreshFromSnapshot(const OrvalisAudioProcessor::UiSnapshot& snapshot);

    // True when at least one path names an ".sf2", ".sf3" or ".sfz" file, by its name alone (any case).
    static bool fileArrayContainsSoundFont(const juce::StringArray& files);

    // Rebuild the Main tab's preset list and the Library Browser's results from the rows of the last
    // snapshot and the text typed in their search fields. Message thread.
    void refreshMainPresetResults();
    void refreshSearchResults();

    // The rows the two result lists show now. A refresh that changed nothing they show leaves these
    // very vectors in place. Message thread.
    const std::vector<SearchResult>& getSearchResults() const noexcept { return searchResults; }
    const std::vector<MainPresetResult>& getMainPresetResults() const noexcept { return mainPresetResults; }

    // The texts of the patch label and the header, each from a fresh snapshot. Message thread.
    juce::String getCurrentPresetDisplayName();
    juce::String getCurrentLibraryDisplayName();

    // Queues every existing .sf2/.sfz file of the list on the library's import worker, in order,
    // the last one to load once imported; other paths are skipped without a message. Returns at
    // once; the status line shows the progress. Message thread.
    void importDraggedFiles(const juce::StringArray& paths);

    // Open the asynchronous import and storage-folder choosers; their answers are dropped when the
    // window has closed in the meantime. Message thread.
    void launchFileChooser();
    void launchStorageFolderChooser();

    // Recommends the free sounds pack once per window, when only included libraries are present and
    // the user has not turned it off; only while the window is on screen. Message thread.
    void maybeShowFreeBundleRecommendation();

    // The product's download page, opened by the free sounds controls and the version button.
    static const char* const downloadPageAddress;

private:
    friend class LibraryListModel;
    friend class SearchListModel;
    friend class MainPresetListModel;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    // One parameter slider: the control, its attachment, the parameter and the unit in its text box.
    struct SliderRow
    {
        juce::Slider* slider;
        std::unique_ptr<SliderAttachment>* attachment;
        const char* parameterId;
        const char* suffix;
    };
    std::array<SliderRow, 6> getSliderRows();

    void configureLabels();
    void configureButtons();
    void configureSliders();
    void configureTextEditors();
    void configureListBoxes();
    // Connects the controls to what they do (PluginEditorActions.cpp).
    void connectActions();
    void chooseBank();
    void chooseLibrary();
    void switchTheme();
    // The process-wide theme, read and set only through these two.
    static int getTheme();
    static void setTheme(int theme);
    // Selects the theme in force in the theme chooser, without notification, so the chooser never
    // shows an empty box or a theme another window has since replaced.
    void showCurrentThemeInChooser();
    void resetStorageFolder();
    void useStorageFolder(const juce::File& folder);
    void setSearchScope(int scope);
    void setMainPresetView(int view);
    void toggleFavourite(const std::vector<SearchResult>& rows, int row);
    void answerFreeBundleRecommendation(int buttonResult);

    // Refresh steps that read the snapshot just taken (PluginEditorState.cpp).
    void refreshHeader(const OrvalisAudioProcessor::UiSnapshot& snapshot);
    void refreshBanks(const OrvalisAudioProcessor::UiSnapshot& snapshot);
    // The library box and list are refilled only when the libraries or the selection changed.
    void refreshLibrarySelectors(bool librariesOrSelectionChanged);
    // Select the row of each result list that shows what plays (none when none does) and set the
    // favourite buttons for it, without rebuilding the rows.
    void selectPlayingMainRow();
    void selectPlayingSearchRow();
    // Sets the preset list's header, "<title>  (<count>)" (count < 0: the title alone), in the
    // longest wording that fits on one line beside the segment buttons; fitPresetListHeader redoes
    // the fit for the header's current bounds.
    void setPresetListHeader(const juce::String& title, const juce::String& shortTitle, int count);
    void fitPresetListHeader();
    juce::String describeCurrentPreset(const OrvalisAudioProcessor::UiSnapshot& snapshot) const;
    juce::String describeCurrentLibrary(const OrvalisAudioProcessor::UiSnapshot& snapshot) const;
    bool isValidLibraryIndex(int index) const noexcept;
    void applyComponentStyles();
    void createAttachments();
    void addAllComponents();
    juce::Array<juce::Component*> getMainTabComponents();
    juce::Array<juce::Component*> getLibraryTabComponents();
    juce::Array<juce::Component*> getSettingsTabComponents();
    juce::Array<juce::Label*> getParameterLabels();
    juce::Array<juce::Component*> getParameterControls();

    // What each tab draws over its panels: hairline, empty-list messages.
    void paintMainTab(juce::Graphics& g);
    void paintLibraryTab(juce::Graphics& g);
    void paintDropOverlay(juce::Graphics& g);

    OrvalisAudioProcessor& processor;
    std::unique_ptr<juce::FileChooser> fileChooser;

    // Tells every open window of the process that the theme changed, so each shows it in its
    // chooser and repaints at once; shared while at least one window exists.
    struct ThemeChanges : juce::ChangeBroadcaster
    {
    };
    juce::SharedResourcePointer<ThemeChanges> themeChanges;

    int currentTab = 0;     // 0 Main, 1 Library Browser, 2 Settings
    int searchScope = 0;    // 0 all instruments, 1 favourites only
    int mainPresetView = 0; // 0 the bank's presets, 1 favourites
    bool isDragOver = false;

    // While one is set, the matching control's callback does nothing: the window is filling it.
    bool isUpdatingBankBox = false;
    bool isUpdatingLibraryList = false;
    bool isUpdatingSearchList = false;
    bool isUpdatingLibraryBox = false;
    bool isUpdatingMainPresetList = false;

    EditorLookAndFeel lookAndFeel;

    juce::Label titleLabel, headerStatusLabel, statusLabel;
    juce::Label currentPatchCaptionLabel, currentPatchLabel, libraryFileCaptionLabel, bankCaptionLabel,
        presetListHeaderLabel, findPresetCaptionLabel;
    juce::Label volumeLabel, polyphonyLabel, transposeLabel, pitchBendRangeLabel, glissandoLabel,
        glideModeLabel, sweepOffsetLabel;
    juce::Label searchCaptionLabel, searchSummaryLabel, importedFilesCaptionLabel, renameCaptionLabel,
        resultsCaptionLabel;
    juce::Label storageCaptionLabel, freeSoundsCaptionLabel, themeCaptionLabel, versionCaptionLabel,
        versionLabel;
    juce::Label sfzStreamingCaptionLabel;

    juce::TextButton mainTabButton, libraryTabButton, settingsTabButton, importButton, unloadButton;
    juce::TextButton bankViewButton, favouritesViewButton, addFavouriteButton;
    juce::TextButton allScopeButton, favouritesScopeButton, addToFavouritesButton, renameButton, removeButton;
    juce::TextButton chooseFolderButton, useDefaultButton, getFreeSoundsButton, getLatestVersionButton;

    juce::ComboBox libraryBox, bankBox, glideModeBox, themeBox;

    juce::TextEditor searchEditor, renameEditor, findPresetEditor, storagePathEditor;

    juce::ListBox libraryList, searchList, mainPresetList;

    juce::Slider volumeSlider, polyphonySlider, transposeSlider, pitchBendRangeSlider, glissandoSlider,
        sweepOffsetSlider;

    // Declared after the controls, so they are destroyed first and never touch a dead control.
    std::unique_ptr<SliderAttachment> volumeAttachment, polyphonyAttachment, transposeAttachment,
        pitchBendRangeAttachment, glissandoAttachment, sweepOffsetAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> glideModeAttachment;

    LibraryListModel libraryListModel{*this};
    SearchListModel searchListModel{*this};
    MainPresetListModel mainPresetListModel{*this};

    ImportProgressDisplay importProgressDisplay{processor, statusLabel, importButton,
                                                [this]
                                                {
                                                    refreshFromProcessor();
                                                }};
    SfzStreamingControls sfzStreamingControls{processor};

    std::vector<int> bankNumbers;
    std::vector<SoundFontEngine::PresetInfo> bankPresets;
    // What the last snapshot held of the catalogue and the instrument; each refresh compares the
    // next snapshot with these to rebuild only what changed.
    bool hasShownSnapshot = false;
    std::vector<ImportedSoundFont> libraries;
    std::vector<FavoriteInstrument> favorites;
    std::vector<SoundFontEngine::PresetInfo> currentPresets;
    // The last snapshot's favourites and every cached preset's search row, made once per refresh
    // so that a keystroke in a search field only searches.
    InstrumentSearch::FavouriteSet favouriteSet;
    InstrumentSearch::SearchIndex searchIndex;
    std::vector<SearchResult> searchResults;
    std::vector<MainPresetResult> mainPresetResults;
    int selectedLibraryIndex = -1;
    int selectedSearchResultIndex = -1;
    int selectedMainResultIndex = -1;
    bool hasLoadedInstrument = false;
    bool restoreInProgress = false;
    int importedLibraryCount = 0;
    int includedLibraryCount = 0;
    bool freeBundlePromptShown = false;
    // What the preset list's header says, before it is fitted to its bounds.
    juce::String presetListTitle{"Current Bank Presets"}, presetListShortTitle{"Presets"};
    int presetListCount = -1;
    int currentBank = 0;
    int currentProgram = 0;

    // Asks for the free sounds prompt again whenever the window (or a parent) is shown or gets its
    // native window: hosts also build windows they never show, to learn their size, and an alert
    // needs a screen. Declared last, so it stops watching first.
    struct ShownWatcher : juce::ComponentMovementWatcher
    {
        explicit ShownWatcher(OrvalisAudioProcessorEditor& owner)
            : juce::ComponentMovementWatcher(&owner), editor(owner)
        {
        }
        void componentMovedOrResized(bool, bool) override {}
        void componentPeerChanged() override { editor.maybeShowFreeBundleRecommendation(); }
        void componentVisibilityChanged() override { editor.maybeShowFreeBundleRecommendation(); }
        OrvalisAudioProcessorEditor& editor;
    };
    ShownWatcher shownWatcher{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvalisAudioProcessorEditor)
};
