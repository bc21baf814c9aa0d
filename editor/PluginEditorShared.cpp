#include "editor/PluginEditorShared.h"

#include "plugin/PluginProcessor.h"

#include <algorithm>

bool PluginEditorShared::isModernTheme() noexcept
{
    return OrvalisAudioProcessor::getTheme() == 1;
}

const EditorPalette& PluginEditorShared::classicPalette() noexcept
{
    // Dark blue-grey surfaces with a gold accent.
    static const EditorPalette classic{
        juce::Colour(0xffe5c27d), juce::Colour(0xffe3e2e4), juce::Colour(0xffaeafb6),
        juce::Colour(0xff697486), juce::Colour(0xff11151d), juce::Colour(0xff2a313d),
        juce::Colour(0xff9f7736), juce::Colour(0xff763f38), juce::Colour(0xff3a4352),
        juce::Colour(0xff1b2029), juce::Colour(0xff0e1218), juce::Colour(0xff7d786f),
        juce::Colour(0x66e5c27d), juce::Colour(0x3be5c27d), juce::Colour(0x14e5c27d),
        juce::Colour(0x4c763f38), juce::Colour(0xffe3e2e4), juce::Colour(0xff07090d)};
    return classic;
}

const EditorPalette& PluginEditorShared::modernPalette() noexcept
{
    // Near-black surfaces, a muted gold accent and a barely visible white outline.
    static const EditorPalette modern{
        juce::Colour(0xffc9a04e), juce::Colour(0xffe4e0d9), juce::Colour(0xffb0aa9f),
        juce::Colour(0x12ffffff), juce::Colour(0xff0e0e11), juce::Colour(0xff26262c),
        juce::Colour(0xff8c6c30), juce::Colour(0xffc87a6e), juce::Colour(0xff1e1e23),
        juce::Colour(0xff16161a), juce::Colour(0xff0c0c0e), juce::Colour(0xff7d786f),
        juce::Colour(0x38c8a550), juce::Colour(0x3bc9a04e), juce::Colour(0x14c9a04e),
        juce::Colour(0x4cc87a6e), juce::Colour(0xffe4e0d9), juce::Colour(0xff060608)};
    return modern;
}

const EditorPalette& PluginEditorShared::palette() noexcept
{
    return isModernTheme() ? modernPalette() : classicPalette();
}

juce::String PluginEditorShared::getButtonStyle(const juce::Component& button)
{
    return button.getProperties().getWithDefault("style", "secondary").toString();
}

juce::String PluginEditorShared::installedTypefaceOr(const juce::String& typefaceName)
{
    static const juce::StringArray installed = juce::Font::findAllTypefaceNames();
    return installed.contains(typefaceName) ? typefaceName : juce::Font::getDefaultSansSerifFontName();
}

juce::Font PluginEditorShared::uiFont(float size, int styleFlags)
{
    if (isModernTheme())
    {
        juce::Font font(juce::Font::getDefaultSansSerifFontName(), size, styleFlags);
        font.setExtraKerningFactor(0.008f);
        return font;
    }
    juce::Font font(installedTypefaceOr("Avenir Next"), size, styleFlags);
    font.setExtraKerningFactor(0.015f);
    return font;
}

juce::Font PluginEditorShared::panelLabelFont(float size, int /*styleFlags*/)
{
    if (isModernTheme())
    {
        juce::Font font(juce::Font::getDefaultSansSerifFontName(), size, juce::Font::bold);
        font.setExtraKerningFactor(0.03f);
        font.setHorizontalScale(0.97f);
        return font;
    }
    juce::Font font(installedTypefaceOr("Avenir Next Condensed"), size, juce::Font::bold);
    font.setExtraKerningFactor(0.04f);
    return font;
}

namespace
{
juce::ColourGradient verticalGradient(juce::Colour top, juce::Colour bottom, juce::Rectangle<float> area)
{
    return juce::ColourGradient(top, area.getCentreX(), area.getY(), bottom, area.getCentreX(),
                                area.getBottom(), false);
}

// The glow under a highlighted panel: strongest along the strip's middle, fading out at its bottom.
void fillGlowStrip(juce::Graphics& g, juce::Rectangle<float> strip, juce::Colour glow)
{
    g.setGradientFill(juce::ColourGradient(glow, strip.getCentreX(), strip.getCentreY(),
                                           juce::Colours::transparentBlack, strip.getCentreX(),
                                           strip.getBottom(), false));
    g.fillRoundedRectangle(strip, strip.getHeight() * 0.5f);
}

void drawModernPanel(juce::Graphics& g, juce::Rectangle<float> area, float r, juce::Colour base,
                     juce::Colour outline, bool highlighted)
{
    const auto& colours = PluginEditorShared::modernPalette();
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    g.setColour(juce::Colour(0x4c000000));
    g.fillRoundedRectangle({x, y + 1.0f, w, h}, r);

    g.setGradientFill(verticalGradient(base.brighter(0.04f), base.darker(0.06f), area));
    g.fillRoundedRectangle(area, r);

    const juce::Rectangle<float> gloss(x + 1.5f, y + 1.5f, std::max(w - 3.0f, 0.0f),
                                       std::min(std::max(h - 3.0f, 0.0f), 0.35f * h));
    g.setGradientFill(verticalGradient(juce::Colour(0x06ffffff), juce::Colours::transparentBlack, gloss));
    g.fillRoundedRectangle(gloss, std::max(r - 2.0f, 2.0f));

    g.setColour(highlighted ? colours.accentOutline : outline);
    g.drawRoundedRectangle(area, r, 1.0f);

    if (highlighted)
    {
        const float glowHeight = std::min(h, 8.0f);
        fillGlowStrip(g,
                      {x + 0.25f * w, y + h - glowHeight + 2.0f, std::max(w - 0.5f * w, 0.0f),
                       std::max(glowHeight - 4.0f, 0.0f)},
                      colours.accentHalo);
    }
}

void drawClassicPanel(juce::Graphics& g, juce::Rectangle<float> area, float r, juce::Colour base,
                      bool highlighted)
{
    const auto& colours = PluginEditorShared::classicPalette();
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    g.setColour(juce::Colour(0x7307090d));
    g.fillRoundedRectangle({x, y + 2.0f, w, h}, r + 0.5f);

    g.setGradientFill(verticalGradient(base, base.darker(0.2f), area));
    g.fillRoundedRectangle(area, r);

    // A thin inner bevel, then a dark rim: the metallic edge of the Classic look.
    g.setColour(juce::Colour(0x14ffffff));
    g.drawRoundedRectangle({x + 1.4f, y + 1.4f, std::max(w - 2.8f, 0.0f), std::max(h - 2.8f, 0.0f)},
                           std::max(r - 1.5f, 1.0f), 1.0f);
    g.setColour(juce::Colour(0xe607090d));
    g.drawRoundedRectangle(area, r, 1.3f);

    if (highlighted)
    {
        const float glowHeight = std::min(h, 12.0f);
        fillGlowStrip(g,
                      {x + 0.18f * w, y + h - glowHeight + 3.0f, std::max(w - 0.36f * w, 0.0f),
                       std::max(glowHeight - 6.0f, 0.0f)},
                      colours.accentGlow);
    }
}
} // namespace

void PluginEditorShared::drawPanel(juce::Graphics& g, juce::Rectangle<float> area, float cornerSize,
                                   juce::Colour baseColour, juce::Colour outlineColour, bool highlighted)
{
    if (isModernTheme())
        drawModernPanel(g, area, cornerSize, baseColour, outlineColour, highlighted);
    else
        drawClassicPanel(g, area, cornerSize, baseColour, highlighted);
}
