#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
TEST(ProcessBlock, WithNothingLoadedGivesSilenceAndDiscardsMidi)
{
    OrvalisAudioProcessor processor;
    processor.prepareToPlay(48000.0, 256);

    juce::AudioBuffer<float> buffer(2, 256);
    for (int channel = 0; channel < 2; ++channel)
        for (int sample = 0; sample < 256; ++sample)
            buffer.setSample(channel, sample, 0.5f);

    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
    midi.addEvent(juce::MidiMessage::noteOn(1, 64, 0.8f), 500);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 100), -20);

    processor.processBlock(buffer, midi);
    EXPECT_TRUE(midi.isEmpty());
    EXPECT_EQ(buffer.getMagnitude(0, 256), 0.0f);
}

TEST(ProcessBlock, ParameterChangesReachTheEngineAtTheNextBlock)
{
    OrvalisAudioProcessor processor;
    processor.prepareToPlay(44100.0, 64);
    auto* volume = processor.getParameters().getParameter("masterVolume");
    volume->setValueNotifyingHost(volume->convertTo0to1(0.3f));

    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);

    const juce::ScopedLock lock(processor.getEngine().lock);
    EXPECT_FLOAT_EQ(processor.getEngine().getMasterVolume(), 0.3f);
}
} // namespace
