#include "bench/core/SfzStreamBench.h"

#include "engine/SoundFontEngine.h"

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

    juce::WavAudioFormat wav;
    juce::String sfz;
    juce::int64 written = 0;
    for (int index = 0; written < bytesWanted; ++index)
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
        written += static_cast<juce::int64>(frames) * 2 * 2;
        sfz << "<region> sample=" << file.getFileName() << " key=" << (index % 128)
            << " lovel=" << (1 + (index / 128) % 127) << " hivel=" << (1 + (index / 128) % 127) << "\n";
    }
    sfzOut = folder.getChildFile("big.sfz");
    return sfzOut.replaceWithText(sfz) ? written : -1;
}

struct ChildFigures
{
    double loadMs = 0.0;
    double baselineMb = 0.0, peakMb = 0.0, afterMb = 0.0; // peak and after: above the baseline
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
    figures.ok = true;
    return figures;
}

juce::String self()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
}
} // namespace

int runSfzLoadChild(int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: corvilane_bench sfz-load-child SFZ_FILE" << std::endl;
        return 2;
    }
    juce::File sfz(juce::String::fromUTF8(argv[2]));
    SoundFontEngine engine;
    {
        const juce::ScopedLock lock(engine.lock);
        engine.prepare(outputRate, 512);
    }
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
              << juce::String((afterKib - baselineKib) / 1024.0, 1) << std::endl;
    return 0;
}

int runSfzMemoryBench(int argc, char** argv)
{
    const juce::int64 megabytes = argc > 2 ? juce::jmax(1, juce::String(argv[2]).getIntValue()) : 200;
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("corvilane-sfz-memory", "");
    folder.createDirectory();
    struct Cleanup
    {
        const juce::File& folder;
        ~Cleanup() { folder.deleteRecursively(); }
    } cleanup{folder};

    juce::File sfz;
    const auto sampleBytes = writeInstrument(folder, megabytes * 1024 * 1024, sfz);
    if (sampleBytes <= 0)
    {
        std::cerr << "sfz memory: could not write the instrument" << std::endl;
        return 1;
    }
    const double sampleMb = static_cast<double>(sampleBytes) / (1024.0 * 1024.0);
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
