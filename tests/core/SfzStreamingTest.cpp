// Instruments larger than the streaming threshold keep only each sample's head in memory and read the
// rest from disk while they play. Offline, a streamed render must be the render from memory; live, a
// disk that falls behind must cost silence, never a wait.

#include "SfzTestSupport.h"

#include "engine/sfz/SfzDiskStreamer.h"
#include "engine/sfz/SfzStreamPool.h"
#include "support/DebugLog.h"

#include <chrono>
#include <thread>

namespace
{
using namespace sfztest;

constexpr int blockSize = 512;
constexpr int sampleFrames = 96000; // two seconds at 48 kHz: many chunks beyond a 50 ms head
constexpr int preloadMs = 50;

// A 16-bit stereo sample whose every frame differs from its neighbours (a slow sweep over noise), so
// a frame read from the wrong place shows.
juce::File writeTake(const TempFolder& folder, const juce::String& name, int channels = 2)
{
    std::vector<float> interleaved;
    interleaved.reserve(static_cast<std::size_t>(sampleFrames * channels));
    juce::Random random(3);
    for (int i = 0; i < sampleFrames; ++i)
    {
        const float sweep = 0.5f * std::sin(static_cast<float>(i) * 0.001f * (1.0f + i / 20000.0f));
        interleaved.push_back(sweep + (random.nextFloat() - 0.5f) * 0.2f);
        if (channels == 2)
            interleaved.push_back(-sweep + (random.nextFloat() - 0.5f) * 0.2f);
    }
    return folder.writeWav(name, interleaved, {channels, 48000, corvilane::test::WavEncoding::pcm16});
}

// An engine that streams every SFZ instrument (threshold 0) or keeps them in memory.
struct StreamingEngine : SfzEngine
{
    explicit StreamingEngine(bool streams, bool offline = true)
    {
        engine.setSfzStreaming(streams ? 0 : 1 << 20, preloadMs);
        const juce::ScopedLock lock(engine.lock);
        engine.setNonRealtime(offline);
    }

    juce::AudioBuffer<float> renderBlocks(int totalSamples)
    {
        juce::AudioBuffer<float> out(2, totalSamples);
        out.clear();
        for (int start = 0; start < totalSamples; start += blockSize)
        {
            const int length = juce::jmin(blockSize, totalSamples - start);
            const auto block = render(length);
            for (int channel = 0; channel < 2; ++channel)
                out.copyFrom(channel, start, block, channel, 0, length);
        }
        return out;
    }
};

struct PlayCase
{
    const char* name;
    const char* region;
    int notes;        // started at once, on keys and channels spread out
    int releaseAfter; // samples; 0: never released
    int totalSamples;
    const char* sample = "take.wav";
};

juce::AudioBuffer<float> play(StreamingEngine& engine, const PlayCase& c)
{
    const auto startNotes = [&](bool on)
    {
        for (int note = 0; note < c.notes; ++note)
        {
            const int channel = note / 100, key = 10 + note % 100;
            on ? engine.noteOn(channel, key, 100) : engine.noteOff(channel, key);
        }
    };
    startNotes(true);
    if (c.releaseAfter == 0)
        return engine.renderBlocks(c.totalSamples);
    auto out = engine.renderBlocks(c.releaseAfter);
    startNotes(false);
    const auto rest = engine.renderBlocks(c.totalSamples - c.releaseAfter);
    out.setSize(2, c.totalSamples, true, true);
    for (int channel = 0; channel < 2; ++channel)
        out.copyFrom(channel, c.releaseAfter, rest, channel, 0, rest.getNumSamples());
    return out;
}

TEST(SfzStreaming, OfflineStreamedRendersMatchTheRendersFromMemory)
{
    TempFolder folder;
    writeTake(folder, "take.wav");
    writeTake(folder, "mono.wav", 1);
    const PlayCase cases[] = {
        // The loop lies beyond the preload: the head grows to the loop's end, the release plays on from disk.
        {"looped", "loop_mode=loop_continuous loop_start=30000 loop_end=40000 ampeg_release=0.5", 1, 60000,
         100000},
        {"one-shot", "loop_mode=one_shot", 1, 1000, 100000},
        {"offset beyond the head", "offset=50000 ampeg_release=0.2", 1, 20000, 60000},
        {"released", "ampeg_release=0.3", 1, 30000, 80000},
        {"reversed", "direction=reverse ampeg_release=0.3", 1, 40000, 90000},
        {"end before the sample's", "end=70000", 1, 0, 90000},
        {"200 voices at once", "ampeg_release=0.1 tune=13", 200, 40000, 60000},
        {"sides narrowed", "width=40 tune=-7 ampeg_release=0.2", 1, 50000, 70000},
        {"mono", "tune=31 ampeg_release=0.2", 1, 50000, 70000, "mono.wav"},
        // The read speed changes every control step, and the disk's chunks cut the steps anywhere.
        {"vibrato and pitch envelope through a filter",
         "pitchlfo_freq=7 pitchlfo_depth=80 pitcheg_attack=0.4 pitcheg_depth=1200 cutoff=4000 "
         "ampeg_release=0.2",
         3, 50000, 70000},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto sfz =
            folder.writeText("s.sfz", juce::String("<region> sample=") + c.sample +
                                          " lokey=0 hikey=127 pitch_keycenter=60 " + c.region + "\n");
        StreamingEngine fromDisk(true), fromMemory(false);
        ASSERT_TRUE(fromDisk.load(sfz, 256)) << fromDisk.lastError;
        ASSERT_TRUE(fromMemory.load(sfz, 256)) << fromMemory.lastError;
        ASSERT_EQ(fromDisk.state().streamedSamples.size(), 1u);
        EXPECT_TRUE(fromMemory.state().streamedSamples.empty());
        EXPECT_LT(fromDisk.state().regions[0]->sampleData->getHeadFrames(), sampleFrames / 2);

        const auto streamed = play(fromDisk, c);
        const auto inMemory = play(fromMemory, c);
        EXPECT_GT(inMemory.getMagnitude(0, c.totalSamples), 0.05f);
        // The same frames through the same position arithmetic and interpolation, however the disk's
        // chunks cut the voice's runs: every sample is the same.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < c.totalSamples; ++i)
                ASSERT_EQ(streamed.getSample(channel, i), inMemory.getSample(channel, i))
                    << "channel " << channel << ", sample " << i;
        EXPECT_EQ(fromDisk.engine.getSfzStreamUnderruns(), 0);
    }
}

TEST(SfzStreaming, StarvedDiskGivesSilenceAndACountedUnderrunWithoutWaiting)
{
    TempFolder folder;
    writeTake(folder, "take.wav");
    StreamingEngine live(true, false);
    ASSERT_TRUE(live.load(folder.writeText("s.sfz", "<region> sample=take.wav pitch_keycenter=60\n")));
    auto* disk = live.state().getDiskStreamer();
    ASSERT_NE(disk, nullptr);
    disk->holdForTesting(true);

    live.noteOn(0, 60);
    // The head plays from memory; beyond it nothing has come in, and the render does not wait for it.
    const int head = live.state().regions[0]->sampleData->getHeadFrames();
    const auto starved = live.renderBlocks(head + 8 * blockSize);
    EXPECT_GT(starved.getMagnitude(0, 0, head - blockSize), 0.05f);
    EXPECT_EQ(starved.getMagnitude(0, head + 1, 8 * blockSize - 1), 0.0f);
    EXPECT_EQ(live.engine.getSfzStreamUnderruns(), 1);

    // Once the disk answers again the voice sounds again, at its own time.
    disk->holdForTesting(false);
    bool sounding = false;
    for (int attempt = 0; attempt < 200 && !sounding; ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        sounding = live.renderBlocks(blockSize).getMagnitude(0, 0, blockSize) > 0.0f;
    }
    EXPECT_TRUE(sounding);
    ASSERT_EQ(live.activeVoices().size(), 1u);

    // The count reaches the debug log once, when the instrument goes (never from the audio thread).
    live.engine.unload();
    EXPECT_TRUE(getDebugLogFile().loadFileAsString().contains("SFZ streaming: 1 underruns"));
}

TEST(SfzStreaming, VoiceTwoOctavesUpPlaysOnThroughADiskStallOfAFewHundredMilliseconds)
{
    TempFolder folder;
    writeTake(folder, "take.wav");
    StreamingEngine live(true, false);
    ASSERT_TRUE(live.load(
        folder.writeText("s.sfz", "<region> sample=take.wav lokey=48 hikey=84 pitch_keycenter=60\n")));
    auto& pool = *live.state().streamPool;
    const int head = live.state().regions[0]->sampleData->getHeadFrames();

    live.noteOn(0, 84); // two octaves up: four frames of the sample per output sample
    live.renderBlocks(64);
    ASSERT_EQ(live.state().voiceIndex(*live.activeVoices()[0]), 0);
    // Once the disk has filled the voice's ring, it stalls for 0.4 s of output (the voice reads
    // 1.6 s of its sample meanwhile): the ring read ahead must carry the voice through it.
    const int ringEnd =
        juce::jmin(head + (pool.chunksPerSlot() - 1) * SfzStreamPool::chunkFrames, sampleFrames) - 1;
    int first = 0, last = 0;
    for (int attempt = 0; attempt < 500 && pool.chunkFor(0, ringEnd, first, last) == nullptr; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_NE(pool.chunkFor(0, ringEnd, first, last), nullptr);
    live.state().getDiskStreamer()->holdForTesting(true);

    const auto out = live.renderBlocks(48000 * 4 / 10);
    EXPECT_EQ(live.engine.getSfzStreamUnderruns(), 0);
    EXPECT_GT(out.getMagnitude(0, out.getNumSamples() - blockSize, blockSize), 0.05f);
    live.state().getDiskStreamer()->holdForTesting(false);
}

TEST(SfzStreaming, RingsFollowTheHighestPitchWithinTheirBounds)
{
    TempFolder folder;
    writeTake(folder, "take.wav");
    const struct
    {
        const char* region;
        int chunks;
    } cases[] = {
        // 48 kHz at its own pitch: half a second is under three chunks.
        {"lokey=60 hikey=60 pitch_keycenter=60 bend_up=0", SfzStreamPool::minChunksPerSlot},
        // An octave and the player's two semitones of bend up: 107.7 kHz, 6.6 chunks in half a second.
        {"lokey=60 hikey=72 pitch_keycenter=60", 8},
        // Four octaves: bounded, so that 256 voices keep the pool within its memory.
        {"lokey=0 hikey=127 pitch_keycenter=60 transpose=12", SfzStreamPool::maxChunksPerSlot},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.region);
        StreamingEngine engine(true);
        ASSERT_TRUE(engine.load(
            folder.writeText("s.sfz", juce::String("<region> sample=take.wav ") + c.region + "\n")));
        EXPECT_EQ(engine.state().streamPool->chunksPerSlot(), c.chunks);
    }
}

TEST(SfzStreaming, SampleRemovedOrCutShortWhilePlayingFallsSilentWithOneLogLine)
{
    TempFolder folder;
    const auto take = folder.file("take.wav");
    const auto sfz = folder.writeText("s.sfz", "<region> sample=take.wav pitch_keycenter=60\n");
    const auto logLines = [&]
    {
        const auto log = getDebugLogFile().loadFileAsString();
        const auto line = take.getFullPathName() + " is missing or changed since the load";
        int count = 0;
        for (int at = log.indexOf(line); at >= 0; at = log.indexOf(at + 1, line))
            ++count;
        return count;
    };
    const struct
    {
        const char* name;
        bool offline, cutShort;
    } cases[] = {
        {"removed, live", false, false}, {"removed, offline", true, false}, {"cut short, live", false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeTake(folder, "take.wav");
        const int linesBefore = logLines();
        StreamingEngine engine(true, c.offline);
        ASSERT_TRUE(engine.load(sfz)) << engine.lastError;
        engine.state().getDiskStreamer()->holdForTesting(true);
        engine.noteOn(0, 60);
        if (c.cutShort)
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE(take.loadFileAsData(bytes));
            ASSERT_TRUE(take.replaceWithData(bytes.getData(), bytes.getSize() / 2));
        }
        else
        {
            ASSERT_TRUE(take.deleteFile());
        }
        engine.state().getDiskStreamer()->holdForTesting(false);

        const int head = engine.state().regions[0]->sampleData->getHeadFrames();
        const auto out = engine.renderBlocks(head + 20 * blockSize);
        EXPECT_GT(out.getMagnitude(0, 0, head - blockSize), 0.05f);
        EXPECT_EQ(out.getMagnitude(0, head + 1, 20 * blockSize - 1), 0.0f);
        // Written by the disk thread when it tried the file, which a live render does not wait for.
        for (int attempt = 0; attempt < 200 && logLines() == linesBefore; ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        engine.renderBlocks(4 * blockSize);
        EXPECT_EQ(logLines(), linesBefore + 1);

        // The next load meets the file as it is now: gone, or half as long.
        if (c.cutShort)
        {
            ASSERT_TRUE(engine.load(sfz)) << engine.lastError;
            EXPECT_LT(engine.state().regions[0]->sampleData->getNumSamples(), sampleFrames / 2 + 10);
        }
        else
        {
            EXPECT_FALSE(engine.load(sfz));
            EXPECT_TRUE(engine.lastError.contains("take.wav")) << engine.lastError;
        }
    }
}

TEST(SfzStreaming, SwitchingAndUnloadingWhileStreamedNotesSound)
{
    TempFolder folder;
    writeTake(folder, "a.wav");
    writeTake(folder, "b.wav");
    const auto first = folder.writeText("a.sfz", "<region> sample=a.wav\n");
    const auto second = folder.writeText("b.sfz", "<region> sample=b.wav direction=reverse\n");
    StreamingEngine engine(true, false);
    for (int round = 0; round < 6; ++round)
    {
        ASSERT_TRUE(engine.load(round % 2 == 0 ? first : second)) << engine.lastError;
        for (int key = 40; key < 80; ++key)
            engine.noteOn(key % 16, key);
        engine.renderBlocks(4 * blockSize);
        if (round == 3)
            engine.engine.unload();
    }
    EXPECT_EQ(engine.activeVoices().size(), 40u);
}

TEST(SfzStreaming, BelowTheThresholdEverythingStaysInMemory)
{
    TempFolder folder;
    writeTake(folder, "take.wav");
    SfzEngine engine; // the default threshold, far above this sample's 384 kB
    ASSERT_TRUE(engine.load(folder.writeText("s.sfz", "<region> sample=take.wav\n")));
    EXPECT_FALSE(engine.state().regions[0]->sampleData->isStreamed());
    EXPECT_EQ(engine.state().getDiskStreamer(), nullptr);
}
} // namespace
