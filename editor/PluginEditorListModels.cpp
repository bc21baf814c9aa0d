#include "editor/PluginEditorListModels.h"

#include "editor/PluginEditor.h"
#include "editor/PluginEditorShared.h"

#include <algorithm>

namespace
{
// Cards are drawn without the panel glow: in a row this low the glow strip runs through the second
// line of text like a strike-through. The gold outline (and the accent bar of the active row) mark
// the row instead.
constexpr bool cardGlow = false;

juce::Colour cardFill(bool selected)
{
    const auto& colours = PluginEditorShared::palette();
    return selected ? colours.tabBase : colours.secondaryBase;
}

void drawLine(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float minimumScale)
{
    g.drawFittedText(text, area, juce::Justification::centredLeft, 1, minimumScale);
}
} // namespace

namespace ListCards
{
juce::String describeLibrary(const ImportedSoundFont& library)
{
    return juce::String(library.isIncludedContent ? "Included library" : "Imported file") +
           juce::String::fromUTF8("  \xe2\x80\xa2  ") + juce::String((int)library.presets.size()) +
           " instruments";
}

void paintLibraryRow(juce::Graphics& g, const ImportedSoundFont& library, int width, int height,
                     bool selected)
{
    const auto& colours = PluginEditorShared::palette();
    PluginEditorShared::drawPanel(g, {4.0f, 3.0f, width - 8.0f, height - 6.0f}, 8.0f, cardFill(selected),
                                  selected ? colours.accentOutline : colours.neutralOutline, cardGlow);

    g.setFont(PluginEditorShared::uiFont(15.5f, juce::Font::bold));
    g.setColour(colours.brightText);
    drawLine(g, library.displayName, {14, 8, width - 28, 22}, 0.86f);

    g.setFont(PluginEditorShared::uiFont(12.5f, juce::Font::plain));
    g.setColour(selected ? colours.accent.withAlpha((juce::uint8)0xd1) : colours.mutedTabText);
    g.drawText(describeLibrary(library), juce::Rectangle<int>(14, 31, width - 28, height - 33),
               juce::Justification::centredLeft, true);
}

void paintSearchRow(juce::Graphics& g, const InstrumentSearch::Result& result, int width, int height,
                    bool selected, bool active)
{
    const auto& colours = PluginEditorShared::palette();
    PluginEditorShared::drawPanel(g, {4.0f, 3.0f, width - 8.0f, height - 6.0f}, 8.0f, cardFill(selected),
                                  active ? colours.accentOutline : colours.neutralOutline, cardGlow);
    if (active)
    {
        g.setColour(colours.accent);
        g.fillRoundedRectangle(8.0f, 6.0f, 3.0f, height - 12.0f, 1.5f);
    }

    // Room on the right for the "ACTIVE" badge.
    const int textWidth = active ? std::max(width - 112, 80) : std::max(width - 42, 80);
    g.setFont(PluginEditorShared::uiFont(15.0f, juce::Font::bold));
    g.setColour(colours.brightText);
    drawLine(g, result.isFavourite ? "FAV  " + result.title : result.title, {18, 7, textWidth, 20}, 0.82f);

    g.setFont(PluginEditorShared::uiFont(12.5f, juce::Font::plain));
    g.setColour(active ? colours.accent.withAlpha((juce::uint8)0xd1) : colours.mutedTabText);
    drawLine(g, result.subtitle, {18, 28, textWidth, height - 30}, 0.84f);

    if (active)
    {
        g.setFont(PluginEditorShared::uiFont(11.5f, juce::Font::bold));
        g.setColour(colours.accent);
        g.drawFittedText("ACTIVE", {width - 80, 8, 66, 20}, juce::Justification::centred, 1);
    }
}

void paintMainPresetRow(juce::Graphics& g, const InstrumentSearch::Result& result, int width, int height,
                        bool selected, bool active)
{
    const auto& colours = PluginEditorShared::palette();
    PluginEditorShared::drawPanel(g, {3.0f, 2.0f, width - 6.0f, height - 4.0f}, 6.0f, cardFill(selected),
                                  active ? colours.accentOutline : colours.neutralOutline, cardGlow);
    if (active)
    {
        g.setColour(colours.accent);
        g.fillRoundedRectangle(7.0f, 8.0f, 2.5f, height - 16.0f, 1.0f);
    }

    // The badges take the right-hand side: "FAV" 38 pixels, "LIVE" 50 more.
    const int textWidth = std::max(width - 58 + (result.isFavourite ? 0 : 38) - (active ? 50 : 0), 102) - 18;
    g.setFont(PluginEditorShared::uiFont(13.5f, juce::Font::bold));
    g.setColour(colours.brightText);
    drawLine(g, result.title, {18, 7, textWidth, 18}, 0.8f);

    g.setFont(PluginEditorShared::uiFont(11.5f, juce::Font::plain));
    g.setColour(active ? colours.accent.withAlpha((juce::uint8)0xcc) : colours.mutedTabText);
    drawLine(g, result.subtitle, {18, 22, textWidth, height - 24}, 0.84f);

    if (result.isFavourite)
    {
        g.setFont(PluginEditorShared::panelLabelFont(10.5f));
        g.setColour(colours.accent.withAlpha((juce::uint8)0xd9));
        g.drawFittedText("FAV", {width - 108, 9, 30, 18}, juce::Justification::centred, 1);
    }
    if (active)
    {
        g.setFont(PluginEditorShared::panelLabelFont(11.0f));
        g.setColour(colours.accent);
        g.drawFittedText("LIVE", {width - 70, 9, 44, 18}, juce::Justification::centred, 1);
    }
}
} // namespace ListCards

// The three lists read the rows the window cached at its last refresh. A click asks the processor
// for the load or preset switch and returns at once; the loading happens in the background and the
// window shows it at the refresh that follows.

int OrvalisAudioProcessorEditor::LibraryListModel::getNumRows()
{
    return (int)editor->libraries.size();
}

void OrvalisAudioProcessorEditor::LibraryListModel::paintListBoxItem(int row, juce::Graphics& g, int width,
                                                                     int height, bool selected)
{
    if (row >= 0 && row < getNumRows())
        ListCards::paintLibraryRow(g, editor->libraries[(size_t)row], width, height, selected);
}

void OrvalisAudioProcessorEditor::LibraryListModel::selectedRowsChanged(int row)
{
    if (editor->isUpdatingLibraryList || row < 0 || row >= getNumRows())
        return;
    editor->processor.selectImportedLibrary(row);
    editor->processor.loadImportedLibrary(row);
}

int OrvalisAudioProcessorEditor::SearchListModel::getNumRows()
{
    return (int)editor->searchResults.size();
}

void OrvalisAudioProcessorEditor::SearchListModel::paintListBoxItem(int row, juce::Graphics& g, int width,
                                                                    int height, bool selected)
{
    if (row < 0 || row >= getNumRows())
        return;
    const auto& result = editor->searchResults[(size_t)row];
    const bool active = editor->hasLoadedInstrument && result.libraryIndex == editor->selectedLibraryIndex &&
                        result.bank == editor->currentBank && result.program == editor->currentProgram;
    ListCards::paintSearchRow(g, result, width, height, selected, active);
}

void OrvalisAudioProcessorEditor::SearchListModel::selectedRowsChanged(int row)
{
    if (editor->isUpdatingSearchList || row < 0 || row >= getNumRows())
        return;
    editor->selectedSearchResultIndex = row;
    const auto result = editor->searchResults[(size_t)row];
    editor->processor.selectImportedLibrary(result.libraryIndex);
    editor->processor.loadImportedPreset(result.libraryIndex, result.bank, result.program);
}

int OrvalisAudioProcessorEditor::MainPresetListModel::getNumRows()
{
    return (int)editor->mainPresetResults.size();
}

void OrvalisAudioProcessorEditor::MainPresetListModel::paintListBoxItem(int row, juce::Graphics& g, int width,
                                                                        int height, bool selected)
{
    if (row < 0 || row >= getNumRows())
        return;
    // The library is not compared: the list shows one library's bank, or favourites by bank and
    // program, and the playing preset is marked wherever it appears.
    const auto& result = editor->mainPresetResults[(size_t)row];
    const bool active = editor->hasLoadedInstrument && result.bank == editor->currentBank &&
                        result.program == editor->currentProgram;
    ListCards::paintMainPresetRow(g, result, width, height, selected, active);
}

void OrvalisAudioProcessorEditor::MainPresetListModel::selectedRowsChanged(int row)
{
    if (editor->isUpdatingMainPresetList || row < 0 || row >= getNumRows())
        return;
    editor->selectedMainResultIndex = row;
    const auto result = editor->mainPresetResults[(size_t)row];
    // A preset of the loaded library's bank only needs a preset switch; a favourite (of any
    // library) goes through the library load, which reuses the loaded file when it is the same.
    const bool isLoadedLibraryBankRow =
        result.libraryIndex < 0 ||
        (result.libraryIndex == editor->selectedLibraryIndex && editor->mainPresetView != 1);
    if (isLoadedLibraryBankRow)
    {
        editor->processor.selectPreset(result.bank, result.program);
        return;
    }
    editor->processor.selectImportedLibrary(result.libraryIndex);
    editor->processor.loadImportedPreset(result.libraryIndex, result.bank, result.program);
}
