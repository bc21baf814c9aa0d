#include "editor/PluginEditorLayout.h"

#include <algorithm>

namespace EditorLayout
{
namespace
{
// A box whose size a subtraction made negative collapses to nothing instead.
Box box(int x, int y, int width, int height)
{
    return {x, y, std::max(width, 0), std::max(height, 0)};
}

// Cuts a column into rows from the top: every slice takes what it asks for, or whatever is left.
struct RowSlicer
{
    int y;
    int rest;

    struct Slice
    {
        int y, height;
    };

    Slice take(int height)
    {
        const Slice slice{y, std::clamp(height, 0, std::max(rest, 0))};
        y += slice.height;
        rest -= slice.height;
        return slice;
    }

    void gap(int height) { take(height); }
};

// Panels are inset by 18 pixels on each side (24 from the window edge, 42 for their contents).
constexpr int panelX = 24;
constexpr int innerX = 42;
} // namespace

Header computeHeader(int width, int height)
{
    Header header;
    const int d = std::max(width - 48, 0);
    const int h0 = std::max(height - 48, 0);
    const int titleBand = std::min(h0, 106);
    const int statusBand = std::min(h0 - titleBand, 14);

    header.contentWidth = d;
    header.settingsTab = box(d - 122, 26, 144, 52);
    header.libraryTab = box(d - 326, 26, 192, 52);
    header.mainTab = box(d - 508, 26, 170, 52);
    header.title = box(24, 36, d - 562, 76);
    header.unload = box(d - 82, 91, 106, 28);
    header.import = box(d - 240, 91, 148, 28);
    header.headerStatus = box(24, 108, header.import.getX() - 40, 22);
    header.status = box(24, titleBand + 24, d, statusBand);
    header.top = titleBand + statusBand + 24;
    header.remaining = h0 - titleBand - statusBand;
    return header;
}

MainTab computeMainTab(const Header& header)
{
    MainTab tab;
    const int d = header.contentWidth, top = header.top, rem = header.remaining;

    // Upper band: the current patch on the left, the library and bank selectors on the right.
    const int p = std::min(rem, 74);
    const int lc = std::min(d, 250);
    const int g1 = std::min(d - lc, 14);
    const int ih = std::max(p - 28, 0);
    const int ch = std::min(ih, 20);
    tab.patchPanel = box(panelX, top, lc, p);
    tab.filePanel = box(panelX + lc + g1, top, d - lc - g1, p);
    tab.currentPatchCaption = box(innerX, top + 14, lc - 36, ch);
    tab.currentPatch = box(innerX, top + 14 + ch, lc - 36, ih - ch);

    const int x0 = lc + g1 + innerX;
    const int iw = std::max(d - lc - g1 - 36, 0);
    const int fw = std::min(iw, 370);
    const int g2 = std::min(iw - fw, 14);
    const int bw = std::min(iw - fw - g2, 180);
    tab.libraryFileCaption = box(x0, top + 14, fw, ch);
    tab.bankCaption = box(x0 + fw + g2, top + 14, bw, ch);
    const int g3 = std::min(ih - ch, 4);
    const int selectorHeight = std::min(ih - ch - g3, 50);
    const int selectorY = top + 14 + ch + g3;
    tab.libraryBox = box(x0, selectorY, fw, selectorHeight);
    tab.bankBox = box(x0 + fw + g2, selectorY, bw, selectorHeight);

    // Lower band: the preset list on the left, the seven parameters on the right.
    const int g4 = std::min(rem - p, 14);
    const int y2 = top + p + g4;
    const int h2 = std::max(rem - p - g4, 0);
    const int lw = std::min({(int)(d * 0.36), d, 350});
    const int g5 = std::min(d - lw, 14);
    const int pw = std::max(d - lw - g5 - 36, 0);
    tab.presetPanel = box(panelX, y2, lw, h2);
    tab.parameterPanel = box(panelX + lw + g5, y2, d - lw - g5, h2);

    const int v = std::max(lw - 36, 0);
    RowSlicer column{y2 + 16, std::max(h2 - 32, 0)};
    const auto headerRow = column.take(28);
    const int favouritesWidth = std::min(v, 122);
    const int segmentsWidth = std::min(v, 194);
    tab.favouritesView = box(innerX + v - favouritesWidth, y2 + 18, favouritesWidth, headerRow.height - 4);
    tab.bankView =
        box(innerX + v - segmentsWidth, y2 + 18, segmentsWidth - favouritesWidth, headerRow.height - 4);
    tab.presetListHeader = box(innerX, y2 + 16, v - segmentsWidth, headerRow.height);

    column.gap(8);
    const auto findRow = column.take(24);
    const int addWidth = std::min(v, 138);
    tab.addFavourite = box(innerX + v - addWidth, findRow.y + 1, addWidth, findRow.height - 2);
    tab.findPresetCaption = box(innerX, findRow.y, v - addWidth - std::min(v - addWidth, 10), findRow.height);
    column.gap(6);
    const auto editorRow = column.take(30);
    tab.findPresetEditor = box(innerX, editorRow.y, v, editorRow.height);
    column.gap(10);
    tab.mainPresetList = box(innerX, column.y, v, column.rest);

    // Rows spread out on tall windows (up to 16 pixels apart) and pack at 8 on short ones.
    const int xl = lw + g5 + innerX;
    const int tw = std::min(pw, 146);
    const int xc = xl + tw + 12;
    const int cw = pw - tw - 24;
    const int spacing = h2 < 422 ? 8 : std::min((h2 - 358) / 8, 16);
    int available = std::max(h2, 36) - 36;
    int rowBottom = y2 + 18;
    for (int row = 0; row < parameterRowCount; ++row)
    {
        const int s = std::min(available, spacing);
        const int rowY = rowBottom + s;
        const int rowHeight = std::min(available - s, 46);
        // The name sits 5 pixels into its row and never reaches past it, so rows squeezed to nothing
        // leave no label hanging over the next one.
        tab.parameterLabels[(size_t)row] = box(xl, rowY + 5, tw, std::min(32, rowHeight - 5));
        tab.parameterControls[(size_t)row] = box(xc, rowY, cw, rowHeight);
        available -= s + rowHeight;
        rowBottom = rowY + rowHeight;
    }
    return tab;
}

LibraryTab computeLibraryTab(const Header& header)
{
    LibraryTab tab;
    const int d = header.contentWidth, top = header.top, rem = header.remaining;

    // Search band: caption at the top, the summary pinned to the bottom, the field between them.
    const int p = std::min(rem, 96);
    const int sw = std::max(d - 32, 0);
    const int ih = std::max(p - 24, 0);
    const int th = std::min(ih, 18);
    const int sh = std::min(ih - th, 20);
    const int k = ih - th - sh;
    const int g0 = std::min(k, 8);
    tab.searchPanel = box(panelX, top, d, p);
    tab.searchCaption = box(40, top + 12, sw, th);
    tab.searchEditor = box(40, top + 12 + th + g0, sw, std::min(k - g0, 36));
    tab.searchSummary = box(40, top + 12 + th + k, sw, sh);

    const int g = std::min(rem - p, 14);
    const int y3 = top + p + g;
    const int lowerHeight = std::max(rem - p - g, 0);
    const int ih2 = std::max(lowerHeight - 32, 0);
    const int lw = std::min((int)(d * 0.39), d);
    const int v = std::max(lw - 36, 0);
    const int g2 = std::min(d - lw, 14);
    const int rw = std::max(d - lw - g2 - 36, 0);
    const int xr = lw + g2 + innerX;
    tab.libraryPanel = box(panelX, y3, lw, lowerHeight);
    tab.resultsPanel = box(panelX + lw + g2, y3, d - lw - g2, lowerHeight);

    // Left column: the library list, with the rename block held at the bottom.
    RowSlicer left{y3 + 16, ih2};
    const auto caption = left.take(20);
    tab.importedFilesCaption = box(innerX, caption.y, v, caption.height);
    left.gap(10);
    const int listY = left.y;
    const int blockHeight = std::min(left.rest, 92);
    const int listHeight = left.rest - blockHeight;
    tab.libraryList = box(innerX, listY, v, listHeight - std::min(listHeight, 12));

    RowSlicer block{listY + listHeight, blockHeight};
    const auto renameCaption = block.take(18);
    tab.renameCaption = box(innerX, renameCaption.y, v, renameCaption.height);
    block.gap(6);
    const auto renameRow = block.take(30);
    const int renameButtonWidth = std::min(v, 96);
    tab.renameButton =
        box(innerX + v - renameButtonWidth, renameRow.y + 2, renameButtonWidth, renameRow.height - 4);
    tab.renameEditor = box(innerX, renameRow.y, (v - renameButtonWidth) - std::min(v - renameButtonWidth, 8),
                           renameRow.height);
    block.gap(10);
    const auto removeRow = block.take(34);
    tab.removeButton = box(innerX, removeRow.y, v, removeRow.height);

    // Right column: the scope switch in the header row, the add button held at the bottom.
    const int hh = std::min(ih2, 34);
    const int favouritesWidth = std::min(rw, 120);
    const int segmentsWidth = std::min(rw, 194);
    tab.favouritesScope = box(xr + rw - favouritesWidth, y3 + 18, favouritesWidth, hh - 4);
    tab.allScope = box(xr + rw - segmentsWidth, y3 + 18, segmentsWidth - favouritesWidth, hh - 4);
    tab.resultsCaption = box(xr, y3 + 16, std::min(rw - segmentsWidth, 170), hh);
    const int gap = std::min(ih2 - hh, 8);
    const int resultsY = y3 + 16 + hh + gap;
    const int rest = ih2 - hh - gap;
    const int buttonHeight = std::min(rest, 38);
    tab.addToFavourites = box(xr, resultsY + rest - buttonHeight, rw, buttonHeight);
    tab.searchList = box(xr, resultsY, rw, (rest - buttonHeight) - std::min(rest - buttonHeight, 10));
    return tab;
}

SettingsTab computeSettingsTab(const Header& header)
{
    SettingsTab tab;
    const int d = header.contentWidth, top = header.top, rem = header.remaining;
    constexpr int x = 58;
    const int r = std::max(d - 68, 0);
    tab.panel = box(panelX, top, d, rem);

    RowSlicer stack{top + 14, std::max(rem - 42, 0)};
    const auto captionRow = [&](Box& caption)
    {
        const auto row = stack.take(22);
        caption = box(x, row.y, r, row.height);
        stack.gap(10);
    };

    captionRow(tab.storageCaption);
    const auto storageRow = stack.take(34);
    const int useDefaultWidth = std::min(r, 118);
    const int u = r - useDefaultWidth - std::min(r - useDefaultWidth, 8);
    const int chooseWidth = std::min(u, 134);
    tab.useDefault = box(x + r - useDefaultWidth, storageRow.y, useDefaultWidth, storageRow.height);
    tab.chooseFolder = box(x + u - chooseWidth, storageRow.y, chooseWidth, storageRow.height);
    tab.storagePath =
        box(x, storageRow.y, (u - chooseWidth) - std::min(u - chooseWidth, 10), storageRow.height);
    stack.gap(22);

    captionRow(tab.freeSoundsCaption);
    const auto freeSoundsRow = stack.take(34);
    tab.getFreeSounds = box(x, freeSoundsRow.y, std::min(r, 198), freeSoundsRow.height);
    stack.gap(22);

    captionRow(tab.themeCaption);
    const auto themeRow = stack.take(34);
    tab.themeBox = box(x, themeRow.y, std::min(r, 200), themeRow.height);
    stack.gap(22);

    // Two sliders side by side, each with its value in words.
    captionRow(tab.sfzStreamingCaption);
    const auto streamingRow = stack.take(34);
    tab.sfzStreamingControls = box(x, streamingRow.y, std::min(r, 760), streamingRow.height);
    stack.gap(22);

    captionRow(tab.versionCaption);
    const auto versionRow = stack.take(34);
    const int latestWidth = std::min(r, 176);
    tab.getLatestVersion = box(x + r - latestWidth, versionRow.y, latestWidth, versionRow.height);
    tab.versionLabel = box(x, versionRow.y, std::min(r - latestWidth - std::min(r - latestWidth, 10), 132),
                           versionRow.height);
    return tab;
}
} // namespace EditorLayout
