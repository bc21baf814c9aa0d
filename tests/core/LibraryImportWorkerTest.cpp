// The library's background import: a queue run in order on a worker, progress that only rises,
// cancellation that leaves nothing behind, and a processor that can be destroyed mid-import.

#include "library/LibraryImportWorker.h"
#include "library/ImportProgress.h"
#include "plugin/PluginProcessor.h"
#include "tests/core/ImportTestSupport.h"
#include "tests/core/RecordingLibraryHost.h"
#include "tests/core/SessionTestSupport.h"
#include "tests/core/TestFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using importtest::listTree;
using importtest::writeSfz;

namespace
{
// Each test gets its own unique folder, and the library's custom storage path points at its
// "storage" child, so every copy an import makes lands where the test can list it and where
// TearDown removes it.
class ImportWorker : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        folder = createUniqueTestFolder("import-worker");
        storage = folder.getChildFile("storage");
        host = std::make_unique<RecordingLibraryHost>();
        host->library.setCustomStoragePath(storage.getFullPathName());
    }
    void TearDown() override
    {
        // The host, with the library it owns, is destroyed before the folder is deleted, so the
        // library is gone before its storage folder is removed.
        host.reset();
        folder.deleteRecursively();
    }

    InstrumentLibrary& library() { return host->library; }

    juce::File folder, storage;
    std::unique_ptr<RecordingLibraryHost> host;
};
} // namespace

// The initialiser fields read, in order: active, file name, files done, files total, bytes done,
// bytes total, imports queued. Bytes use decimal units chosen by the total, with one decimal
// place, so 25,500,000 shows as 25.5 MB and 900 as 0.9 KB; a total of one file reads "1 file", and
// the queued count is appended only when it is above zero.
TEST(ImportProgressText, ReadsAsTheStatusLineShowsIt)
{
    struct Case
    {
        ImportProgress progress;
        const char* expected;
    };
    const Case cases[] = {
        {{true, "Strings.sfz", 412, 2000, 1'200'000'000, 3'400'000'000, 0},
         "Importing Strings.sfz: 412 of 2,000 files, 1.2 of 3.4 GB"},
        {{true, "Piano.sf2", 0, 1, 0, 25'500'000, 2},
         "Importing Piano.sf2: 0 of 1 file, 0.0 of 25.5 MB (2 more queued)"},
        {{true, "Tiny.sfz", 3, 3, 900, 900, 0}, "Importing Tiny.sfz: 3 of 3 files, 0.9 of 0.9 KB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatImportProgress(c.progress), c.expected);

    // The fraction comes from bytes, 50 of 100 giving 0.5; with a byte total of zero it falls back
    // to files, 1 of 4 giving 0.25.
    ImportProgress half{true, "x", 1, 4, 50, 100, 0};
    EXPECT_DOUBLE_EQ(getImportFraction(half), 0.5);
    ImportProgress noBytes{true, "x", 1, 4, 0, 0, 0};
    EXPECT_DOUBLE_EQ(getImportFraction(noBytes), 0.25);
}

// The worker alone, with imports that run until they are told to stop: a cancellation reaches the
// running one and drops the queue, and the worker takes new work afterwards.
TEST(LibraryImportWorkerAlone, CancelStopsTheRunningImportAndDropsTheQueue)
{
    // Counts entries into the import function; staying at 1 after the cancel shows "/never" was
    // dropped, not run.
    std::atomic<int> started{0};
    LibraryImportWorker worker(
        [&](const LibraryImportWorker::Request& request, ImportControl& control)
        {
            ++started;
            // "quick" succeeds at once. Any other file announces a 100-byte copy and then polls
            // the cancel flag every millisecond, so it only ends through a cancellation.
            if (request.file.getFileName() == "quick")
                return LibraryImportWorker::Outcome::succeeded;
            control.beginCopy(request.file.getFileName(), 1, 100);
            while (!control.isCancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return LibraryImportWorker::Outcome::cancelled;
        });
    worker.enqueue({{juce::File("/slow"), false}, {juce::File("/never"), false}});
    // A bytesTotal of 100 means "/slow" is running, leaving "/never" as the single queued import.
    ASSERT_TRUE(sessiontest::waitUntil([&] { return worker.getProgress().bytesTotal == 100; }));
    EXPECT_TRUE(worker.isBusy());
    EXPECT_EQ(worker.getProgress().queuedImports, 1);

    // One call both signals the running import, which sees isCancelled and returns cancelled, and
    // empties the queue; only the running import is counted as cancelled.
    worker.cancelAll();
    ASSERT_TRUE(worker.waitUntilIdle(10000));
    EXPECT_EQ(started.load(), 1);
    EXPECT_EQ(worker.getProgress().importsCancelled, 1);

    // The cancel does not leave the worker stopped: a new request runs, and started reaching 2
    // shows it is the only one run since.
    worker.enqueue({{juce::File("/quick"), false}});
    ASSERT_TRUE(worker.waitUntilIdle(10000));
    EXPECT_EQ(worker.getProgress().importsSucceeded, 1);
    EXPECT_EQ(started.load(), 2);
}

TEST_F(ImportWorker, QueuedFilesImportInOrderAndTheLastLoads)
{
    const auto first = writeSmallSoundFont(folder.getChildFile("First.sf2"));
    const auto second = writeSfz(folder.getChildFile("Second/Second.sfz"), {"a.wav", "b.wav"});
    const auto third = writeSmallSoundFont(folder.getChildFile("Third.sf2"));
    // The text file is not an instrument: it produces no library, and the success and failure
    // counts below show it counts as neither.
    library().queueImports({first, folder.getChildFile("not an instrument.txt"), second, third});
    ASSERT_TRUE(library().waitForImports(60000));

    const auto libraries = library().getLibraries();
    ASSERT_EQ(libraries.size(), 3u);
    EXPECT_EQ(libraries[0].displayName, "First");
    EXPECT_EQ(libraries[1].displayName, "Second");
    EXPECT_EQ(libraries[2].displayName, "Third");
    // Only the last import is loaded, once, by its catalogue index 2.
    EXPECT_EQ(host->loadRequests, std::vector<int>{2});
    EXPECT_EQ(library().getStatusText(), "Imported and loaded Third.");
    const auto progress = library().getImportProgress();
    EXPECT_FALSE(progress.active);
    EXPECT_EQ(progress.importsSucceeded, 3);
    EXPECT_EQ(progress.importsFailed, 0);
}

TEST_F(ImportWorker, ProgressRisesToTheTotals)
{
    const auto instrument = importtest::writeManySampleSfz(folder.getChildFile("Big/Big.sfz"), 120, 48000);
    // A few milliseconds per file, so the copy is watched many times however fast the disk.
    library().setFileCopier(
        [](const juce::File& source, const juce::File& destination, const CopyProgress& progress)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            return copyRegularFileReporting(source, destination, progress);
        });
    library().queueImports({instrument}, false);

    std::vector<ImportProgress> seen;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    // Samples progress about every millisecond until the import ends or 60 s pass; only active
    // readings with a known file total are kept, so readings taken before the totals are counted
    // do not join the comparison.
    while (library().isImportInProgress() && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        const auto progress = library().getImportProgress();
        if (progress.active && progress.filesTotal > 0)
            seen.push_back(progress);
        juce::Thread::sleep(1);
    }
    ASSERT_FALSE(library().isImportInProgress());
    ASSERT_FALSE(seen.empty());
    // Each reading must be at least the one before it in both bytes and files, which is what "only
    // rises" means here.
    for (size_t index = 1; index < seen.size(); ++index)
    {
        EXPECT_GE(seen[index].bytesDone, seen[index - 1].bytesDone);
        EXPECT_GE(seen[index].filesDone, seen[index - 1].filesDone);
    }
    const auto& last = seen.back();
    EXPECT_EQ(last.filesTotal, 121); // the SFZ and its samples
    EXPECT_LE(last.bytesDone, last.bytesTotal);
    juce::int64 bytesOnDisk = 0;
    for (const auto& file : folder.getChildFile("Big").findChildFiles(juce::File::findFiles, true))
        bytesOnDisk += file.getSize();
    // The byte total must match exactly the size on disk of every file under Big, the SFZ and its
    // 120 samples.
    EXPECT_EQ(last.bytesTotal, bytesOnDisk);
    EXPECT_EQ(library().getImportProgress().importsSucceeded, 1);
}

TEST_F(ImportWorker, CancelInTheMiddleLeavesNothingBehind)
{
    const auto big = importtest::writeManySampleSfz(folder.getChildFile("Big/Big.sfz"), 30, 4800);
    const auto queued = writeSmallSoundFont(folder.getChildFile("Queued.sf2"));
    // This copier lets five files through and then holds; waiting for filesDone to reach 5 puts
    // the cancel in the middle of Big with files already in storage.
    library().setFileCopier(importtest::copyThenHoldUntilCancelled(5));
    library().queueImports({big, queued}, false);
    ASSERT_TRUE(sessiontest::waitUntil([&] { return library().getImportProgress().filesDone == 5; }));
    EXPECT_FALSE(listTree(storage).isEmpty()) << "the first files are copied";
    // After the cancel, storage must be empty again, no library is added, Queued.sf2 is dropped
    // rather than imported, and the source SFZ is left in place.
    library().cancelImports();
    ASSERT_TRUE(library().waitForImports(10000));

    EXPECT_TRUE(library().getLibraries().empty());
    EXPECT_TRUE(listTree(storage).isEmpty()) << listTree(storage).joinIntoString(", ");
    EXPECT_EQ(library().getStatusText(), "Cancelled the import of Big.sfz; nothing was added.");
    EXPECT_EQ(library().getImportProgress().importsCancelled, 1);
    EXPECT_TRUE(big.existsAsFile());
}

// The window's message thread only reads progress: however long the copy, it never waits on it.
TEST_F(ImportWorker, TheMessageThreadKeepsRunningDuringAnImport)
{
    // A full processor rather than a bare library, with its library pointed at this test's
    // storage.
    OrvalisAudioProcessor processor;
    processor.setCustomStoragePath(storage.getFullPathName());
    const auto instrument = importtest::writeManySampleSfz(folder.getChildFile("Big/Big.sfz"), 7, 4800);
    // Each file takes 200 ms to copy, so the import lasts 1.6 s: an import that held the calling
    // thread would show as one gap that long.
    processor.getLibrary().setFileCopier(
        [](const juce::File& source, const juce::File& destination, const CopyProgress& progress)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return copyRegularFileReporting(source, destination, progress);
        });

    // Records the longest time between two turns of the loop; each turn runs the message loop for
    // 2 ms and reads progress and the UI snapshot.
    double longestGap = 0.0;
    auto last = juce::Time::getMillisecondCounterHiRes();
    const auto deadline = last + 60000.0;
    processor.queueImports({instrument}, false);
    while (processor.isImportInProgress() && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
        (void)processor.getImportProgress();
        (void)processor.getUiSnapshot();
        const auto now = juce::Time::getMillisecondCounterHiRes();
        longestGap = std::max(longestGap, now - last);
        last = now;
    }
    ASSERT_FALSE(processor.isImportInProgress());
    EXPECT_EQ(processor.getLibraries().size(), 1u);
    // Generous for a loaded machine, and far below the import's 1.6 s.
    EXPECT_LT(longestGap, 500.0);
}

TEST_F(ImportWorker, DestroyingTheProcessorMidImportStopsPromptlyAndLeavesNothing)
{
    const auto instrument = importtest::writeManySampleSfz(folder.getChildFile("Big/Big.sfz"), 30, 4800);
    {
        // Leaving this scope destroys the processor while the copier holds mid-import; the test
        // only gets past it if destruction ends the held import.
        OrvalisAudioProcessor processor;
        processor.setCustomStoragePath(storage.getFullPathName());
        processor.getLibrary().setFileCopier(importtest::copyThenHoldUntilCancelled(5));
        processor.queueImports({instrument}, false);
        ASSERT_TRUE(sessiontest::waitUntil([&] { return processor.getImportProgress().filesDone == 5; }));
    }
    EXPECT_TRUE(listTree(storage).isEmpty());
    // A fresh host reads the saved global state; an empty catalogue shows the interrupted import
    // was not recorded.
    RecordingLibraryHost reopened;
    reopened.library.loadGlobalLibraryState();
    EXPECT_TRUE(reopened.library.getLibraries().empty());
}
