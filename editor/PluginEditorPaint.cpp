#include "editor/PluginEditor.h"

#include "editor/PluginEditorLayout.h"
#include "editor/PluginEditorShared.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
struct PanelToDraw
{
    juce::Rectangle<int> area;
    float corner;
    juce::Colour fill;
    bool highlighted;
};

// The part of a panel that its opaque body paints over completely, whatever lies beneath: the
// panel less its rounded corners and a pixel of anti-aliased edge.
juce::Rectangle<int> coveredInterior(const PanelToDraw& panel)
{
    return panel.area.reduced(1, (int)std::ceil(panel.corner) + 1);
}

// The background, then each panel on top of the ones before. Every layer skips the pixels that a
// later panel's body will cover anyway: the result is the same, pixel for pixel, at about half the
// cost of a full repaint (the large gradient fills dominate it).
template <typename PaintBackground>
void drawPanelsInLayers(juce::Graphics& g, const std::vector<PanelToDraw>& panels,
                        PaintBackground paintBackground)
{
    for (size_t layer = 0; layer <= panels.size(); ++layer)
    {
        const juce::Graphics::ScopedSaveState savedState(g);
        for (size_t above = layer; above < panels.size(); ++above)
            g.excludeClipRegion(coveredInterior(panels[above]));
        if (layer == 0)
            paintBackground();
        else
            PluginEditorShared::drawPanel(
                g, panels[layer - 1].area.toFloat(), panels[layer - 1].corner, panels[layer - 1].fill,
                PluginEditorShared::palette().neutralOutline, panels[layer - 1].highlighted);
    }
}

// The panels of one tab, all with corner 12, laid out with the same numbers as its controls.
std::vector<PanelToDraw> tabPanels(int tab, const EditorLayout::Header& header)
{
    constexpr float corner = 12.0f;
    const auto& colours = PluginEditorShared::palette();
    if (tab == 0)
    {
        const auto main = EditorLayout::computeMainTab(header);
        return {{main.patchPanel, corner, colours.secondaryBase, true},
                {main.filePanel, corner, colours.secondaryBase, false},
                {main.presetPanel, corner, colours.secondaryBase, false},
                {main.parameterPanel, corner, colours.innerPanel, false}};
    }
    if (tab == 1)
    {
        const auto library = EditorLayout::computeLibraryTab(header);
        return {{library.searchPanel, corner, colours.secondaryBase, false},
                {library.libraryPanel, corner, colours.secondaryBase, false},
                {library.resultsPanel, corner, colours.secondaryBase, false}};
    }
    return {{EditorLayout::computeSettingsTab(header).panel, corner, colours.innerPanel, false}};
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
    const auto header = EditorLayout::computeHeader(width, height);

    std::vector<PanelToDraw> panels{
        {{8, 8, std::max(width - 16, 0), std::max(height - 16, 0)}, 16.0f, colours.innerPanel, false}};
    for (const auto& panel : tabPanels(currentTab, header))
        panels.push_back(panel);

    drawPanelsInLayers(g, panels,
                       [&]
                       {
                           g.setGradientFill(juce::ColourGradient(
                               colours.windowBase.brighter(0.03f), (float)width / 2.0f, 0.0f,
                               colours.windowBase.darker(0.08f), (float)width / 2.0f, (float)height, false));
                           g.fillAll();
                       });

    if (currentTab == 0)
        paintMainTab(g);
    else if (currentTab == 1)
        paintLibraryTab(g);
}

void OrvalisAudioProcessorEditor::paintOverChildren(juce::Graphics& g)
{
    if (currentTab == 1 && isDragOver)
        paintDropOverlay(g);
}

void OrvalisAudioProcessorEditor::paintMainTab(juce::Graphics& g)
{
    const auto& colours = PluginEditorShared::palette();
    const auto tab = EditorLayout::computeMainTab(EditorLayout::computeHeader(getWidth(), getHeight()));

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
    const auto tab = EditorLayout::computeLibraryTab(EditorLayout::computeHeader(getWidth(), getHeight()));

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

    // The invitation sits on a dark plate of its own: over the lists' rows bare text would be lost.
    const juce::String message("Drop SF2 or SFZ files to import them into the local library");
    const juce::Rectangle<int> textArea(40, 40, std::max(width - 80, 0), std::max(height - 80, 0));
    const auto font = g.getCurrentFont();
    const int plateWidth = std::min(textArea.getWidth(), font.getStringWidth(message) + 48);
    const auto plate =
        textArea.withSizeKeepingCentre(plateWidth, std::min(textArea.getHeight(), 44)).toFloat();
    g.setColour(colours.windowBase.withAlpha((juce::uint8)0xe6));
    g.fillRoundedRectangle(plate, 10.0f);
    g.setColour(colours.accentOutline);
    g.drawRoundedRectangle(plate, 10.0f, 1.0f);

    g.setColour(colours.brightText);
    g.drawText(message, textArea, juce::Justification::centred, true);
}
