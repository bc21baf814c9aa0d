#include "editor/PluginEditor.h"

#include "editor/PluginEditorLayout.h"
#include "editor/PluginEditorShared.h"

#include <algorithm>

namespace
{
constexpr float tabPanelCorner = 12.0f;

void drawTabPanel(juce::Graphics& g, juce::Rectangle<int> area, juce::Colour fill, bool highlighted = false)
{
    PluginEditorShared::drawPanel(g, area.toFloat(), tabPanelCorner, fill,
                                  PluginEditorShared::palette().neutralOutline, highlighted);
}

// A one-line hint inside an empty list, shortened with an ellipsis when the list is narrow.
void drawEmptyMessage(juce::Graphics& g, const juce::String& message, juce::Rectangle<int> area)
{
    g.setColour(PluginEditorShared::palette().mutedTabText);
    g.drawText(message, area, juce::Justification::centred, true);
}
} // namespace

void OrvalisAudioProcessorEditor::paint(juce::Graphics& g)
{
    // Every colour here is read from the theme at this moment, so a theme switch made in another
    // window shows at this window's next repaint.
    const auto& colours = PluginEditorShared::palette();
    const int width = getWidth(), height = getHeight();

    g.setGradientFill(juce::ColourGradient(colours.windowBase.brighter(0.03f), (float)width / 2.0f, 0.0f,
                                           colours.windowBase.darker(0.08f), (float)width / 2.0f,
                                           (float)height, false));
    g.fillAll();

    PluginEditorShared::drawPanel(
        g, juce::Rectangle<int>(8, 8, std::max(width - 16, 0), std::max(height - 16, 0)).toFloat(), 16.0f,
        colours.innerPanel, colours.neutralOutline, false);

    if (currentTab == 0)
        paintMainTab(g);
    else if (currentTab == 1)
        paintLibraryTab(g);
    else
        drawTabPanel(g, EditorLayout::computeSettingsTab(EditorLayout::computeHeader(width, height)).panel,
                     colours.innerPanel);

    if (currentTab == 1 && isDragOver)
        paintDropOverlay(g);
}

void OrvalisAudioProcessorEditor::paintMainTab(juce::Graphics& g)
{
    const auto& colours = PluginEditorShared::palette();
    const auto tab = EditorLayout::computeMainTab(EditorLayout::computeHeader(getWidth(), getHeight()));
    drawTabPanel(g, tab.patchPanel, colours.secondaryBase, true);
    drawTabPanel(g, tab.filePanel, colours.secondaryBase);
    drawTabPanel(g, tab.presetPanel, colours.secondaryBase);
    drawTabPanel(g, tab.parameterPanel, colours.innerPanel);

    // A hairline across the top of the parameter panel, its first 38 % lit in the accent.
    const auto panel = tab.parameterPanel.toFloat();
    const float lineY = panel.getY() + 18.0f;
    const float lineHeight = std::min(std::max(panel.getHeight() - 36.0f, 0.0f), 1.0f);
    g.setColour(juce::Colour(0x0fffffff));
    g.fillRoundedRectangle(panel.getX() + 34.0f, lineY, std::max(panel.getWidth() - 68.0f, 0.0f), lineHeight,
                           0.5f);
    g.setColour(colours.accent.withAlpha((juce::uint8)0x2e));
    g.fillRoundedRectangle(panel.getX() + 34.0f, lineY, std::max((panel.getWidth() - 68.0f) * 0.38f, 0.0f),
                           lineHeight, 0.5f);

    if (mainPresetResults.empty())
        drawEmptyMessage(g,
                         bankPresets.empty() ? "No presets available for the selected bank."
                                             : "No presets match this search.",
                         mainPresetList.getBounds().reduced(12));
}

void OrvalisAudioProcessorEditor::paintLibraryTab(juce::Graphics& g)
{
    const auto& colours = PluginEditorShared::palette();
    const auto tab = EditorLayout::computeLibraryTab(EditorLayout::computeHeader(getWidth(), getHeight()));
    drawTabPanel(g, tab.searchPanel, colours.secondaryBase);
    drawTabPanel(g, tab.libraryPanel, colours.secondaryBase);
    drawTabPanel(g, tab.resultsPanel, colours.secondaryBase);

    if (libraries.empty())
        drawEmptyMessage(g, "No imported files yet.\nUse Import SF2/SFZ or drag files here.",
                         libraryList.getBounds().reduced(16));
    if (searchResults.empty())
        drawEmptyMessage(g,
                         searchScope == 1 ? "No favourite instruments match this search."
                                          : "No instruments match this search.",
                         searchList.getBounds().reduced(16));
}

void OrvalisAudioProcessorEditor::paintDropOverlay(juce::Graphics& g)
{
    const auto& colours = PluginEditorShared::palette();
    const int width = getWidth(), height = getHeight();
    const auto area =
        juce::Rectangle<int>(18, 18, std::max(width - 36, 0), std::max(height - 36, 0)).toFloat();

    g.setGradientFill(juce::ColourGradient(colours.accent.withAlpha((juce::uint8)0x29), area.getCentreX(),
                                           area.getY(), juce::Colours::transparentBlack, area.getCentreX(),
                                           area.getBottom(), false));
    g.fillRoundedRectangle(area, 14.0f);
    g.setColour(colours.accent);
    g.drawRoundedRectangle(area, 14.0f, 2.0f);

    g.setColour(colours.brightText);
    g.drawText("Drop SF2 or SFZ files to import them into the local library",
               juce::Rectangle<int>(40, 40, std::max(width - 80, 0), std::max(height - 80, 0)),
               juce::Justification::centred, true);
}
