#pragma once

// The buffers streamed voices read from: one slot per voice of the pool, each a ring of chunks that the
// disk thread (SfzDiskStreamer) fills ahead of the voice's play position. Sized once at load, so
// neither side ever allocates.
//
// Who writes what (no locks; the engine lock is held by the audio side only):
//   audio thread  a slot's request (which sample, from which frame) when its voice starts or stops, and
//                 its progress (the frame the voice has read up to) after each render
//   disk thread   a chunk's values, then its tag (which request and which chunk it holds)
// A chunk is read only once its tag names the reader's own request, and rewritten only once the
// request's progress has passed it; requests are numbered (a generation per slot), so a slot handed to
// a new voice never shows it what the disk read for the old one.

#include "engine/sfz/SfzSampleData.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class SfzStreamPool
{
public:
    // 8192 frames a chunk. A ring holds every chunk but the one its voice reads ahead of it: enough
    // for half a second at the fastest rate the instrument's voices can read their samples (a voice
    // two octaves up reads four times as many frames a second as at its own pitch), at least four
    // chunks (half a second of a 48 kHz sample at its own pitch), at most sixteen, so that 256 stereo
    // 16-bit voices keep within 128 MB.
    static constexpr int chunkFrames = 8192;
    static constexpr int minChunksPerSlot = 4;
    static constexpr int maxChunksPerSlot = 16;
    static constexpr double lookAheadSeconds = 0.5;
    static int chunksForReadRate(double framesPerSecond) noexcept;

    // Loading thread: slots for every voice the pool can ever have, each a ring of chunksPerSlot
    // chunks (kept within the bounds above), each chunk room for channels values of bytesPerValue
    // bytes per frame.
    SfzStreamPool(int slotCount, int channels, int bytesPerValue, int chunksPerSlot = minChunksPerSlot);

    int slotCount() const noexcept { return static_cast<int>(slots.size()); }
    int chunksPerSlot() const noexcept { return ringChunks; }
    std::size_t memoryBytes() const noexcept { return storageBytes; }

    // ---- Audio thread, engine lock held, allocation-free ----
    // The voice of this slot plays the streamed sample from streamStart (its first frame beyond the
    // head the voice may need) to streamEnd (exclusive).
    void start(int slot, int streamIndex, int streamStart, int streamEnd) noexcept;
    void stop(int slot) noexcept;
    // The voice will read nothing before this frame again: the chunks behind it may be refilled.
    void readUpTo(int slot, int frame) noexcept;
    // The chunk holding the frame, or null while the disk has not brought it in. firstOut and lastOut:
    // the frames it holds (inclusive).
    const std::uint8_t* chunkFor(int slot, int frame, int& firstOut, int& lastOut) const noexcept;
    // True when the disk could not read this voice's sample: it stays silent and nobody waits for it.
    bool hasFailed(int slot) const noexcept;
    int streamStart(int slot) const noexcept { return slots[static_cast<std::size_t>(slot)].audioStart; }
    // A voice found a frame missing: counted once per stretch of missing frames.
    void noteMissing(int slot) noexcept;
    void noteFound(int slot) noexcept { slots[static_cast<std::size_t>(slot)].starving = false; }
    int underruns() const noexcept { return underrunCount.load(std::memory_order_relaxed); }

    // Where a channel's values start inside a chunk, for values of bytesPerValue bytes.
    static std::size_t channelOffset(int channel, int bytesPerValue) noexcept
    {
        return static_cast<std::size_t>(channel) * chunkFrames * static_cast<std::size_t>(bytesPerValue);
    }

    // ---- Disk thread ----
    struct Request
    {
        std::uint32_t generation = 0;
        int streamIndex = -1; // -1: the slot is idle
        int streamStart = 0, streamEnd = 0;
    };
    // The slot's current request; false while the audio thread is changing it.
    bool readRequest(int slot, Request& requestOut) const noexcept;
    // The first frame the request's voice may still read (its stream start until it has rendered).
    int progressOf(int slot, const Request& request) const noexcept;
    // Where chunk number `chunk` of the slot's stream goes; forget it first, publish it when written.
    std::uint8_t* chunkStorage(int slot, int chunk) noexcept;
    void forgetChunk(int slot, int chunk) noexcept;
    void publishChunk(int slot, int chunk, std::uint32_t generation) noexcept;
    void markFailed(int slot, std::uint32_t generation) noexcept;

private:
    static std::uint64_t tagOf(std::uint32_t generation, int chunk) noexcept
    {
        return (static_cast<std::uint64_t>(generation) << 32) | static_cast<std::uint32_t>(chunk + 1);
    }

    struct Slot
    {
        std::atomic<std::uint32_t> generation{0};
        std::atomic<int> streamIndex{-1};
        std::atomic<int> streamStart{0}, streamEnd{0};
        std::atomic<std::uint64_t> progress{0};
        std::atomic<std::uint32_t> failedGeneration{0xffffffffu}; // no request has failed
        // The audio thread's own copies (it alone writes the atomics above them).
        std::uint32_t audioGeneration = 0;
        int audioStart = 0;
        bool starving = false;
    };

    std::atomic<std::uint64_t>& chunkTag(int slot, int chunk) const noexcept
    {
        return chunkTags[static_cast<std::size_t>(slot) * static_cast<std::size_t>(ringChunks) +
                         static_cast<std::size_t>(chunk % ringChunks)];
    }

    int ringChunks;
    std::vector<Slot> slots;
    std::size_t chunkBytes = 0, storageBytes = 0;
    std::unique_ptr<std::uint8_t[]> storage;
    // Which request and chunk each ring place holds, ringChunks per slot.
    std::unique_ptr<std::atomic<std::uint64_t>[]> chunkTags;
    std::atomic<int> underrunCount{0};
};
