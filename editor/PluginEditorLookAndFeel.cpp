/*
 * Draws the editor's buttons, combo boxes, horizontal sliders and alert windows, reading the
 * palette afresh on each call so the colours follow whichever theme is in force. Buttons are told
 * apart by their "style" property: "tab" has its own branch in drawButtonBackground, and every
 * other style goes through shadeForPathButton, which picks corner, gradient and outline before the
 * caller dims for disablement and brightens for hover or press. drawButtonText combines the static
 * helpers for text size, text colour and the import dot. Alerts built by createAlertWindow are
 * kept in openAlerts as SafePointers so the destructor can detach and close any still open, and
 * drawAlertBox and getAlertTextArea share getAlertIconArea so the text starts clear of the icon.
 */
#include "editor/PluginEditorLookAndFeel.h"

#include "editor/PluginEditorShared.h"

#include <algorithm>
#include <cmath>

namespace
{
// A linear top-to-bottom gradient down the area's vertical centre line, so it spans exactly the
// area's height.
juce::ColourGradient verticalGradient(juce::Colour top, juce::Colour bottom, juce::Rectangle<float> area)
{
    return juce::ColourGradient(top, area.getCentreX(), area.getY(), bottom, area.getCentreX(),
                                area.getBottom(), false);
}

bool isSegmentStyle(const juce::String& style)
{
    return style == "segment-left" || style == "segment-right";
}

// The gradient and outline of one button background before hover, press and enablement apply.
struct ButtonShade
{
    float corner;
    juce::Colour top, bottom, outline;
};

// "primary" and "danger" are checked first; any style not matched below, "secondary" included,
// falls through to the neutral secondary shade at the end.
ButtonShade shadeForPathButton(const juce::String& style, juce::Colour backgroundColour)
{
    const auto& colours = PluginEditorShared::palette();
    if (style == "primary")
        return {8.0f, PluginEditorShared::Fixed::primaryTop, PluginEditorShared::Fixed::primaryBottom,
                colours.accentOutline};
    if (style == "danger")
        return {7.0f, PluginEditorShared::Fixed::dangerTop, PluginEditorShared::Fixed::dangerBottom,
                colours.dangerOutline};
    if (isSegmentStyle(style))
    {
        // A segment counts as selected only when its button colour equals segmentAccent exactly;
        // any other colour, even a near shade, draws the unselected look.
        if (backgroundColour == colours.segmentAccent)
            return {7.0f, colours.segmentAccent.brighter(0.04f),
                    PluginEditorShared::Fixed::selectedSegmentBottom, colours.accentOutline};
        return {7.0f, colours.tabBase, colours.tabBase.darker(0.1f), colours.neutralOutline};
    }
    return {7.0f, colours.secondaryBase.brighter(0.03f), colours.secondaryBase.darker(0.06f),
            colours.neutralOutline};
}
} // namespace

EditorLookAndFeel::~EditorLookAndFeel()
{
    // JUCE answers a dismissed alert asynchronously, after the window has gone, so its callback
    // finds no window and does nothing.
    for (auto& alert : openAlerts)
        if (alert != nullptr)
        {
            // Detached before closing, so nothing in the alert keeps pointing at a look that is
            // being destroyed; entries already deleted read as null through their SafePointer and
            // are skipped.
            alert->setLookAndFeel(nullptr);
            alert->exitModalState(0);
        }
}

float EditorLookAndFeel::getButtonTextSize(const juce::Component& button, int buttonHeight)
{
    // A missing property yields the 0.0 default, so any value of 0 or below falls through to the
    // height rule. Heights 30, 36 and 50 give 12.6→13, 15.12 and 21→17.
    const double fixedSize = button.getProperties().getWithDefault("fontSize", 0.0);
    if (fixedSize > 0.0)
        return (float)fixedSize;
    return juce::jlimit(13.0f, 17.0f, (float)buttonHeight * 0.42f);
}

juce::Colour EditorLookAndFeel::getButtonTextColour(const juce::TextButton& button)
{
    const auto& colours = PluginEditorShared::palette();
    const auto style = PluginEditorShared::getButtonStyle(button);
    const auto buttonColour = button.findColour(juce::TextButton::buttonColourId);

    // Starts from the button's own off-colour; only the three cases below replace it.
    auto colour = button.findColour(juce::TextButton::textColourOffId);
    // A tab reads as selected exactly when its button colour is accent, the same test
    // drawButtonBackground uses, so text and body agree.
    if (style == "tab" && buttonColour != colours.accent)
        colour = colours.mutedTabText;
    else if (style == "primary")
        colour = colours.accent.brighter(0.08f);
    else if (isSegmentStyle(style) && buttonColour == colours.segmentAccent)
        colour = juce::Colours::white;

    // Disabled text keeps its hue at alpha 0x73 of 255, about 45 %.
    return button.isEnabled() ? colour : colour.withAlpha((juce::uint8)0x73);
}

bool EditorLookAndFeel::showsImportDot(const juce::TextButton& button)
{
    // Case-insensitive, so "Import SF2/SFZ" qualifies; a non-primary button with "import" in its
    // text gets no dot.
    return PluginEditorShared::getButtonStyle(button) == "primary" &&
           button.getButtonText().containsIgnoreCase("import");
}

void EditorLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                             const juce::Colour& backgroundColour,
                                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto& colours = PluginEditorShared::palette();
    const auto style = PluginEditorShared::getButtonStyle(button);
    // One pixel narrower and shorter, with the body offset by 0.5, so a 1-pixel outline falls on
    // pixel centres inside the bounds; clamped so a zero-sized button yields an empty body.
    const float w = (float)std::max(button.getWidth() - 1, 0);
    const float h = (float)std::max(button.getHeight() - 1, 0);
    // isEnabled is false as soon as any parent is disabled, which is what greys a whole panel out.
    const bool enabled = button.isEnabled();

    // Press takes precedence over hover, and a disabled button never brightens; the amount lifts
    // both ends of the gradient.
    float brighten = 0.0f;
    if (enabled && shouldDrawButtonAsDown)
        brighten = PluginEditorShared::isModernTheme() ? 0.1f : 0.08f;
    else if (enabled && shouldDrawButtonAsHighlighted)
        brighten = 0.05f;

    const juce::Rectangle<float> body(0.5f, 0.5f, w, h);

    if (style == "tab")
    {
        const bool selected = backgroundColour == colours.accent;
        // A selected tab is filled from segmentAccent, not from the accent colour that marks it as
        // selected.
        const auto base = selected ? colours.segmentAccent : colours.tabBase;
        auto top = base.brighter(selected ? 0.06f : 0.03f);
        auto bottom = base.darker(0.1f);
        const auto outline = selected ? colours.accentOutline : colours.neutralOutline;
        if (!enabled)
        {
            top = top.withAlpha((juce::uint8)0x66);
            bottom = bottom.withAlpha((juce::uint8)0x66);
        }
        g.setGradientFill(verticalGradient(top.brighter(brighten), bottom.brighter(brighten), body));
        g.fillRoundedRectangle(body, 8.0f);

        // A gloss band inset 1.7 pixels and at most 35 % of the height: for h = 35 it is min(32.6,
        // 12.25) = 12.25 high.
        const juce::Rectangle<float> gloss(1.7f, 1.7f, std::max(w - 2.4f, 0.0f),
                                           std::min(std::max(h - 2.4f, 0.0f), 0.35f * h));
        g.setGradientFill(verticalGradient(juce::Colour(0x09ffffff), juce::Colours::transparentBlack, gloss));
        g.fillRoundedRectangle(gloss, 6.0f);

        // A disabled tab keeps its full outline so the tab strip still reads as one row.
        g.setColour(outline);
        g.drawRoundedRectangle(body, 8.0f, 1.0f);
        return;
    }

    // Disabled path buttons fade their fill to alpha 0x59 and, unlike tabs, their outline too, to
    // 0x26.
    auto shade = shadeForPathButton(style, backgroundColour);
    if (!enabled)
    {
        shade.top = shade.top.withAlpha((juce::uint8)0x59);
        shade.bottom = shade.bottom.withAlpha((juce::uint8)0x59);
        shade.outline = shade.outline.withAlpha((juce::uint8)0x26);
    }

    // The two halves of a segmented switch round only their outer corners, so they meet flush.
    const bool roundLeft = style != "segment-right";
    const bool roundRight = style != "segment-left";
    juce::Path path;
    // The four flags are top-left, top-right, bottom-left, bottom-right: "segment-left" rounds
    // only its left corners, "segment-right" only its right, every other style all four.
    path.addRoundedRectangle(body.getX(), body.getY(), w, h, shade.corner, shade.corner, roundLeft,
                             roundRight, roundLeft, roundRight);

    g.setGradientFill(verticalGradient(shade.top.brighter(brighten), shade.bottom.brighter(brighten), body));
    g.fillPath(path);

    const juce::Rectangle<float> gloss(1.7f, 1.7f, std::max(w - 2.4f, 0.0f),
                                       std::min(std::max(h - 2.4f, 0.0f), 0.32f * h));
    g.setGradientFill(verticalGradient(juce::Colour(0x08ffffff), juce::Colours::transparentBlack, gloss));
    // The gloss corner is the shade's corner less 2, never under 2: 6 for primary, 5 for the
    // others.
    g.fillRoundedRectangle(gloss, std::max(shade.corner - 2.0f, 2.0f));

    g.setColour(shade.outline);
    g.strokePath(path, juce::PathStrokeType(1.0f));
}

juce::Font EditorLookAndFeel::getTextButtonFont(juce::TextButton& button, int buttonHeight)
{
    return PluginEditorShared::uiFont(getButtonTextSize(button, buttonHeight), juce::Font::bold);
}

void EditorLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto& colours = PluginEditorShared::palette();
    g.setColour(getButtonTextColour(button));
    g.setFont(getTextButtonFont(button, button.getHeight()));

    const bool isTab = PluginEditorShared::getButtonStyle(button) == "tab";
    // Text keeps 12 pixels of padding on each side; a button narrower than 24 pixels leaves a
    // zero-width area. Tabs give up their bottom pixel.
    juce::Rectangle<float> area(12.0f, 0.0f, (float)std::max(button.getWidth() - 24, 0),
                                (float)(button.getHeight() - (isTab ? 1 : 0)));

    if (showsImportDot(button))
    {
        // The dot sits centred in a slot up to 16 pixels wide, its halo 3 pixels wider on every
        // side. With ample width: s = 16, x0 = 16, dot spans 16..24, and the text then starts at
        // 12 + 16 + 4 = 32.
        const float s = std::min(area.getWidth(), 16.0f);
        const float x0 = 12.0f + (s - 8.0f) / 2.0f;
        const float y0 = (area.getHeight() - 8.0f) / 2.0f;
        g.setColour(colours.accentHalo);
        g.fillEllipse(x0 - 3.0f, y0 - 3.0f, 14.0f, 14.0f);
        const juce::Rectangle<float> dot(x0, y0, 8.0f, 8.0f);
        g.setGradientFill(verticalGradient(colours.accent.brighter(0.08f), colours.segmentAccent, dot));
        g.fillEllipse(dot);

        // The shift never exceeds the area's width, so the remaining text width cannot go
        // negative.
        const float shift = s + std::min(area.getWidth() - s, 4.0f);
        area = {12.0f + shift, area.getY(), area.getWidth() - shift, area.getHeight()};
    }

    // Kept to a single line, fitted into whatever width is left after the dot.
    g.drawFittedText(button.getButtonText(), area.toNearestInt(), juce::Justification::centred, 1);
}

juce::Font EditorLookAndFeel::getPopupMenuFont()
{
    return PluginEditorShared::uiFont(14.0f, juce::Font::plain);
}

// The button's y and height are not used: the chevron is placed from the box's own height.
void EditorLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX,
                                     int, int buttonW, int, juce::ComboBox&)
{
    const auto& colours = PluginEditorShared::palette();
    const juce::Rectangle<float> body(0.5f, 0.5f, (float)width - 1.0f, (float)height - 1.0f);
    g.setGradientFill(verticalGradient(colours.comboBoxBase.brighter(isButtonDown ? 0.06f : 0.02f),
                                       colours.comboBoxBase.darker(0.04f), body));
    g.fillRoundedRectangle(body, 7.0f);
    g.setColour(colours.neutralOutline);
    g.drawRoundedRectangle(body, 7.0f, 1.0f);

    // A downward chevron a third of the box high, centred on the box's middle, so short selectors
    // and tall ones point the same way.
    const float arrowWidth = (float)std::max(buttonW - 24, 0);
    const float arrowHeight = (float)height / 3.0f;
    const float left = (float)buttonX + 12.0f;
    const float top = ((float)height - arrowHeight) / 2.0f;
    juce::Path arrow;
    arrow.startNewSubPath(left, top);
    arrow.lineTo(left + arrowWidth / 2.0f, top + arrowHeight);
    arrow.lineTo(left + arrowWidth, top);
    g.setColour(colours.accent);
    g.strokePath(arrow,
                 juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font EditorLookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return PluginEditorShared::uiFont(16.0f, juce::Font::bold);
}

juce::Font EditorLookAndFeel::getLabelFont(juce::Label& label)
{
    const auto font = label.getFont();
    return font.getHeight() > 0.0f ? font : PluginEditorShared::uiFont(15.5f, juce::Font::plain);
}

void EditorLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPos, float minSliderPos, float maxSliderPos,
                                         juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only plain horizontal sliders get the custom drawing; every other style is drawn by
    // LookAndFeel_V4 with the positions JUCE computed.
    if (style == juce::Slider::LinearHorizontal)
        drawHorizontalSlider(g, x, y, width, height, slider);
    else
        juce::LookAndFeel_V4::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                               style, slider);
}

void EditorLookAndFeel::drawHorizontalSlider(juce::Graphics& g, int x, int y, int width, int height,
                                             juce::Slider& slider)
{
    const auto& colours = PluginEditorShared::palette();
    // Drawn from the value rather than the pixel position JUCE passes, so the thumb sits where the
    // parameter's own mapping (skew included) puts it.
    const float proportion = (float)slider.valueToProportionOfLength(slider.getValue());
    // The track leaves 18 pixels at each end, so the 28-pixel thumb stays inside the slider at
    // both extremes.
    const float left = (float)x + 18.0f;
    const float length = (float)width - 36.0f;
    const float position = left + length * proportion;

    // A ruler of 33 ticks with a longer one every eighth, like the scale printed on a hardware fader.
    for (int tick = 0; tick <= 32; ++tick)
    {
        const bool major = tick % 8 == 0;
        g.setColour(colours.sliderTick.withAlpha((juce::uint8)(major ? 0x4c : 0x1a)));
        // Tick positions are rounded to whole pixels so the 1-pixel ticks stay sharp; with length
        // 256, tick 8 falls at left + 64.
        const float tickX = std::round(left + length * (float)tick / 32.0f);
        g.fillRect(tickX, (float)y + 7.0f, 1.0f, major ? 14.0f : 6.0f);
    }

    // The track's vertical reference sits one pixel below the slider's middle.
    const float centreY = (float)height / 2.0f + (float)y + 1.0f;
    const juce::Rectangle<float> track(left - 1.0f, centreY - 1.5f, std::max(length + 2.0f, 0.0f), 10.0f);
    g.setColour(colours.deepShadow.withAlpha((juce::uint8)0x4c));
    // A shadow of the track, one pixel lower, is painted first so the track appears to sit above
    // the panel.
    g.fillRoundedRectangle(track.translated(0.0f, 1.0f), 4.5f);
    g.setGradientFill(verticalGradient(PluginEditorShared::Fixed::sliderTrackTop,
                                       PluginEditorShared::Fixed::sliderTrackBottom, track));
    g.fillRoundedRectangle(track, 4.0f);
    g.setColour(colours.deepShadow.withAlpha((juce::uint8)0x73));
    g.drawRoundedRectangle(track, 4.0f, 0.8f);
    g.setColour(colours.accent.withAlpha((juce::uint8)0x1f));
    // A faint accent line runs from the track's start to the thumb, showing how much of the range
    // is in use.
    g.drawLine(left, centreY + 3.5f, position, centreY + 3.5f, 1.4f);

    // The thumb is 28 wide, centred on the value position, and reaches 11 pixels above the
    // reference line.
    const juce::Rectangle<float> thumb(position - 14.0f, centreY - 11.0f, 28.0f, 30.0f);
    g.setGradientFill(verticalGradient(PluginEditorShared::Fixed::sliderThumbTop,
                                       PluginEditorShared::Fixed::sliderThumbBottom, thumb));
    g.fillRoundedRectangle(thumb, 7.0f);
    const juce::Rectangle<float> thumbGloss(thumb.getX() + 1.2f, thumb.getY() + 1.2f, 25.6f, 9.0f);
    g.setGradientFill(
        verticalGradient(juce::Colour(0x0fffffff), juce::Colours::transparentBlack, thumbGloss));
    g.fillRoundedRectangle(thumbGloss, 5.5f);
    g.setColour(juce::Colour(0x0affffff));
    g.drawRoundedRectangle({thumb.getX() + 0.8f, thumb.getY() + 0.8f, 26.4f, 28.4f}, 6.5f, 0.7f);
    g.setColour(colours.deepShadow.withAlpha((juce::uint8)0x80));
    g.drawRoundedRectangle(thumb, 7.0f, 0.8f);

    g.setColour(juce::Colour(0x2e000000));
    // Three grip lines at 4-pixel spacing, then the accent bar drawn over the middle one.
    for (const float offset : {-4.0f, 0.0f, 4.0f})
        g.fillRect(std::round(position + offset), thumb.getY() + 7.0f, 1.0f, 16.0f);

    g.setColour(colours.accent);
    g.fillRoundedRectangle({position - 1.5f, thumb.getY() + 6.0f, 3.0f, 18.0f}, 1.5f);
}

juce::AlertWindow*
EditorLookAndFeel::createAlertWindow(const juce::String& title, const juce::String& message,
                                     const juce::String& button1, const juce::String& button2,
                                     const juce::String& button3, juce::MessageBoxIconType iconType,
                                     int numButtons, juce::Component* associatedComponent)
{
    const auto& colours = PluginEditorShared::palette();
    auto* alert = new juce::AlertWindow(title, message, iconType, associatedComponent);
    // A desktop window has no parent to inherit a look from: it takes this one before its buttons
    // are added, since each addition lays the alert out again with its look's fonts.
    alert->setLookAndFeel(this);
    // The palette in force at creation time is baked into the alert's colour ids, so a later theme
    // switch does not recolour an alert already open.
    alert->setColour(juce::AlertWindow::backgroundColourId, colours.innerPanel);
    alert->setColour(juce::AlertWindow::textColourId, colours.brightText);
    alert->setColour(juce::AlertWindow::outlineColourId, colours.accentOutline);

    // The answers JUCE's own alerts give: the buttons in order answer 1, 2, ..., the last one (the
    // way out, also on Escape) answers 0.
    const juce::String texts[] = {button1, button2, button3};
    // numButtons is clamped to 1..3, so a count of 0 still yields one button. With two buttons:
    // button1 answers 1 on Return, button2 answers 0 on Escape; with one, that button answers 0
    // and takes both keys.
    const int count = juce::jlimit(1, 3, numButtons);
    for (int index = 0; index < count; ++index)
    {
        const bool last = index == count - 1;
        alert->addButton(texts[index], last ? 0 : index + 1,
                         last ? juce::KeyPress(juce::KeyPress::escapeKey) : juce::KeyPress(),
                         index == 0 ? juce::KeyPress(juce::KeyPress::returnKey) : juce::KeyPress());
    }

    // Styled in a second pass, once addButton has created every button as a child of the alert.
    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*>(child))
        {
            // The call to action is found by its text, so a single-button alert has only secondary
            // buttons, and any button whose text equals button1's is also primary.
            const bool callToAction = count > 1 && button->getButtonText() == button1;
            button->getProperties().set("style", callToAction ? "primary" : "secondary");
            button->setColour(juce::TextButton::buttonColourId, colours.tabBase);
            button->setColour(juce::TextButton::textColourOffId, colours.brightText);
        }

    // Closed alerts are pruned before each addition so the array only holds alerts that may still
    // be open.
    openAlerts.removeIf([](const juce::Component::SafePointer<juce::AlertWindow>& open)
                        { return open == nullptr; });
    openAlerts.add(alert);
    return alert;
}

juce::Rectangle<float> EditorLookAndFeel::getAlertIconArea()
{
    return {24.0f, 28.0f, 22.0f, 22.0f};
}

juce::Rectangle<float> EditorLookAndFeel::getAlertTextArea(const juce::AlertWindow& alert)
{
    const float width = (float)alert.getWidth();
    // Space below a 28-pixel top margin, less the 34-pixel button row of
    // getAlertWindowButtonHeight and a 20-pixel gap; never negative.
    const float height = (float)std::max(alert.getHeight() - 28 - 34 - 20, 0);
    if (alert.getAlertType() == juce::MessageBoxIconType::NoIcon)
        return {0.0f, 28.0f, width, height};
    // The text begins 14 pixels right of the icon: 24 + 22 + 14 = 60, with a 24-pixel right
    // margin.
    const float left = getAlertIconArea().getRight() + 14.0f;
    return {left, 28.0f, std::max(width - left - 24.0f, 0.0f), height};
}

void EditorLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                     juce::TextLayout& textLayout)
{
    const auto& colours = PluginEditorShared::palette();
    // The window base fills the whole alert first so the corners outside the rounded panel are not
    // left unpainted.
    g.fillAll(colours.windowBase);
    PluginEditorShared::drawPanel(g, alert.getLocalBounds().toFloat().reduced(1.0f), 12.0f,
                                  colours.innerPanel, colours.neutralOutline, false);

    const auto type = alert.getAlertType();
    if (type != juce::MessageBoxIconType::NoIcon)
    {
        // A small badge in the accent, like the gold dot of the import button, instead of JUCE's
        // large icon that would reach under the text.
        const auto icon = getAlertIconArea();
        g.setColour(colours.accentHalo);
        g.fillEllipse(icon);
        g.setColour(colours.accent);
        g.drawEllipse(icon.reduced(0.7f), 1.4f);
        // Warning shows "!", question "?", and any other icon type "i".
        const char* mark = type == juce::MessageBoxIconType::WarningIcon    ? "!"
                           : type == juce::MessageBoxIconType::QuestionIcon ? "?"
                                                                            : "i";
        g.setFont(PluginEditorShared::uiFont(15.0f, juce::Font::bold));
        g.drawText(mark, icon, juce::Justification::centred, false);
    }

    // The layout JUCE built is drawn into this look's own text area, not into the textArea
    // argument, so text and icon stay apart.
    textLayout.draw(g, getAlertTextArea(alert));
}

int EditorLookAndFeel::getAlertWindowButtonHeight()
{
    // The same 34 that getAlertTextArea subtracts for the button row; changing one without the
    // other overlaps text and buttons.
    return 34;
}

juce::Font EditorLookAndFeel::getAlertWindowTitleFont()
{
    return PluginEditorShared::uiFont(19.0f, juce::Font::bold);
}

juce::Font EditorLookAndFeel::getAlertWindowMessageFont()
{
    return PluginEditorShared::uiFont(15.5f, juce::Font::plain);
}

juce::Font EditorLookAndFeel::getAlertWindowFont()
{
    return PluginEditorShared::uiFont(14.0f, juce::Font::plain);
}
