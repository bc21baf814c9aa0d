#include "bench/core/InstrumentSearchBench.h"

#include "editor/InstrumentSearch.h"
#include "editor/PluginEditor.h"
#include "plugin/PresetNames.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <random>

namespace
{
constexpr int libraryCount = 500;
constexpr int presetsPerLibrary = 128;
constexpr int favouriteCount = 1000;

using Rows = std::vector<InstrumentSearch::Result>;

// A General MIDI bank per library, most names cut at the SoundFont's 20 bytes, a drum kit or two,
// as a large collection of downloaded banks looks.
std::vector<ImportedSoundFont> makeCatalogue()
{
    std::vector<ImportedSoundFont> libraries;
    for (int i = 0; i < libraryCount; ++i)
    {
        ImportedSoundFont library;
        library.identifier = juce::Uuid().toString();
        library.displayName = "Collection " + juce::String(i).paddedLeft('0', 3) + " Studio Bank";
        library.storedFilePath = "/banks/" + library.identifier + "/bank.sf2";
        for (int p = 0; p < presetsPerLibrary; ++p)
        {
            const bool drums = p >= presetsPerLibrary - 2;
            const auto generalMidi = PresetNames::getGeneralMidiName(p);
            library.presets.push_back(
                {drums ? 128 : 0, drums ? p - presetsPerLibrary + 2 : p, p,
                 drums ? "Standard Kit " + juce::String(p) : generalMidi.substring(0, 19)});
        }
        libraries.push_back(std::move(library));
    }
    return libraries;
}

std::vector<FavoriteInstrument> makeFavourites(const std::vector<ImportedSoundFont>& libraries)
{
    std::mt19937 random(11);
    std::vector<FavoriteInstrument> favourites;
    for (int f = 0; f < favouriteCount; ++f)
    {
        const auto& library = libraries[random() % libraries.size()];
        const auto& preset = library.presets[random() % library.presets.size()];
        favourites.push_back({library.identifier, preset.bank, preset.program});
    }
    return favourites;
}

// The catalogue as the processor keeps it: every favourite question takes its lock.
struct LockedCatalogue
{
    juce::CriticalSection lock;
    const std::vector<ImportedSoundFont>& libraries;
    const std::vector<FavoriteInstrument>& favourites;

    bool isFavourite(int libraryIndex, int bank, int program) const
    {
        if (libraryIndex < 0 || libraryIndex >= (int)libraries.size())
            return false;
        const juce::ScopedLock scoped(lock);
        for (const auto& favourite : favourites)
            if (favourite.libraryIdentifier == libraries[(size_t)libraryIndex].identifier &&
                favourite.bank == bank && favourite.program == program)
                return true;
        return false;
    }
};

Rows searchStraightforwardly(const LockedCatalogue& catalogue, const juce::String& typed)
{
    const auto query = typed.trim().toLowerCase();
    Rows results;
    for (size_t i = 0; i < catalogue.libraries.size(); ++i)
        for (const auto& preset : catalogue.libraries[i].presets)
        {
            const auto title = PresetNames::expandPresetName(preset);
            const auto subtitle = catalogue.libraries[i].displayName + "  [" + juce::String(preset.bank) +
                                  ":" + juce::String(preset.program) + "]";
            const bool isFavourite = catalogue.isFavourite((int)i, preset.bank, preset.program);
            if (query.isEmpty() || (title + " " + subtitle).toLowerCase().contains(query))
                results.push_back({(int)i, preset.bank, preset.program, isFavourite, title, subtitle});
        }
    return results;
}

// The straightforward results list: 54-pixel rows in a 495 x 286 list, as the window's.
struct ResultList : juce::ListBoxModel
{
    Rows rows;
    juce::ListBox list{"results", this};

    ResultList()
    {
        list.setRowHeight(54);
        list.setSize(495, 286);
    }
    int getNumRows() override { return (int)rows.size(); }
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override {}

    size_t show(Rows newRows)
    {
        rows = std::move(newRows);
        list.updateContent();
        const auto playing = InstrumentSearch::findPlayingRow(rows, playingLibrary, 0, playingProgram, false);
        if (playing >= 0)
            list.selectRow(playing, true);
        else
            list.deselectAllRows();
        return rows.size();
    }

    static constexpr int playingLibrary = 250, playingProgram = 48;
};

double millisecondsFor(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Figures
{
    double medianKeystroke = 0.0, worstKeystroke = 0.0, clearedField = 0.0;
    size_t lastResultCount = 0;
};

// Types the query letter by letter, then clears the field; each step is one keystroke's whole
// rebuild and list update, which returns the number of rows listed.
Figures typeQuery(const juce::String& query, int runs,
                  const std::function<size_t(const juce::String&)>& keystroke)
{
    std::vector<double> keystrokes, cleared;
    Figures figures;
    for (int run = 0; run < runs; ++run)
    {
        for (int length = 1; length <= query.length(); ++length)
            keystrokes.push_back(
                millisecondsFor([&] { figures.lastResultCount = keystroke(query.substring(0, length)); }));
        cleared.push_back(millisecondsFor([&] { keystroke({}); }));
    }
    std::sort(keystrokes.begin(), keystrokes.end());
    std::sort(cleared.begin(), cleared.end());
    figures.medianKeystroke = keystrokes[keystrokes.size() / 2];
    figures.worstKeystroke = keystrokes.back();
    figures.clearedField = cleared[cleared.size() / 2];
    return figures;
}

// What the window holds after a refresh with this catalogue: the Library Browser showing, a preset
// of library 250 playing.
OrvalisAudioProcessor::UiSnapshot makeSnapshot(const std::vector<ImportedSoundFont>& libraries,
                                               const std::vector<FavoriteInstrument>& favourites)
{
    OrvalisAudioProcessor::UiSnapshot snapshot;
    snapshot.libraries = libraries;
    snapshot.favorites = favourites;
    snapshot.importedLibraryCount = (int)libraries.size();
    snapshot.hasLoadedInstrument = true;
    snapshot.selectedLibraryIndex = ResultList::playingLibrary;
    snapshot.currentProgram = ResultList::playingProgram;
    snapshot.currentPresets = libraries[(size_t)ResultList::playingLibrary].presets;
    return snapshot;
}
} // namespace

int runInstrumentSearchBench(int argc, char** argv)
{
    const int runs = argc > 2 ? std::max(1, juce::String(argv[2]).getIntValue()) : 5;
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto libraries = makeCatalogue();
    const auto favourites = makeFavourites(libraries);
    const LockedCatalogue catalogue{{}, libraries, favourites};
    const juce::String query = "String Ensemble";

    // The window itself: each keystroke is the search field's text change, refreshSearchResults.
    OrvalisAudioProcessor processor;
    OrvalisAudioProcessorEditor window(processor);
    const auto snapshot = makeSnapshot(libraries, favourites);
    // A refresh runs once per change notification. Most notifications only bring a new status
    // line; others bring one library's fresh preset list (a scan that finished). Each figure
    // alternates two snapshots that differ in just that, so every refresh sees a change.
    auto statusChanged = snapshot;
    statusChanged.statusText = "Ready: [0:48] String Ensemble 1";
    auto oneLibraryChanged = snapshot;
    oneLibraryChanged.libraries[100].presets = std::vector<SoundFontEngine::PresetInfo>(
        snapshot.libraries[100].presets.begin(), snapshot.libraries[100].presets.end());
    const auto medianRefresh = [&](const OrvalisAudioProcessor::UiSnapshot& other)
    {
        std::vector<double> refreshes;
        window.refreshFromSnapshot(snapshot);
        for (int run = 0; run < 2 * runs + 1; ++run)
            refreshes.push_back(
                millisecondsFor([&] { window.refreshFromSnapshot(run % 2 == 0 ? other : snapshot); }));
        std::sort(refreshes.begin(), refreshes.end());
        return refreshes[refreshes.size() / 2];
    };
    const double statusOnlyRefresh = medianRefresh(statusChanged);
    const double oneLibraryRefresh = medianRefresh(oneLibraryChanged);
    window.selectTab(1);
    auto& searchField = dynamic_cast<juce::TextEditor&>(*window.findChildWithID("searchEditor"));
    auto& searchList = dynamic_cast<juce::ListBox&>(*window.findChildWithID("searchList"));
    const auto ours = typeQuery(query, runs,
                                [&](const juce::String& typed)
                                {
                                    searchField.setText(typed, false);
                                    window.refreshSearchResults();
                                    return (size_t)searchList.getModel()->getNumRows();
                                });

    ResultList plainList;
    const auto plain = typeQuery(query, runs,
                                 [&](const juce::String& typed)
                                 { return plainList.show(searchStraightforwardly(catalogue, typed)); });
    std::cout << "search: " << libraryCount << " libraries x " << presetsPerLibrary << " presets, "
              << favouriteCount << " favourites, typing \"" << query << "\" (" << ours.lastResultCount
              << " results at the end; " << plain.lastResultCount << " the straightforward way)\n";
    std::printf("%-32s %14s %16s %10s\n", "per keystroke (ms)", "window", "straightforward", "speed-up");
    const auto row = [](const char* name, double fast, double slow)
    {
        std::printf("%-32s %14.2f %16.2f %9.1fx\n", name, fast, slow, slow / std::max(fast, 1e-9));
    };
    row("median keystroke", ours.medianKeystroke, plain.medianKeystroke);
    row("worst keystroke", ours.worstKeystroke, plain.worstKeystroke);
    row("cleared field (every preset)", ours.clearedField, plain.clearedField);
    std::printf("%-32s %14.2f   aim: under 8 ms (half a frame at 60 Hz): %s\n", "refresh, status-only change",
                statusOnlyRefresh, statusOnlyRefresh < 8.0 ? "met" : "missed");
    std::printf("%-32s %14.2f\n", "refresh, one library rescanned", oneLibraryRefresh);
    std::printf("aim: under 16 ms per keystroke (one frame at 60 Hz): %s\n",
                ours.worstKeystroke < 16.0 ? "met" : "missed");
    return ours.lastResultCount == plain.lastResultCount ? 0 : 1;
}
