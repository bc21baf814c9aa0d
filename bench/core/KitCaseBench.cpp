#include "bench/core/KitCaseBench.h"

#include "bench/core/BenchWav.h"
#include "support/FidelityBanks.h"
#include "support/SignalMeasures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

namespace
{
bool writeBank(const std::string& path, const corvilane::test::Sf2File& file)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.bytes.data()),
              static_cast<std::streamsize>(file.bytes.size()));
    return static_cast<bool>(out);
}

bool readMono(const char* path, std::vector<float>& mono, double& rate)
{
    juce::AudioBuffer<float> buffer;
    if (!readWav(juce::File(juce::String(path)), buffer, rate))
    {
        std::cerr << "cannot read " << path << std::endl;
        return false;
    }
    mono = mixToMonoFloat(buffer);
    return true;
}

std::size_t frameAt(double seconds, double rate)
{
    return static_cast<std::size_t>(std::max(0.0, seconds * rate));
}
} // namespace

int runKitBanks(int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: corvilane_bench kit-banks DIR" << std::endl;
        return 2;
    }
    const std::string folder = argv[2];
    if (!writeBank(folder + "/resonance.sf2", corvilane::test::resonantNoiseBank()) ||
        !writeBank(folder + "/modenv.sf2", corvilane::test::modulationEnvelopeAttackBank()) ||
        !writeBank(folder + "/wheel.sf2", corvilane::test::pitchWheelOverrideBank()) ||
        !writeBank(folder + "/channel.sf2", corvilane::test::channelDefaultOverrideBank()))
    {
        std::cerr << "kit-banks: cannot write into " << folder << std::endl;
        return 1;
    }
    std::ofstream channelCases(folder + "/channel-cases.txt");
    int program = 0;
    for (const auto& c : corvilane::test::channelDefaultCases())
        channelCases << program++ << " " << c.what << "\n";
    for (const auto& c : corvilane::test::resonanceCases())
        std::printf("%d %.0f %d\n", c.program, c.cutoffHz, c.resonanceCb);
    return 0;
}

int runLevelDb(int argc, char** argv)
{
    std::vector<float> mono;
    double rate = 0;
    if (argc < 5 || !readMono(argv[2], mono, rate))
        return 2;
    const std::size_t begin = frameAt(std::atof(argv[3]), rate);
    const std::size_t end = std::min(mono.size(), frameAt(std::atof(argv[4]), rate));
    double sum = 0;
    for (std::size_t i = begin; i < end; ++i)
        sum += double(mono[i]) * mono[i];
    std::printf("%.2f\n", 10.0 * std::log10(1e-20 + sum / double(std::max<std::size_t>(1, end - begin))));
    return 0;
}

int runBalanceDb(int argc, char** argv)
{
    juce::AudioBuffer<float> buffer;
    double rate = 0;
    if (argc < 5 || !readWav(juce::File(juce::String(argv[2])), buffer, rate) || buffer.getNumChannels() < 2)
    {
        std::cerr << "usage: corvilane_bench balance-db STEREO.wav START_S END_S" << std::endl;
        return 2;
    }
    const auto begin = static_cast<int>(frameAt(std::atof(argv[3]), rate));
    const int end = std::min(buffer.getNumSamples(), static_cast<int>(frameAt(std::atof(argv[4]), rate)));
    const int count = std::max(0, end - begin);
    const double left = count > 0 ? buffer.getRMSLevel(0, begin, count) : 0.0;
    const double right = count > 0 ? buffer.getRMSLevel(1, begin, count) : 0.0;
    std::printf("%.2f\n", 20.0 * std::log10((right + 1e-9) / (left + 1e-9)));
    return 0;
}

int runPitchTrack(int argc, char** argv)
{
    std::vector<float> mono;
    double rate = 0;
    if (argc < 7 || !readMono(argv[2], mono, rate))
        return 2;
    const double hz = std::atof(argv[3]), step = std::atof(argv[4]), window = std::atof(argv[6]);
    const int count = std::atoi(argv[5]);
    for (int i = 0; i < count; ++i)
    {
        const double start = i * step;
        const double cyclesPerFrame =
            corvilane::test::measureFrequency(mono, frameAt(start, rate), frameAt(start + window, rate));
        std::printf("%.0f %.1f\n", start * 1000.0,
                    cyclesPerFrame > 0 ? corvilane::test::centsBetween(cyclesPerFrame * rate, hz) : 0.0);
    }
    return 0;
}
