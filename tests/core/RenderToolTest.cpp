// The render tool as a user meets it: run the built binary and read what it says.

#include "plugin/PluginProcessor.h"
#include "support/Sf2Writer.h"
#include "tests/core/TestFolders.h"
#include "tests/core/ToolProcess.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
ToolResult runRenderTool(const juce::StringArray& arguments)
{
    juce::StringArray command{CORVILANE_RENDER_TOOL};
    command.addArray(arguments);
    return runToolProcess(command);
}

class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = createUniqueTestFolder("render-tool");
        midiFile = folder.getChildFile("song.mid");
        juce::MidiMessageSequence track;
        track.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0.0);
        track.addEvent(juce::MidiMessage::noteOff(1, 60), 480.0);
        juce::MidiFile file;
        file.setTicksPerQuarterNote(480);
        file.addTrack(track);
        juce::FileOutputStream stream(midiFile);
        file.writeTo(stream);
        stream.flush();
        instrument = folder.getChildFile("broken.sf2");
        instrument.replaceWithText("this is not a SoundFont");
        output = folder.getChildFile("out.wav");
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder, midiFile, instrument, output;
};

TEST_F(RenderTool, RendersTheSongAndItsTailToAStereoFloatWav)
{
    const auto soundFont = juce::File(CORVILANE_SOUNDFONT_DIR).getChildFile("TimGM6mb.sf2");
    if (!soundFont.existsAsFile())
        GTEST_SKIP();
    const auto result =
        runRenderTool({"--instrument", soundFont.getFullPathName(), "--midi", midiFile.getFullPathName(),
                       "--out", output.getFullPathName(), "--rate", "44100", "--block", "100", "--tail", "1",
                       "--param", "transpose=-12"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(result.output.contains("x real time")) << result.output;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(new juce::FileInputStream(output), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->bitsPerSample, 32u);
    EXPECT_TRUE(reader->usesFloatingPointData);
    EXPECT_EQ(reader->sampleRate, 44100.0);
    // One beat at 120 bpm (the default tempo), then the one-second tail.
    EXPECT_EQ(reader->lengthInSamples, 22050 + 44100);
    juce::AudioBuffer<float> audio(2, static_cast<int>(reader->lengthInSamples));
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    EXPECT_GT(audio.getMagnitude(0, 0, 22050), 0.01f);
}

// The render tool works offline: a streamed SFZ instrument waits for the disk and comes out as the
// same instrument rendered from memory.
TEST_F(RenderTool, StreamedSfzRendersAsFromMemory)
{
    juce::AudioBuffer<float> take(2, 96000);
    juce::Random random(5);
    for (int i = 0; i < take.getNumSamples(); ++i)
    {
        take.setSample(0, i, 0.4f * std::sin(i * 0.01f) + 0.1f * (random.nextFloat() - 0.5f));
        take.setSample(1, i, 0.3f * std::sin(i * 0.013f));
    }
    {
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream>(folder.getChildFile("take.wav"));
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), 48000.0, 2, 16, {}, 0));
        ASSERT_NE(writer, nullptr);
        stream.release();
        ASSERT_TRUE(writer->writeFromAudioSampleBuffer(take, 0, take.getNumSamples()));
    }
    const auto sfz = folder.getChildFile("take.sfz");
    sfz.replaceWithText("<region> sample=take.wav tune=7 ampeg_release=0.8\n");

    const auto render = [&](const juce::File& out, const juce::StringArray& extra)
    {
        juce::StringArray arguments{
            "--instrument", sfz.getFullPathName(), "--midi", midiFile.getFullPathName(),
            "--out",        out.getFullPathName(), "--tail", "1"};
        arguments.addArray(extra);
        const auto result = runRenderTool(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader(
            wav.createReaderFor(new juce::FileInputStream(out), true));
        juce::AudioBuffer<float> audio(2, reader != nullptr ? static_cast<int>(reader->lengthInSamples) : 0);
        if (reader != nullptr)
            reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    };
    const auto streamed =
        render(folder.getChildFile("streamed.wav"), {"--stream-threshold", "0", "--preload-ms", "10"});
    const auto inMemory = render(folder.getChildFile("memory.wav"), {});
    ASSERT_EQ(streamed.getNumSamples(), inMemory.getNumSamples());
    ASSERT_GT(inMemory.getMagnitude(0, 0, inMemory.getNumSamples()), 0.05f);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < streamed.getNumSamples(); ++i)
            ASSERT_NEAR(streamed.getSample(channel, i), inMemory.getSample(channel, i), 2.0e-6f) << i;
}

TEST_F(RenderTool, RendersACompressedBank)
{
    const auto font = corvilane::test::simpleCompressedSineFont(20000);
    const auto bank = folder.getChildFile("Sine.sf3");
    ASSERT_TRUE(bank.replaceWithData(font.bytes.data(), font.bytes.size()));
    const auto result =
        runRenderTool({"--instrument", bank.getFullPathName(), "--midi", midiFile.getFullPathName(), "--out",
                       output.getFullPathName(), "--tail", "0"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(result.output.contains("Loaded " + bank.getFullPathName() + " in ")) << result.output;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(new juce::FileInputStream(output), true));
    ASSERT_NE(reader, nullptr);
    juce::AudioBuffer<float> audio(2, static_cast<int>(reader->lengthInSamples));
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    EXPECT_GT(audio.getMagnitude(0, 0, audio.getNumSamples()), 0.01f);
}

juce::AudioBuffer<float> readWav(const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(new juce::FileInputStream(file), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio(2, static_cast<int>(reader->lengthInSamples));
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// A saved session renders exactly as the same instrument, preset and parameters given one by one.
TEST_F(RenderTool, RendersASavedSessionAsTheHostWouldPlayIt)
{
    const auto soundFont = juce::File(CORVILANE_SOUNDFONT_DIR).getChildFile("TimGM6mb.sf2");
    if (!soundFont.existsAsFile())
        GTEST_SKIP();

    juce::MemoryBlock state;
    {
        OrvalisAudioProcessor processor;
        juce::ValueTree tree("OrvalisState");
        tree.setProperty("sf2Path", soundFont.getFullPathName(), nullptr);
        tree.setProperty("selectedBank", 0, nullptr);
        tree.setProperty("selectedProgram", 40, nullptr);
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary(*tree.createXml(), blob);
        processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
        while (processor.isRestoreInProgress())
            juce::Thread::sleep(1);
        auto* transpose = processor.getParameters().getParameter("transpose");
        transpose->setValueNotifyingHost(transpose->convertTo0to1(7.0f));
        processor.getStateInformation(state);
    }
    const auto stateFile = folder.getChildFile("session.state");
    stateFile.replaceWithData(state.getData(), state.getSize());

    const auto fromState =
        runRenderTool({"--state", stateFile.getFullPathName(), "--midi", midiFile.getFullPathName(), "--out",
                       output.getFullPathName(), "--tail", "0.5"});
    ASSERT_EQ(fromState.exitCode, 0) << fromState.output;
    EXPECT_TRUE(fromState.output.contains("Restored TimGM6mb.sf2")) << fromState.output;
    const auto direct = folder.getChildFile("direct.wav");
    const auto fromOptions =
        runRenderTool({"--instrument", soundFont.getFullPathName(), "--midi", midiFile.getFullPathName(),
                       "--out", direct.getFullPathName(), "--tail", "0.5", "--bank", "0", "--program", "40",
                       "--param", "transpose=7"});
    ASSERT_EQ(fromOptions.exitCode, 0) << fromOptions.output;

    const auto restored = readWav(output);
    const auto expected = readWav(direct);
    ASSERT_EQ(restored.getNumSamples(), expected.getNumSamples());
    EXPECT_GT(restored.getMagnitude(0, 0, restored.getNumSamples()), 0.01f);
    for (int channel = 0; channel < 2; ++channel)
        for (int sample = 0; sample < restored.getNumSamples(); ++sample)
            ASSERT_EQ(restored.getSample(channel, sample), expected.getSample(channel, sample)) << sample;

    // The same session as plain XML text renders too.
    const auto xmlFile = folder.getChildFile("session.xml");
    xmlFile.replaceWithText(
        juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()))
            ->toString());
    output.deleteFile();
    EXPECT_EQ(runRenderTool({"--state", xmlFile.getFullPathName(), "--midi", midiFile.getFullPathName(),
                             "--out", output.getFullPathName(), "--tail", "0.5"})
                  .exitCode,
              0);
    EXPECT_TRUE(output.existsAsFile());
}

TEST_F(RenderTool, StateErrorsSaySoInOneSentenceAndWriteNothing)
{
    const auto notAState = folder.getChildFile("notes.txt");
    notAState.replaceWithText("shopping list");
    const auto missingInstrument = folder.getChildFile("missing.xml");
    missingInstrument.replaceWithText("<OrvalisState sf2Path=\"" +
                                      folder.getChildFile("gone.sf2").getFullPathName() + "\"/>");
    const auto noInstrument = folder.getChildFile("empty.xml");
    noInstrument.replaceWithText("<OrvalisState sf2Path=\"\"/>");

    const std::vector<std::pair<juce::StringArray, juce::String>> cases{
        {{"--state", folder.getChildFile("none.state").getFullPathName()}, "The state file does not exist: "},
        {{"--state", notAState.getFullPathName()}, "is not a saved corvilane state"},
        {{"--state", missingInstrument.getFullPathName()}, "The saved instrument is missing: gone.sf2"},
        {{"--state", noInstrument.getFullPathName()}, "The saved state names no instrument to render."},
        {{"--state", noInstrument.getFullPathName(), "--instrument", instrument.getFullPathName()},
         "cannot be used together"},
    };
    for (const auto& [stateArguments, message] : cases)
    {
        auto arguments = stateArguments;
        arguments.addArray({"--midi", midiFile.getFullPathName(), "--out", output.getFullPathName()});
        const auto result = runRenderTool(arguments);
        EXPECT_NE(result.exitCode, 0) << message;
        EXPECT_TRUE(result.output.contains(message)) << result.output;
        EXPECT_FALSE(output.exists()) << message;
    }
}

struct ErrorCase
{
    const char* what;
    std::vector<std::string> arguments; // "{in}", "{mid}", "{out}", "{dir}" are replaced
    const char* message;
};

class RenderToolErrors : public RenderTool, public ::testing::WithParamInterface<ErrorCase>
{
};

TEST_P(RenderToolErrors, SaySoInOneSentenceAndWriteNothing)
{
    juce::StringArray arguments;
    for (auto argument : GetParam().arguments)
    {
        juce::String text(argument);
        text = text.replace("{in}", instrument.getFullPathName())
                   .replace("{mid}", midiFile.getFullPathName())
                   .replace("{out}", output.getFullPathName())
                   .replace("{dir}", folder.getFullPathName());
        arguments.add(text);
    }
    const auto result = runRenderTool(arguments);
    EXPECT_NE(result.exitCode, 0) << GetParam().what;
    EXPECT_TRUE(result.output.contains(GetParam().message)) << GetParam().what << ": " << result.output;
    EXPECT_FALSE(output.exists()) << GetParam().what;
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 2) << "no stray partial files";
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, RenderToolErrors,
    ::testing::Values(
        ErrorCase{"missing instrument",
                  {"--instrument", "{dir}/none.sf2", "--midi", "{mid}", "--out", "{out}"},
                  "The selected instrument file does not exist."},
        ErrorCase{"not a SoundFont",
                  {"--instrument", "{in}", "--midi", "{mid}", "--out", "{out}"},
                  "The SoundFont could not be opened. Check that it is a valid .sf2 file."},
        ErrorCase{"unknown parameter",
                  {"--instrument", "{in}", "--midi", "{mid}", "--out", "{out}", "--param", "loudness=1"},
                  "Unknown parameter loudness."},
        ErrorCase{"value out of range",
                  {"--instrument", "{in}", "--midi", "{mid}", "--out", "{out}", "--param", "transpose=30"},
                  "is outside the range of transpose"},
        ErrorCase{"choice index out of range",
                  {"--instrument", "{in}", "--midi", "{mid}", "--out", "{out}", "--param", "glideMode=7"},
                  "is outside the range of glideMode"},
        ErrorCase{"missing MIDI file",
                  {"--instrument", "{in}", "--midi", "{dir}/none.mid", "--out", "{out}"},
                  "The MIDI file does not exist"},
        ErrorCase{"malformed MIDI file",
                  {"--instrument", "{in}", "--midi", "{in}", "--out", "{out}"},
                  "The MIDI file could not be read"},
        ErrorCase{"unwritable output",
                  {"--instrument", "{in}", "--midi", "{mid}", "--out", "{dir}/no/such/folder/out.wav"},
                  "The output folder does not exist"},
        ErrorCase{"preset the bank lacks",
                  {"--instrument", CORVILANE_SOUNDFONT_DIR "/TimGM6mb.sf2", "--midi", "{mid}", "--out",
                   "{out}", "--bank", "99", "--program", "5"},
                  "Could not load the selected patch from TimGM6mb.sf2."},
        ErrorCase{"missing required option", {"--midi", "{mid}", "--out", "{out}"}, "are required"},
        ErrorCase{"negative preload",
                  {"--instrument", "{in}", "--midi", "{mid}", "--out", "{out}", "--preload-ms", "-5"},
                  "The option --preload-ms needs a whole number from 0 to 60000."},
        ErrorCase{"unknown option",
                  {"--instrument", "{in}", "--midi", "{mid}", "--out", "{out}", "--loud", "1"},
                  "Unknown option --loud."}));
} // namespace
