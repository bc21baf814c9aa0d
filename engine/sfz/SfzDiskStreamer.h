#pragma once

// The disk thread of a streaming SFZ instrument: reads, ahead of every streamed voice, the frames
// beyond its sample's head into the voice's slot of the stream pool. One per loaded state that
// streams; it owns its thread and its file readers, and its destructor stops and joins the thread, so
// the state it reads for is never freed under it.
//
// A file that vanished, shrank or changed since the load is not read: the voices that need it stay
// silent, and the debug log gets one line for it (from this thread, never from the audio thread).

#include "engine/sfz/SfzFrameReading.h"
#include "engine/sfz/SfzSampleData.h"
#include "engine/sfz/SfzStreamPool.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class SfzDiskStreamer
{
public:
    // Loading thread. Starts the thread at once; the samples and the pool must outlive this object.
    SfzDiskStreamer(const std::vector<std::shared_ptr<const SfzSampleData>>& streamedSamples,
                    SfzStreamPool& pool);
    ~SfzDiskStreamer();

    SfzDiskStreamer(const SfzDiskStreamer&) = delete;
    SfzDiskStreamer& operator=(const SfzDiskStreamer&) = delete;

    // Any thread but audio: wakes the thread now instead of at its next look (an offline render that
    // waits for a chunk).
    void wake();

    // Tests: while held, the thread reads nothing, as a disk that does not answer would.
    void holdForTesting(bool held) noexcept { heldForTesting.store(held); }

private:
    struct SlotProgress
    {
        std::uint32_t generation = 0;
        int nextChunk = 0;
    };

    void run();
    // One chunk for every slot that has room for one; true when any was read.
    bool fillOnePass();
    bool fillChunk(int slot, const SfzStreamPool::Request& request, int chunk);
    juce::AudioFormatReader* readerFor(int streamIndex);
    void closeLeastRecentlyUsedReader();

    const std::vector<std::shared_ptr<const SfzSampleData>>& samples;
    SfzStreamPool& pool;
    juce::AudioFormatManager formats;
    SfzFrameScratch scratch;
    std::vector<SlotProgress> progress;
    // Readers stay open between chunks, up to a limit that keeps the process far from its file limit.
    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
    std::vector<std::uint64_t> readerLastUse;
    std::vector<bool> unreadable; // logged once, then never tried again
    int openReaders = 0;
    std::uint64_t useCounter = 0;

    std::atomic<bool> stopping{false};
    std::atomic<bool> heldForTesting{false};
    std::mutex wakeMutex;
    std::condition_variable wakeCondition;
    bool wakeRequested = false;
    std::thread thread;
};
