// corvilane_bench: the benchmarks that need the core library, one subcommand each. scripts/bench
// runs them and prints the figures next to their references.

#include "bench/core/BenchWav.h"
#include "bench/core/EditorRepaintBench.h"
#include "bench/core/ImportBench.h"
#include "bench/core/InstrumentSearchBench.h"
#include "bench/core/KitCaseBench.h"
#include "bench/core/LibraryBench.h"
#include "bench/core/NoteComparison.h"
#include "bench/core/SessionBench.h"
#include "bench/core/SfzBench.h"
#include "bench/core/SfzParserBench.h"
#include "bench/core/SfzStreamBench.h"
#include "bench/core/XmlBench.h"

#include <iostream>
#include <map>
#include <memory>

namespace
{
// compare-notes OURS.wav REFERENCE.wav: prints "pitch_cents loudness_db envelope_correlation".
int runCompareNotes(int argc, char** argv)
{
    if (argc < 4)
    {
        std::cerr << "usage: corvilane_bench compare-notes OURS.wav REFERENCE.wav" << std::endl;
        return 2;
    }
    juce::AudioBuffer<float> ours, reference;
    double oursRate = 0.0, referenceRate = 0.0;
    if (!readWav(juce::File(argv[2]), ours, oursRate) ||
        !readWav(juce::File(argv[3]), reference, referenceRate) || oursRate != referenceRate)
    {
        std::cerr << "compare-notes: both files must be readable WAVs at the same rate" << std::endl;
        return 1;
    }
    const auto result = compareNotes(ours, reference, oursRate);
    std::cout << juce::String(result.pitchDifferenceCents, 2) << " "
              << juce::String(result.loudnessDifferenceDb, 2) << " "
              << juce::String(result.envelopeCorrelation, 3) << std::endl;
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const std::map<std::string, int (*)(int, char**)> commands{{"compare-notes", runCompareNotes},
                                                               {"editor-repaint", runEditorRepaintBench},
                                                               {"sfz", runSfzBench},
                                                               {"sfz-parse", runSfzParserBench},
                                                               {"sfz-memory", runSfzMemoryBench},
                                                               {"sfz-stream", runSfzStreamBench},
                                                               {"sfz-load-child", runSfzLoadChild},
                                                               {"kit-banks", runKitBanks},
                                                               {"level-db", runLevelDb},
                                                               {"pitch-track", runPitchTrack},
                                                               {"balance-db", runBalanceDb},
                                                               {"library", runLibraryBench},
                                                               {"import", runImportBench},
                                                               {"session", runSessionBench},
                                                               {"search", runInstrumentSearchBench},
                                                               {"xml", runXmlBench}};
    if (argc < 2 || commands.count(argv[1]) == 0)
    {
        std::cerr << "usage: corvilane_bench";
        for (const auto& [name, run] : commands)
            std::cerr << " " << name;
        std::cerr << std::endl;
        return 2;
    }
    return commands.at(argv[1])(argc, argv);
}
