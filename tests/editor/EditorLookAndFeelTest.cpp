// How the window's look and feel draws: font and colour choices by button style, and pixels of
// rendered controls in both themes.

#include "EditorTestSupport.h"

#include "editor/PluginEditorLookAndFeel.h"

#include <cmath>
#include <map>
#include <string>

namespace
{
// A button drawn by the window's look and feel, alone on a transparent image.
struct StyledButton
{
    // Sets the "style" property only for a non-empty style, so an empty string tests a button with
    // no property at all rather than one with an empty value; 240 by 34 is the size most tests
    // render at.
    StyledButton(const juce::String& text, const juce::String& style, int width = 240, int height = 34)
    {
        button.setButtonText(text);
        if (style.isNotEmpty())
            button.getProperties().set("style", style);
        button.setLookAndFeel(&lookAndFeel);
        button.setSize(width, height);
    }
    // Detaches the look and feel in the destructor body, while both members still exist, so the
    // button never refers to it during destruction.
    ~StyledButton() { button.setLookAndFeel(nullptr); }

    // Snapshots the whole button at scale 1, so image pixel (x, y) is button pixel (x, y) and the
    // coordinates the tests sample need no scaling.
    juce::Image render() { return button.createComponentSnapshot(button.getLocalBounds(), true, 1.0f); }

    // Declared before the button, so it is constructed first and destroyed after it.
    EditorLookAndFeel lookAndFeel;
    juce::TextButton button;
};

// Counts a pixel as the gold accent when it is nearly opaque (alpha above 0xc0) and its red
// exceeds its blue by more than 50; an opaque (230, 180, 90) passes, while a grey (120, 120, 130)
// or any half-transparent pixel fails.
bool isGold(juce::Colour colour)
{
    return colour.getAlpha() > 0xc0 && colour.getRed() > colour.getBlue() + 50;
}

// Compares all four channels, alpha included, each within the tolerance; with the default of 3, a
// red of 97 matches an expected 100 but 96 does not.
bool closeTo(juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    return std::abs(actual.getRed() - expected.getRed()) <= tolerance &&
           std::abs(actual.getGreen() - expected.getGreen()) <= tolerance &&
           std::abs(actual.getBlue() - expected.getBlue()) <= tolerance &&
           std::abs(actual.getAlpha() - expected.getAlpha()) <= tolerance;
}

// Set as every test button's textColourOffId, so an expected result equal to it shows that the
// look and feel passed the button's own off colour through unchanged.
const juce::Colour textOff{0xff123456};
} // namespace

// With no usable fontSize, the size comes from the height: 20 gives 13, 50 gives 17 and 35 gives
// 14.7 in between. A positive fontSize wins at any height, even 18.5 on a 10-pixel button, and
// every case must also be bold.
TEST(EditorLookAndFeel, ButtonTextSizeComesFromFontSizeOrFromTheHeight)
{
    struct Case
    {
        // A void var stands for a property that is never set, which differs from an explicit 0.0.
        juce::var fontSize; // void: no property at all
        int height;
        float expected;
    };
    // Zero and negative sizes (0.0 at 50, -3.0 at 20) must give what no property gives at the same
    // height.
    const Case cases[] = {
        {{}, 50, 17.0f},   {{}, 20, 13.0f},   {{}, 35, 14.7f},   {0.0, 50, 17.0f},
        {-3.0, 20, 13.0f}, {18.5, 10, 18.5f}, {16.5, 28, 16.5f},
    };
    for (const auto& c : cases)
    {
        StyledButton styled("Text", "secondary", 100, c.height);
        if (!c.fontSize.isVoid())
            styled.button.getProperties().set("fontSize", c.fontSize);
        const auto font = styled.lookAndFeel.getTextButtonFont(styled.button, c.height);
        // Streams the fontSize and height, so a failure names its case.
        EXPECT_NEAR(font.getHeight(), c.expected, 0.01f) << c.fontSize.toString() << " at " << c.height;
        EXPECT_TRUE(font.isBold());
    }
}

TEST(EditorLookAndFeel, ButtonTextColourFollowsStyleSelectionAndEnablement)
{
    // Each case is checked under theme 0 and theme 1, because the palette colours it uses differ
    // between them.
    for (const int theme : {0, 1})
    {
        const ScopedTheme scopedTheme(theme);
        // Read after the theme is set, so the expected colours belong to the theme in force.
        const auto& colours = PluginEditorShared::palette();
        struct Case
        {
            const char* style; // empty: no "style" property
            juce::Colour buttonColour;
            bool enabled;
            juce::Colour expected;
        };
        // An empty style, "secondary" and an unknown style all keep textOff. A tab keeps it only
        // on the accent fill and takes mutedTabText on the outline fill. Primary gets the
        // brightened accent and the filled left segment gets white. Disabling keeps each colour
        // but sets its alpha to 0x73.
        const Case cases[] = {
            {"", colours.tabBase, true, textOff},
            {"secondary", colours.tabBase, true, textOff},
            {"something-else", colours.tabBase, true, textOff},
            {"tab", colours.accent, true, textOff},
            {"tab", colours.neutralOutline, true, colours.mutedTabText},
            {"primary", colours.segmentAccent, true, colours.accent.brighter(0.08f)},
            {"segment-left", colours.segmentAccent, true, juce::Colours::white},
            {"segment-right", colours.tabBase, true, textOff},
            {"danger", colours.dangerColour, true, textOff},
            {"secondary", colours.tabBase, false, textOff.withAlpha((juce::uint8)0x73)},
            {"tab", colours.neutralOutline, false, colours.mutedTabText.withAlpha((juce::uint8)0x73)},
        };
        for (const auto& c : cases)
        {
            StyledButton styled("Text", c.style);
            styled.button.setColour(juce::TextButton::buttonColourId, c.buttonColour);
            styled.button.setColour(juce::TextButton::textColourOffId, textOff);
            styled.button.setEnabled(c.enabled);
            // Called as a static helper on the button alone, so the answer depends only on the
            // button's properties, colours and enablement, not on any drawing.
            EXPECT_EQ(EditorLookAndFeel::getButtonTextColour(styled.button), c.expected)
                << "theme " << theme << " style '" << c.style << "' enabled " << c.enabled;
        }
    }
}

// A button without a style must both report "secondary" and render pixel for pixel like one marked
// "secondary".
TEST(EditorLookAndFeel, AButtonWithoutAStyleIsDrawnAsSecondary)
{
    for (const int theme : {0, 1})
    {
        const ScopedTheme scopedTheme(theme);
        StyledButton unstyled("Unload", "");
        StyledButton secondary("Unload", "secondary");
        EXPECT_EQ(PluginEditorShared::getButtonStyle(unstyled.button), "secondary");
        const auto a = unstyled.render(), b = secondary.render();
        // Samples every third pixel; on 240 by 34 that is 80 columns by 12 rows, 960 comparisons,
        // and the first mismatch stops the test with its position.
        for (int y = 0; y < a.getHeight(); y += 3)
            for (int x = 0; x < a.getWidth(); x += 3)
                ASSERT_EQ(a.getPixelAt(x, y), b.getPixelAt(x, y)) << x << "," << y;
    }
}

TEST(EditorLookAndFeel, OnlyAPrimaryImportButtonCarriesTheGoldDot)
{
    struct Case
    {
        const char* text;
        const char* style;
        bool dot;
    };
    // The dot needs both conditions: the two import captions get it as primary, the same caption
    // as secondary does not, and another caption does not even as primary.
    const Case cases[] = {
        {"Import SF2/SFZ", "primary", true},
        {"RE-IMPORT", "primary", true},
        {"Import SF2/SFZ", "secondary", false},
        {"Add To Favourites", "primary", false},
    };
    for (const int theme : {0, 1})
    {
        const ScopedTheme scopedTheme(theme);
        for (const auto& c : cases)
        {
            StyledButton styled(c.text, c.style);
            // Checks the decision and the drawing separately, so a dot drawn without
            // showsImportDot agreeing, or the reverse, fails.
            EXPECT_EQ(EditorLookAndFeel::showsImportDot(styled.button), c.dot) << c.text << " " << c.style;
            // The dot's centre: x = 12 + (16 - 8) / 2 + 4, y = (34 - 8) / 2 + 4.
            EXPECT_EQ(isGold(styled.render().getPixelAt(20, 17)), c.dot)
                << c.text << " " << c.style << " theme " << theme;
        }
    }
}

TEST(EditorLookAndFeel, SelectedTabsAndSegmentsAreFilledWithTheGoldBase)
{
    for (const int theme : {0, 1})
    {
        const ScopedTheme scopedTheme(theme);
        const auto& colours = PluginEditorShared::palette();
        struct Case
        {
            const char* style;
            juce::Colour buttonColour;
            bool gold;
        };
        const Case cases[] = {
            {"tab", colours.accent, true},
            {"tab", colours.neutralOutline, false},
            {"segment-left", colours.segmentAccent, true},
            {"segment-right", colours.tabBase, false},
        };
        for (const auto& c : cases)
        {
            // An empty caption keeps text pixels from making the sample at (60, 12), in the upper
            // middle of the 120 by 52 fill, gold.
            StyledButton styled("", c.style, 120, 52);
            styled.button.setColour(juce::TextButton::buttonColourId, c.buttonColour);
            EXPECT_EQ(isGold(styled.render().getPixelAt(60, 12)), c.gold) << c.style << " theme " << theme;
        }
    }
}

// Only theme 0 is checked here.
TEST(EditorLookAndFeel, DisabledOutlinesFadeExceptOnTabs)
{
    const ScopedTheme scopedTheme(0);
    const auto outline = PluginEditorShared::palette().neutralOutline;

    StyledButton tab("Main", "tab", 120, 34);
    tab.button.setColour(juce::TextButton::buttonColourId, outline);
    tab.button.setEnabled(false);
    // Row 0 is the outline's top edge; a disabled tab must still draw it within 3 of the full
    // outline colour.
    EXPECT_TRUE(closeTo(tab.render().getPixelAt(60, 0), outline))
        << tab.render().getPixelAt(60, 0).toString();

    StyledButton secondary("Rename", "secondary", 120, 34);
    // Enabled, the secondary outline matches the colour exactly as the tab's does, so the fall in
    // alpha below is caused by disabling alone.
    EXPECT_TRUE(closeTo(secondary.render().getPixelAt(60, 0), outline));
    secondary.button.setEnabled(false);
    // Disabled, the edge alpha must drop below 0x60, well under the opaque outline.
    EXPECT_LT(secondary.render().getPixelAt(60, 0).getAlpha(), 0x60);
}

TEST(EditorLookAndFeel, AButtonInADisabledPanelDrawsAsDisabled)
{
    StyledButton inPanel("Remove Selected", "danger");
    StyledButton disabled("Remove Selected", "danger");
    juce::Component panel;
    panel.setSize(300, 100);
    panel.addAndMakeVisible(inPanel.button);
    // Only the parent is disabled; the child reports itself disabled through its disabled parent,
    // and it must then draw like the directly disabled copy.
    panel.setEnabled(false);
    disabled.button.setEnabled(false);

    const auto a = inPanel.render(), b = disabled.render();
    // Compared every second pixel over the full 240 by 34.
    for (int y = 0; y < a.getHeight(); y += 2)
        for (int x = 0; x < a.getWidth(); x += 2)
            ASSERT_EQ(a.getPixelAt(x, y), b.getPixelAt(x, y)) << x << "," << y;
}

TEST(EditorLookAndFeel, VerticalSlidersAreDrawnExactlyAsJuceDrawsThem)
{
    for (const int theme : {0, 1})
    {
        const ScopedTheme scopedTheme(theme);
        EditorLookAndFeel ours;
        juce::LookAndFeel_V4 juces;
        // Index 0 holds the image drawn with EditorLookAndFeel and index 1 the image drawn with
        // LookAndFeel_V4, rendered from identical sliders.
        juce::Image images[2];
        juce::LookAndFeel* lookAndFeels[] = {&ours, &juces};
        for (int i = 0; i < 2; ++i)
        {
            juce::Slider slider(juce::Slider::LinearVertical, juce::Slider::NoTextBox);
            slider.setLookAndFeel(lookAndFeels[i]);
            slider.setRange(0.0, 10.0);
            slider.setValue(3.0);
            slider.setSize(40, 200);
            images[i] = slider.createComponentSnapshot(slider.getLocalBounds(), true, 1.0f);
            // Detaches the look and feel before the slider is destroyed at the end of the
            // iteration.
            slider.setLookAndFeel(nullptr);
        }
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(images[0].getPixelAt(x, y), images[1].getPixelAt(x, y)) << x << "," << y;
    }
}

TEST(EditorLookAndFeel, HorizontalSliderMarkerSitsAtTheValuesPlaceOnTheTrack)
{
    // 260 wide: JUCE indents the slider area by 12, the track starts 18 further in and is 200 long;
    // the gold marker is 3 wide at the value.
    struct Case
    {
        double value;
        int markerX;
    };
    for (const int theme : {0, 1})
    {
        const ScopedTheme scopedTheme(theme);
        // Track positions follow start 30 plus value times 200: 0 gives 30, 0.25 gives 30 + 50 =
        // 80, and 1 gives 230.
        for (const auto& c : {Case{0.0, 30}, Case{0.25, 80}, Case{1.0, 230}})
        {
            EditorLookAndFeel lookAndFeel;
            juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
            slider.setLookAndFeel(&lookAndFeel);
            slider.setRange(0.0, 1.0);
            slider.setValue(c.value);
            slider.setSize(260, 46);
            const auto image = slider.createComponentSnapshot(slider.getLocalBounds(), true, 1.0f);
            slider.setLookAndFeel(nullptr);
            // The marker runs from 6 below the thumb's top (cy - 11, cy = 24) for 18 pixels.
            EXPECT_TRUE(closeTo(image.getPixelAt(c.markerX, 28), PluginEditorShared::palette().accent, 8))
                << c.value << " theme " << theme << " " << image.getPixelAt(c.markerX, 28).toString();
            // Eight pixels right of the marker lies beyond its 3-pixel width, so gold there would
            // mean a wider or misplaced marker.
            EXPECT_FALSE(isGold(image.getPixelAt(c.markerX + 8, 28))) << c.value;
        }
    }
}

TEST(EditorLookAndFeel, ComboBoxArrowPointsDownAndSitsCentredAtEveryHeight)
{
    for (const int theme : {0, 1})
        for (const int height : {22, 34, 44, 50})
        {
            const ScopedTheme scopedTheme(theme);
            EditorLookAndFeel lookAndFeel;
            juce::ComboBox box;
            box.setLookAndFeel(&lookAndFeel);
            box.setColour(juce::ComboBox::backgroundColourId, PluginEditorShared::palette().comboBoxBase);
            box.setSize(180, height);
            const auto image = box.createComponentSnapshot(box.getLocalBounds(), true, 1.0f);
            box.setLookAndFeel(nullptr);

            // The gold pixels right of the text: the arrow's top row spans its full width, its
            // bottom row only the tip.
            int top = height, bottom = -1;
            // Maps each row holding gold to the leftmost and rightmost gold x found in it.
            std::map<int, std::pair<int, int>> spanOfRow;
            for (int y = 0; y < height; ++y)
                for (int x = 140; x < 180; ++x)
                    if (isGold(image.getPixelAt(x, y)))
                    {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                        // The first gold pixel of a row seeds its span as (x, x); later pixels
                        // widen it.
                        auto& span = spanOfRow.try_emplace(y, x, x).first->second;
                        span.first = std::min(span.first, x);
                        span.second = std::max(span.second, x);
                    }
            const auto describe = "theme " + std::to_string(theme) + " height " + std::to_string(height);
            // Requires at least four gold rows, which also proves some gold was found at all,
            // since top and bottom start at height and -1.
            ASSERT_GE(bottom, top + 3) << describe;
            // Only the top and bottom rows are asked for, and both hold gold, so operator[] never
            // inserts an empty span.
            const auto widthOf = [&](int y)
            {
                return spanOfRow[y].second - spanOfRow[y].first;
            };
            // Pointing down means the top row is wider than the bottom by more than one pixel.
            EXPECT_GT(widthOf(top), widthOf(bottom) + 1) << describe;
            // For height 34, rows 12 to 21 give a centre of (12 + 21 + 1) / 2 = 17, exactly height
            // / 2.
            EXPECT_NEAR((top + bottom + 1) / 2.0, height / 2.0, 1.5) << describe;
            // Rows 12 to 21 are 10 rows tall, within 3 of 34 / 3 ≈ 11.3, so the arrow grows with
            // the box.
            EXPECT_NEAR(bottom + 1 - top, height / 3.0, 3.0) << describe;
        }
}

TEST(EditorLookAndFeel, EveryFontOfTheWindowDrawsVisibleText)
{
    // JUCE's Linux font code draws nothing for a typeface it cannot find, so each face the window
    // asks for must resolve to an installed one.
    for (const int theme : {0, 1})
    {
        const ScopedTheme scopedTheme(theme);
        for (const auto& font :
             {PluginEditorShared::uiFont(16.0f, juce::Font::plain),
              PluginEditorShared::uiFont(13.0f, juce::Font::bold), PluginEditorShared::panelLabelFont(19.0f)})
        {
            // Starts fully transparent, so any pixel with alpha above 0x80 afterwards was inked by
            // the text.
            juce::Image image(juce::Image::ARGB, 120, 40, true);
            {
                // Scoped so the Graphics object is gone before the pixels are counted.
                juce::Graphics g(image);
                g.setColour(juce::Colours::white);
                g.setFont(font);
                g.drawText("Volume", image.getBounds(), juce::Justification::centred, false);
            }
            int inked = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    inked += image.getPixelAt(x, y).getAlpha() > 0x80 ? 1 : 0;
            // More than 40 inked pixels means real glyphs were drawn, not just a stray pixel or
            // none at all.
            EXPECT_GT(inked, 40) << font.getTypefaceName() << " theme " << theme;
        }
    }
}

TEST(EditorLookAndFeel, ClassicTitleUsesInterWhenInstalled)
{
    // Skips rather than fails on systems without Inter, since the window cannot get a face that is
    // not installed.
    if (!juce::Font::findAllTypefaceNames().contains("Inter"))
        GTEST_SKIP() << "the Inter typeface is not installed";
    const ScopedTheme scopedTheme(0);
    EditorWindow window;
    EXPECT_EQ(dynamic_cast<juce::Label&>(window.find("titleLabel")).getFont().getTypefaceName(), "Inter");
}

// The theme is global: one setTheme call changes what both windows draw, with no call made on
// either window.
TEST(EditorThemes, ASwitchReachesEveryOpenWindowAtItsNextRepaint)
{
    const ScopedTheme scopedTheme(0);
    EditorWindow first, second;
    // Outside the outer panel only the window's own background gradient shows.
    const auto backgroundOf = [](const EditorWindow& window)
    {
        // Each snapshot repaints the window, so it draws in the theme in force at the time of the
        // call.
        return window.snapshot().getPixelAt(3, 300);
    };
    const auto classicBackground = backgroundOf(first);

    OrvalisAudioProcessor::setTheme(1);
    const auto modernFirst = backgroundOf(first), modernSecond = backgroundOf(second);
    EXPECT_NE(modernFirst, classicBackground);
    // Both windows must agree after the switch, and neither may keep the classic background.
    EXPECT_EQ(modernFirst, modernSecond);
    // Classic's background is blue-grey, Modern's a neutral near-black.
    EXPECT_GT(classicBackground.getBlue() - classicBackground.getRed(), 5);
    EXPECT_LE(std::abs(modernFirst.getBlue() - modernFirst.getRed()), 3);
}

// Tab and segment fills are stored as component colours, so a theme switch shows only once
// updateVisibleTab sets them again.
TEST(EditorThemes, TabAndSegmentFillsFollowTheThemeAtTheNextTabUpdate)
{
    const ScopedTheme scopedTheme(0);
    EditorWindow window;
    auto& mainTab = window.find("mainTabButton");
    auto& settingsTab = window.find("settingsTabButton");
    auto& allScope = window.find("allScopeButton");
    EXPECT_EQ(mainTab.findColour(juce::TextButton::buttonColourId),
              PluginEditorShared::classicPalette().accent);

    OrvalisAudioProcessor::setTheme(1);
    window.editor->updateVisibleTab();
    const auto& modern = PluginEditorShared::modernPalette();
    // The selected main tab and all-scope segment take the modern accent fills, while the
    // unselected ones take the outline or base fill, and the muted text where it applies.
    EXPECT_EQ(mainTab.findColour(juce::TextButton::buttonColourId), modern.accent);
    EXPECT_EQ(settingsTab.findColour(juce::TextButton::buttonColourId), modern.neutralOutline);
    EXPECT_EQ(settingsTab.findColour(juce::TextButton::textColourOffId), modern.mutedTabText);
    EXPECT_EQ(allScope.findColour(juce::TextButton::buttonColourId), modern.segmentAccent);
    EXPECT_EQ(window.find("favouritesScopeButton").findColour(juce::TextButton::buttonColourId),
              modern.tabBase);
}

TEST(EditorThemes, TheChooserShowsTheThemeInForceWhenOpenedAndAfterAnotherWindowSwitches)
{
    const ScopedTheme scopedTheme(1);
    EditorWindow first;
    auto& firstChooser = dynamic_cast<juce::ComboBox&>(first.find("themeBox"));
    EXPECT_EQ(firstChooser.getText(), "Modern (Flat)");

    EditorWindow second;
    auto& secondChooser = dynamic_cast<juce::ComboBox&>(second.find("themeBox"));
    EXPECT_EQ(secondChooser.getText(), "Modern (Flat)");
    // Showing the theme is no choice of the user's: nothing is saved for it.
    OrvalisAudioProcessor::getGlobalLibraryStateFile().deleteFile();
    runMessageLoopFor(30);
    EXPECT_FALSE(OrvalisAudioProcessor::getGlobalLibraryStateFile().exists());

    // A selection made through the chooser counts as the user's choice; it sets the global theme
    // and must reach the second window's chooser and tab colours through the message loop.
    firstChooser.setSelectedItemIndex(0); // the user picks Classic in the first window
    runMessageLoopFor(30);
    EXPECT_EQ(OrvalisAudioProcessor::getTheme(), 0);
    EXPECT_EQ(secondChooser.getText(), "Classic (Metallic)");
    EXPECT_EQ(second.find("mainTabButton").findColour(juce::TextButton::buttonColourId),
              PluginEditorShared::classicPalette().accent);
}
