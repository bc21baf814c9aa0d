#include "bench/core/SfzParserBench.h"

#include "engine/sfz/SfzParser.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace
{

constexpr int regionCount = 20000;
constexpr int sampleCount = 2000;
constexpr int regionsPerGroup = 100;
constexpr int regionsPerMaster = 1000;

// A layout like a multi-sampled piano: samples under default_path, groups carrying shared opcodes,
// the regions themselves in an included file. The second spelling is how larger libraries write the
// same instrument: #define'd names and values substituted on every line, and <master> levels above the
// groups.
bool writeInstrument(const juce::File& folder, bool withDefinesAndMasters, juce::File& topLevel)
{
    auto samples = folder.getChildFile("samples");

    if (!samples.createDirectory().wasOk())
        return false;

    for (int i = 0; i < sampleCount; ++i)
        if (!samples.getChildFile("Grand Piano " + juce::String(i).paddedLeft('0', 4) + ".wav")
                 .create()
                 .wasOk())
            return false;

    juce::MemoryOutputStream regions;

    const juce::String piano = withDefinesAndMasters ? "$PIANO" : "Grand Piano";
    const juce::String release = withDefinesAndMasters ? "$RELEASE" : "0.8";
    const juce::String tune = withDefinesAndMasters ? "$TUNE" : "-3.5";

    for (int i = 0; i < regionCount; ++i)
    {
        if (withDefinesAndMasters && i % regionsPerMaster == 0)
            regions << "<master> volume=-1 // master " << i / regionsPerMaster << "\n";

        if (i % regionsPerGroup == 0)
            regions << "<group> seq_length=4 volume=-3 pan=-20 ampeg_release=" << release << " // group "
                    << i / regionsPerGroup << "\n";

        auto key = 21 + (i / 4) % 88;
        regions << "<region> sample=" << piano << " " << juce::String(i % sampleCount).paddedLeft('0', 4)
                << ".wav lokey=" << key << " hikey=" << key << " pitch_keycenter=" << key
                << " lovel=" << 1 + (i % 4) * 32 << " hivel=" << 32 + (i % 4) * 32
                << " seq_position=" << 1 + i % 4 << " tune=" << tune << " loop_mode=one_shot\n";
    }

    topLevel = folder.getChildFile("Grand Piano.sfz");
    const juce::String defines = withDefinesAndMasters ? "#define $PIANO Grand Piano\n"
                                                         "#define $RELEASE 0.8\n"
                                                         "#define $TUNE -3.5\n"
                                                         "#define $REGIONS regions\n"
                                                       : "";

    return folder.getChildFile("regions.sfz").replaceWithData(regions.getData(), regions.getDataSize()) &&
           topLevel.replaceWithText(
               "// generated for the parser benchmark\n" + defines +
               "<control> default_path=samples/\n"
               "<global> ampeg_attack=0.001\n" +
               (withDefinesAndMasters ? "#include \"$REGIONS.sfz\"\n" : "#include \"regions.sfz\"\n"));
}

// Median milliseconds of parsing the instrument, or a negative value when the parse went wrong.
double timeParses(const juce::File& topLevel, int runs)
{
    std::vector<double> milliseconds;
    ParsedSfzDocument document;
    juce::String error;

    for (int run = 0; run < runs; ++run)
    {
        auto start = juce::Time::getMillisecondCounterHiRes();

        if (!parseSfzFile(topLevel, document, error) || document.regions.size() != (size_t)regionCount ||
            document.requiredFiles.size() != (size_t)(sampleCount + 2) ||
            !document.unsupportedOpcodes.isEmpty())
        {
            std::cerr << "sfz-parse: unexpected result for " << topLevel.getFullPathName() << ": " << error
                      << std::endl;
            return -1.0;
        }

        milliseconds.push_back(juce::Time::getMillisecondCounterHiRes() - start);
    }

    std::sort(milliseconds.begin(), milliseconds.end());
    return milliseconds[milliseconds.size() / 2];
}

} // namespace

int runSfzParserBench(int argc, char** argv)
{
    const int runs = argc > 2 ? std::max(1, juce::String(argv[2]).getIntValue()) : 9;
    auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                      .getNonexistentChildFile("corvilane-sfz-bench", "", false);

    if (!folder.createDirectory().wasOk())
    {
        std::cerr << "sfz-parse: cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }

    int result = 0;
    juce::File plain, written;

    if (writeInstrument(folder.getChildFile("plain"), false, plain) &&
        writeInstrument(folder.getChildFile("defines"), true, written))
    {
        // Interleaved, so that both see the same machine load.
        const double plainMs = timeParses(plain, runs);
        const double writtenMs = timeParses(written, runs);
        const double plainAgainMs = timeParses(plain, runs);

        if (plainMs < 0.0 || writtenMs < 0.0 || plainAgainMs < 0.0)
        {
            result = 1;
        }
        else
        {
            const double plainMedian = std::min(plainMs, plainAgainMs);
            std::cout << "parseSfzFile, " << regionCount << " regions over " << sampleCount
                      << " samples: median " << juce::String(plainMedian, 1) << " ms (" << runs
                      << " runs twice; target under 100 ms)" << std::endl;
            std::cout << "parseSfzFile, the same with #defines on every line and <master> levels: median "
                      << juce::String(writtenMs, 1) << " ms, " << juce::String(writtenMs / plainMedian, 2)
                      << "x the plain file" << std::endl;
        }
    }
    else
    {
        std::cerr << "sfz-parse: cannot write the instruments into " << folder.getFullPathName() << std::endl;
        result = 1;
    }

    folder.deleteRecursively();
    return result;
}
