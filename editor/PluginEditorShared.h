#pragma once

// What every editor window of the process shares: the theme's two palettes, the two font
// helpers, the button-style lookup and the panel drawing.
//
// Threads: drawing and fonts on the message thread only; the theme itself may be read anywhere.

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

struct PluginEditorShared
{
    // Whether the process-wide theme (kept by the instrument library, reached through the
    // processor) is "Modern (Flat)"; anything but 1 is "Classic (Metallic)". Any thread.
    static bool isModernTheme() noexcept;

    static const EditorPalette& classicPalette() noexcept;
    static const EditorPalette& modernPalette() noexcept;
    // The palette of the theme in force at the moment of the call.
    static const EditorPalette& palette() noexcept;

    // Colours that stay the same in both themes.
    struct Fixed
    {
        static inline const juce::Colour primaryTop{0xff3a301e}, primaryBottom{0xff241e14};
        static inline const juce::Colour dangerTop{0xff36201e}, dangerBottom{0xff221614};
        static inline const juce::Colour selectedSegmentBottom{0xff302414};
        static inline const juce::Colour sliderTrackTop{0xff0c0c10}, sliderTrackBottom{0xff08080a};
        static inline const juce::Colour sliderThumbTop{0xff5f5f66}, sliderThumbBottom{0xff34343a};
    };

    // The "style" property of a button ("tab", "primary", "danger", "segment-left",
    // "segment-right"), "secondary" when it has none.
    static juce::String getButtonStyle(const juce::Component& button);

    // The font for body text and buttons: "Avenir Next" in Classic, the default sans-serif in Modern.
    static juce::Font uiFont(float size, int styleFlags = juce::Font::plain);

    // The condensed bold face of the parameter names and list badges; the style flags are ignored.
    static juce::Font panelLabelFont(float size, int styleFlags = juce::Font::bold);

    // A typeface name usable on this machine: the name itself when it is installed, else the default
    // sans-serif. JUCE's Linux font code draws nothing at all for a family it cannot find, so the
    // fallback a desktop font system would give has to be chosen here.
    static juce::String installedTypefaceOr(const juce::String& typefaceName);

    // A rounded, shaded panel in the current theme's style; "highlighted" adds the accent glow.
    static void drawPanel(juce::Graphics& g, juce::Rectangle<float> area, float cornerSize,
                          juce::Colour baseColour, juce::Colour outlineColour, bool highlighted);
};
