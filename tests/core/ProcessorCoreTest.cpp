#include "plugin/ParameterLayout.h"
#include "plugin/PluginProcessor.h"
#include "support/DebugLog.h"

#include <gtest/gtest.h>

namespace
{
struct ParameterCase
{
    const char* id;
    const char* name;
    float minimum, maximum, step, defaultValue;
};

class ProcessorParameters : public ::testing::TestWithParam<ParameterCase>
{
};

TEST_P(ProcessorParameters, HaveTheirNameRangeStepAndDefault)
{
    OrvalisAudioProcessor processor;
    const auto& expected = GetParam();
    auto* parameter = processor.getParameters().getParameter(expected.id);
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->getName(100), juce::String(expected.name));
    const auto& range = parameter->getNormalisableRange();
    EXPECT_FLOAT_EQ(range.start, expected.minimum);
    EXPECT_FLOAT_EQ(range.end, expected.maximum);
    EXPECT_FLOAT_EQ(range.interval, expected.step);
    EXPECT_FLOAT_EQ(range.skew, 1.0f);
    EXPECT_FLOAT_EQ(parameter->convertFrom0to1(parameter->getDefaultValue()), expected.defaultValue);
    EXPECT_EQ(parameter->getLabel(), juce::String());
    EXPECT_EQ(parameter->getParameterID(), juce::String(expected.id));
}

INSTANTIATE_TEST_SUITE_P(
    AllSeven, ProcessorParameters,
    ::testing::Values(ParameterCase{"masterVolume", "Master Volume", 0.0f, 1.5f, 0.01f, 0.85f},
                      ParameterCase{"polyphony", "Polyphony", 8.0f, 256.0f, 1.0f, 64.0f},
                      ParameterCase{"transpose", "Transpose", -24.0f, 24.0f, 1.0f, 0.0f},
                      ParameterCase{"pitchBendRange", "Pitch Bend Range", 0.0f, 24.0f, 1.0f, 2.0f},
                      ParameterCase{"glissandoTimeMs", "Glissando", 0.0f, 2000.0f, 10.0f, 0.0f},
                      ParameterCase{"glideMode", "Glide Mode", 0.0f, 4.0f, 1.0f, 0.0f},
                      ParameterCase{"sweepOffsetSemitones", "Sweep Offset", -24.0f, 24.0f, 1.0f, -2.0f}));

TEST(ProcessorCore, CreatesParametersInOrderWithTheGlideModeChoices)
{
    OrvalisAudioProcessor processor;
    const auto& parameters = processor.getParameters().processor.getParameters();
    const juce::StringArray expectedOrder{"masterVolume",        "polyphony",       "transpose",
                                          "pitchBendRange",      "glissandoTimeMs", "glideMode",
                                          "sweepOffsetSemitones"};
    ASSERT_EQ(parameters.size(), expectedOrder.size());
    for (int index = 0; index < parameters.size(); ++index)
        EXPECT_EQ(dynamic_cast<juce::AudioProcessorParameterWithID*>(parameters[index])->paramID,
                  expectedOrder[index]);

    auto* choice =
        dynamic_cast<juce::AudioParameterChoice*>(processor.getParameters().getParameter("glideMode"));
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->choices, juce::StringArray({"Sweep", "Slide", "Legato", "Always", "Stepped"}));
    EXPECT_NE(dynamic_cast<juce::AudioParameterInt*>(processor.getParameters().getParameter("polyphony")),
              nullptr);
    EXPECT_EQ(processor.getParameters().state.getType().toString(), "OrvalisState");
}

TEST(ProcessorCore, AnswersTheHostsFixedQuestions)
{
    OrvalisAudioProcessor processor;
    EXPECT_EQ(processor.getName(), "corvilane");
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_FALSE(processor.isMidiEffect());
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_EQ(processor.getNumPrograms(), 1);
    processor.setCurrentProgram(3);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    processor.changeProgramName(0, "renamed");
    EXPECT_EQ(processor.getProgramName(0), juce::String());
    EXPECT_EQ(processor.getStatusText(), "Import an SF2 or SFZ to get started.");
    EXPECT_FALSE(processor.supportsDoublePrecisionProcessing());

    ASSERT_EQ(processor.getBusCount(true), 0);
    ASSERT_EQ(processor.getBusCount(false), 1);
    auto* output = processor.getBus(false, 0);
    EXPECT_EQ(output->getName(), "Output");
    EXPECT_EQ(output->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE(output->isEnabledByDefault());
}

TEST(ProcessorCore, AcceptsMonoAndStereoOutputsOnly)
{
    OrvalisAudioProcessor processor;
    const auto layoutWith = [](juce::AudioChannelSet output)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add(output);
        return layout;
    };
    EXPECT_TRUE(processor.checkBusesLayoutSupported(layoutWith(juce::AudioChannelSet::mono())));
    EXPECT_TRUE(processor.checkBusesLayoutSupported(layoutWith(juce::AudioChannelSet::stereo())));
    EXPECT_FALSE(processor.checkBusesLayoutSupported(layoutWith(juce::AudioChannelSet::create5point1())));
    EXPECT_FALSE(processor.checkBusesLayoutSupported(layoutWith(juce::AudioChannelSet::disabled())));
    EXPECT_FALSE(processor.checkBusesLayoutSupported(juce::AudioProcessor::BusesLayout{}));
}

TEST(ProcessorCore, PrepareWithZeroRateAndBlockFallsBackAndLogsTheRawValues)
{
    OrvalisAudioProcessor processor;
    processor.prepareToPlay(0.0, 0);
    {
        const juce::ScopedLock lock(processor.getEngine().lock);
        EXPECT_EQ(processor.getEngine().getSampleRate(), 44100.0);
        EXPECT_EQ(processor.getEngine().getBlockSize(), 1);
        EXPECT_EQ(processor.getEngine().getRenderScratchSize(), 2u);
    }
    EXPECT_TRUE(
        getDebugLogFile().loadFileAsString().contains("] prepareToPlay sampleRate=0.00 blockSize=0\n"));

    processor.prepareToPlay(48000.0, 512);
    EXPECT_TRUE(
        getDebugLogFile().loadFileAsString().contains("] prepareToPlay sampleRate=48000.00 blockSize=512\n"));
}

void setPlainValue(OrvalisAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getParameters().getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

TEST(ProcessorCore, SyncCopiesEveryParameterIntoTheEngine)
{
    OrvalisAudioProcessor processor;
    setPlainValue(processor, "masterVolume", 1.2f);
    setPlainValue(processor, "polyphony", 100.0f);
    setPlainValue(processor, "transpose", -5.0f);
    setPlainValue(processor, "pitchBendRange", 12.0f);
    setPlainValue(processor, "glissandoTimeMs", 250.0f);
    setPlainValue(processor, "glideMode", 4.0f);
    setPlainValue(processor, "sweepOffsetSemitones", 3.0f);
    processor.syncParametersToEngine();

    auto& engine = processor.getEngine();
    const juce::ScopedLock lock(engine.lock);
    EXPECT_FLOAT_EQ(engine.getMasterVolume(), 1.2f);
    EXPECT_EQ(engine.getMaxVoices(), 100);
    EXPECT_FLOAT_EQ(engine.getTransposeSemitones(), -5.0f);
    EXPECT_FLOAT_EQ(engine.getPitchBendRange(), 12.0f);
    EXPECT_FLOAT_EQ(engine.getGlissandoTimeMs(), 250.0f);
    EXPECT_EQ(engine.getGlideMode(), 4);
    EXPECT_FLOAT_EQ(engine.getSweepOffsetSemitones(), 3.0f);
}

struct ClampCase
{
    const char* what;
    void (*apply)(SoundFontEngine&, float);
    float (*read)(const SoundFontEngine&);
    float input, expected;
};

class EngineSetterClamps : public ::testing::TestWithParam<ClampCase>
{
};

TEST_P(EngineSetterClamps, KeepValuesInRange)
{
    SoundFontEngine engine;
    const juce::ScopedLock lock(engine.lock);
    GetParam().apply(engine, GetParam().input);
    EXPECT_FLOAT_EQ(GetParam().read(engine), GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    AllSetters, EngineSetterClamps,
    ::testing::Values(
        ClampCase{"volume above 2", [](SoundFontEngine& e, float v) { e.setMasterVolume(v); },
                  [](const SoundFontEngine& e) { return e.getMasterVolume(); }, 3.0f, 2.0f},
        ClampCase{"volume below 0", [](SoundFontEngine& e, float v) { e.setMasterVolume(v); },
                  [](const SoundFontEngine& e) { return e.getMasterVolume(); }, -1.0f, 0.0f},
        ClampCase{"polyphony below 1",
                  [](SoundFontEngine& e, float v) { e.setPolyphony(static_cast<int>(v)); },
                  [](const SoundFontEngine& e) { return static_cast<float>(e.getMaxVoices()); }, 0.0f, 1.0f},
        ClampCase{"transpose above 24", [](SoundFontEngine& e, float v) { e.setTranspose(v); },
                  [](const SoundFontEngine& e) { return e.getTransposeSemitones(); }, 30.0f, 24.0f},
        ClampCase{"transpose below -24", [](SoundFontEngine& e, float v) { e.setTranspose(v); },
                  [](const SoundFontEngine& e) { return e.getTransposeSemitones(); }, -30.0f, -24.0f},
        ClampCase{"bend range below 0", [](SoundFontEngine& e, float v) { e.setPitchBendRange(v); },
                  [](const SoundFontEngine& e) { return e.getPitchBendRange(); }, -1.0f, 0.0f},
        ClampCase{"bend range above 24", [](SoundFontEngine& e, float v) { e.setPitchBendRange(v); },
                  [](const SoundFontEngine& e) { return e.getPitchBendRange(); }, 48.0f, 24.0f},
        ClampCase{"glide time above 2000", [](SoundFontEngine& e, float v) { e.setGlissandoTimeMs(v); },
                  [](const SoundFontEngine& e) { return e.getGlissandoTimeMs(); }, 5000.0f, 2000.0f},
        ClampCase{"glide time below 0", [](SoundFontEngine& e, float v) { e.setGlissandoTimeMs(v); },
                  [](const SoundFontEngine& e) { return e.getGlissandoTimeMs(); }, -5.0f, 0.0f},
        ClampCase{"sweep offset below -24", [](SoundFontEngine& e, float v) { e.setSweepOffsetSemitones(v); },
                  [](const SoundFontEngine& e) { return e.getSweepOffsetSemitones(); }, -25.0f, -24.0f},
        ClampCase{"glide mode 5 becomes Sweep",
                  [](SoundFontEngine& e, float v) { e.setGlideMode(static_cast<int>(v)); },
                  [](const SoundFontEngine& e) { return static_cast<float>(e.getGlideMode()); }, 5.0f, 0.0f},
        ClampCase{"glide mode -1 becomes Sweep",
                  [](SoundFontEngine& e, float v) { e.setGlideMode(static_cast<int>(v)); },
                  [](const SoundFontEngine& e) { return static_cast<float>(e.getGlideMode()); }, -1.0f, 0.0f},
        ClampCase{
            "glide mode 3 kept", [](SoundFontEngine& e, float v) { e.setGlideMode(static_cast<int>(v)); },
            [](const SoundFontEngine& e) { return static_cast<float>(e.getGlideMode()); }, 3.0f, 3.0f}));

TEST(ProcessorCore, StatusFromAnotherThreadIsStoredAtOnceAndBroadcastOnlyFromTheMessageThread)
{
    struct Listener : juce::ChangeListener
    {
        std::thread::id callbackThread;
        int calls = 0;
        void changeListenerCallback(juce::ChangeBroadcaster*) override
        {
            callbackThread = std::this_thread::get_id();
            ++calls;
        }
    } listener;

    OrvalisAudioProcessor processor;
    processor.addChangeListener(&listener);
    std::thread worker(
        [&]
        {
            processor.setStatusText("Loading Strings...");
            processor.setStatusText("Ready: [0:0] Strings");
        });
    worker.join();
    EXPECT_EQ(processor.getStatusText(), "Ready: [0:0] Strings");
    EXPECT_EQ(listener.calls, 0);

    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(listener.callbackThread, std::this_thread::get_id());
    processor.removeChangeListener(&listener);
    EXPECT_TRUE(getDebugLogFile().loadFileAsString().contains("] status: Ready: [0:0] Strings\n"));
}
} // namespace
