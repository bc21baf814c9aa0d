#include "engine/sfz/SfzDiskStreamer.h"

#include "engine/sfz/SfzSampleLoader.h"
#include "support/DebugLog.h"

#include <chrono>

namespace
{
// How often the thread looks for work when nobody wakes it: a voice that starts plays its head from
// memory (a quarter of a second by default) while its first chunk is read, so a few milliseconds
// cost nothing.
constexpr auto lookInterval = std::chrono::milliseconds(2);
constexpr int maxOpenReaders = 64;
} // namespace

SfzDiskStreamer::SfzDiskStreamer(const std::vector<std::shared_ptr<const SfzSampleData>>& streamedSamples,
                                 SfzStreamPool& streamPool)
    : samples(streamedSamples), pool(streamPool), progress(static_cast<std::size_t>(streamPool.slotCount())),
      readers(streamedSamples.size()), readerLastUse(streamedSamples.size(), 0),
      unreadable(streamedSamples.size(), false)
{
    registerSfzSampleFormats(formats);
    thread = std::thread([this] { run(); });
}

SfzDiskStreamer::~SfzDiskStreamer()
{
    stopping.store(true);
    wake();
    thread.join();
}

void SfzDiskStreamer::wake()
{
    {
        const std::lock_guard<std::mutex> lock(wakeMutex);
        wakeRequested = true;
    }
    wakeCondition.notify_one();
}

void SfzDiskStreamer::run()
{
    while (!stopping.load())
    {
        // Keep reading while there is work: a full pass that read nothing means every voice is ahead.
        if (!heldForTesting.load() && fillOnePass())
            continue;
        std::unique_lock<std::mutex> lock(wakeMutex);
        wakeCondition.wait_for(lock, lookInterval, [this] { return wakeRequested || stopping.load(); });
        wakeRequested = false;
    }
}

bool SfzDiskStreamer::fillOnePass()
{
    bool readAny = false;
    for (int slot = 0; slot < pool.slotCount() && !stopping.load() && !heldForTesting.load(); ++slot)
    {
        SfzStreamPool::Request request;
        if (!pool.readRequest(slot, request) || request.streamIndex < 0 ||
            request.streamIndex >= static_cast<int>(samples.size()))
            continue;

        auto& slotProgress = progress[static_cast<std::size_t>(slot)];
        if (slotProgress.generation != request.generation)
            slotProgress = {request.generation, 0};

        // Room for the next chunk once the voice has left the one it would replace.
        const int oldestNeeded =
            juce::jmax(0, pool.progressOf(slot, request) - request.streamStart) / SfzStreamPool::chunkFrames;
        const int chunk = slotProgress.nextChunk;
        const juce::int64 chunkStart =
            request.streamStart + static_cast<juce::int64>(chunk) * SfzStreamPool::chunkFrames;
        if (chunk >= oldestNeeded + pool.chunksPerSlot() || chunkStart >= request.streamEnd)
            continue;

        if (fillChunk(slot, request, chunk))
            ++slotProgress.nextChunk;
        else
            slotProgress.nextChunk = std::numeric_limits<int>::max() / 2; // nothing more for this voice
        readAny = true;
    }
    return readAny;
}

bool SfzDiskStreamer::fillChunk(int slot, const SfzStreamPool::Request& request, int chunk)
{
    const auto& sample = *samples[static_cast<std::size_t>(request.streamIndex)];
    auto* reader = readerFor(request.streamIndex);
    if (reader == nullptr)
    {
        pool.markFailed(slot, request.generation);
        return false;
    }

    const int first = request.streamStart + chunk * SfzStreamPool::chunkFrames;
    const int count = juce::jmin(SfzStreamPool::chunkFrames, request.streamEnd - first);
    const int length = sample.getNumSamples();
    const int bytesPerValue = sfzBytesPerValue(sample.width());

    pool.forgetChunk(slot, chunk);
    std::uint8_t* storage = pool.chunkStorage(slot, chunk);
    SfzFrameDestination destination{sample.width(), sample.getNumChannels(), {}};
    for (int channel = 0; channel < destination.channels; ++channel)
        destination.channelData[channel] = storage + SfzStreamPool::channelOffset(channel, bytesPerValue);
    // Backwards, frames [first, first + count) of the sample are the file's [length - first - count,
    // length - first), read in reverse.
    const juce::int64 fileFrame = sample.stream.reversed ? length - first - count : first;
    if (!readSfzFrames(*reader, fileFrame, count, sample.stream.reversed, destination, scratch))
    {
        pool.markFailed(slot, request.generation);
        return false;
    }
    pool.publishChunk(slot, chunk, request.generation);
    return true;
}

juce::AudioFormatReader* SfzDiskStreamer::readerFor(int streamIndex)
{
    const auto index = static_cast<std::size_t>(streamIndex);
    readerLastUse[index] = ++useCounter;
    if (readers[index] != nullptr)
        return readers[index].get();
    if (unreadable[index])
        return nullptr;

    // A file that is gone or has another size than at the load is not the file the head came from.
    const auto& source = samples[index]->stream;
    if (source.file.getSize() == source.fileBytes)
        readers[index] = openSfzSampleReader(formats, source.file);
    if (readers[index] == nullptr)
    {
        unreadable[index] = true;
        appendDebugLog("SFZ streaming: " + source.file.getFullPathName() +
                       " is missing or changed since the load; its voices stay silent");
        return nullptr;
    }
    if (++openReaders > maxOpenReaders)
        closeLeastRecentlyUsedReader();
    return readers[index].get();
}

void SfzDiskStreamer::closeLeastRecentlyUsedReader()
{
    std::size_t oldest = readers.size();
    for (std::size_t index = 0; index < readers.size(); ++index)
        if (readers[index] != nullptr &&
            (oldest == readers.size() || readerLastUse[index] < readerLastUse[oldest]))
            oldest = index;
    if (oldest < readers.size())
    {
        readers[oldest].reset();
        --openReaders;
    }
}
