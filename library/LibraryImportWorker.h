#pragma once

// The library's import worker: one thread that runs queued imports in order, publishes their
// progress and stops the running one when asked. The import itself (what is copied, where, and
// what is deleted on failure) is the library's; this class owns only the thread, the queue, the
// cancellation and the progress.
//
// Threads: enqueue, cancelAll, getProgress and isBusy from any thread; the run function on the
// worker thread only. Locks: one small lock of its own for the queue and the progress, never held
// while an import runs, so a reader waits at most for a copy of a few numbers.

#include "library/ImportProgress.h"

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class LibraryImportWorker
{
public:
    struct Request
    {
        juce::File file;
        bool loadAfterImport = false;
    };
    enum class Outcome
    {
        succeeded,
        failed,
        cancelled
    };
    // Runs one import on the worker thread, reporting through the control it is given.
    using RunImport = std::function<Outcome(const Request&, ImportControl&)>;

    explicit LibraryImportWorker(RunImport runImport);
    // Cancels what runs and what waits, then joins the thread.
    ~LibraryImportWorker();

    // Any thread. Appends the requests in order; starts the thread when it is not running.
    void enqueue(const std::vector<Request>& requests);
    // Any thread. Drops the queue and asks the running import to stop at its next block.
    void cancelAll();
    // Any thread. Cancels everything and waits until the worker thread has ended. The worker can be
    // used again afterwards.
    void stop();
    // Any thread. Waits until nothing runs or waits; false when the time ran out.
    bool waitUntilIdle(int timeoutMilliseconds);

    ImportProgress getProgress() const;
    bool isBusy() const;

private:
    class Control;
    void runQueue();

    RunImport run;

    mutable std::mutex lock;
    std::condition_variable idleChanged;
    std::deque<Request> queue;
    ImportProgress progress;
    bool running = false;
    bool threadActive = false;
    std::atomic<bool> cancelRequested{false};
    std::thread thread;
};
