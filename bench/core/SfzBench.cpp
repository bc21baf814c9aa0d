#include "bench/core/SfzBench.h"

#include "engine/sfz/SfzState.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

namespace
{
using SfzState = SoundFontEngine::SfzState;

constexpr double outputRate = 48000.0;
constexpr int mixVoices = 256;
constexpr int mixBlockSize = 512;
constexpr int mixBlocks = 200;

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Stereo noise-like material: every voice reads different values, as real samples do.
// At the given width: 16-bit as most recorded instruments are stored, float as every sample was kept
// before the sampler kept the stored width (the reference of the plain mix).
std::shared_ptr<SfzSampleData> makeStereoSample(int frames, juce::Random& random, SfzSampleWidth width)
{
    auto buffer = std::make_shared<SfzSampleData>(width, 2, frames, frames);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < frames; ++i)
        {
            const float value = random.nextFloat() * 0.5f - 0.25f;
            if (width == SfzSampleWidth::int16)
                buffer->channelData<std::int16_t>(channel)[i] = static_cast<std::int16_t>(value * 32767.0f);
            else if (width == SfzSampleWidth::int32)
                buffer->channelData<std::int32_t>(channel)[i] =
                    static_cast<std::int32_t>(value * 2147483647.0f);
            else
                buffer->channelData<float>(channel)[i] = value;
        }
    return buffer;
}

// Eight looped stereo regions across the keyboard at 44.1 kHz, so that every voice has a fractional
// increment, as transposed samples do. With controls, every region also waits for its keyswitch (the
// default one), a sustain-pedal range, a bend range and a polyphony limit it never reaches, as a
// keyswitched orchestral library's regions do; filtered: each region also has a resonant two-pole
// low-pass that follows the key; modulated: on top of that, a filter and a pitch envelope; with LFOs:
// on top of those, a tremolo and a vibrato (amplfo_*, pitchlfo_*), as a pad or a string patch has;
// played: on top of the controls, crossfades by velocity and by the mod wheel and the level and
// balance on controllers (the wheel moving every block), as a library blending its dynamics on the
// wheel does.
struct MixKind
{
    bool controls = false, filtered = false, modulated = false, lfos = false;
    bool played = false;
    // The filter swept by an envelope and an LFO, with a tremolo: two envelopes (with the amplitude
    // one) and two LFOs that leave the pitch alone, as most pads and synth patches have.
    bool swept = false;
    SfzSampleWidth width = SfzSampleWidth::int16;
};

// The crossfades and controller modulation of the played mix.
void addPlayedControls(SfzState::Region& region)
{
    auto& controls = region.controls;
    controls.xfinLovel = 1;
    controls.xfinHivel = 127;
    auto& modulations = controls.modulations;
    modulations.findOrAdd(SfzModulationTarget::crossfadeIn, 1)->high = 127;
    auto* volume = modulations.findOrAdd(SfzModulationTarget::volume, 11);
    volume->depth = -12.0f;
    volume->smoothSeconds = 0.01f;
    modulations.findOrAdd(SfzModulationTarget::pan, 10)->depth = 50.0f;
}

std::unique_ptr<SfzState> makeMixState(MixKind kind)
{
    juce::Random random(42);
    auto state = std::make_unique<SfzState>();
    std::vector<std::shared_ptr<const SfzState::Region>> regions;
    for (int i = 0; i < 8; ++i)
    {
        SfzState::Region region;
        region.sampleData = makeStereoSample(48000, random, kind.width);
        region.sourceSampleRate = 44100.0;
        region.loKey = i * 16;
        region.hiKey = i * 16 + 15;
        region.pitchKeycenter = i * 16 + 8;
        region.end = 48000;
        region.loopStart = 1000;
        region.loopEnd = 47000;
        region.loopMode = SfzLoopMode::loopContinuous;
        region.ampegAttack = 0.01f;
        if (kind.controls)
        {
            region.controls.swLokey = 0;
            region.controls.swHikey = 1;
            region.controls.swLast = 0;
            region.controls.swDefault = 0;
            region.controls.controllerConditions.push_back({64, 0, 127});
            region.controls.loBend = -8192;
            region.controls.hiBend = 8191;
            region.controls.polyphony = mixVoices;
            region.limitsNotes = region.controls.limitsNotes();
        }
        if (kind.played)
            addPlayedControls(region);
        if (kind.filtered)
        {
            region.filter.type = SfzFilterType::lpf2p;
            region.filter.cutoff = 2000.0f;
            region.filter.resonance = 6.0f;
            region.filter.keytrack = 100.0f;
        }
        if (kind.modulated)
        {
            region.filterEnvelope.attack = 1.0f;
            region.filterEnvelope.decay = 5.0f;
            region.filterEnvelope.sustain = 0.3f;
            region.filterEnvelope.depth = 2400.0f;
            region.pitchEnvelope.attack = 2.0f;
            region.pitchEnvelope.sustain = 1.0f;
            region.pitchEnvelope.depth = 50.0f;
        }
        if (kind.swept)
        {
            region.filterEnvelope.attack = 1.0f;
            region.filterEnvelope.decay = 5.0f;
            region.filterEnvelope.sustain = 0.3f;
            region.filterEnvelope.depth = 2400.0f;
            region.filterLfo.freq = 4.0f;
            region.filterLfo.depth = 300.0f;
            region.ampLfo.freq = 5.0f;
            region.ampLfo.depth = 3.0f;
        }
        if (kind.lfos)
        {
            region.ampLfo.freq = 5.0f;
            region.ampLfo.depth = 3.0f;
            region.ampLfo.delay = 0.1f;
            region.pitchLfo.freq = 6.0f;
            region.pitchLfo.depth = 20.0f;
            region.pitchLfo.fade = 0.5f;
        }
        regions.push_back(std::make_shared<const SfzState::Region>(region));
    }
    state->installRegions(std::move(regions));
    state->prepare(outputRate, mixVoices);
    state->glissandoTimeMs = 0.0f;

    // Keys 0 and 1 are the keyswitches of the controlled mix: its voices start on the keys above.
    for (int i = 0; i < mixVoices; ++i)
        state->startVoicesForNote(i % 16, 2 + (i * 37) % 126, 100, SfzTriggerMode::attack);
    return state;
}

// Note-ons through the MIDI route, each stealing a voice of the full pool: what the region checks
// add to starting a note.
double measureNoteOnNanoseconds(SfzState& state)
{
    constexpr int noteOns = 20000;
    const double start = nowMs();
    for (int i = 0; i < noteOns; ++i)
    {
        const juce::uint8 noteOn[] = {static_cast<juce::uint8>(0x90 | (i % 16)),
                                      static_cast<juce::uint8>(2 + (i * 37) % 126), 100};
        state.handleMidiBytes(noteOn, 3);
    }
    return (nowMs() - start) * 1.0e6 / noteOns;
}

// One kind of mix, ready to render block after block.
struct MixBench
{
    MixKind kind;
    const char* name;
    const char* what;
    std::unique_ptr<SfzState> state;
    juce::AudioBuffer<float> buffer{2, mixBlockSize};
    int blocksRendered = 0;
    std::vector<double> wallNanoseconds, cpuNanoseconds;

    void render()
    {
        // The played mix's wheel sweeps up and down, one move per channel and block.
        if (kind.played)
            for (int channel = 0; channel < 16; ++channel)
            {
                const juce::uint8 wheel[] = {static_cast<juce::uint8>(0xB0 | channel), 1,
                                             static_cast<juce::uint8>(32 + (blocksRendered * 3) % 64)};
                state->handleMidiBytes(wheel, 3);
            }
        ++blocksRendered;
        buffer.clear();
        state->render(buffer, 0, mixBlockSize);
    }

    // False when a voice failed to sound.
    bool prepare()
    {
        state = makeMixState(kind);
        for (int i = 0; i < 50; ++i) // past the attack, into the sustained loops
            render();
        int active = 0;
        for (const auto& voice : state->voices)
            active += voice.active ? 1 : 0;
        if (active != mixVoices)
            std::cerr << "sfz mix: only " << active << " voices sounding in " << name << std::endl;
        return active == mixVoices;
    }

    // Wall time is the figure; processor time shows what it would be on a machine nobody else uses.
    void measureRun()
    {
        const double voiceSamples = static_cast<double>(mixBlocks) * mixBlockSize * mixVoices;
        const double start = nowMs();
        const std::clock_t cpuStart = std::clock();
        for (int block = 0; block < mixBlocks; ++block)
            render();
        const double cpuMs = static_cast<double>(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC;
        wallNanoseconds.push_back((nowMs() - start) * 1.0e6 / voiceSamples);
        cpuNanoseconds.push_back(cpuMs * 1.0e6 / voiceSamples);
    }
};

// The median over runs of each run's figure against the plain mix's in the same run.
double medianRatio(const std::vector<double>& figures, const std::vector<double>& plain)
{
    std::vector<double> ratios;
    for (std::size_t run = 0; run < figures.size(); ++run)
        ratios.push_back(figures[run] / plain[run]);
    return median(ratios);
}

// The same voices on 16-bit, float and 32-bit integer samples, rendered in turn, a short batch each,
// so that a neighbour's load falls on all three alike: the 16-bit mix against the float one every
// sample played before samples kept their stored width (target: at most 10% slower), and the width
// 24-bit files are kept at. Each ratio is the median of the per-round ratios.
int compareWidths(int rounds)
{
    const SfzSampleWidth widths[] = {SfzSampleWidth::int16, SfzSampleWidth::float32, SfzSampleWidth::int32};
    std::vector<std::unique_ptr<SfzState>> states;
    for (const auto width : widths)
    {
        MixKind kind;
        kind.width = width;
        states.push_back(makeMixState(kind));
    }
    juce::AudioBuffer<float> buffer(2, mixBlockSize);
    constexpr int batchBlocks = mixBlocks / 4;
    const auto renderBatch = [&](SfzState& state)
    {
        const std::clock_t cpuStart = std::clock();
        for (int block = 0; block < batchBlocks; ++block)
        {
            buffer.clear();
            state.render(buffer, 0, mixBlockSize);
        }
        return static_cast<double>(std::clock() - cpuStart) * 1.0e9 / CLOCKS_PER_SEC;
    };
    for (auto& state : states)
        for (int i = 0; i < 4; ++i) // past the attack, into the sustained loops
            renderBatch(*state);

    std::vector<double> nanoseconds[3], floatRatios, int32Ratios;
    const double voiceSamples = static_cast<double>(batchBlocks) * mixBlockSize * mixVoices;
    for (int round = 0; round < rounds; ++round)
    {
        double times[3];
        // Each round starts with another width, so none always comes first (after the others have
        // filled the caches with their samples).
        for (std::size_t step = 0; step < 3; ++step)
        {
            const std::size_t i = (static_cast<std::size_t>(round) + step) % 3;
            times[i] = renderBatch(*states[i]);
            nanoseconds[i].push_back(times[i] / voiceSamples);
        }
        floatRatios.push_back(times[0] / times[1]);
        int32Ratios.push_back(times[2] / times[1]);
    }
    std::cout << "sfz mix by sample width, processor time per voice-sample, median of " << rounds
              << " rounds in turn: 16-bit " << juce::String(median(nanoseconds[0]), 3) << " ns, float "
              << juce::String(median(nanoseconds[1]), 3) << " ns, 32-bit integer "
              << juce::String(median(nanoseconds[2]), 3) << " ns; 16-bit / float "
              << juce::String(median(floatRatios), 2) << "x (target at most 1.10x), 32-bit integer / float "
              << juce::String(median(int32Ratios), 2) << "x" << std::endl;
    return 0;
}

int runMix(int runs)
{
    std::vector<MixBench> benches;
    benches.push_back({{}, "sfz mix", ""});
    benches.push_back({{true, false, false},
                       "sfz mix, keyswitched and pedal-ranged",
                       "keyswitch, pedal range, bend range, polyphony"});
    benches.push_back({{false, true, false}, "sfz filtered mix", "lpf_2p at 6 dB resonance"});
    benches.push_back({{false, true, true},
                       "sfz modulated mix",
                       "the filter plus a filter and a pitch envelope in 64-sample steps"});
    benches.push_back({{false, true, true, true},
                       "sfz fully modulated mix",
                       "the filter, both envelopes, an amplitude and a pitch LFO"});
    benches.push_back({{false, true, false, false, false, true},
                       "sfz filter-swept mix",
                       "the filter with a filter envelope and LFO, and an amplitude LFO: pitch left alone"});
    benches.push_back(
        {{true, false, false, false, true},
         "sfz played mix",
         "the keyswitched mix plus velocity and mod-wheel crossfades, volume and pan on controllers"});
    // SFZ_BENCH_ONLY=<kind's name> measures that kind alone next to the plain mix (for profiling one).
    if (const char* only = std::getenv("SFZ_BENCH_ONLY"))
        benches.erase(std::remove_if(benches.begin() + 1, benches.end(),
                                     [only](const MixBench& bench)
                                     { return juce::String(bench.name) != only; }),
                      benches.end());
    for (auto& bench : benches)
        if (!bench.prepare())
            return 1;

    // Every kind once per run, in turn, so that whatever else the machine does at the time weighs on
    // all of them alike; each ratio is taken within its run.
    for (int run = 0; run < runs; ++run)
        for (auto& bench : benches)
            bench.measureRun();

    const auto& plain = benches.front();
    for (auto& bench : benches)
    {
        // Keeps the compiler from discarding the mix.
        const float magnitude = bench.buffer.getMagnitude(0, mixBlockSize);
        const double noteOn = measureNoteOnNanoseconds(*bench.state);
        std::cout << bench.name << ": " << juce::String(median(bench.wallNanoseconds), 3)
                  << " ns per voice-sample (" << juce::String(median(bench.cpuNanoseconds), 3)
                  << " ns of processor time";
        if (&bench == &plain)
            std::cout << "; " << mixVoices << " looped stereo voices, 48 kHz, blocks of " << mixBlockSize
                      << ", median of " << runs << " runs, each kind once per run in turn, peak "
                      << juce::String(magnitude, 2) << ")";
        else
            std::cout << "), " << juce::String(medianRatio(bench.wallNanoseconds, plain.wallNanoseconds), 2)
                      << "x a plain voice, "
                      << juce::String(medianRatio(bench.cpuNanoseconds, plain.cpuNanoseconds), 2)
                      << "x in processor time (" << bench.what << ", peak " << juce::String(magnitude, 2)
                      << ")";
        std::cout << "; " << juce::String(noteOn, 1) << " ns per note-on" << std::endl;
    }
    // Profiling one kind leaves the widths alone.
    if (std::getenv("SFZ_BENCH_ONLY") != nullptr)
        return 0;
    return compareWidths(runs * 4);
}

bool writeSample(juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(stream.get(), outputRate, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}

// About 100 MB of each format: ten-second stereo takes of a tone over soft noise (so that FLAC has
// something to compress, but not everything).
bool writeLoadInstrument(const juce::File& folder, juce::File& sfzOut, juce::int64& bytesOut)
{
    constexpr juce::int64 bytesPerFormat = 100 * 1024 * 1024;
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
    juce::FlacAudioFormat flac;
    juce::String sfz;
    bytesOut = 0;
    for (auto* format : {static_cast<juce::AudioFormat*>(&wav), static_cast<juce::AudioFormat*>(&flac)})
    {
        const auto extension = format == &wav ? juce::String(".wav") : juce::String(".flac");
        juce::int64 written = 0;
        for (int index = 0; written < bytesPerFormat; ++index)
        {
            const auto file = folder.getChildFile("take" + juce::String(index) + extension);
            if (!writeSample(*format, file, audio))
                return false;
            written += file.getSize();
            sfz << "<region> sample=" << file.getFileName() << " key=" << (index % 128) << "\n";
        }
        bytesOut += written;
    }
    sfzOut = folder.getChildFile("load.sfz");
    return sfzOut.replaceWithText(sfz);
}

int runLoad(int runs)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("corvilane-sfz-bench", "");
    folder.createDirectory();
    struct Cleanup
    {
        const juce::File& folder;
        ~Cleanup() { folder.deleteRecursively(); }
    } cleanup{folder};

    juce::File sfz;
    juce::int64 bytes = 0;
    if (!writeLoadInstrument(folder, sfz, bytes))
    {
        std::cerr << "sfz load: could not write the instrument into " << folder.getFullPathName()
                  << std::endl;
        return 1;
    }

    std::vector<double> megabytesPerSecond;
    for (int run = 0; run < runs; ++run)
    {
        std::unique_ptr<SfzState> state;
        juce::String error;
        const double start = nowMs();
        if (!buildSfzState(sfz, 64, {}, state, error))
        {
            std::cerr << "sfz load: " << error << std::endl;
            return 1;
        }
        const double seconds = (nowMs() - start) / 1000.0;
        megabytesPerSecond.push_back(static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds);
    }
    std::cout << "sfz load: " << juce::String(median(megabytesPerSecond), 1) << " MB/s ("
              << juce::String(static_cast<double>(bytes) / (1024.0 * 1024.0), 1)
              << " MB of 16-bit WAV and FLAC, median of " << runs << " runs)" << std::endl;
    return 0;
}
} // namespace

int runSfzBench(int argc, char** argv)
{
    const juce::String part = argc > 2 ? juce::String(argv[2]) : juce::String("all");
    const int runs = argc > 3 ? std::max(1, juce::String(argv[3]).getIntValue()) : 5;
    if (part != "mix" && part != "load" && part != "all")
    {
        std::cerr << "usage: corvilane_bench sfz [mix|load|all] [runs]" << std::endl;
        return 2;
    }

    int result = 0;
    if (part != "load")
        result = runMix(runs);
    if (result == 0 && part != "mix")
        result = runLoad(juce::jmin(runs, 3));
    return result;
}
