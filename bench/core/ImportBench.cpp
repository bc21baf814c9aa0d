#include "bench/core/ImportBench.h"

#include "library/LibraryImport.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>
#include <vector>

namespace
{
constexpr int sampleCount = 2000;
constexpr int framesPerSample = 50000; // 16-bit mono: 100 KB each, 200 MB in all

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One WAV's bytes; every sample gets the same bytes with its index stamped into the data, which is
// enough for a copy benchmark and quick to write.
juce::MemoryBlock makeWavBytes()
{
    juce::MemoryOutputStream out;
    const auto dataBytes = static_cast<juce::uint32>(framesPerSample * 2);
    out.write("RIFF", 4);
    out.writeInt(static_cast<int>(36 + dataBytes));
    out.write("WAVEfmt ", 8);
    out.writeInt(16);
    out.writeShort(1);   // PCM
    out.writeShort(1);   // mono
    out.writeInt(48000); // rate
    out.writeInt(96000); // bytes per second
    out.writeShort(2);   // block align
    out.writeShort(16);  // bits
    out.write("data", 4);
    out.writeInt(static_cast<int>(dataBytes));
    for (int frame = 0; frame < framesPerSample; ++frame)
        out.writeShort(static_cast<short>((frame * 37) % 20000 - 10000));
    return out.getMemoryBlock();
}

// Library/Inst/Big.sfz playing ../Samples/gNN/sNNNN.wav; returns the SFZ and the total bytes.
juce::File writeInstrument(const juce::File& root, juce::int64& totalBytes)
{
    auto wav = makeWavBytes();
    juce::String sfz;
    totalBytes = 0;
    for (int index = 0; index < sampleCount; ++index)
    {
        const auto relative = juce::String::formatted("Samples/g%02d/s%04d.wav", index / 100, index);
        const auto file = root.getChildFile(relative);
        file.getParentDirectory().createDirectory();
        std::memcpy(static_cast<char*>(wav.getData()) + 44, &index, sizeof(index));
        file.replaceWithData(wav.getData(), wav.getSize());
        totalBytes += static_cast<juce::int64>(wav.getSize());
        sfz << "<region> sample=../" << relative << " key=" << (index % 128)
            << " seq_length=16 seq_position=" << (index / 128 % 16 + 1) << "\n";
    }
    const auto instrument = root.getChildFile("Inst/Big.sfz");
    instrument.getParentDirectory().createDirectory();
    instrument.replaceWithText(sfz);
    totalBytes += instrument.getSize();
    return instrument;
}

double copyWithCp(const juce::File& source, const juce::File& destination)
{
    const auto command = "cp -r '" + source.getFullPathName() + "' '" + destination.getFullPathName() + "'";
    const auto start = Clock::now();
    if (std::system(command.toRawUTF8()) != 0)
        return -1.0;
    return secondsSince(start);
}

// Calls a catalogue reader in a loop while the import runs; a call that takes long was waiting
// for the catalogue lock.
struct LockProbe
{
    explicit LockProbe(const OrvalisAudioProcessor& processorToProbe) : processor(processorToProbe)
    {
        thread = std::thread([this] { run(); });
    }
    void stop()
    {
        running = false;
        thread.join();
    }
    void run()
    {
        while (running)
        {
            const auto start = Clock::now();
            (void)processor.getSelectedLibraryIndex();
            const double waited = secondsSince(start);
            longestWait = std::max(longestWait, waited);
            if (waited > 20e-6) // more than a scheduling hiccup: it was blocked
                totalWait += waited;
            std::this_thread::yield();
        }
    }

    const OrvalisAudioProcessor& processor;
    std::atomic<bool> running{true};
    double longestWait = 0.0, totalWait = 0.0;
    std::thread thread;
};
} // namespace

int runImportBench(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const auto work = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("corvilane-import-bench-" + juce::Uuid().toString());
    const auto source = work.getChildFile("Library");
    juce::int64 totalBytes = 0;
    const auto generationStart = Clock::now();
    const auto instrument = writeInstrument(source, totalBytes);
    const double megabytes = static_cast<double>(totalBytes) / 1.0e6;
    std::cout << "Generated " << sampleCount << " samples, " << juce::String(megabytes, 1) << " MB in "
              << juce::String(secondsSince(generationStart), 2) << " s" << std::endl;

    std::vector<double> cpSeconds, stageSeconds, importSeconds, longestWaits, totalWaits, idleLongest,
        idleTotal, workerSeconds, messageStalls;
    bool ok = true;
    for (int run = 0; run < runs && ok; ++run)
    {
        const auto target = work.getChildFile("run" + juce::String(run));
        target.createDirectory();

        const double cp = copyWithCp(source, target.getChildFile("cp"));
        ok = cp > 0.0;
        cpSeconds.push_back(cp);

        std::vector<juce::File> files;
        juce::File importFolder, staged;
        juce::String error;
        const auto stageStart = Clock::now();
        ok = ok && collectRequiredImportFiles(instrument, files, error) &&
             stageImportFiles(instrument, files, target.getChildFile("staged"), juce::Uuid().toString(),
                              importFolder, staged, error);
        stageSeconds.push_back(secondsSince(stageStart));

        OrvalisAudioProcessor processor;
        processor.setCustomStoragePath(target.getChildFile("imported").getFullPathName());
        {
            // The same reader while nothing else runs, as long as the import will take: what is
            // left of a long wait beyond this is the import holding the lock.
            LockProbe idle(processor);
            std::this_thread::sleep_for(std::chrono::duration<double>(stageSeconds.back()));
            idle.stop();
            idleLongest.push_back(idle.longestWait);
            idleTotal.push_back(idle.totalWait);
        }
        LockProbe probe(processor);
        const auto importStart = Clock::now();
        ok = ok && processor.importSoundFont(instrument, false);
        importSeconds.push_back(secondsSince(importStart));
        probe.stop();
        longestWaits.push_back(probe.longestWait);
        totalWaits.push_back(probe.totalWait);
        if (!ok)
            std::cerr << "import failed: " << (error.isNotEmpty() ? error : processor.getStatusText())
                      << std::endl;

        // The window's way: queued on the import worker while the message loop keeps running;
        // the longest gap between two turns of the loop is what a user would feel as a stall.
        processor.setCustomStoragePath(target.getChildFile("queued").getFullPathName());
        const auto succeededBefore = processor.getImportProgress().importsSucceeded;
        const auto workerStart = Clock::now();
        processor.queueImports({instrument}, false);
        double longestStall = 0.0;
        auto lastTurn = Clock::now();
        while (processor.isImportInProgress())
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
            (void)processor.getImportProgress();
            const auto now = Clock::now();
            longestStall = std::max(longestStall, std::chrono::duration<double>(now - lastTurn).count());
            lastTurn = now;
        }
        workerSeconds.push_back(secondsSince(workerStart));
        messageStalls.push_back(longestStall);
        ok = ok && processor.getImportProgress().importsSucceeded == succeededBefore + 1;
        target.deleteRecursively();
    }
    work.deleteRecursively();
    if (!ok)
        return 1;

    const auto rate = [&](double seconds)
    {
        return juce::String(juce::roundToInt(megabytes / seconds));
    };
    const auto milliseconds = [](double seconds)
    {
        return juce::String(seconds * 1000.0, 3);
    };
    const auto versusCp = [&](double seconds)
    {
        return juce::String(median(cpSeconds) / seconds, 2);
    };
    std::cout << "Import of an SFZ with " << sampleCount << " samples (median of " << runs << " runs)\n";
    std::cout << "  cp -r           " << juce::String(median(cpSeconds), 3) << " s  "
              << rate(median(cpSeconds)) << " MB/s\n";
    std::cout << "  staging copy    " << juce::String(median(stageSeconds), 3) << " s  "
              << rate(median(stageSeconds)) << " MB/s  (" << versusCp(median(stageSeconds))
              << "x cp speed)\n";
    std::cout << "  whole import    " << juce::String(median(importSeconds), 3) << " s  "
              << rate(median(importSeconds)) << " MB/s  (" << versusCp(median(importSeconds))
              << "x cp speed)\n";
    std::cout << "  import worker   " << juce::String(median(workerSeconds), 3) << " s  "
              << rate(median(workerSeconds)) << " MB/s  (" << versusCp(median(workerSeconds))
              << "x cp speed); longest message-thread stall " << milliseconds(median(messageStalls))
              << " ms (aim: a few ms)\n";
    std::cout << "  catalogue lock  reader waits during the import: longest "
              << milliseconds(median(longestWaits)) << " ms, total " << milliseconds(median(totalWaits))
              << " ms (target < 1 ms)\n";
    std::cout << "                  same reader, no import running:  longest "
              << milliseconds(median(idleLongest)) << " ms, total " << milliseconds(median(idleTotal))
              << " ms (scheduling noise)" << std::endl;
    return 0;
}
