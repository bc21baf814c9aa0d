// corvilane-render: plays a MIDI file through the plug-in's processor, exactly as a host would,
// and writes what the plug-in outputs to a stereo 32-bit float WAV.

#include "plugin/PluginProcessor.h"
#include "tools/render/MidiSchedule.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/RenderState.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>
#include <unistd.h>

namespace
{
int fail(const juce::String& message)
{
    std::cerr << "corvilane-render: " << message << std::endl;
    return 1;
}

bool applyParameter(OrvalisAudioProcessor& processor, const juce::String& id, double value,
                    juce::String& errorOut)
{
    auto* parameter = processor.getParameters().getParameter(id);
    if (parameter == nullptr)
    {
        errorOut = "Unknown parameter " + id + ".";
        return false;
    }

    auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
    const auto& range = ranged->getNormalisableRange();
    if (value < range.start || value > range.end)
    {
        errorOut = "The value " + juce::String(value) + " is outside the range of " + id + " (" +
                   juce::String(range.start) + " to " + juce::String(range.end) + ").";
        return false;
    }
    if (dynamic_cast<juce::AudioParameterChoice*>(parameter) != nullptr && value != std::floor(value))
    {
        errorOut = "The parameter " + id + " takes the index of a choice.";
        return false;
    }
    ranged->setValueNotifyingHost(ranged->convertTo0to1(static_cast<float>(value)));
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray arguments;
    for (int index = 1; index < argc; ++index)
        arguments.add(juce::String::fromUTF8(argv[index]));

    RenderOptions options;
    juce::String error;
    if (arguments.isEmpty())
    {
        std::cerr << getRenderUsage() << std::endl;
        return 2;
    }
    if (!parseRenderOptions(arguments, options, error))
        return fail(error + "\n" + getRenderUsage());

    if (!options.output.getParentDirectory().isDirectory())
        return fail("The output folder does not exist: " +
                    options.output.getParentDirectory().getFullPathName());

    std::vector<ScheduledMidiEvent> events;
    if (!loadMidiSchedule(options.midi, options.sampleRate, events, error))
        return fail(error);

    OrvalisAudioProcessor processor;
    processor.setPlayConfigDetails(0, 2, options.sampleRate, options.blockSize);
    processor.prepareToPlay(options.sampleRate, options.blockSize);
    // Rendering to a file is offline work: a streamed SFZ voice waits for the disk rather than
    // leaving a gap, so the file is what the instrument sounds like from memory.
    processor.setNonRealtime(true);
    // Streaming options hold for this run only: the user's stored choice stays as it is.
    auto streaming = OrvalisAudioProcessor::getSfzStreaming();
    streaming.thresholdMegabytes = options.streamThresholdMegabytes.value_or(streaming.thresholdMegabytes);
    streaming.preloadMilliseconds = options.preloadMilliseconds.value_or(streaming.preloadMilliseconds);
    OrvalisAudioProcessor::setSfzStreaming(streaming);
    processor.getEngine().setSfzStreaming(streaming.thresholdMegabytes, streaming.preloadMilliseconds);

    // A saved session brings its own parameters; the command line's override them afterwards.
    if (options.state != juce::File())
    {
        juce::String status;
        const double restoreStart = juce::Time::getMillisecondCounterHiRes();
        if (!restoreSavedState(processor, options.state, status, error))
            return fail(error);
        std::cout << status << " from " << options.state.getFullPathName() << " in "
                  << juce::String(juce::Time::getMillisecondCounterHiRes() - restoreStart, 1) << " ms"
                  << std::endl;
    }

    if (options.polyphony)
        options.parameterValues.insert(options.parameterValues.begin(), {"polyphony", *options.polyphony});
    for (const auto& [id, value] : options.parameterValues)
        if (!applyParameter(processor, id, value, error))
            return fail(error);

    if (options.state == juce::File())
    {
        const int voices = options.polyphony.value_or(
            static_cast<int>(processor.getParameters().getRawParameterValue("polyphony")->load()));
        const double loadStart = juce::Time::getMillisecondCounterHiRes();
        if (!processor.getEngine().loadSoundFont(options.instrument, voices, nullptr, error))
            return fail(error);
        const double loadMilliseconds = juce::Time::getMillisecondCounterHiRes() - loadStart;
        std::cout << "Loaded " << options.instrument.getFullPathName() << " in "
                  << juce::String(loadMilliseconds, 1) << " ms" << std::endl;
        if (const auto unsupported = processor.getEngine().getUnsupportedOpcodesSummary();
            unsupported.isNotEmpty())
            std::cout << unsupported << std::endl;
    }

    // The words the plug-in's window shows when a chosen preset cannot be selected.
    if (options.bank && !processor.selectPreset(*options.bank, *options.program))
        return fail("Could not load the selected patch from " + processor.getUiSnapshot().loadedFileName +
                    ".");

    // Write next to the target and move it into place only when complete, so that a failed render
    // never leaves a partial WAV under the output name.
    juce::TemporaryFile temporary(options.output);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = std::make_unique<juce::FileOutputStream>(temporary.getFile());
        if (!stream->openedOk())
            return fail("The output file could not be written: " + options.output.getFullPathName());
        juce::WavAudioFormat wav;
        writer.reset(wav.createWriterFor(stream.get(), options.sampleRate, 2, 32, {}, 0));
        if (writer == nullptr)
            return fail("The output file could not be written: " + options.output.getFullPathName());
        stream.release();
    }

    const juce::int64 lastEvent = events.empty() ? 0 : events.back().samplePosition;
    const auto totalSamples = lastEvent + static_cast<juce::int64>(options.tailSeconds * options.sampleRate);
    const bool showProgress = totalSamples > static_cast<juce::int64>(options.sampleRate * 5.0);

    juce::AudioBuffer<float> block(2, options.blockSize);
    juce::MidiBuffer midi;
    std::size_t nextEvent = 0;
    int lastReportedPercent = -1;
    const double renderStart = juce::Time::getMillisecondCounterHiRes();

    for (juce::int64 blockStart = 0; blockStart < totalSamples; blockStart += options.blockSize)
    {
        const int blockLength =
            static_cast<int>(juce::jmin<juce::int64>(options.blockSize, totalSamples - blockStart));
        block.setSize(2, blockLength, false, false, true);
        midi.clear();
        while (nextEvent < events.size() && events[nextEvent].samplePosition < blockStart + blockLength)
        {
            const auto& event = events[nextEvent++];
            midi.addEvent(event.message, static_cast<int>(event.samplePosition - blockStart));
        }

        processor.processBlock(block, midi);

        if (!writer->writeFromAudioSampleBuffer(block, 0, blockLength))
            return fail("The output file could not be written: " + options.output.getFullPathName());

        if (showProgress)
        {
            const int percent = static_cast<int>(100 * (blockStart + blockLength) / totalSamples);
            if (percent / 10 != lastReportedPercent / 10)
            {
                // A terminal sees one line that counts up; a log file sees one line per step.
                std::cerr << (isatty(STDERR_FILENO) ? "\r" : "") << "rendering " << percent << "%"
                          << (isatty(STDERR_FILENO) ? "" : "\n") << std::flush;
                lastReportedPercent = percent;
            }
        }
    }
    if (showProgress && isatty(STDERR_FILENO))
        std::cerr << std::endl;

    const double renderMilliseconds = juce::Time::getMillisecondCounterHiRes() - renderStart;
    writer.reset();
    if (!temporary.overwriteTargetFileWithTemporary())
        return fail("The output file could not be written: " + options.output.getFullPathName());

    const double audioSeconds = static_cast<double>(totalSamples) / options.sampleRate;
    std::cout << "Rendered " << juce::String(audioSeconds, 2) << " s of audio in "
              << juce::String(renderMilliseconds, 1) << " ms ("
              << juce::String(audioSeconds * 1000.0 / juce::jmax(renderMilliseconds, 0.001), 1)
              << "x real time) to " << options.output.getFullPathName() << std::endl;
    return 0;
}
