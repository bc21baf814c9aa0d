// Where the window puts its controls: the designed size checked against numbers worked out by hand
// from the layout rules, and odd sizes that must never give negative sizes or overlapping controls.

#include "EditorTestSupport.h"

#include "editor/PluginEditorLayout.h"

#include <vector>

namespace
{
using Box = juce::Rectangle<int>;

// The tab a control belongs to; header controls show on every tab.
constexpr int headerTab = -1;

struct ExpectedBounds
{
    int tab;
    const char* id;
    Box bounds;
};

// Worked out by hand at 940 x 686: d = 892, top = 144, rem = 518.
const ExpectedBounds designedBounds[] = {
    {headerTab, "mainTabButton", {384, 26, 170, 52}},
    {headerTab, "libraryTabButton", {566, 26, 192, 52}},
    {headerTab, "settingsTabButton", {770, 26, 144, 52}},
    {headerTab, "importButton", {652, 91, 148, 28}},
    {headerTab, "unloadButton", {810, 91, 106, 28}},
    {headerTab, "headerStatusLabel", {24, 108, 612, 22}},
    {headerTab, "statusLabel", {24, 130, 892, 14}},
    {headerTab, "titleLabel", {24, 36, 330, 76}},
    // Upper band: patch panel 250 wide, file panel from x 288 with the file column at 306.
    {0, "currentPatchCaptionLabel", {42, 158, 214, 20}},
    {0, "currentPatchLabel", {42, 178, 214, 26}},
    {0, "libraryBox", {306, 182, 370, 22}},
    {0, "bankBox", {690, 182, 180, 22}},
    // Preset column: lw = 321, v = 285, starting at y2 + 16 = 248.
    {0, "favouritesViewButton", {205, 250, 122, 24}},
    {0, "bankViewButton", {133, 250, 72, 24}},
    {0, "presetListHeaderLabel", {42, 248, 91, 28}},
    {0, "addFavouriteButton", {189, 285, 138, 22}},
    {0, "findPresetCaptionLabel", {42, 284, 137, 24}},
    {0, "findPresetEditor", {42, 314, 285, 30}},
    {0, "mainPresetList", {42, 354, 285, 292}},
    // Parameter rows: spacing (430 - 358) / 8 = 9, rows 46 high from y 259.
    {0, "volumeSlider", {535, 259, 351, 46}},
    {0, "volumeLabel", {377, 264, 146, 32}},
    {0, "polyphonySlider", {535, 314, 351, 46}},
    {0, "transposeSlider", {535, 369, 351, 46}},
    {0, "pitchBendRangeSlider", {535, 424, 351, 46}},
    {0, "glissandoSlider", {535, 479, 351, 46}},
    {0, "glideModeBox", {535, 534, 351, 46}},
    {0, "glideModeLabel", {377, 539, 146, 32}},
    {0, "sweepOffsetSlider", {535, 589, 351, 46}},
    {0, "sweepOffsetLabel", {377, 594, 146, 32}},
    // Library Browser: lw = 347, right column from x 403.
    {1, "searchCaptionLabel", {40, 156, 860, 18}},
    {1, "searchEditor", {40, 182, 860, 26}},
    {1, "searchSummaryLabel", {40, 208, 860, 20}},
    {1, "importedFilesCaptionLabel", {42, 270, 311, 20}},
    {1, "libraryList", {42, 300, 311, 242}},
    {1, "renameCaptionLabel", {42, 554, 311, 18}},
    {1, "renameEditor", {42, 578, 207, 30}},
    {1, "renameButton", {257, 580, 96, 26}},
    {1, "removeButton", {42, 618, 311, 28}},
    {1, "resultsCaptionLabel", {403, 270, 170, 34}},
    {1, "allScopeButton", {704, 272, 74, 30}},
    {1, "favouritesScopeButton", {778, 272, 120, 30}},
    {1, "searchList", {403, 312, 495, 286}},
    {1, "addToFavouritesButton", {403, 608, 495, 38}},
    // Settings: one stack at x 58, r = 824.
    {2, "storageCaptionLabel", {58, 158, 824, 22}},
    {2, "storagePathEditor", {58, 190, 554, 34}},
    {2, "chooseFolderButton", {622, 190, 134, 34}},
    {2, "useDefaultButton", {764, 190, 118, 34}},
    {2, "freeSoundsCaptionLabel", {58, 246, 824, 22}},
    {2, "getFreeSoundsButton", {58, 278, 198, 34}},
    {2, "themeCaptionLabel", {58, 334, 824, 22}},
    {2, "themeBox", {58, 366, 200, 34}},
    {2, "sfzStreamingCaptionLabel", {58, 422, 824, 22}},
    {2, "sfzStreamingControls", {58, 454, 760, 34}},
    {2, "versionCaptionLabel", {58, 510, 824, 22}},
    {2, "versionLabel", {58, 542, 132, 34}},
    {2, "getLatestVersionButton", {706, 542, 176, 34}},
};

// The title's box reaches 4 pixels into the header status line's box by design; the 35-pixel title
// is centred in its 76-pixel box, so its letters end well above the status line.
bool isTitleAndStatus(const juce::Component& a, const juce::Component& b)
{
    const juce::StringArray pair{"titleLabel", "headerStatusLabel"};
    return pair.contains(a.getComponentID()) && pair.contains(b.getComponentID());
}

std::vector<juce::Component*> visibleChildren(const juce::Component& parent)
{
    std::vector<juce::Component*> visible;
    for (auto* child : parent.getChildren())
        if (child->isVisible())
            visible.push_back(child);
    return visible;
}
} // namespace

TEST(EditorLayout, HeaderLeavesTheContentAreaAtTheDesignedSize)
{
    const auto header = EditorLayout::computeHeader(940, 686);
    EXPECT_EQ(header.contentWidth, 892);
    EXPECT_EQ(header.top, 144);
    EXPECT_EQ(header.remaining, 518);
}

TEST(EditorLayout, WindowOpensAtTheDesignedSizeAndIsNotResizable)
{
    EditorWindow window;
    EXPECT_EQ(window.editor->getWidth(), 940);
    EXPECT_EQ(window.editor->getHeight(), 686);
    EXPECT_FALSE(window.editor->isResizable());
}

TEST(EditorLayout, ControlsSitWhereTheLayoutRulesPutThemAtTheDesignedSize)
{
    EditorWindow window;
    for (int tab = 0; tab < 3; ++tab)
    {
        window.editor->selectTab(tab);
        for (const auto& expected : designedBounds)
            if (expected.tab == tab || expected.tab == headerTab)
                EXPECT_EQ(window.find(expected.id).getBounds(), expected.bounds) << expected.id;
    }
}

TEST(EditorLayout, OnlyTheCurrentTabsControlsAreVisible)
{
    EditorWindow window;
    const char* tabButtons[] = {"mainTabButton", "libraryTabButton", "settingsTabButton"};
    for (int tab = 0; tab < 3; ++tab)
    {
        // Switch the way a user does, through the tab button.
        dynamic_cast<juce::Button&>(window.find(tabButtons[tab])).onClick();
        for (const auto& expected : designedBounds)
            EXPECT_EQ(window.find(expected.id).isVisible(), expected.tab == headerTab || expected.tab == tab)
                << expected.id << " on tab " << tab;
    }
}

class EditorLayoutAtAnySize : public ::testing::TestWithParam<std::pair<int, int>>
{
};

TEST_P(EditorLayoutAtAnySize, NoControlHasANegativeSizeOrOverlapsAnother)
{
    const auto [width, height] = GetParam();
    EditorWindow window;
    window.editor->setSize(width, height);
    for (int tab = 0; tab < 3; ++tab)
    {
        window.editor->selectTab(tab);
        const auto children = visibleChildren(*window.editor);
        for (size_t i = 0; i < children.size(); ++i)
        {
            const auto bounds = children[i]->getBounds();
            EXPECT_GE(bounds.getWidth(), 0) << children[i]->getComponentID().toStdString();
            EXPECT_GE(bounds.getHeight(), 0) << children[i]->getComponentID().toStdString();
            for (size_t j = i + 1; j < children.size(); ++j)
                if (!isTitleAndStatus(*children[i], *children[j]))
                    EXPECT_FALSE(bounds.intersects(children[j]->getBounds()))
                        << children[i]->getComponentID() << " overlaps " << children[j]->getComponentID()
                        << " at " << width << " x " << height << " on tab " << tab;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, EditorLayoutAtAnySize,
                         ::testing::Values(std::pair{940, 686}, std::pair{100, 80}, std::pair{0, 0},
                                           std::pair{600, 48}, std::pair{500, 300}, std::pair{1600, 1200}));

TEST(EditorLayout, AWindowNoTallerThanTheMarginsGivesEveryTabControlZeroHeight)
{
    EditorWindow window;
    window.editor->setSize(940, 48);
    const auto header = EditorLayout::computeHeader(940, 48);
    const auto main = EditorLayout::computeMainTab(header);
    const auto library = EditorLayout::computeLibraryTab(header);
    const auto settings = EditorLayout::computeSettingsTab(header);
    const Box contentBoxes[] = {main.libraryBox,         main.mainPresetList,       main.findPresetEditor,
                                main.parameterLabels[0], main.parameterControls[6], library.searchEditor,
                                library.libraryList,     library.searchList,        library.removeButton,
                                settings.themeBox,       settings.storagePath,      settings.versionLabel};
    for (const auto& box : contentBoxes)
        EXPECT_EQ(box.getHeight(), 0) << box.toString();
}
