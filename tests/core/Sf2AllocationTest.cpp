// The audio thread must not allocate: a dense MIDI stream through processBlock with an SF2 loaded.

#include "engine/sf2/Sf2Synth.h"
#include "plugin/PluginProcessor.h"
#include "tests/core/AllocationCounter.h"
#include "tests/core/EngineTestSupport.h"

#include <random>

namespace
{
// Blocks of busy MIDI on all 16 channels: notes, controllers (sustain, volume, pan, RPN data entry,
// all notes off), pitch bend and program changes, at random positions.
std::vector<juce::MidiBuffer> makeDenseBlocks(int blockCount, int blockSize)
{
    std::mt19937 random(1234);
    std::vector<juce::MidiBuffer> blocks(static_cast<std::size_t>(blockCount));
    for (auto& block : blocks)
    {
        for (int event = 0; event < 48; ++event)
        {
            const int channel = 1 + static_cast<int>(random() % 16);
            const int position = static_cast<int>(random() % static_cast<unsigned>(blockSize));
            const int key = 36 + static_cast<int>(random() % 48);
            switch (random() % 10)
            {
            case 0:
                block.addEvent(juce::MidiMessage::controllerEvent(channel, 64, (random() % 2) ? 127 : 0),
                               position);
                break;
            case 1:
                block.addEvent(juce::MidiMessage::pitchWheel(channel, static_cast<int>(random() % 16384)),
                               position);
                break;
            case 2:
                block.addEvent(juce::MidiMessage::controllerEvent(channel, static_cast<int>(random() % 128),
                                                                  static_cast<int>(random() % 128)),
                               position);
                break;
            case 3:
                block.addEvent(juce::MidiMessage::programChange(channel, static_cast<int>(random() % 128)),
                               position);
                break;
            case 4:
            case 5:
                block.addEvent(juce::MidiMessage::noteOff(channel, key), position);
                break;
            default:
                block.addEvent(
                    juce::MidiMessage::noteOn(channel, key, 0.3f + 0.7f * (random() % 100) / 100.0f),
                    position);
                break;
            }
        }
    }
    return blocks;
}

class Sf2RealTime : public ::testing::TestWithParam<int>
{
};

TEST_P(Sf2RealTime, ProcessBlockAllocatesNothingAfterTheFirstBlock)
{
    if (!getTimGm6mbFile().existsAsFile())
        GTEST_SKIP();
    constexpr int blockSize = 256;
    OrvalisAudioProcessor processor;
    auto* glideMode = processor.getParameters().getParameter("glideMode");
    glideMode->setValueNotifyingHost(glideMode->convertTo0to1(static_cast<float>(GetParam())));
    auto* glideTime = processor.getParameters().getParameter("glissandoTimeMs");
    glideTime->setValueNotifyingHost(glideTime->convertTo0to1(120.0f));
    processor.prepareToPlay(48000.0, blockSize);
    juce::String error;
    ASSERT_TRUE(processor.getEngine().loadSoundFont(getTimGm6mbFile(), 64, nullptr, error)) << error;

    auto blocks = makeDenseBlocks(400, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    processor.processBlock(buffer, blocks.front());

    // A third of the way through, the host raises the polyphony to its maximum: the kit's pool grows
    // on the audio thread at the next block. Two thirds through, it drops to the minimum and the
    // surplus voices fade out.
    auto* polyphony = processor.getParameters().getParameter("polyphony");
    std::int64_t allocations = 0;
    for (std::size_t index = 1; index < blocks.size(); ++index)
    {
        if (index == blocks.size() / 3)
            polyphony->setValueNotifyingHost(1.0f);
        if (index == 2 * blocks.size() / 3)
            polyphony->setValueNotifyingHost(0.0f);
        corvilane::test::startCountingAllocations();
        processor.processBlock(buffer, blocks[index]);
        allocations += corvilane::test::stopCountingAllocations();
    }
    EXPECT_EQ(allocations, 0);

    // A host may send a block four times larger than it announced: it is rendered in pieces of the
    // announced size, all of it, without growing anything.
    juce::AudioBuffer<float> oversized(2, 4 * blockSize);
    auto oversizedMidi = makeDenseBlocks(1, 4 * blockSize);
    corvilane::test::startCountingAllocations();
    processor.processBlock(oversized, oversizedMidi.front());
    EXPECT_EQ(corvilane::test::stopCountingAllocations(), 0);
    EXPECT_GT(oversized.getMagnitude(0, 3 * blockSize, blockSize), 0.0f);

    const juce::ScopedLock lock(processor.getEngine().lock);
    EXPECT_EQ(processor.getEngine().getSynth()->getVoicePoolSize(), 256);
    EXPECT_EQ(processor.getEngine().getRenderScratchSize(), static_cast<std::size_t>(2 * blockSize));
    EXPECT_EQ(processor.getEngine().getSynth()->getVoiceLimit(), 8);
    EXPECT_TRUE(std::isfinite(buffer.getMagnitude(0, blockSize)));
}

INSTANTIATE_TEST_SUITE_P(EveryGlideMode, Sf2RealTime, ::testing::Values(0, 1, 2, 3, 4));
} // namespace
