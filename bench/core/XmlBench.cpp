#include "bench/core/XmlBench.h"

#include "library/Favorites.h"
#include "library/LibraryStateFile.h"
#include "support/UntrustedXml.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <iostream>
#include <vector>

namespace
{
constexpr int runs = 5;

// A hang or a quadratic path shows as seconds to minutes; a linear read of a few MB takes tens of ms.
constexpr double timeBoundMilliseconds = 1000.0;

// CPU time of this thread: other builds and fuzzers on a shared machine stretch wall time, not this.
double threadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

double medianMilliseconds(const std::function<void()>& work)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run)
    {
        const double start = threadMilliseconds();
        work();
        times.push_back(threadMilliseconds() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Shape
{
    const char* name;
    juce::String text;
};

juce::String repeated(const char* piece, int count)
{
    return juce::String::repeatedString(piece, count);
}

std::vector<Shape> makeShapes()
{
    constexpr int count = 500000;
    juce::String manyAttributes;
    for (int index = 0; index < 100000; ++index)
        manyAttributes << " a" << index << "=\"1\"";
    return {
        {"comment before every element", "<r>" + repeated("<!--c--><a/>", count) + "</r>"},
        {"instruction before every element", "<r>" + repeated("<?p x?><a/>", count) + "</r>"},
        {"instruction before text, repeated", "<r>" + repeated("<?x?>b=\"1\"/>", count) + "</r>"},
        {"declaration inside every element",
         "<r>" + repeated("<a><?xml version=\"1.0\"?>t</a>", count) + "</r>"},
        {"comments before, instructions after the root",
         repeated("<!--c-->", count) + "<r/>" + repeated("<?p?>", count)},
        {"unterminated comment at the end", "<r>" + repeated("<a/>", count) + "<!--"},
        {"unterminated instruction at the end", "<r>" + repeated("<a/>", count) + "<?p"},
        {"unterminated CDATA at the end", "<r>" + repeated("<a/>", count) + "<![CDATA[x"},
        {"unterminated attribute", "<r a=\"" + repeated("xxxxxxxx", count)},
        {"CDATA of 4 MB", "<r><![CDATA[" + repeated("<a>&x;]]", count) + "]]></r>"},
        {"nesting 500,000 deep", repeated("<a>", count) + repeated("</a>", count)},
        {"nesting 500,000 deep, never closed", repeated("<a>", count)},
        {"attribute of 16 MB", "<r a=\"" + repeated("xxxxxxxxxxxxxxxx", 1024 * 1024) + "\"/>"},
        {"100,000 attributes on one element", "<r" + manyAttributes + "/>"},
        {"1,000 elements of 1,000 attributes",
         "<r>" + juce::String::repeatedString("<a" + manyAttributes.substring(0, 11000) + "/>", 1000) +
             "</r>"},
        {"1,000,000 siblings", "<r>" + repeated("<a/>", 2 * count) + "</r>"},
        {"references everywhere",
         "<r a=\"" + repeated("&amp;&#x41;", count) + "\">" + repeated("&lt;&a;", count) + "</r>"},
        {"document type with nested entities", "<!DOCTYPE r [<!ENTITY a \"" + repeated("a", 1000) +
                                                   "\"><!ENTITY b \"" + repeated("&a;", 1000) + "\">]><r>" +
                                                   repeated("&b;", count) + "</r>"},
        {"broken UTF-8 at the end", "<r>" + repeated("<a/>", count) + "\xc3"},
    };
}

void printRow(const juce::String& name, double megabytes, const juce::String& answer, double milliseconds,
              const juce::String& note)
{
    std::cout << name.paddedRight(' ', 42) << juce::String(megabytes, 1).paddedLeft(' ', 7)
              << answer.paddedLeft(' ', 9) << juce::String(milliseconds, 1).paddedLeft(' ', 10)
              << juce::String(megabytes / juce::jmax(milliseconds / 1000.0, 1e-6), 0).paddedLeft(' ', 8)
              << "  " << note << std::endl;
}

void runHostileShapes()
{
    std::cout << "Hostile shapes, each read or refused within " << timeBoundMilliseconds << " ms"
              << std::endl;
    std::cout << juce::String("shape").paddedRight(' ', 42) << juce::String("MB").paddedLeft(' ', 7)
              << juce::String("answer").paddedLeft(' ', 9) << juce::String("ms").paddedLeft(' ', 10)
              << juce::String("MB/s").paddedLeft(' ', 8) << std::endl;
    for (const auto& shape : makeShapes())
    {
        const auto* bytes = shape.text.toRawUTF8();
        const auto size = shape.text.getNumBytesAsUTF8();
        bool accepted = false;
        const double milliseconds =
            medianMilliseconds([&] { accepted = UntrustedXml::parse(bytes, size) != nullptr; });
        printRow(shape.name, static_cast<double>(size) / (1024.0 * 1024.0), accepted ? "read" : "refused",
                 milliseconds, milliseconds <= timeBoundMilliseconds ? "within bound" : "OVER THE BOUND");
    }
}

std::vector<ImportedSoundFont> makeCatalogue()
{
    std::vector<ImportedSoundFont> catalogue(1000);
    for (std::size_t index = 0; index < catalogue.size(); ++index)
    {
        auto& library = catalogue[index];
        library.identifier = juce::Uuid().toString();
        library.displayName = "Library " + juce::String(static_cast<int>(index));
        library.storedFilePath =
            "/srv/sounds/" + library.identifier + "_Library/" + library.displayName + ".sf2";
        for (int preset = 0; preset < 128; ++preset)
            library.presets.push_back({0, preset, preset, "Preset number " + juce::String(preset)});
    }
    return catalogue;
}

void runLibraryFile()
{
    const auto catalogue = makeCatalogue();
    std::vector<FavoriteInstrument> favorites;
    for (int index = 0; index < 500; ++index)
        favorites.push_back({catalogue[static_cast<std::size_t>(index)].identifier, 0, index % 128});
    const auto state = LibraryStateFile::createStateXml(0, false, catalogue, favorites);
    const auto text = LibraryStateFile::createStateText(*state);
    const auto* bytes = text.toRawUTF8();
    const auto size = static_cast<int>(text.getNumBytesAsUTF8());

    // The two readers alternate run by run, and each run's tree is freed outside its timing.
    constexpr int libraryRuns = 9;
    std::unique_ptr<juce::XmlElement> ours, juces;
    std::vector<double> oursTimes, jucesTimes;
    for (int run = 0; run < libraryRuns; ++run)
    {
        ours.reset();
        double start = threadMilliseconds();
        juce::String error;
        ours = LibraryStateFile::parseStateText(text, error);
        oursTimes.push_back(threadMilliseconds() - start);

        // JUCE's reader as the file was read before: the UTF-8 check, the copy into a string, the
        // parse (its markup pre-check, which came on top, is not counted).
        juces.reset();
        start = threadMilliseconds();
        if (juce::CharPointer_UTF8::isValidString(bytes, size))
            juces = juce::parseXML(juce::String::fromUTF8(bytes, size));
        jucesTimes.push_back(threadMilliseconds() - start);
    }
    std::sort(oursTimes.begin(), oursTimes.end());
    std::sort(jucesTimes.begin(), jucesTimes.end());
    const double oursMilliseconds = oursTimes[libraryRuns / 2];
    const double jucesMilliseconds = jucesTimes[libraryRuns / 2];

    std::cout << std::endl
              << "Library state file, 1,000 libraries x 128 presets, 500 favourites: " << size / 1024
              << " KiB (CPU ms)" << std::endl;
    const double megabytes = static_cast<double>(size) / (1024.0 * 1024.0);
    printRow("untrusted-XML reader (pugixml)", megabytes, ours != nullptr ? "read" : "refused",
             oursMilliseconds, "");
    printRow("JUCE's XML reader, as before", megabytes, juces != nullptr ? "read" : "refused",
             jucesMilliseconds, "");
    std::cout << "before / now: " << juce::String(jucesMilliseconds / juce::jmax(oursMilliseconds, 0.001), 2)
              << "x; same tree: "
              << (ours != nullptr && juces != nullptr && ours->isEquivalentTo(juces.get(), false) ? "yes"
                                                                                                  : "NO")
              << std::endl;
}
} // namespace

int runXmlBench(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::String only = argc > 2 ? argv[2] : "";
    if (only != "library")
        runHostileShapes();
    if (only != "shapes")
        runLibraryFile();
    return 0;
}
