#pragma once

// How a streamed voice reads its sample (the SfzSampleReader shape): the head from memory, the rest
// from the chunks the disk thread has brought into the voice's slot. Audio thread, allocation-free.
//
// Live, a frame that is not there yet is silence (the renderer keeps the voice's time and the pool
// counts the underrun); nothing waits. Offline (the host renders faster than real time, or the render
// tool), the voice waits for the disk instead, so the render comes out as it would from memory.

#include "engine/sfz/SfzDiskStreamer.h"
#include "engine/sfz/SfzSampleReader.h"
#include "engine/sfz/SfzStreamPool.h"

#include <chrono>
#include <thread>

template <typename StoredValue, bool stereoSource> class SfzStreamFrames
{
public:
    using Value = StoredValue;
    static constexpr bool stereo = stereoSource;

    SfzStreamFrames(const SfzSampleData& data, SfzStreamPool& streamPool, SfzDiskStreamer& diskStreamer,
                    int slot, bool waitForDisk) noexcept
        : headLeft(data.channelData<Value>(0)),
          headRight(stereoSource ? data.channelData<Value>(1) : headLeft), headLast(data.getHeadFrames() - 1),
          pool(streamPool), disk(diskStreamer), slotIndex(slot), waits(waitForDisk)
    {
    }

    SfzFrameWindow<Value> windowAt(int frame) noexcept
    {
        if (frame < headLast)
            return {headLeft, headRight, 0, headLast};
        int first = 0, last = -1;
        const std::uint8_t* chunk = pool.chunkFor(slotIndex, frame, first, last);
        if (chunk == nullptr)
            return {};
        const auto* left = reinterpret_cast<const Value*>(chunk);
        const auto* right =
            stereoSource
                ? reinterpret_cast<const Value*>(chunk + SfzStreamPool::channelOffset(1, sizeof(Value)))
                : left;
        return {left, right, first, last};
    }

    bool frameAt(int index, Value& leftValue, Value& rightValue) noexcept
    {
        if (index <= headLast)
        {
            leftValue = headLeft[index];
            rightValue = headRight[index];
            return true;
        }
        int first = 0, last = -1;
        const std::uint8_t* chunk = pool.chunkFor(slotIndex, index, first, last);
        if (chunk == nullptr && waits)
            chunk = waitForChunk(index, first, last);
        if (chunk == nullptr)
            return false;
        pool.noteFound(slotIndex);
        const auto offset = static_cast<std::size_t>(index - first);
        leftValue = reinterpret_cast<const Value*>(chunk)[offset];
        rightValue = stereoSource ? reinterpret_cast<const Value*>(
                                        chunk + SfzStreamPool::channelOffset(1, sizeof(Value)))[offset]
                                  : leftValue;
        return true;
    }

    void readUpTo(double position) noexcept { pool.readUpTo(slotIndex, static_cast<int>(position)); }
    void missed() noexcept { pool.noteMissing(slotIndex); }

private:
    // Offline only. Tells the disk thread how far the voice is, so that it has room to read, and waits
    // until the chunk is in or the file has failed; a disk that never answers gives up after a while
    // rather than hanging the render.
    const std::uint8_t* waitForChunk(int index, int& first, int& last) noexcept
    {
        constexpr auto giveUpAfter = std::chrono::seconds(10);
        pool.readUpTo(slotIndex, index);
        const auto deadline = std::chrono::steady_clock::now() + giveUpAfter;
        while (std::chrono::steady_clock::now() < deadline && !pool.hasFailed(slotIndex))
        {
            if (const auto* chunk = pool.chunkFor(slotIndex, index, first, last))
                return chunk;
            disk.wake();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return nullptr;
    }

    const Value* headLeft;
    const Value* headRight;
    int headLast;
    SfzStreamPool& pool;
    SfzDiskStreamer& disk;
    int slotIndex;
    bool waits;
};
