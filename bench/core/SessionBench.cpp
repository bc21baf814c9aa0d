#include "bench/core/SessionBench.h"

#include "library/LibraryStateFile.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

double now()
{
    return juce::Time::getMillisecondCounterHiRes();
}

juce::MemoryBlock makeState(const juce::String& instrumentPath,
                            const std::vector<ImportedSoundFont>& libraries)
{
    juce::ValueTree root("OrvalisState");
    root.setProperty("sf2Path", instrumentPath, nullptr);
    root.setProperty("selectedBank", 0, nullptr);
    root.setProperty("selectedProgram", 0, nullptr);
    root.setProperty("selectedLibraryIndex", -1, nullptr);
    root.setProperty("customStoragePath", "", nullptr);
    root.appendChild(LibraryStateFile::createLibrariesTree(libraries), nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*root.createXml(), block);
    return block;
}

// An SFZ of about 200 MB: 100 regions across the keyboard, each a 16-bit stereo WAV of 2 MiB.
juce::File writeLargeSfz(const juce::File& folder)
{
    constexpr int regions = 100;
    constexpr int frames = 512 * 1024;
    juce::AudioBuffer<float> tone(2, frames);
    for (int frame = 0; frame < frames; ++frame)
    {
        const float value = 0.3f * std::sin(static_cast<float>(frame) * 0.05f);
        tone.setSample(0, frame, value);
        tone.setSample(1, frame, value);
    }
    juce::String text;
    juce::WavAudioFormat wav;
    for (int region = 0; region < regions; ++region)
    {
        const auto sample = folder.getChildFile("sample" + juce::String(region) + ".wav");
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(sample), sampleRate, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer(tone, 0, frames);
        const int key = 20 + region;
        text << "<region> sample=" << sample.getFileName() << " lokey=" << key << " hikey=" << key
             << " pitch_keycenter=" << key << "\n";
    }
    const auto sfz = folder.getChildFile("large.sfz");
    sfz.replaceWithText(text);
    return sfz;
}

// A host's audio thread: the callback lock around each block, silence while suspended. Records when
// the first block with sound came out.
class AudioThread
{
public:
    AudioThread(OrvalisAudioProcessor& processorToRun, int keyToPlay)
        : processor(processorToRun), key(keyToPlay), thread([this] { run(); })
    {
    }
    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    // Sleeps until the first sounding block: a waiting loop would take processor time from the
    // restore it measures.
    double waitForSound()
    {
        soundStarted.wait();
        return firstSound.load();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        auto nextBlock = std::chrono::steady_clock::now();
        while (running)
        {
            {
                const juce::ScopedLock callback(processor.getCallbackLock());
                if (processor.isSuspended())
                    buffer.clear();
                else
                {
                    midi.clear();
                    midi.addEvent(juce::MidiMessage::noteOn(1, key, 0.9f), 0);
                    processor.processBlock(buffer, midi);
                }
            }
            if (firstSound.load() == 0.0 && buffer.getMagnitude(0, blockSize) > 1.0e-4f)
            {
                firstSound = now();
                soundStarted.signal();
            }
            // Blocks come at the pace of the audio device, as in a host.
            nextBlock += std::chrono::microseconds(static_cast<int>(1.0e6 * blockSize / sampleRate));
            std::this_thread::sleep_until(nextBlock);
        }
    }

    OrvalisAudioProcessor& processor;
    const int key;
    std::atomic<bool> running{true};
    std::atomic<double> firstSound{0.0};
    juce::WaitableEvent soundStarted;
    std::thread thread;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Megabytes of the instrument with everything it loads (an SFZ's samples lie next to it).
double instrumentMegabytes(const juce::File& instrument)
{
    if (!instrument.hasFileExtension(".sfz"))
        return static_cast<double>(instrument.getSize()) / (1024.0 * 1024.0);
    juce::int64 bytes = 0;
    for (const auto& file : instrument.getParentDirectory().findChildFiles(juce::File::findFiles, false))
        bytes += file.getSize();
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// One plain engine load, timed: the reference the restore is measured against.
double timeEngineLoad(const juce::File& instrument, juce::String& error)
{
    SoundFontEngine engine;
    {
        const juce::ScopedLock lock(engine.lock);
        engine.prepare(sampleRate, blockSize);
    }
    const double start = now();
    if (!engine.loadSoundFont(instrument, 64, nullptr, error))
        return -1.0;
    return now() - start;
}

// One restore into a fresh processor with a running audio thread, timed to its first sound.
double timeRestoreToSound(const juce::MemoryBlock& state, int key)
{
    OrvalisAudioProcessor processor;
    processor.setPlayConfigDetails(0, 2, sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
    AudioThread audio(processor, key);
    const double start = now();
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    return audio.waitForSound() - start;
}

// The same load on a thread of its own, started for it, as the restore thread is: a load on the
// bench's own thread reuses the pages that the previous run's instrument freed there, while a new
// thread's instrument is written into fresh pages, which costs the system a page fault each.
double timeEngineLoadOnNewThread(const juce::File& instrument, juce::String& error)
{
    double milliseconds = -1.0;
    std::thread loader([&] { milliseconds = timeEngineLoad(instrument, error); });
    loader.join();
    return milliseconds;
}

void benchRestoreLatency(const juce::File& instrument, int key)
{
    constexpr int runs = 5;
    juce::String error;
    // Warms the file cache for every measure.
    if (timeEngineLoad(instrument, error) < 0.0)
    {
        std::cout << instrument.getFileName() << ": " << error << std::endl;
        return;
    }

    // The measures take turns, so a machine that gets busier or quieter during the run weighs on
    // all of them alike.
    const auto state = makeState(instrument.getFullPathName(), {});
    std::vector<double> engineTimes, newThreadTimes, restoreTimes;
    for (int run = 0; run < runs; ++run)
    {
        engineTimes.push_back(timeEngineLoad(instrument, error));
        newThreadTimes.push_back(timeEngineLoadOnNewThread(instrument, error));
        restoreTimes.push_back(timeRestoreToSound(state, key));
    }

    const double engineMilliseconds = median(engineTimes);
    const double newThreadMilliseconds = median(newThreadTimes);
    const double restoreMilliseconds = median(restoreTimes);
    std::cout << juce::String(instrument.getFileName()).paddedRight(' ', 18) << " "
              << juce::String(juce::roundToInt(instrumentMegabytes(instrument))).paddedLeft(' ', 6) << " "
              << juce::String(engineMilliseconds, 1).paddedLeft(' ', 10) << " "
              << juce::String(newThreadMilliseconds, 1).paddedLeft(' ', 12) << " "
              << juce::String(restoreMilliseconds, 1).paddedLeft(' ', 12) << " "
              << juce::String(restoreMilliseconds / engineMilliseconds, 3).paddedLeft(' ', 10) << " "
              << juce::String(restoreMilliseconds / newThreadMilliseconds, 3).paddedLeft(' ', 12)
              << "   (aim: within 1.1x)" << std::endl;
}

void benchHydration(const juce::File& folder, const juce::Array<juce::File>& soundFonts)
{
    std::vector<juce::File> files(soundFonts.begin(), soundFonts.end());
    for (int index = 0; index < 4; ++index)
    {
        const auto sample = folder.getChildFile("small" + juce::String(index) + ".wav");
        juce::AudioBuffer<float> tone(1, 4800);
        tone.clear();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(sample), sampleRate, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer(tone, 0, tone.getNumSamples());
        const auto sfz = folder.getChildFile("small" + juce::String(index) + ".sfz");
        sfz.replaceWithText("<group> lovel=1 hivel=127\n<region> sample=" + sample.getFileName() +
                            " lokey=0 hikey=127\n");
        files.push_back(sfz);
    }

    std::vector<ImportedSoundFont> libraries(200);
    for (std::size_t index = 0; index < libraries.size(); ++index)
    {
        libraries[index].identifier = juce::String::toHexString(static_cast<int>(index)).paddedLeft('0', 32);
        libraries[index].displayName = "Library " + juce::String(static_cast<int>(index));
        libraries[index].storedFilePath = files[index % files.size()].getFullPathName();
    }

    OrvalisAudioProcessor processor;
    while (processor.isHydrationInProgress())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto state = makeState({}, libraries);
    const double start = now();
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    while (processor.isHydrationInProgress())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double milliseconds = now() - start;

    int filled = 0;
    for (const auto& library : processor.getLibraries())
        filled += library.presets.empty() ? 0 : 1;
    std::cout << "hydration: " << filled << " of " << libraries.size() << " libraries (" << files.size() - 4
              << " Debian banks and 4 small SFZs in turn) in " << juce::String(milliseconds, 1) << " ms, "
              << juce::String(filled * 1000.0 / milliseconds, 0) << " libraries/s" << std::endl;
}

void benchSnapshot()
{
    std::vector<ImportedSoundFont> libraries(1000);
    for (std::size_t index = 0; index < libraries.size(); ++index)
    {
        auto& library = libraries[index];
        library.identifier = juce::String::toHexString(static_cast<int>(index)).paddedLeft('0', 32);
        library.displayName = "Library " + juce::String(static_cast<int>(index));
        library.storedFilePath = "/srv/sounds/" + library.identifier + "/Library.sf2";
        for (int preset = 0; preset < 128; ++preset)
            library.presets.push_back({0, preset, preset, "Preset number " + juce::String(preset)});
    }
    OrvalisAudioProcessor processor;
    const auto state = makeState({}, libraries);
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    while (processor.isHydrationInProgress())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    constexpr int calls = 50;
    std::size_t presetsSeen = 0;
    std::vector<double> batches;
    for (int batch = 0; batch < 5; ++batch)
    {
        const double start = now();
        for (int call = 0; call < calls; ++call)
            for (const auto& library : processor.getUiSnapshot().libraries)
                presetsSeen += library.presets.size();
        batches.push_back((now() - start) / calls);
    }
    const double perCall = median(batches);
    presetsSeen /= 5;
    std::cout << "getUiSnapshot: 1000 libraries x 128 presets: " << juce::String(perCall, 3)
              << " ms per call (aim: under 1 ms; " << presetsSeen / calls << " presets, in shared lists)"
              << std::endl;
}
} // namespace

int runSessionBench(int, char**)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("corvilane-session-bench-" + juce::Uuid().toString());
    folder.createDirectory();
    const juce::File banks("/usr/share/sounds/sf2");
    const auto fluid = banks.getChildFile("FluidR3_GM.sf2");
    const auto timGm = banks.getChildFile("TimGM6mb.sf2");

    std::cout << "restore latency: setStateInformation to the first sounding block, next to the plain engine "
                 "load on the bench's thread and on a new thread (the restore's is one)"
              << std::endl;
    std::cout << "(medians of 5, the measures taking turns; the audio thread runs 512-sample blocks at the "
                 "device's pace, so the restore figure includes up to one block of waiting)"
              << std::endl;
    std::cout << "instrument            MiB    load ms  new-thread ms   restore ms   vs load  vs new-thread"
              << std::endl;
    if (fluid.existsAsFile())
        benchRestoreLatency(fluid, 60);
    benchRestoreLatency(writeLargeSfz(folder), 60);

    juce::Array<juce::File> soundFonts;
    for (const auto& bank : {timGm, fluid})
        if (bank.existsAsFile())
            soundFonts.add(bank);
    benchHydration(folder, soundFonts);
    benchSnapshot();

    folder.deleteRecursively();
    return 0;
}
