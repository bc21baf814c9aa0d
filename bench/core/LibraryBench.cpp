#include "bench/core/LibraryBench.h"

#include "library/Favorites.h"
#include "library/LibraryStateFile.h"
#include "plugin/PluginProcessor.h"
#include "support/AppDataPaths.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>

namespace
{
constexpr int libraryCount = 1000;
constexpr int presetsPerLibrary = 128;
constexpr int favoriteCount = 500;
constexpr int includedFileCount = 20;
constexpr int runs = 5;

double medianMilliseconds(const std::function<void()>& work)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run)
    {
        const double start = juce::Time::getMillisecondCounterHiRes();
        work();
        times.push_back(juce::Time::getMillisecondCounterHiRes() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::vector<ImportedSoundFont> makeCatalogue(int libraries, int presets)
{
    std::vector<ImportedSoundFont> catalogue(static_cast<std::size_t>(libraries));
    for (int index = 0; index < libraries; ++index)
    {
        auto& library = catalogue[static_cast<std::size_t>(index)];
        library.identifier = juce::Uuid().toString();
        library.displayName = "Library " + juce::String(index);
        library.storedFilePath =
            "/srv/sounds/" + library.identifier + "_Library/Library " + juce::String(index) + ".sf2";
        for (int preset = 0; preset < presets; ++preset)
            library.presets.push_back(
                {preset / 128, preset % 128, preset, "Preset number " + juce::String(preset)});
    }
    return catalogue;
}

std::vector<FavoriteInstrument> makeFavorites(const std::vector<ImportedSoundFont>& catalogue, int count)
{
    std::vector<FavoriteInstrument> favorites;
    for (int index = 0; index < count; ++index)
        favorites.push_back(
            {catalogue[static_cast<std::size_t>(index * 7) % catalogue.size()].identifier, 0, index % 128});
    return favorites;
}

void printFigure(const char* what, double milliseconds, const char* aim)
{
    std::cout << juce::String(what).paddedRight(' ', 48) << juce::String(milliseconds, 2).paddedLeft(' ', 10)
              << " ms   " << aim << std::endl;
}

// Prune and lookup at n favourites and 2n libraries; linear work shows as a ratio near the size
// ratio, quadratic work as its square.
double favoriteWorkMilliseconds(int favorites)
{
    const auto catalogue = makeCatalogue(favorites * 2, 0);
    const auto list = makeFavorites(catalogue, favorites);
    return medianMilliseconds(
        [&]
        {
            auto pruned = list;
            Favorites::pruneForAvailableLibraries(pruned, catalogue);
            int found = 0;
            for (int probe = 0; probe < 100; ++probe)
                found +=
                    Favorites::findFavorite(
                        pruned, list[static_cast<std::size_t>(probe * 3) % list.size()].libraryIdentifier, 0,
                        probe % 128) >= 0;
            if (found < 0)
                std::cout << "";
        });
}
} // namespace

int runLibraryBench(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto home = juce::File::createTempFile("corvilane-library-bench");
    home.getChildFile(".config").createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);

    const auto catalogue = makeCatalogue(libraryCount, presetsPerLibrary);
    const auto favorites = makeFavorites(catalogue, favoriteCount);
    const auto stateFile = AppDataPaths::getGlobalLibraryStateFile();
    LibraryStateFile::writeStateFile(stateFile,
                                     *LibraryStateFile::createStateXml(0, false, catalogue, favorites));

    std::cout << "Library state: " << libraryCount << " libraries x " << presetsPerLibrary << " presets, "
              << favoriteCount << " favourites, file " << stateFile.getSize() / 1024 << " KiB" << std::endl;

    // Construction only: the old processor's teardown is left out of the figure.
    size_t readLibraries = 0;
    std::vector<double> constructTimes;
    for (int run = 0; run < runs; ++run)
    {
        const double start = juce::Time::getMillisecondCounterHiRes();
        auto processor = std::make_unique<OrvalisAudioProcessor>();
        constructTimes.push_back(juce::Time::getMillisecondCounterHiRes() - start);
        readLibraries = processor->getLibraries().size();
    }
    std::sort(constructTimes.begin(), constructTimes.end());
    printFigure("new processor reading the state file", constructTimes[runs / 2], "(aim < 150 ms)");

    OrvalisAudioProcessor processor;
    const double save = medianMilliseconds([&] { processor.saveGlobalLibraryState(); });
    printFigure("saveGlobalLibraryState", save, "(aim < 100 ms)");

    const juce::File soundFont(argc > 2 ? argv[2] : "/usr/share/sounds/sf2/TimGM6mb.sf2");
    const auto included = AppDataPaths::getIncludedSoundFontDirectories().getFirst();
    included.createDirectory();
    for (int index = 0; index < includedFileCount; ++index)
        soundFont.copyFileTo(included.getChildFile("Included " + juce::String(index) + ".sf2"));
    const double sync = medianMilliseconds([&] { processor.syncIncludedLibrariesFromDisk(); });
    printFigure("syncIncludedLibrariesFromDisk, 20 SoundFonts", sync, soundFont.getFileName().toRawUTF8());

    const double small = favoriteWorkMilliseconds(500);
    const double large = favoriteWorkMilliseconds(5000);
    printFigure("favourites prune + 100 lookups, 500 / 1,000 libs", small, "");
    printFigure("favourites prune + 100 lookups, 5,000 / 10,000 libs", large,
                ("(x" + juce::String(large / juce::jmax(small, 0.001), 1) +
                 " for 10x the size; quadratic would be x100)")
                    .toRawUTF8());

    home.deleteRecursively();
    return readLibraries == static_cast<size_t>(libraryCount) ? 0 : 1;
}
