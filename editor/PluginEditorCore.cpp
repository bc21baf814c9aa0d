#include "editor/PluginEditor.h"

#include "editor/PluginEditorLayout.h"
#include "editor/PluginEditorShared.h"
#include "engine/InstrumentFileTypes.h"
#include "plugin/ParameterLayout.h"

namespace
{
// Accent at alpha cc: captions and the status line, readable but quieter than the title.
juce::Colour captionColour()
{
    return PluginEditorShared::palette().accent.withAlpha((juce::uint8)0xcc);
}

void setCaptionStyle(juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(PluginEditorShared::uiFont(13.0f, juce::Font::bold));
    label.setColour(juce::Label::textColourId, captionColour());
}

void setParameterStyle(juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(PluginEditorShared::panelLabelFont(19.0f));
    label.setColour(juce::Label::textColourId,
                    PluginEditorShared::palette().brightText.withAlpha((juce::uint8)0xbf));
}

void setButtonColours(juce::TextButton& button, juce::Colour fill, juce::Colour text)
{
    button.setColour(juce::TextButton::buttonColourId, fill);
    button.setColour(juce::TextButton::textColourOffId, text);
}
} // namespace

OrvalisAudioProcessorEditor::OrvalisAudioProcessorEditor(OrvalisAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor(processorToEdit), processor(processorToEdit)
{
    setLookAndFeel(&lookAndFeel);
    configureLabels();
    configureButtons();
    connectActions();
    configureSliders();
    configureTextEditors();
    configureListBoxes();
    applyComponentStyles();
    createAttachments();
    addAllComponents();
    processor.addChangeListener(this);
    themeChanges->addChangeListener(this);
    updateVisibleTab();
    setSize(EditorLayout::defaultWidth, EditorLayout::defaultHeight);
    refreshFromProcessor();
    importProgressDisplay.watchIfImporting();
}

OrvalisAudioProcessorEditor::~OrvalisAudioProcessorEditor()
{
    processor.removeChangeListener(this);
    themeChanges->removeChangeListener(this);
    // Closing the window ends its imports: the worker stops within one copied block and removes
    // what the running import had copied.
    processor.stopImports();
    setLookAndFeel(nullptr);
    // The models die before the list boxes (they are declared later); detach them first.
    libraryList.setModel(nullptr);
    searchList.setModel(nullptr);
    mainPresetList.setModel(nullptr);
}

void OrvalisAudioProcessorEditor::configureLabels()
{
    const auto& colours = PluginEditorShared::palette();

    titleLabel.setText("corvilane", juce::dontSendNotification);
    if (PluginEditorShared::isModernTheme())
    {
        juce::Font title(juce::Font::getDefaultSansSerifFontName(), 35.0f, juce::Font::bold);
        title.setExtraKerningFactor(-0.025f);
        titleLabel.setFont(title);
    }
    else
    {
        juce::Font title(PluginEditorShared::installedTypefaceOr("Inter"), 35.0f, juce::Font::bold);
        title.setExtraKerningFactor(-0.035f);
        titleLabel.setFont(title);
    }
    titleLabel.setColour(juce::Label::textColourId, juce::Colours::white);
    titleLabel.setMinimumHorizontalScale(0.92f);

    headerStatusLabel.setFont(PluginEditorShared::uiFont(14.0f, juce::Font::plain));
    headerStatusLabel.setColour(juce::Label::textColourId, colours.greyText);
    headerStatusLabel.setMinimumHorizontalScale(0.72f);

    statusLabel.setFont(PluginEditorShared::uiFont(13.0f, juce::Font::bold));
    statusLabel.setColour(juce::Label::textColourId, captionColour());
    statusLabel.setMinimumHorizontalScale(0.72f);

    setCaptionStyle(currentPatchCaptionLabel, "Current Patch");
    currentPatchLabel.setFont(PluginEditorShared::uiFont(18.0f, juce::Font::bold));
    currentPatchLabel.setColour(juce::Label::textColourId, colours.brightText);
    currentPatchLabel.setMinimumHorizontalScale(0.32f);
    setCaptionStyle(libraryFileCaptionLabel, "File");
    setParameterStyle(bankCaptionLabel, "Bank");
    setCaptionStyle(presetListHeaderLabel, "Current Bank Presets");
    setCaptionStyle(findPresetCaptionLabel, "Find Preset");

    const char* parameterNames[] = {"Volume",    "Polyphony",  "Transpose",   "Pitch Bend Range",
                                    "Glissando", "Glide Mode", "Sweep Offset"};
    auto parameterLabels = getParameterLabels();
    for (int row = 0; row < parameterLabels.size(); ++row)
        setParameterStyle(*parameterLabels[row], parameterNames[row]);

    setCaptionStyle(searchCaptionLabel, "Search Instruments");
    searchSummaryLabel.setColour(juce::Label::textColourId, colours.mutedTabText);
    setCaptionStyle(importedFilesCaptionLabel, "Imported Files");
    setCaptionStyle(renameCaptionLabel, "Rename Selected Library");
    setCaptionStyle(resultsCaptionLabel, "Instrument Results");

    setCaptionStyle(storageCaptionLabel, "Saved Banks Storage Folder");
    setCaptionStyle(freeSoundsCaptionLabel, "Free Sounds");
    setCaptionStyle(themeCaptionLabel, "App Theme");
    setCaptionStyle(sfzStreamingCaptionLabel,
                    "SFZ Streaming (larger instruments play from disk; from the next load)");
    setCaptionStyle(versionCaptionLabel, "Version");
    versionLabel.setText("v0.1.0", juce::dontSendNotification);
    versionLabel.setFont(PluginEditorShared::uiFont(17.0f, juce::Font::bold));
    versionLabel.setColour(juce::Label::textColourId, colours.brightText);

    // Labels only show text: clicks and file drags pass through to the window beneath them.
    for (auto* child : {&titleLabel,
                        &headerStatusLabel,
                        &statusLabel,
                        &currentPatchCaptionLabel,
                        &currentPatchLabel,
                        &libraryFileCaptionLabel,
                        &bankCaptionLabel,
                        &presetListHeaderLabel,
                        &findPresetCaptionLabel,
                        &volumeLabel,
                        &polyphonyLabel,
                        &transposeLabel,
                        &pitchBendRangeLabel,
                        &glissandoLabel,
                        &glideModeLabel,
                        &sweepOffsetLabel,
                        &searchCaptionLabel,
                        &searchSummaryLabel,
                        &importedFilesCaptionLabel,
                        &renameCaptionLabel,
                        &resultsCaptionLabel,
                        &storageCaptionLabel,
                        &freeSoundsCaptionLabel,
                        &themeCaptionLabel,
                        &sfzStreamingCaptionLabel,
                        &versionCaptionLabel,
                        &versionLabel})
    {
        child->setJustificationType(juce::Justification::centredLeft);
        child->setInterceptsMouseClicks(false, false);
    }
}

void OrvalisAudioProcessorEditor::configureButtons()
{
    mainTabButton.setButtonText("Main");
    libraryTabButton.setButtonText("Library Browser");
    settingsTabButton.setButtonText("Settings");
    importButton.setButtonText("Import SF2/SFZ");
    unloadButton.setButtonText("Unload");
    bankViewButton.setButtonText("Bank");
    favouritesViewButton.setButtonText("Favourites");
    addFavouriteButton.setButtonText("Add Favourite");
    allScopeButton.setButtonText("All");
    favouritesScopeButton.setButtonText("Favourites");
    addToFavouritesButton.setButtonText("Add To Favourites");
    renameButton.setButtonText("Rename");
    removeButton.setButtonText("Remove Selected");
    chooseFolderButton.setButtonText("Choose Folder");
    useDefaultButton.setButtonText("Use Default");
    getFreeSoundsButton.setButtonText("Get Free Sounds Pack");
    getLatestVersionButton.setButtonText("Get Latest Version");

    mainTabButton.onClick = [this]
    {
        selectTab(0);
    };
    libraryTabButton.onClick = [this]
    {
        selectTab(1);
    };
    settingsTabButton.onClick = [this]
    {
        selectTab(2);
    };

    themeBox.addItem("Classic (Metallic)", 1);
    themeBox.addItem("Modern (Flat)", 2);
}

std::array<OrvalisAudioProcessorEditor::SliderRow, 6> OrvalisAudioProcessorEditor::getSliderRows()
{
    return {{{&volumeSlider, &volumeAttachment, ParameterIds::masterVolume, " x"},
             {&polyphonySlider, &polyphonyAttachment, ParameterIds::polyphony, ""},
             {&transposeSlider, &transposeAttachment, ParameterIds::transpose, " st"},
             {&pitchBendRangeSlider, &pitchBendRangeAttachment, ParameterIds::pitchBendRange, " st"},
             {&glissandoSlider, &glissandoAttachment, ParameterIds::glissandoTimeMs, " ms"},
             {&sweepOffsetSlider, &sweepOffsetAttachment, ParameterIds::sweepOffsetSemitones, " st"}}};
}

void OrvalisAudioProcessorEditor::configureSliders()
{
    for (const auto& row : getSliderRows())
    {
        row.slider->setSliderStyle(juce::Slider::LinearHorizontal);
        row.slider->setTextBoxStyle(juce::Slider::TextBoxRight, false, 96, 42);
        row.slider->setTextValueSuffix(row.suffix);
    }

    glideModeBox.addItem("Sweep", 1);
    glideModeBox.addItem("Slide", 2);
    glideModeBox.addItem("Legato", 3);
    glideModeBox.addItem("Always", 4);
    glideModeBox.addItem("Stepped", 5);
}

void OrvalisAudioProcessorEditor::configureTextEditors()
{
    const auto& colours = PluginEditorShared::palette();
    const std::pair<juce::TextEditor*, float> editors[] = {{&searchEditor, 16.0f},
                                                           {&renameEditor, 16.0f},
                                                           {&findPresetEditor, 14.5f},
                                                           {&storagePathEditor, 16.0f}};
    for (const auto& [editor, fontSize] : editors)
    {
        editor->setMultiLine(false);
        editor->setReturnKeyStartsNewLine(false);
        editor->setFont(PluginEditorShared::uiFont(fontSize, juce::Font::plain));
        editor->setColour(juce::TextEditor::backgroundColourId, colours.comboBoxBase);
        editor->setColour(juce::TextEditor::outlineColourId, colours.neutralOutline);
        editor->setColour(juce::TextEditor::focusedOutlineColourId, colours.accent);
        editor->setColour(juce::TextEditor::textColourId, colours.brightText);
        editor->setColour(juce::TextEditor::highlightColourId, colours.accent.withAlpha((juce::uint8)0x52));
        editor->setColour(juce::CaretComponent::caretColourId, colours.brightText);
    }

    searchEditor.setTextToShowWhenEmpty(
        "Search all imported instruments by preset, bank, program, or library name", juce::Colours::grey);
    renameEditor.setTextToShowWhenEmpty("Rename selected imported file", juce::Colours::grey);
    findPresetEditor.setTextToShowWhenEmpty("Search presets in this bank", juce::Colours::grey);
    storagePathEditor.setReadOnly(true);
}

void OrvalisAudioProcessorEditor::configureListBoxes()
{
    const std::tuple<juce::ListBox*, juce::ListBoxModel*, int> lists[] = {
        {&libraryList, &libraryListModel, 58},
        {&searchList, &searchListModel, 54},
        {&mainPresetList, &mainPresetListModel, 42}};
    for (const auto& [list, model, rowHeight] : lists)
    {
        list->setModel(model);
        list->setRowHeight(rowHeight);
        list->setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
        list->setColour(juce::ListBox::outlineColourId, PluginEditorShared::palette().neutralOutline);
        list->setOutlineThickness(0);
    }
}

void OrvalisAudioProcessorEditor::applyComponentStyles()
{
    const auto& colours = PluginEditorShared::palette();
    const std::tuple<juce::TextButton*, const char*, double> styles[] = {
        {&mainTabButton, "tab", 18.5},
        {&libraryTabButton, "tab", 18.5},
        {&settingsTabButton, "tab", 18.5},
        {&importButton, "secondary", 16.5},
        {&unloadButton, "secondary", 16.5},
        {&bankViewButton, "segment-left", 0.0},
        {&favouritesViewButton, "segment-right", 0.0},
        {&addFavouriteButton, "secondary", 0.0},
        {&allScopeButton, "segment-left", 0.0},
        {&favouritesScopeButton, "segment-right", 0.0},
        {&addToFavouritesButton, "primary", 0.0},
        {&renameButton, "secondary", 0.0},
        {&removeButton, "danger", 0.0},
        {&chooseFolderButton, "secondary", 0.0},
        {&useDefaultButton, "secondary", 0.0},
        {&getFreeSoundsButton, "secondary", 0.0},
        {&getLatestVersionButton, "secondary", 0.0},
    };
    for (const auto& [button, style, fontSize] : styles)
    {
        button->getProperties().set("style", style);
        if (fontSize > 0.0)
            button->getProperties().set("fontSize", fontSize);
    }

    for (auto* tab : {&mainTabButton, &libraryTabButton, &settingsTabButton})
        tab->setColour(juce::TextButton::textColourOffId, colours.brightText);
    for (auto* segment : {&bankViewButton, &favouritesViewButton, &allScopeButton, &favouritesScopeButton})
        segment->setColour(juce::TextButton::textColourOffId, colours.brightText);
    for (auto* plain : {&importButton, &unloadButton, &addFavouriteButton, &renameButton, &chooseFolderButton,
                        &useDefaultButton, &getFreeSoundsButton, &getLatestVersionButton})
        setButtonColours(*plain, colours.tabBase, colours.brightText);
    setButtonColours(addToFavouritesButton, colours.segmentAccent, colours.accent);
    setButtonColours(removeButton, colours.dangerColour, colours.brightText);

    for (auto* box : {&libraryBox, &bankBox, &glideModeBox, &themeBox})
    {
        box->setColour(juce::ComboBox::backgroundColourId, colours.comboBoxBase);
        box->setColour(juce::ComboBox::outlineColourId, colours.neutralOutline);
        box->setColour(juce::ComboBox::textColourId, colours.brightText);
        box->setColour(juce::ComboBox::arrowColourId, colours.accent);
    }

    for (const auto& row : getSliderRows())
    {
        auto* slider = row.slider;
        slider->setColour(juce::Slider::trackColourId, colours.accent.withAlpha((juce::uint8)0x73));
        slider->setColour(juce::Slider::thumbColourId, colours.accent);
        slider->setColour(juce::Slider::textBoxOutlineColourId, colours.segmentAccent);
        slider->setColour(juce::Slider::textBoxBackgroundColourId, colours.comboBoxBase);
        slider->setColour(juce::Slider::textBoxTextColourId, colours.accent.brighter(0.08f));
    }

    // JUCE's default thumb is a cyan that belongs to neither theme: the lists' scroll bars take the
    // accent, dimmed so that they sit behind the cards.
    for (auto* list : {&libraryList, &searchList, &mainPresetList})
        list->getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId,
                                               colours.accent.withAlpha((juce::uint8)0x8c));
}

void OrvalisAudioProcessorEditor::createAttachments()
{
    auto& parameters = processor.getParameters();
    for (const auto& row : getSliderRows())
        *row.attachment = std::make_unique<SliderAttachment>(parameters, row.parameterId, *row.slider);
    glideModeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(
        parameters, ParameterIds::glideMode, glideModeBox);
}

void OrvalisAudioProcessorEditor::addAllComponents()
{
    // Each control carries its member name as its ID, so tests and tools can find it.
    const std::pair<juce::Component*, const char*> children[] = {
        {&titleLabel, "titleLabel"},
        {&headerStatusLabel, "headerStatusLabel"},
        {&statusLabel, "statusLabel"},
        {&currentPatchCaptionLabel, "currentPatchCaptionLabel"},
        {&currentPatchLabel, "currentPatchLabel"},
        {&libraryFileCaptionLabel, "libraryFileCaptionLabel"},
        {&bankCaptionLabel, "bankCaptionLabel"},
        {&presetListHeaderLabel, "presetListHeaderLabel"},
        {&findPresetCaptionLabel, "findPresetCaptionLabel"},
        {&volumeLabel, "volumeLabel"},
        {&polyphonyLabel, "polyphonyLabel"},
        {&transposeLabel, "transposeLabel"},
        {&pitchBendRangeLabel, "pitchBendRangeLabel"},
        {&glissandoLabel, "glissandoLabel"},
        {&glideModeLabel, "glideModeLabel"},
        {&sweepOffsetLabel, "sweepOffsetLabel"},
        {&searchCaptionLabel, "searchCaptionLabel"},
        {&searchSummaryLabel, "searchSummaryLabel"},
        {&importedFilesCaptionLabel, "importedFilesCaptionLabel"},
        {&renameCaptionLabel, "renameCaptionLabel"},
        {&resultsCaptionLabel, "resultsCaptionLabel"},
        {&storageCaptionLabel, "storageCaptionLabel"},
        {&freeSoundsCaptionLabel, "freeSoundsCaptionLabel"},
        {&themeCaptionLabel, "themeCaptionLabel"},
        {&sfzStreamingCaptionLabel, "sfzStreamingCaptionLabel"},
        {&sfzStreamingControls, "sfzStreamingControls"},
        {&versionCaptionLabel, "versionCaptionLabel"},
        {&versionLabel, "versionLabel"},
        {&mainTabButton, "mainTabButton"},
        {&libraryTabButton, "libraryTabButton"},
        {&settingsTabButton, "settingsTabButton"},
        {&importButton, "importButton"},
        {&unloadButton, "unloadButton"},
        {&bankViewButton, "bankViewButton"},
        {&favouritesViewButton, "favouritesViewButton"},
        {&addFavouriteButton, "addFavouriteButton"},
        {&allScopeButton, "allScopeButton"},
        {&favouritesScopeButton, "favouritesScopeButton"},
        {&addToFavouritesButton, "addToFavouritesButton"},
        {&renameButton, "renameButton"},
        {&removeButton, "removeButton"},
        {&chooseFolderButton, "chooseFolderButton"},
        {&useDefaultButton, "useDefaultButton"},
        {&getFreeSoundsButton, "getFreeSoundsButton"},
        {&getLatestVersionButton, "getLatestVersionButton"},
        {&libraryBox, "libraryBox"},
        {&bankBox, "bankBox"},
        {&glideModeBox, "glideModeBox"},
        {&themeBox, "themeBox"},
        {&searchEditor, "searchEditor"},
        {&renameEditor, "renameEditor"},
        {&findPresetEditor, "findPresetEditor"},
        {&storagePathEditor, "storagePathEditor"},
        {&libraryList, "libraryList"},
        {&searchList, "searchList"},
        {&mainPresetList, "mainPresetList"},
        {&volumeSlider, "volumeSlider"},
        {&polyphonySlider, "polyphonySlider"},
        {&transposeSlider, "transposeSlider"},
        {&pitchBendRangeSlider, "pitchBendRangeSlider"},
        {&glissandoSlider, "glissandoSlider"},
        {&sweepOffsetSlider, "sweepOffsetSlider"},
    };
    for (const auto& [child, id] : children)
    {
        child->setComponentID(id);
        addAndMakeVisible(*child);
    }
    // Shown only while an import runs.
    importProgressDisplay.setComponentID("importProgressDisplay");
    addChildComponent(importProgressDisplay);
}

juce::Array<juce::Label*> OrvalisAudioProcessorEditor::getParameterLabels()
{
    return {&volumeLabel,    &polyphonyLabel, &transposeLabel,  &pitchBendRangeLabel,
            &glissandoLabel, &glideModeLabel, &sweepOffsetLabel};
}

juce::Array<juce::Component*> OrvalisAudioProcessorEditor::getParameterControls()
{
    return {&volumeSlider,    &polyphonySlider, &transposeSlider,  &pitchBendRangeSlider,
            &glissandoSlider, &glideModeBox,    &sweepOffsetSlider};
}

juce::Array<juce::Component*> OrvalisAudioProcessorEditor::getMainTabComponents()
{
    juce::Array<juce::Component*> components{&currentPatchCaptionLabel,
                                             &currentPatchLabel,
                                             &libraryFileCaptionLabel,
                                             &bankCaptionLabel,
                                             &libraryBox,
                                             &bankBox,
                                             &presetListHeaderLabel,
                                             &bankViewButton,
                                             &favouritesViewButton,
                                             &findPresetCaptionLabel,
                                             &addFavouriteButton,
                                             &findPresetEditor,
                                             &mainPresetList};
    for (auto* label : getParameterLabels())
        components.add(label);
    components.addArray(getParameterControls());
    return components;
}

juce::Array<juce::Component*> OrvalisAudioProcessorEditor::getLibraryTabComponents()
{
    return {&searchCaptionLabel, &searchSummaryLabel,   &searchEditor,   &importedFilesCaptionLabel,
            &libraryList,        &renameCaptionLabel,   &renameEditor,   &renameButton,
            &removeButton,       &resultsCaptionLabel,  &allScopeButton, &favouritesScopeButton,
            &searchList,         &addToFavouritesButton};
}

juce::Array<juce::Component*> OrvalisAudioProcessorEditor::getSettingsTabComponents()
{
    return {&storageCaptionLabel,   &freeSoundsCaptionLabel, &themeCaptionLabel, &sfzStreamingCaptionLabel,
            &sfzStreamingControls,  &versionCaptionLabel,    &storagePathEditor, &chooseFolderButton,
            &useDefaultButton,      &getFreeSoundsButton,    &themeBox,          &versionLabel,
            &getLatestVersionButton};
}

void OrvalisAudioProcessorEditor::selectTab(int tabIndex)
{
    currentTab = juce::jlimit(0, 2, tabIndex);
    updateVisibleTab();
    resized();
    repaint();
}

void OrvalisAudioProcessorEditor::updateVisibleTab()
{
    for (auto* component : getMainTabComponents())
        component->setVisible(currentTab == 0);
    for (auto* component : getLibraryTabComponents())
        component->setVisible(currentTab == 1);
    for (auto* component : getSettingsTabComponents())
        component->setVisible(currentTab == 2);

    // Colours come from the theme in force now, so a theme switch reaches these at the next call.
    const auto& colours = PluginEditorShared::palette();
    juce::TextButton* tabs[] = {&mainTabButton, &libraryTabButton, &settingsTabButton};
    for (int index = 0; index < 3; ++index)
    {
        const bool selected = index == currentTab;
        setButtonColours(*tabs[index], selected ? colours.accent : colours.neutralOutline,
                         selected ? colours.brightText : colours.mutedTabText);
    }

    const auto segmentFill = [&colours](bool selected)
    {
        return selected ? colours.segmentAccent : colours.tabBase;
    };
    allScopeButton.setColour(juce::TextButton::buttonColourId, segmentFill(searchScope == 0));
    favouritesScopeButton.setColour(juce::TextButton::buttonColourId, segmentFill(searchScope == 1));
    bankViewButton.setColour(juce::TextButton::buttonColourId, segmentFill(mainPresetView == 0));
    favouritesViewButton.setColour(juce::TextButton::buttonColourId, segmentFill(mainPresetView == 1));
}

void OrvalisAudioProcessorEditor::resized()
{
    const auto header = EditorLayout::computeHeader(getWidth(), getHeight());
    settingsTabButton.setBounds(header.settingsTab);
    libraryTabButton.setBounds(header.libraryTab);
    mainTabButton.setBounds(header.mainTab);
    titleLabel.setBounds(header.title);
    unloadButton.setBounds(header.unload);
    importButton.setBounds(header.import);
    headerStatusLabel.setBounds(header.headerStatus);
    statusLabel.setBounds(header.status);
    // At the status line's right end, clear of its text and of the panels below.
    importProgressDisplay.setBounds(
        header.status.withLeft(header.status.getRight() - ImportProgressDisplay::barWidth)
            .withSizeKeepingCentre(ImportProgressDisplay::barWidth, ImportProgressDisplay::barHeight));

    // Hidden tabs keep their old bounds; they are laid out again when they are shown.
    if (currentTab == 0)
    {
        const auto tab = EditorLayout::computeMainTab(header);
        currentPatchCaptionLabel.setBounds(tab.currentPatchCaption);
        currentPatchLabel.setBounds(tab.currentPatch);
        libraryFileCaptionLabel.setBounds(tab.libraryFileCaption);
        bankCaptionLabel.setBounds(tab.bankCaption);
        libraryBox.setBounds(tab.libraryBox);
        bankBox.setBounds(tab.bankBox);
        favouritesViewButton.setBounds(tab.favouritesView);
        bankViewButton.setBounds(tab.bankView);
        presetListHeaderLabel.setBounds(tab.presetListHeader);
        fitPresetListHeader();
        addFavouriteButton.setBounds(tab.addFavourite);
        findPresetCaptionLabel.setBounds(tab.findPresetCaption);
        findPresetEditor.setBounds(tab.findPresetEditor);
        mainPresetList.setBounds(tab.mainPresetList);
        auto labels = getParameterLabels();
        auto controls = getParameterControls();
        for (int row = 0; row < EditorLayout::parameterRowCount; ++row)
        {
            labels[row]->setBounds(tab.parameterLabels[(size_t)row]);
            controls[row]->setBounds(tab.parameterControls[(size_t)row]);
        }
    }
    else if (currentTab == 1)
    {
        const auto tab = EditorLayout::computeLibraryTab(header);
        searchCaptionLabel.setBounds(tab.searchCaption);
        searchEditor.setBounds(tab.searchEditor);
        searchSummaryLabel.setBounds(tab.searchSummary);
        importedFilesCaptionLabel.setBounds(tab.importedFilesCaption);
        libraryList.setBounds(tab.libraryList);
        renameCaptionLabel.setBounds(tab.renameCaption);
        renameEditor.setBounds(tab.renameEditor);
        renameButton.setBounds(tab.renameButton);
        removeButton.setBounds(tab.removeButton);
        resultsCaptionLabel.setBounds(tab.resultsCaption);
        allScopeButton.setBounds(tab.allScope);
        favouritesScopeButton.setBounds(tab.favouritesScope);
        searchList.setBounds(tab.searchList);
        addToFavouritesButton.setBounds(tab.addToFavourites);
    }
    else
    {
        const auto tab = EditorLayout::computeSettingsTab(header);
        storageCaptionLabel.setBounds(tab.storageCaption);
        storagePathEditor.setBounds(tab.storagePath);
        chooseFolderButton.setBounds(tab.chooseFolder);
        useDefaultButton.setBounds(tab.useDefault);
        freeSoundsCaptionLabel.setBounds(tab.freeSoundsCaption);
        getFreeSoundsButton.setBounds(tab.getFreeSounds);
        themeCaptionLabel.setBounds(tab.themeCaption);
        themeBox.setBounds(tab.themeBox);
        sfzStreamingCaptionLabel.setBounds(tab.sfzStreamingCaption);
        sfzStreamingControls.setBounds(tab.sfzStreamingControls);
        versionCaptionLabel.setBounds(tab.versionCaption);
        versionLabel.setBounds(tab.versionLabel);
        getLatestVersionButton.setBounds(tab.getLatestVersion);
    }
}

void OrvalisAudioProcessorEditor::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &processor)
        refreshFromProcessor();
    else if (source == &themeChanges.get())
    {
        // Another window (or this one) switched the theme: the chooser, the tab fills and
        // everything painted follow it now rather than at some later repaint.
        showCurrentThemeInChooser();
        updateVisibleTab();
        repaint();
    }
}

bool OrvalisAudioProcessorEditor::fileArrayContainsSoundFont(const juce::StringArray& files)
{
    for (const auto& path : files)
        if (InstrumentFileTypes::isInstrument(juce::File(path)))
            return true;
    return false;
}

bool OrvalisAudioProcessorEditor::isInterestedInFileDrag(const juce::StringArray& files)
{
    return fileArrayContainsSoundFont(files);
}

void OrvalisAudioProcessorEditor::fileDragEnter(const juce::StringArray& files, int, int)
{
    isDragOver = fileArrayContainsSoundFont(files);
    repaint();
}

void OrvalisAudioProcessorEditor::fileDragExit(const juce::StringArray&)
{
    isDragOver = false;
    repaint();
}

void OrvalisAudioProcessorEditor::filesDropped(const juce::StringArray& files, int, int)
{
    isDragOver = false;
    repaint();
    importDraggedFiles(files);
}
