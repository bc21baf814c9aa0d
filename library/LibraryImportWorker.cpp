#include "library/LibraryImportWorker.h"

// The running import's view of the worker: it reads the cancellation flag without a lock and
// writes its progress under the worker's small lock.
class LibraryImportWorker::Control : public ImportControl
{
public:
    explicit Control(LibraryImportWorker& ownerToReportTo) : owner(ownerToReportTo) {}

    bool isCancelled() const noexcept override { return owner.cancelRequested.load(); }

    void beginCopy(const juce::String& fileName, int filesTotal, juce::int64 bytesTotal) override
    {
        const std::lock_guard<std::mutex> guard(owner.lock);
        owner.progress.fileName = fileName;
        owner.progress.filesTotal = filesTotal;
        owner.progress.bytesTotal = bytesTotal;
        owner.progress.filesDone = 0;
        owner.progress.bytesDone = 0;
    }

    void addCopiedBytes(juce::int64 bytes) override
    {
        const std::lock_guard<std::mutex> guard(owner.lock);
        // A file that grows while it is copied must not carry the figure past its total.
        owner.progress.bytesDone = std::min(owner.progress.bytesDone + bytes, owner.progress.bytesTotal);
    }

    void finishFile() override
    {
        const std::lock_guard<std::mutex> guard(owner.lock);
        owner.progress.filesDone = std::min(owner.progress.filesDone + 1, owner.progress.filesTotal);
    }

private:
    LibraryImportWorker& owner;
};

LibraryImportWorker::LibraryImportWorker(RunImport runImport) : run(std::move(runImport)) {}

LibraryImportWorker::~LibraryImportWorker()
{
    stop();
}

void LibraryImportWorker::enqueue(const std::vector<Request>& requests)
{
    if (requests.empty())
        return;
    const std::lock_guard<std::mutex> guard(lock);
    queue.insert(queue.end(), requests.begin(), requests.end());
    progress.queuedImports = static_cast<int>(queue.size());
    if (threadActive)
        return;

    // The previous thread cleared threadActive in its last locked step and needs the lock no more,
    // so this join is short and cannot wait for us.
    if (thread.joinable())
        thread.join();
    threadActive = true;
    thread = std::thread([this] { runQueue(); });
}

void LibraryImportWorker::cancelAll()
{
    const std::lock_guard<std::mutex> guard(lock);
    queue.clear();
    progress.queuedImports = 0;
    if (running)
        cancelRequested = true;
}

void LibraryImportWorker::stop()
{
    cancelAll();
    std::thread finishing;
    {
        const std::lock_guard<std::mutex> guard(lock);
        finishing = std::move(thread);
    }
    if (finishing.joinable())
        finishing.join();
}

bool LibraryImportWorker::waitUntilIdle(int timeoutMilliseconds)
{
    std::unique_lock<std::mutex> guard(lock);
    return idleChanged.wait_for(guard, std::chrono::milliseconds(timeoutMilliseconds),
                                [this] { return !running && queue.empty(); });
}

ImportProgress LibraryImportWorker::getProgress() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return progress;
}

bool LibraryImportWorker::isBusy() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return running || !queue.empty();
}

void LibraryImportWorker::runQueue()
{
    for (;;)
    {
        Request request;
        {
            const std::lock_guard<std::mutex> guard(lock);
            if (queue.empty())
            {
                running = false;
                threadActive = false;
                progress.active = false;
                idleChanged.notify_all();
                return;
            }
            request = queue.front();
            queue.pop_front();
            // A cancellation meant the import before this one; the queue it dropped is gone.
            cancelRequested = false;
            running = true;
            progress.active = true;
            progress.fileName = request.file.getFileName();
            progress.filesDone = progress.filesTotal = 0;
            progress.bytesDone = progress.bytesTotal = 0;
            progress.queuedImports = static_cast<int>(queue.size());
        }

        Control control(*this);
        const auto outcome = run(request, control);

        const std::lock_guard<std::mutex> guard(lock);
        progress.active = false;
        switch (outcome)
        {
        case Outcome::succeeded:
            ++progress.importsSucceeded;
            break;
        case Outcome::failed:
            ++progress.importsFailed;
            break;
        case Outcome::cancelled:
            ++progress.importsCancelled;
            break;
        }
        idleChanged.notify_all();
    }
}
