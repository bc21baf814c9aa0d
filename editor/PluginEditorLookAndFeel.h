#pragma once

// The plug-in window's look: buttons by their "style" property, combo boxes, horizontal sliders and
// fonts, in the colours of the theme in force at the moment each thing is drawn. It places nothing;
// the editor's layout does that.
//
// Threads: message thread only, like all drawing.

#include <juce_gui_basics/juce_gui_basics.h>

class EditorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    EditorLookAndFeel() = default;
    // Closes the alerts this look still draws: they belong to the window that owns it.
    ~EditorLookAndFeel() override;

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont(juce::ComboBox& box) override;
    juce::Font getLabelFont(juce::Label& label) override;
    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                          juce::Slider& slider) override;

    // Alerts opened for the window (its associated component uses this look) take this look, the
    // theme's colours and fonts, and its button styles: the first button is the call to action.
    juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String& button3, juce::MessageBoxIconType iconType,
                                         int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                      juce::TextLayout& textLayout) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    // Where an alert draws its icon: small, at the left of the title's first line, so the text
    // starts clear of it.
    static juce::Rectangle<float> getAlertIconArea();
    // Where an alert's title and message start; for an alert with an icon, right of the icon.
    static juce::Rectangle<float> getAlertTextArea(const juce::AlertWindow& alert);

    // The text size of a button: its "fontSize" property when above 0, else 0.42 of its height kept
    // within 13..17 so that short and tall buttons both stay readable.
    static float getButtonTextSize(const juce::Component& button, int buttonHeight);

    // The colour a button's text is drawn in, after its style, selection and enablement.
    static juce::Colour getButtonTextColour(const juce::TextButton& button);

    // True for the call-to-action that imports: it carries a gold dot before its text.
    static bool showsImportDot(const juce::TextButton& button);

private:
    void drawHorizontalSlider(juce::Graphics& g, int x, int y, int width, int height, juce::Slider& slider);

    juce::Array<juce::Component::SafePointer<juce::AlertWindow>> openAlerts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EditorLookAndFeel)
};
