#include "bench/core/SessionBench.h"

#include "plugin/LibraryStateFile.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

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

    double waitForSound() const
    {
        while (firstSound.load() == 0.0)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        return firstSound.load();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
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
                firstSound = now();
            std::this_thread::yield();
        }
    }

    OrvalisAudioProcessor& processor;
    const int key;
    std::atomic<bool> running{true};
    std::atomic<double> firstSound{0.0};
    std::thread thread;
};

void benchRestoreLatency(const juce::File& instrument, int key)
{
    juce::String error;
    double engineMilliseconds = 0.0;
    for (int run = 0; run < 2; ++run) // the first run warms the file cache for both measures
    {
        SoundFontEngine engine;
        {
            const juce::ScopedLock lock(engine.lock);
            engine.prepare(sampleRate, blockSize);
        }
        const double start = now();
        if (!engine.loadSoundFont(instrument, 64, nullptr, error))
        {
            std::cout << instrument.getFileName() << ": " << error << std::endl;
            return;
        }
        engineMilliseconds = now() - start;
    }

    OrvalisAudioProcessor processor;
    processor.setPlayConfigDetails(0, 2, sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
    const auto state = makeState(instrument.getFullPathName(), {});
    AudioThread audio(processor, key);
    const double start = now();
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    const double restoreMilliseconds = audio.waitForSound() - start;

    std::cout << juce::String(instrument.getFileName()).paddedRight(' ', 18) << " "
              << juce::String(instrument.getSize() / (1024.0 * 1024.0), 0).paddedLeft(' ', 8) << " "
              << juce::String(engineMilliseconds, 1).paddedLeft(' ', 14) << " "
              << juce::String(restoreMilliseconds, 1).paddedLeft(' ', 16) << " "
              << juce::String(restoreMilliseconds / engineMilliseconds, 3).paddedLeft(' ', 8) << std::endl;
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

    constexpr int calls = 200;
    std::size_t presetsSeen = 0;
    const double start = now();
    for (int call = 0; call < calls; ++call)
        for (const auto& library : processor.getUiSnapshot().libraries)
            presetsSeen += library.presets.size();
    const double perCall = (now() - start) / calls;
    std::cout << "getUiSnapshot: 1000 libraries x 128 presets: " << juce::String(perCall, 3)
              << " ms per call (aim: under 2 ms; " << presetsSeen / calls << " presets copied)" << std::endl;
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

    std::cout
        << "restore latency: setStateInformation to the first sounding block, next to the plain engine load"
        << std::endl;
    std::cout << "instrument              MiB   engine load ms   restore to sound ms    ratio" << std::endl;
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
