#pragma once

// The cards the window's three lists draw for their rows, in the current theme. Free functions of
// the row's data, so the look can be checked without a window.
//
// Threads: message thread (painting).

#include "editor/InstrumentSearch.h"
#include "library/LibraryTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ListCards
{
// A library of the catalogue: its name, whether it is included or imported, how many presets.
void paintLibraryRow(juce::Graphics& g, const ImportedSoundFont& library, int width, int height,
                     bool selected);

// An instrument search result; "active" when it is the preset playing now, which gets the accent
// bar and the "ACTIVE" badge.
void paintSearchRow(juce::Graphics& g, const InstrumentSearch::Result& result, int width, int height,
                    bool selected, bool active);

// A row of the Main tab's preset list, with "FAV" and "LIVE" badges.
void paintMainPresetRow(juce::Graphics& g, const InstrumentSearch::Result& result, int width, int height,
                        bool selected, bool active);

// "Included library  •  128 instruments" / "Imported file  •  0 instruments".
juce::String describeLibrary(const ImportedSoundFont& library);
} // namespace ListCards
