#include "bench/core/SfzStreamBench.h"

#include "engine/SoundFontEngine.h"
#include "engine/sfz/SfzState.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <fstream>
#include <iostream>
#include <string>

namespace
{
constexpr double outputRate = 48000.0;

long statusKib(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::atol(line.c_str() + prefix.size());
    return -1;
}

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// Ten-second 16-bit stereo takes of a tone over soft noise, each a file of its own, until the samples
// reach the size asked for; returns the bytes of audio written.
juce::int64 writeInstrument(const juce::File& folder, juce::int64 bytesWanted, juce::File& sfzOut)
{
    const int frames = static_cast<int>(outputRate) * 10;
    juce::AudioBuffer<float> audio(2, frames);
    juce::Random random(7);
    for (int i = 0; i < frames; ++i)
    {
        const float tone = 0.4f * std::sin(static_cast<float>(i) * 0.0577f);
        audio.setSample(0, i, tone + (random.nextFloat() - 0.5f) * 0.1f);
        audio.setSample(1, i, -tone + (random.nextFloat() - 0.5f) * 0.1f);
    }

    // Keys 24 to 103 (where the dense part plays), as many velocity layers as the size asks for.
    constexpr int firstKey = 24, keys = 80;
    const juce::int64 bytesPerTake = static_cast<juce::int64>(frames) * 2 * 2;
    const int takes = static_cast<int>((bytesWanted + bytesPerTake - 1) / bytesPerTake);
    const int layers = juce::jmax(1, (takes + keys - 1) / keys);
    juce::WavAudioFormat wav;
    juce::String sfz;
    juce::int64 written = 0;
    for (int index = 0; index < takes; ++index)
    {
        const auto file = folder.getChildFile("take" + juce::String(index) + ".wav");
        auto stream = std::make_unique<juce::FileOutputStream>(file);
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), outputRate, 2, 16, {}, 0));
        if (writer == nullptr)
            return -1;
        stream.release();
        if (!writer->writeFromAudioSampleBuffer(audio, 0, frames))
            return -1;
        writer.reset();
        written += bytesPerTake;
        const int key = firstKey + index % keys, layer = index / keys;
        sfz << "<region> sample=" << file.getFileName() << " key=" << key
            << " lovel=" << (1 + layer * 127 / layers) << " hivel=" << ((layer + 1) * 127 / layers) << "\n";
    }
    sfzOut = folder.getChildFile("big.sfz");
    return sfzOut.replaceWithText(sfz) ? written : -1;
}

struct ChildFigures
{
    double loadMs = 0.0;
    double baselineMb = 0.0, peakMb = 0.0, afterMb = 0.0; // peak and after: above the baseline
    double renderMs = 0.0, totalPeakMb = 0.0;             // with a render: the whole process's peak
    int underruns = 0, mostVoices = 0;
    bool ok = false;
};

ChildFigures runChild(const juce::StringArray& arguments)
{
    juce::ChildProcess child;
    ChildFigures figures;
    if (!child.start(arguments, juce::ChildProcess::wantStdOut))
        return figures;
    const auto output = child.readAllProcessOutput().trim();
    if (child.getExitCode() != 0)
    {
        std::cerr << "sfz load child: " << output << std::endl;
        return figures;
    }
    juce::StringArray values;
    values.addTokens(output, " ", "");
    if (values.size() < 4)
        return figures;
    figures.loadMs = values[0].getDoubleValue();
    figures.baselineMb = values[1].getDoubleValue();
    figures.peakMb = values[2].getDoubleValue();
    figures.afterMb = values[3].getDoubleValue();
    if (values.size() >= 8)
    {
        figures.renderMs = values[4].getDoubleValue();
        figures.underruns = values[5].getIntValue();
        figures.totalPeakMb = values[6].getDoubleValue();
        figures.mostVoices = values[7].getIntValue();
    }
    figures.ok = true;
    return figures;
}

struct RenderFigures
{
    double renderMs = 0.0; // time inside the render calls
    int underruns = 0, mostVoices = 0;
};

// A dense part paced in real time, as a host plays it: three hundred note-ons a second on 16
// channels across the keyboard and every velocity, each held about a second, so the pool of 256 voices
// stays full and steals. Each block is rendered when its time comes; the disk thread runs meanwhile.
RenderFigures renderDenseNotes(SoundFontEngine& engine, double seconds, int blockSize)
{
    RenderFigures figures;
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::Random random(11);
    struct HeldNote
    {
        int channel, key;
        juce::int64 offAt;
    };
    std::vector<HeldNote> held;
    held.reserve(4096);
    const auto totalSamples = static_cast<juce::int64>(seconds * outputRate);
    const double start = nowMs();
    double nextNoteAt = 0.0;
    for (juce::int64 blockStart = 0; blockStart < totalSamples; blockStart += blockSize)
    {
        const double due = start + static_cast<double>(blockStart) * 1000.0 / outputRate;
        while (nowMs() < due)
        {
            const int waitMs = static_cast<int>(due - nowMs()) - 1;
            if (waitMs > 0)
                juce::Thread::sleep(waitMs);
            else
                juce::Thread::yield();
        }

        const juce::ScopedLock lock(engine.lock);
        for (auto note = held.begin(); note != held.end();)
        {
            if (note->offAt > blockStart)
            {
                ++note;
                continue;
            }
            const juce::uint8 off[] = {static_cast<juce::uint8>(0x80 | note->channel),
                                       static_cast<juce::uint8>(note->key), 64};
            engine.handleMidiBytes(off, 3);
            note = held.erase(note);
        }
        while (nextNoteAt < static_cast<double>(blockStart + blockSize))
        {
            const HeldNote note{random.nextInt(16), 24 + random.nextInt(80),
                                static_cast<juce::int64>(nextNoteAt) + 24000 + random.nextInt(48000)};
            const juce::uint8 on[] = {static_cast<juce::uint8>(0x90 | note.channel),
                                      static_cast<juce::uint8>(note.key),
                                      static_cast<juce::uint8>(1 + random.nextInt(127))};
            engine.handleMidiBytes(on, 3);
            held.push_back(note);
            nextNoteAt += outputRate / 300.0;
        }

        buffer.clear();
        const double renderStart = nowMs();
        engine.renderRange(buffer, 0, blockSize);
        figures.renderMs += nowMs() - renderStart;
        int voices = 0;
        for (const auto& voice : engine.getSfzState()->voices)
            voices += voice.active ? 1 : 0;
        figures.mostVoices = juce::jmax(figures.mostVoices, voices);
    }
    figures.underruns = engine.getSfzStreamUnderruns();
    return figures;
}

// The generated instrument in a temporary folder of its own, deleted with it.
struct GeneratedInstrument
{
    GeneratedInstrument(const char* folderName, juce::int64 megabytes)
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile(folderName, ""))
    {
        folder.createDirectory();
        sampleBytes = writeInstrument(folder, megabytes * 1024 * 1024, sfz);
    }
    ~GeneratedInstrument() { folder.deleteRecursively(); }
    GeneratedInstrument(const GeneratedInstrument&) = delete;
    GeneratedInstrument& operator=(const GeneratedInstrument&) = delete;

    bool written() const { return sampleBytes > 0; }
    double sampleMegabytes() const { return static_cast<double>(sampleBytes) / (1024.0 * 1024.0); }

    const juce::File folder;
    juce::File sfz;
    juce::int64 sampleBytes = 0;
};

juce::String self()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
}
} // namespace

int runSfzLoadChild(int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr
            << "usage: corvilane_bench sfz-load-child SFZ_FILE [THRESHOLD_MB PRELOAD_MS [SECONDS BLOCK]]"
            << std::endl;
        return 2;
    }
    juce::File sfz(juce::String::fromUTF8(argv[2]));
    const int blockSize = argc > 6 ? juce::jmax(1, juce::String(argv[6]).getIntValue()) : 512;
    SoundFontEngine engine;
    {
        const juce::ScopedLock lock(engine.lock);
        engine.prepare(outputRate, blockSize);
    }
    if (argc > 4)
        engine.setSfzStreaming(juce::String(argv[3]).getIntValue(), juce::String(argv[4]).getIntValue());
    const long baselineKib = statusKib("VmRSS");
    juce::String error;
    const double start = nowMs();
    if (!engine.loadSoundFont(sfz, 256, nullptr, error))
    {
        std::cout << error << std::endl;
        return 1;
    }
    const double loadMs = nowMs() - start;
    const long peakKib = statusKib("VmHWM");
    const long afterKib = statusKib("VmRSS");
    std::cout << juce::String(loadMs, 1) << " " << juce::String(baselineKib / 1024.0, 1) << " "
              << juce::String((peakKib - baselineKib) / 1024.0, 1) << " "
              << juce::String((afterKib - baselineKib) / 1024.0, 1);
    if (argc > 5)
    {
        const auto render = renderDenseNotes(engine, juce::String(argv[5]).getDoubleValue(), blockSize);
        std::cout << " " << juce::String(render.renderMs, 1) << " " << render.underruns << " "
                  << juce::String(statusKib("VmHWM") / 1024.0, 1) << " " << render.mostVoices;
    }
    std::cout << std::endl;
    return 0;
}

int runSfzMemoryBench(int argc, char** argv)
{
    const juce::int64 megabytes = argc > 2 ? juce::jmax(1, juce::String(argv[2]).getIntValue()) : 200;
    const GeneratedInstrument instrument("corvilane-sfz-memory", megabytes);
    if (!instrument.written())
    {
        std::cerr << "sfz memory: could not write the instrument" << std::endl;
        return 1;
    }
    const auto& sfz = instrument.sfz;
    const double sampleMb = instrument.sampleMegabytes();
    const auto figures = runChild({self(), "sfz-load-child", sfz.getFullPathName()});
    if (!figures.ok)
        return 1;
    std::cout << "sfz memory, 16-bit stereo instrument of " << juce::String(sampleMb, 1)
              << " MB of samples, in memory: load " << juce::String(figures.loadMs / 1000.0, 2) << " s; peak "
              << juce::String(figures.peakMb, 1) << " MB while loading ("
              << juce::String(figures.peakMb / sampleMb, 3) << "x the samples), "
              << juce::String(figures.afterMb, 1) << " MB after ("
              << juce::String(figures.afterMb / sampleMb, 3)
              << "x); target: at most 1.10x + a few MB. Above a baseline of "
              << juce::String(figures.baselineMb, 1) << " MB." << std::endl;
    return 0;
}

int runSfzStreamBench(int argc, char** argv)
{
    const juce::int64 megabytes = argc > 2 ? juce::jmax(1, juce::String(argv[2]).getIntValue()) : 1024;
    const double seconds = argc > 3 ? juce::jmax(1.0, juce::String(argv[3]).getDoubleValue()) : 8.0;
    const GeneratedInstrument instrument("corvilane-sfz-stream", megabytes);
    if (!instrument.written())
    {
        std::cerr << "sfz stream: could not write the instrument" << std::endl;
        return 1;
    }
    const auto& sfz = instrument.sfz;
    const double sampleMb = instrument.sampleMegabytes();
    std::cout
        << "sfz streaming: generated instrument of " << juce::String(sampleMb, 0)
        << " MB of 16-bit stereo samples (10 s takes), default preload 250 ms; each case in a process of "
           "its own"
        << std::endl;

    // Streamed: threshold 0; in memory: a threshold above the instrument.
    const juce::String memoryThreshold(static_cast<int>(megabytes * 2 + 1));
    const struct
    {
        const char* name;
        juce::String threshold;
    } ways[] = {{"streamed", "0"}, {"in memory", memoryThreshold}};

    std::cout << "  load (target streamed: under 2 s, under 150 MB)" << std::endl;
    for (const auto& way : ways)
    {
        const auto figures =
            runChild({self(), "sfz-load-child", sfz.getFullPathName(), way.threshold, "250"});
        if (!figures.ok)
            return 1;
        std::cout << "    " << juce::String(way.name).paddedRight(' ', 10) << " load "
                  << juce::String(figures.loadMs / 1000.0, 2) << " s, peak "
                  << juce::String(figures.baselineMb + figures.peakMb, 1) << " MB resident ("
                  << juce::String(figures.peakMb, 1) << " MB above the "
                  << juce::String(figures.baselineMb, 1) << " MB before the load)" << std::endl;
    }

    std::cout << "  dense notes, " << juce::String(seconds, 0)
              << " s paced in real time, 256 voices (target streamed: 0 underruns)" << std::endl;
    for (const int block : {64, 512})
        for (const auto& way : ways)
        {
            const auto figures = runChild({self(), "sfz-load-child", sfz.getFullPathName(), way.threshold,
                                           "250", juce::String(seconds), juce::String(block)});
            if (!figures.ok)
                return 1;
            std::cout << "    block " << juce::String(block).paddedLeft(' ', 3) << " "
                      << juce::String(way.name).paddedRight(' ', 10) << " render "
                      << juce::String(figures.renderMs / 1000.0, 2) << " s of " << juce::String(seconds, 0)
                      << " s (" << juce::String(100.0 * figures.renderMs / (seconds * 1000.0), 1)
                      << "% of real time), " << figures.underruns << " underruns, up to "
                      << figures.mostVoices << " voices, peak " << juce::String(figures.totalPeakMb, 1)
                      << " MB resident" << std::endl;
        }
    return 0;
}
