#include "engine/sfz/SfzStreamPool.h"

#include <cmath>

int SfzStreamPool::chunksForReadRate(double framesPerSecond) noexcept
{
    // One chunk beyond the look-ahead: the one the voice is reading.
    const double ahead = std::ceil(lookAheadSeconds * framesPerSecond / chunkFrames);
    if (!(ahead < maxChunksPerSlot)) // also a rate that is NaN or infinite
        return maxChunksPerSlot;
    return juce::jlimit(minChunksPerSlot, maxChunksPerSlot, 1 + static_cast<int>(ahead));
}

SfzStreamPool::SfzStreamPool(int slotCount, int channels, int bytesPerValue, int chunksPerSlot)
    : ringChunks(juce::jlimit(minChunksPerSlot, maxChunksPerSlot, chunksPerSlot)),
      slots(static_cast<std::size_t>(slotCount)),
      chunkBytes(static_cast<std::size_t>(chunkFrames) * static_cast<std::size_t>(channels) *
                 static_cast<std::size_t>(bytesPerValue)),
      storageBytes(chunkBytes * static_cast<std::size_t>(ringChunks) * static_cast<std::size_t>(slotCount)),
      storage(new std::uint8_t[storageBytes]),
      chunkTags(new std::atomic<std::uint64_t>[static_cast<std::size_t>(slotCount) *
                                               static_cast<std::size_t>(ringChunks)])
{
    for (std::size_t index = 0;
         index < static_cast<std::size_t>(slotCount) * static_cast<std::size_t>(ringChunks); ++index)
        chunkTags[index].store(0, std::memory_order_relaxed);
}

void SfzStreamPool::start(int slot, int streamIndex, int streamStart, int streamEnd) noexcept
{
    auto& entry = slots[static_cast<std::size_t>(slot)];
    const std::uint32_t generation = ++entry.audioGeneration;
    entry.audioStart = streamStart;
    entry.starving = false;
    // The generation goes last: the disk thread reads it before and after the rest, and takes the
    // request only when both agree.
    entry.streamIndex.store(streamIndex);
    entry.streamStart.store(streamStart);
    entry.streamEnd.store(streamEnd);
    entry.generation.store(generation);
}

void SfzStreamPool::stop(int slot) noexcept
{
    auto& entry = slots[static_cast<std::size_t>(slot)];
    const std::uint32_t generation = ++entry.audioGeneration;
    entry.streamIndex.store(-1);
    entry.generation.store(generation);
}

void SfzStreamPool::readUpTo(int slot, int frame) noexcept
{
    auto& entry = slots[static_cast<std::size_t>(slot)];
    entry.progress.store((static_cast<std::uint64_t>(entry.audioGeneration) << 32) |
                             static_cast<std::uint32_t>(juce::jmax(0, frame)),
                         std::memory_order_release);
}

const std::uint8_t* SfzStreamPool::chunkFor(int slot, int frame, int& firstOut, int& lastOut) const noexcept
{
    const auto& entry = slots[static_cast<std::size_t>(slot)];
    const int relative = frame - entry.audioStart;
    if (relative < 0)
        return nullptr;
    const int chunk = relative / chunkFrames;
    if (chunkTag(slot, chunk).load(std::memory_order_acquire) != tagOf(entry.audioGeneration, chunk))
        return nullptr;
    const auto ring = static_cast<std::size_t>(chunk % ringChunks);
    firstOut = entry.audioStart + chunk * chunkFrames;
    lastOut = juce::jmin(firstOut + chunkFrames, entry.streamEnd.load(std::memory_order_relaxed)) - 1;
    return storage.get() +
           (static_cast<std::size_t>(slot) * static_cast<std::size_t>(ringChunks) + ring) * chunkBytes;
}

bool SfzStreamPool::hasFailed(int slot) const noexcept
{
    const auto& entry = slots[static_cast<std::size_t>(slot)];
    return entry.failedGeneration.load(std::memory_order_acquire) == entry.audioGeneration;
}

void SfzStreamPool::noteMissing(int slot) noexcept
{
    auto& entry = slots[static_cast<std::size_t>(slot)];
    if (!entry.starving && !hasFailed(slot))
        underrunCount.fetch_add(1, std::memory_order_relaxed);
    entry.starving = true;
}

bool SfzStreamPool::readRequest(int slot, Request& requestOut) const noexcept
{
    const auto& entry = slots[static_cast<std::size_t>(slot)];
    const std::uint32_t before = entry.generation.load();
    requestOut.streamIndex = entry.streamIndex.load();
    requestOut.streamStart = entry.streamStart.load();
    requestOut.streamEnd = entry.streamEnd.load();
    requestOut.generation = before;
    return entry.generation.load() == before;
}

int SfzStreamPool::progressOf(int slot, const Request& request) const noexcept
{
    const std::uint64_t progress =
        slots[static_cast<std::size_t>(slot)].progress.load(std::memory_order_acquire);
    if (static_cast<std::uint32_t>(progress >> 32) != request.generation)
        return request.streamStart;
    return static_cast<int>(static_cast<std::uint32_t>(progress));
}

std::uint8_t* SfzStreamPool::chunkStorage(int slot, int chunk) noexcept
{
    const auto ring = static_cast<std::size_t>(chunk % ringChunks);
    return storage.get() +
           (static_cast<std::size_t>(slot) * static_cast<std::size_t>(ringChunks) + ring) * chunkBytes;
}

void SfzStreamPool::forgetChunk(int slot, int chunk) noexcept
{
    chunkTag(slot, chunk).store(0, std::memory_order_release);
}

void SfzStreamPool::publishChunk(int slot, int chunk, std::uint32_t generation) noexcept
{
    chunkTag(slot, chunk).store(tagOf(generation, chunk), std::memory_order_release);
}

void SfzStreamPool::markFailed(int slot, std::uint32_t generation) noexcept
{
    slots[static_cast<std::size_t>(slot)].failedGeneration.store(generation, std::memory_order_release);
}
