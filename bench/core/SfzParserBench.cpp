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

// A layout like a multi-sampled piano: samples under default_path, groups carrying shared opcodes,
// the regions themselves in an included file.
bool writeInstrument(const juce::File& folder, juce::File& topLevel)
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

    for (int i = 0; i < regionCount; ++i)
    {
        if (i % regionsPerGroup == 0)
            regions << "<group> seq_length=4 volume=-3 pan=-20 ampeg_release=0.8 // group "
                    << i / regionsPerGroup << "\n";

        auto key = 21 + (i / 4) % 88;
        regions << "<region> sample=Grand Piano " << juce::String(i % sampleCount).paddedLeft('0', 4)
                << ".wav lokey=" << key << " hikey=" << key << " pitch_keycenter=" << key
                << " lovel=" << 1 + (i % 4) * 32 << " hivel=" << 32 + (i % 4) * 32
                << " seq_position=" << 1 + i % 4 << " tune=-3.5 loop_mode=one_shot\n";
    }

    topLevel = folder.getChildFile("Grand Piano.sfz");

    return folder.getChildFile("regions.sfz").replaceWithData(regions.getData(), regions.getDataSize()) &&
           topLevel.replaceWithText("// generated for the parser benchmark\n"
                                    "<control> default_path=samples/\n"
                                    "<global> ampeg_attack=0.001\n"
                                    "#include \"regions.sfz\"\n");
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
    juce::File topLevel;

    if (writeInstrument(folder, topLevel))
    {
        std::vector<double> milliseconds;
        ParsedSfzDocument document;
        juce::String error;

        for (int run = 0; run < runs && result == 0; ++run)
        {
            auto start = juce::Time::getMillisecondCounterHiRes();

            if (!parseSfzFile(topLevel, document, error) || document.regions.size() != (size_t)regionCount ||
                document.requiredFiles.size() != (size_t)(sampleCount + 2))
            {
                std::cerr << "sfz-parse: unexpected result: " << error << std::endl;
                result = 1;
            }

            milliseconds.push_back(juce::Time::getMillisecondCounterHiRes() - start);
        }

        if (result == 0)
        {
            std::sort(milliseconds.begin(), milliseconds.end());
            std::cout << "parseSfzFile, " << regionCount << " regions over " << sampleCount
                      << " samples: median " << juce::String(milliseconds[milliseconds.size() / 2], 1)
                      << " ms (" << runs << " runs, min " << juce::String(milliseconds.front(), 1) << ", max "
                      << juce::String(milliseconds.back(), 1) << "; target under 100 ms)" << std::endl;
        }
    }
    else
    {
        std::cerr << "sfz-parse: cannot write the instrument into " << folder.getFullPathName() << std::endl;
        result = 1;
    }

    folder.deleteRecursively();
    return result;
}
