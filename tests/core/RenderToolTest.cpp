// The render tool as a user meets it: run the built binary and read what it says.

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
        ErrorCase{"unknown option",
                  {"--instrument", "{in}", "--midi", "{mid}", "--out", "{out}", "--loud", "1"},
                  "Unknown option --loud."}));
} // namespace
