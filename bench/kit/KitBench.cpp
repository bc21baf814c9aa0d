// Figures for the SoundFont kit alone: header-only scan, full load, peak memory, render speed.
//
//   corvilane_kit_bench FILE.sf2 [seconds=10] [notes=128] [rate=48000]
//   corvilane_kit_bench FILE.sf2 --midi SONG.mid [rate=48000] [polyphony=256] [OUT.wav]
//
// Render: `notes` notes spread over the 16 channels and the General MIDI programs, struck again
// every second so the voice count stays near `notes`, rendered in 256-frame blocks. With --midi,
// the song is played instead (the workload `fluidsynth -F` is timed on), plus a 2 s tail.

#include "BenchMidiFile.h"

#include "sf2/Sf2Synth.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU time of this process: render figures stay meaningful on a busy machine.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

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

// 32-bit float stereo WAV, for listening or comparing against another renderer.
void writeWav(const std::string& path, const std::vector<float>& interleaved, int rate)
{
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&](std::uint32_t v)
    {
        out.write(reinterpret_cast<const char*>(&v), 4);
    };
    const auto u16 = [&](std::uint16_t v)
    {
        out.write(reinterpret_cast<const char*>(&v), 2);
    };
    const auto bytes = std::uint32_t(interleaved.size() * sizeof(float));
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(3); // IEEE float
    u16(2);
    u32(std::uint32_t(rate));
    u32(std::uint32_t(rate) * 8);
    u16(8);
    u16(32);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(interleaved.data()), std::streamsize(bytes));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s FILE.sf2 [seconds=10] [notes=128] [rate=48000]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const bool midiMode = argc > 3 && std::string(argv[2]) == "--midi";
    const std::string midiPath = midiMode ? argv[3] : "";
    const double seconds = !midiMode && argc > 2 ? std::atof(argv[2]) : 10.0;
    const int notes = !midiMode && argc > 3 ? std::atoi(argv[3]) : 128;
    const int rate =
        midiMode ? (argc > 4 ? std::atoi(argv[4]) : 48000) : (argc > 4 ? std::atoi(argv[4]) : 48000);
    const int polyphony = midiMode && argc > 5 ? std::atoi(argv[5]) : 256;
    const std::string wavPath = midiMode && argc > 6 ? argv[6] : "";
    struct stat info
    {
    };
    if (stat(path.c_str(), &info) != 0)
    {
        std::fprintf(stderr, "cannot stat %s\n", path.c_str());
        return 1;
    }
    const double fileMib = double(info.st_size) / (1024.0 * 1024.0);
    const std::string name = path.substr(path.find_last_of('/') + 1);

    // Full load first, so the high-water mark reflects the load and nothing else.
    const long baselineKib = statusKib("VmHWM");
    auto start = Clock::now();
    auto synth = corvilane::sf2::Synth::loadFromFile(path);
    const double loadSeconds = secondsSince(start);
    if (synth == nullptr)
    {
        std::fprintf(stderr, "%s: not a loadable SoundFont\n", path.c_str());
        return 1;
    }
    const long peakKib = statusKib("VmHWM");

    std::vector<double> scans;
    std::vector<corvilane::sf2::PresetHeader> headers;
    for (int i = 0; i < 9; ++i)
    {
        start = Clock::now();
        if (!corvilane::sf2::Synth::scanPresetsFromFile(path, headers))
        {
            std::fprintf(stderr, "%s: scan failed\n", path.c_str());
            return 1;
        }
        scans.push_back(secondsSince(start));
    }

    std::printf("%s: %.1f MiB, %d presets\n", name.c_str(), fileMib, synth->getPresetCount());
    std::printf("  scan (median of %zu)   %8.2f ms\n", scans.size(), median(scans) * 1000.0);
    std::printf("  full load             %8.2f ms\n", loadSeconds * 1000.0);
    std::printf("  peak memory           %8.1f MiB (%.2fx file; the load added %.1f MiB, %.2fx file)\n",
                peakKib / 1024.0, double(peakKib) * 1024.0 / double(info.st_size),
                (peakKib - baselineKib) / 1024.0,
                double(peakKib - baselineKib) * 1024.0 / double(info.st_size));

    synth->setOutput(rate, 0.0f);
    if (midiMode)
    {
        synth->setMaxVoices(polyphony);
        std::vector<corvilane::bench::MidiEvent> events;
        if (!corvilane::bench::readMidiFile(midiPath, events))
        {
            std::fprintf(stderr, "%s: unreadable MIDI file\n", midiPath.c_str());
            return 1;
        }
        const int block = 64;
        std::vector<float> out(std::size_t(block) * 2);
        const long total = long(((events.empty() ? 0.0 : events.back().seconds) + 2.0) * rate);
        std::size_t next = 0;
        long voiceFrames = 0;
        std::vector<float> rendered;
        if (!wavPath.empty())
            rendered.reserve(std::size_t(total) * 2 + 2 * block);
        const auto begin = Clock::now();
        const double cpuBegin = cpuSeconds();
        for (long done = 0; done < total; done += block)
        {
            while (next < events.size() && long(events[next].seconds * rate) < done + block)
            {
                const auto& e = events[next++];
                const int ch = e.status & 0x0f;
                switch (e.status & 0xf0)
                {
                case 0x80:
                    synth->channelNoteOff(ch, e.data1);
                    break;
                case 0x90:
                    synth->channelNoteOn(ch, e.data1, e.data2 / 127.0f);
                    break;
                case 0xb0:
                    synth->channelController(ch, e.data1, e.data2);
                    break;
                case 0xc0:
                    synth->channelSetPresetNumber(ch, e.data1, ch == 9);
                    break;
                case 0xe0:
                    synth->channelSetPitchWheel(ch, e.data2 * 128 + e.data1);
                    break;
                default:
                    break;
                }
            }
            synth->render(out.data(), block);
            voiceFrames += long(synth->getActiveVoiceCount()) * block;
            if (!wavPath.empty())
                for (int i = 0; i < block; ++i)
                {
                    rendered.push_back(out[std::size_t(i)]);
                    rendered.push_back(out[std::size_t(block + i)]);
                }
        }
        const double took = cpuSeconds() - cpuBegin;
        std::printf("  song %.1f s at %d Hz   %8.3f s CPU, %.3f s wall (%.1fx real time, avg %.0f voices, "
                    "%.1f ns/voice-sample)\n",
                    double(total) / rate, rate, took, secondsSince(begin), double(total) / rate / took,
                    double(voiceFrames) / total, took * 1e9 / std::max(1.0, double(voiceFrames)));
        if (!wavPath.empty())
            writeWav(wavPath, rendered, rate);
        return 0;
    }
    synth->setMaxVoices(std::max(256, notes));
    const int block = 256;
    std::vector<float> buffer(std::size_t(block) * 2);
    const long totalFrames = long(seconds * rate);
    long voiceFrames = 0;
    int strike = 0;
    auto strikeAll = [&]
    {
        for (int i = 0; i < notes; ++i)
        {
            const int channel = i % 16;
            synth->channelNoteOff(channel, 36 + (i * 7 + strike) % 60);
        }
        ++strike;
        for (int i = 0; i < notes; ++i)
        {
            const int channel = i % 16;
            synth->channelSetPresetNumber(channel, (i * 11) % 128, channel == 9);
            synth->channelNoteOn(channel, 36 + (i * 7 + strike) % 60, 0.8f);
        }
    };
    const double cpuStart = cpuSeconds();
    for (long done = 0; done < totalFrames; done += block)
    {
        if (done % rate < block)
            strikeAll();
        synth->render(buffer.data(), block);
        voiceFrames += long(synth->getActiveVoiceCount()) * block;
    }
    const double renderSeconds = cpuSeconds() - cpuStart;
    const double audioSeconds = double(totalFrames) / rate;

    std::printf(
        "  render %.0f s, %d notes %8.3f s CPU (%.1fx real time, avg %.0f voices, %.1f ns/voice-sample)\n",
        audioSeconds, notes, renderSeconds, audioSeconds / renderSeconds,
        double(voiceFrames) / double(totalFrames), renderSeconds * 1e9 / std::max(1.0, double(voiceFrames)));
    return 0;
}
