#pragma once

// Where everything in the plug-in window goes, for a window of any size. Pure geometry: resized
// places the components with it and paint draws the panels behind them from the same numbers, so
// the two can never drift apart.
//
// Threads: any (no state); used on the message thread.

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace EditorLayout
{
using Box = juce::Rectangle<int>;

// The window's designed size. It is not resizable, but a host may force another size, and the
// layout then follows the actual size.
constexpr int defaultWidth = 940;
constexpr int defaultHeight = 686;

// Parameter rows of the Main tab, top to bottom.
constexpr int parameterRowCount = 7;

struct Header
{
    int contentWidth = 0; // the "d" of the layout rules: the width inside the 24-pixel margins
    int top = 0;          // where the tab content starts
    int remaining = 0;    // the tab content's height
    Box settingsTab, libraryTab, mainTab, title, unload, import, headerStatus, status;
};

struct MainTab
{
    Box patchPanel, filePanel, presetPanel, parameterPanel;
    Box currentPatchCaption, currentPatch, libraryFileCaption, bankCaption, libraryBox, bankBox;
    Box favouritesView, bankView, presetListHeader, addFavourite, findPresetCaption, findPresetEditor,
        mainPresetList;
    std::array<Box, parameterRowCount> parameterLabels, parameterControls;
};

struct LibraryTab
{
    Box searchPanel, libraryPanel, resultsPanel;
    Box searchCaption, searchEditor, searchSummary;
    Box importedFilesCaption, libraryList, renameCaption, renameEditor, renameButton, removeButton;
    Box resultsCaption, allScope, favouritesScope, searchList, addToFavourites;
};

struct SettingsTab
{
    Box panel;
    Box storageCaption, storagePath, chooseFolder, useDefault;
    Box freeSoundsCaption, getFreeSounds;
    Box themeCaption, themeBox;
    Box sfzStreamingCaption, sfzStreamingControls;
    Box versionCaption, versionLabel, getLatestVersion;
};

Header computeHeader(int width, int height);
MainTab computeMainTab(const Header& header);
LibraryTab computeLibraryTab(const Header& header);
SettingsTab computeSettingsTab(const Header& header);
} // namespace EditorLayout
