#pragma once

// What every part of the plug-in window draws with: the process-wide theme, its two palettes, the
// two font helpers, the button-style lookup and the panel drawing.
//
// Threads: message thread only (drawing and fonts). The theme is also written once while a
// processor is constructed, which hosts do on the message thread too.

#include <juce_gui_basics/juce_gui_basics.h>

// The colours of one theme, by the role they play in the window.
struct EditorPalette
{
    juce::Colour accent, brightText, mutedTabText, neutralOutline, comboBoxBase, tabBase, segmentAccent,
        dangerColour, secondaryBase, innerPanel, windowBase, greyText;
    juce::Colour accentOutline, accentGlow, accentHalo, dangerOutline;
    // Only red, green and blue count here: every use sets its own alpha.
    juce::Colour sliderTick, deepShadow;
};

namespace PluginEditorShared
{
// 1 is "Modern (Flat)"; any other value is "Classic (Metallic)". One value for the whole process, so
// every open window of every instance follows a switch at its next repaint.
extern int currentTheme;

bool isModernTheme() noexcept;

const EditorPalette& classicPalette() noexcept;
const EditorPalette& modernPalette() noexcept;
// The palette of the theme in force at the moment of the call.
const EditorPalette& palette() noexcept;

// Colours that stay the same in both themes.
namespace Fixed
{
const juce::Colour primaryTop{0xff3a301e}, primaryBottom{0xff241e14};
const juce::Colour dangerTop{0xff36201e}, dangerBottom{0xff221614};
const juce::Colour selectedSegmentBottom{0xff302414};
const juce::Colour sliderTrackTop{0xff0c0c10}, sliderTrackBottom{0xff08080a};
const juce::Colour sliderThumbTop{0xff5f5f66}, sliderThumbBottom{0xff34343a};
} // namespace Fixed

// The "style" property of a button ("tab", "primary", "danger", "segment-left", "segment-right"),
// "secondary" when it has none.
juce::String getButtonStyle(const juce::Component& button);

// The font for body text and buttons: "Avenir Next" in Classic, the default sans-serif in Modern.
juce::Font uiFont(float size, int styleFlags = juce::Font::plain);

// The condensed bold face of the parameter names and list badges; the style flags are ignored.
juce::Font panelLabelFont(float size, int styleFlags = juce::Font::bold);

// A typeface name usable on this machine: the name itself when it is installed, else the default
// sans-serif. JUCE's Linux font code draws nothing at all for a family it cannot find, so the
// fallback a desktop font system would give has to be chosen here.
juce::String installedTypefaceOr(const juce::String& typefaceName);

// A rounded, shaded panel in the current theme's style; "highlighted" adds the accent glow.
void drawPanel(juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, juce::Colour baseColour,
               juce::Colour outlineColour, bool highlighted);
} // namespace PluginEditorShared
