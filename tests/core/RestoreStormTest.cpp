// Many host threads restoring sessions at once while audio runs and the state is read: the last
// request wins, no block ever sees an instrument half swapped in, nothing deadlocks. Run it under
// ThreadSanitizer too (SANITIZE=thread ./scripts/test).

#include "SessionTestSupport.h"

#include <random>

using namespace sessiontest;

namespace
{
// What the engine holds must always be one whole instrument or none at all.
bool engineIsConsistent(SoundFontEngine& engine)
{
    const juce::ScopedLock lock(engine.lock);
    const auto file = engine.getLoadedFile();
    switch (engine.getMode())
    {
    case EngineMode::None:
        return file.isEmpty() && engine.getSynth() == nullptr && engine.getSfzState() == nullptr;
    case EngineMode::SoundFont2:
        return file.endsWith(".sf2") && engine.getSynth() != nullptr && engine.getSfzState() == nullptr &&
               !engine.getPresets().empty();
    case EngineMode::Sfz:
        return file.endsWith(".sfz") && engine.getSfzState() != nullptr && engine.getSynth() == nullptr;
    }
    return false;
}

class RestoreStorm : public SessionTest
{
};
} // namespace

TEST_F(RestoreStorm, TheLastRequestWinsWhileAudioAndReadersRun)
{
    std::vector<juce::File> instruments{writeSineFont(folder, "low.sf2", 200.0),
                                        writeSineFont(folder, "mid.sf2"), writeSineSfz(folder, "pad"),
                                        writeSineFont(folder, "high.sf2", 50.0)};
    std::vector<LibraryEntry> catalogue;
    for (std::size_t index = 0; index < instruments.size(); ++index)
        catalogue.push_back({juce::String::repeatedString(juce::String(static_cast<int>(index)), 32),
                             instruments[index].getFileNameWithoutExtension(),
                             instruments[index].getFullPathName()});

    OrvalisAudioProcessor processor;
    processor.prepareToPlay(48000.0, 256);
    std::atomic<bool> running{true};
    std::atomic<int> badBlocks{0}, inconsistentEngines{0}, badStates{0}, blocks{0};

    // The host's audio callback: it holds the callback lock around processBlock and plays silence
    // while the processor is suspended.
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            for (int block = 0; running; ++block)
            {
                {
                    const juce::ScopedLock callback(processor.getCallbackLock());
                    if (processor.isSuspended())
                        buffer.clear();
                    else
                    {
                        midi.clear();
                        if (block % 40 == 0)
                            midi.addEvent(juce::MidiMessage::noteOn(1, 60 + block % 12, 0.9f), 0);
                        if (block % 40 == 20)
                            midi.addEvent(juce::MidiMessage::allNotesOff(1), 0);
                        processor.processBlock(buffer, midi);
                    }
                }
                for (int channel = 0; channel < 2; ++channel)
                    for (int sample = 0; sample < buffer.getNumSamples(); ++sample)
                        if (!std::isfinite(buffer.getSample(channel, sample)) ||
                            std::abs(buffer.getSample(channel, sample)) > 8.0f)
                        {
                            ++badBlocks;
                            channel = 2;
                            break;
                        }
                if (!engineIsConsistent(processor.getEngine()))
                    ++inconsistentEngines;
                ++blocks;
                // Leave the other threads some room, as a real audio callback does between blocks.
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });

    std::thread reader(
        [&]
        {
            while (running)
            {
                const auto state = readState(processor);
                const auto path = state["sf2Path"].toString();
                if (!state.hasType("OrvalisState") ||
                    !(path.isEmpty() ||
                      std::any_of(instruments.begin(), instruments.end(),
                                  [&](const juce::File& file) { return file.getFullPathName() == path; })))
                    ++badStates;
                const auto snapshot = processor.getUiSnapshot();
                if (snapshot.libraries.size() != catalogue.size() && !snapshot.libraries.empty())
                    ++badStates;
                std::this_thread::yield();
            }
        });

    std::vector<std::thread> hosts;
    for (int thread = 0; thread < 3; ++thread)
        hosts.emplace_back(
            [&, thread]
            {
                std::mt19937 random(static_cast<unsigned>(thread));
                for (int request = 0; request < 15; ++request)
                {
                    const auto& instrument = instruments[random() % instruments.size()];
                    applyDocument(processor, {instrument.getFullPathName(), 0, 0, catalogue});
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
                }
            });
    for (auto& host : hosts)
        host.join();

    // Issued while the storm's loads are still being worked off.
    const auto& last = instruments[1];
    applyDocument(processor, {last.getFullPathName(), 0, 0, catalogue});
    ASSERT_TRUE(waitForWorkers(processor));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    running = false;
    audio.join();
    reader.join();

    const auto snapshot = processor.getUiSnapshot();
    EXPECT_EQ(snapshot.loadedFileName, last.getFileName());
    EXPECT_EQ(snapshot.currentSoundFontPath, last.getFullPathName());
    EXPECT_EQ(snapshot.statusText, "Restored " + last.getFileName());
    EXPECT_FALSE(processor.isSuspended());
    EXPECT_EQ(badBlocks, 0);
    EXPECT_EQ(inconsistentEngines, 0);
    EXPECT_EQ(badStates, 0);
    EXPECT_GT(blocks, 0);
}
