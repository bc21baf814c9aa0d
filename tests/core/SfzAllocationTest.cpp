// The audio thread must never allocate: once an SFZ instrument is loaded and one block has run, dense
// MIDI through the processor's block loop (every glide mode, pedal, chokes, round robins, release
// triggers, sustain and sostenuto pedals, controllers, bends, polyphony changes, generators, reversed and
// delayed voices, velocity curves, keyswitches, controller and aftertouch ranges, controller-triggered
// regions, controller modulation and crossfades, filters, envelope stages, filter and pitch envelopes, LFOs)
// makes no heap allocation at all.

#include "AllocationCounter.h"
#include "SfzTestSupport.h"

#include "plugin/PluginProcessor.h"

#include <thread>

namespace
{
using namespace sfztest;

constexpr int blockSize = 256;

std::vector<juce::MidiBuffer> makeDenseMidi(int blocks, juce::Random& random)
{
    std::vector<juce::MidiBuffer> buffers(static_cast<std::size_t>(blocks));
    for (auto& midi : buffers)
    {
        for (int event = 0; event < 24; ++event)
        {
            const int position = random.nextInt(blockSize);
            const int channel = 1 + random.nextInt(3);
            const int key = 36 + random.nextInt(40);
            const int kind = random.nextInt(100);
            if (kind < 40)
                midi.addEvent(juce::MidiMessage::noteOn(channel, key,
                                                        static_cast<juce::uint8>(1 + random.nextInt(127))),
                              position);
            else if (kind < 75)
                midi.addEvent(
                    juce::MidiMessage::noteOff(channel, key, static_cast<juce::uint8>(random.nextInt(128))),
                    position);
            else if (kind < 82)
            {
                // The sustain pedal, the sostenuto pedal and a region's own sustain controller.
                constexpr int pedals[] = {64, 66, 67};
                midi.addEvent(juce::MidiMessage::controllerEvent(channel, pedals[random.nextInt(3)],
                                                                 random.nextBool() ? 127 : 0),
                              position);
            }
            else if (kind < 88)
                midi.addEvent(juce::MidiMessage::pitchWheel(channel, random.nextInt(16384)), position);
            else if (kind < 92)
            {
                // Channel volume, and the controllers that move sounding notes and crossfades.
                constexpr int controllers[] = {7, 1, 10, 11};
                midi.addEvent(juce::MidiMessage::controllerEvent(channel, controllers[random.nextInt(4)],
                                                                 random.nextInt(128)),
                              position);
            }
            else if (kind < 94)
                midi.addEvent(juce::MidiMessage::controllerEvent(channel, random.nextBool() ? 120 : 123, 0),
                              position);
            else if (kind < 95)
                midi.addEvent(juce::MidiMessage::programChange(channel, random.nextInt(128)), position);
            else if (kind < 96)
                midi.addEvent(juce::MidiMessage::channelPressureChange(channel, random.nextInt(128)),
                              position);
            else
                // The same key again and again without a release grows a legato channel's held keys.
                midi.addEvent(juce::MidiMessage::noteOn(channel, 60, static_cast<juce::uint8>(100)),
                              position);
        }
    }
    return buffers;
}

void setParameter(OrvalisAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getParameters().getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

TEST(SfzAllocation, CounterSeesAllocationsOfTheCountingThreadOnly)
{
    corvilane::test::startCountingAllocations();
    const auto text = juce::String::repeatedString("counted", 100);
    EXPECT_GE(corvilane::test::stopCountingAllocations(), 1);
    EXPECT_EQ(text.length(), 700);

    // A hundred strings on another thread; only starting that thread may count here.
    corvilane::test::startCountingAllocations();
    std::thread worker(
        []
        {
            for (int i = 0; i < 100; ++i)
                juce::String::repeatedString("elsewhere", 50 + i).hashCode();
        });
    worker.join();
    EXPECT_LT(corvilane::test::stopCountingAllocations(), 100);
}

// In memory, and streamed from disk with no preload (every voice past its first frame reads what the
// disk thread brought in), live and, in every other phase, offline (voices wait for the disk).
class SfzAllocationDense : public ::testing::TestWithParam<bool>
{
};

TEST_P(SfzAllocationDense, DenseMidiThroughProcessBlockAllocatesNothingAfterTheFirstBlock)
{
    const bool streamed = GetParam();
    TempFolder folder;
    folder.writeWav("loop.wav", sine(4800, 440.0, 48000.0));
    std::vector<float> stereo;
    for (const float value : sine(2400, 220.0, 44100.0))
        stereo.insert(stereo.end(), {value, -value});
    folder.writeWav("stereo.wav", stereo, 2, 44100);
    folder.writeWav("click.wav", constant(300, 0.5f));
    const auto sfz = folder.writeText(
        "dense.sfz",
        "<region> sample=loop.wav lokey=36 hikey=59 loop_mode=loop_continuous loop_start=100 "
        "loop_end=4000 ampeg_release=0.02\n"
        "<region> sample=stereo.wav lokey=60 hikey=75 seq_length=2 seq_position=1 group=3 off_by=4\n"
        "<region> sample=loop.wav lokey=60 hikey=75 seq_length=2 seq_position=2 pan=-40\n"
        "<region> sample=click.wav lokey=36 hikey=75 group=4 lorand=0 hirand=0.5 off_by=3\n"
        "<region> sample=click.wav lokey=36 hikey=75 lorand=0.5 hirand=1 loop_mode=one_shot\n"
        "<region> sample=click.wav lokey=36 hikey=75 trigger=release ampeg_attack=0\n"
        // Generators, reversed samples, delays, velocity curves, random and tracked pitch, level and
        // balance, stereo width and per-region bend ranges.
        "<region> sample=*sine lokey=36 hikey=75 delay=0.002 delay_random=0.003 amp_velcurve_64=0.3 "
        "pitch_veltrack=100 pitch_random=20 amp_random=3 amp_keytrack=0.5 pan_keytrack=2 pan_veltrack=20 "
        "bend_up=700 ampeg_release=0.01\n"
        "<region> sample=stereo.wav lokey=36 hikey=75 direction=reverse width=40 position=30 "
        "offset_random=200 lorand=0.5 hirand=1\n"
        "<region> sample=*noise lokey=36 hikey=75 lorand=0 hirand=0.3 ampeg_release=0.01\n"
        // Keyswitches, controller and aftertouch ranges, first and legato notes, pedal noises.
        "<region> sample=click.wav lokey=38 hikey=75 sw_lokey=36 sw_hikey=37 sw_last=37 sw_default=36 "
        "sw_label=Short\n"
        "<region> sample=click.wav lokey=38 hikey=75 sw_down=40 sw_previous=41 locc64=64 lochanaft=20\n"
        "<region> sample=click.wav lokey=38 hikey=75 trigger=first lobend=-100 hibend=100\n"
        "<region> sample=click.wav lokey=38 hikey=75 trigger=legato sw_up=42\n"
        "<region> sample=click.wav on_locc64=64 on_hicc64=127 polyphony=2\n"
        "<region> sample=click.wav lokey=50 hikey=60 note_polyphony=1 note_selfmask=off\n"
        "<region> sample=click.wav lokey=60 hikey=75 trigger=release rt_dead=off rt_decay=3\n"
        "<region> sample=loop.wav lokey=36 hikey=59 sustain_cc=67 sostenuto_sw=off lorand=0.7 hirand=1\n"
        // Controller modulation through curves and smoothing, and crossfades by key, velocity and
        // controller, alone and on filtered voices with LFOs.
        "<curve> curve_index=8 v000=0 v064=1\n"
        "<region> sample=loop.wav lokey=36 hikey=75 loop_mode=loop_continuous volume_oncc1=-12 "
        "amplitude_oncc11=100 amplitude_curvecc11=8 pan_oncc10=80 pan_smoothcc10=30 tune_oncc1=100 "
        "xfin_locc1=0 xfin_hicc1=100 xfout_lokey=60 xfout_hikey=75 xfin_lovel=1 xfin_hivel=90 lorand=0 "
        "hirand=0.6\n"
        "<region> sample=stereo.wav lokey=36 hikey=75 cutoff=2000 amplfo_freq=5 amplfo_depth=2 "
        "gain_cc11=-6 pitch_oncc10=-50 xfout_locc1=20 xfout_hicc1=110 xf_cccurve=gain lorand=0.4 hirand=1\n"
        // Filtered voices: one pole, cascades and shelves moved by key, velocity and chance.
        "<region> sample=loop.wav lokey=36 hikey=75 lorand=0 hirand=0.5 loop_mode=loop_continuous "
        "cutoff=800 resonance=12 fil_type=lpf_4p fil_keytrack=100 fil_veltrack=2400 fil_random=600 "
        "fileg_attack=0.05 fileg_decay=0.2 fileg_sustain=30 fileg_release=0.1 fileg_depth=2400 "
        "pitcheg_delay=0.01 pitcheg_attack=0.02 pitcheg_depth=-200 pitcheg_vel2depth=100\n"
        "<region> sample=stereo.wav lokey=36 hikey=75 lorand=0.3 hirand=1 width=50 cutoff=3000 "
        "fil_type=hpf_1p ampeg_delay=0.002 ampeg_start=20 ampeg_hold=0.01 ampeg_decay=0.1 ampeg_sustain=40 "
        "ampeg_vel2attack=0.01 ampeg_vel2release=0.05 ampeg_vel2sustain=-20\n"
        "<region> sample=*sine lokey=60 hikey=75 cutoff=500 fil_type=lsh fil_gain=-12 cutoff2=4000 "
        "fil2_type=hpf_2p resonance2=6 fil2_keytrack=50\n"
        "<region> sample=*sine lokey=36 hikey=59 pitcheg_decay=0.3 pitcheg_depth=1200 ampeg_release=0.02 "
        "pitchlfo_freq=6 pitchlfo_depth=30 pitchlfo_delay=0.01 pitchlfo_fade=0.05 amplfo_freq=4 "
        "amplfo_depth=3\n"
        "<region> sample=loop.wav lokey=60 hikey=75 cutoff=900 fillfo_freq=2 fillfo_depth=600 amplfo_freq=7 "
        "amplfo_depth=-2 lorand=0.6 hirand=1\n"
        // Every SFZ 2 envelope and LFO slot, to every destination, through both filters.
        "<region> sample=stereo.wav lokey=36 hikey=75 lorand=0.5 hirand=1 cutoff=2000 cutoff2=5000 "
        "eg01_time1=0.01 eg01_level1=1 eg01_time2=0.1 eg01_level2=0.3 eg01_shape2=2 eg01_sustain=2 "
        "eg01_time3=0.05 eg01_level3=0 eg01_amplitude=100 eg02_time0=0.02 eg02_level0=1 eg02_pitch=50 "
        "eg03_time1=0.2 eg03_level1=-1 eg03_cutoff=1200 eg03_cutoff2=-600 eg04_time1=0.1 eg04_level1=1 "
        "eg04_volume=-6 eg04_pan=40 lfo01_freq=5 lfo01_pitch=20 lfo02_freq=3 lfo02_wave=12 lfo02_cutoff=300 "
        "lfo03_freq=7 lfo03_wave=3 lfo03_volume=3 lfo03_pan=-30 lfo04_freq=2 lfo04_wave=6 lfo04_amplitude=80 "
        "lfo04_cutoff2=500 lfo04_delay=0.01 lfo04_fade=0.05 lfo04_phase=0.3\n"

        // Last, since a header's opcodes reach every region after it: a group's shared polyphony.
        "<group> polyphony=3\n<region> sample=click.wav lokey=36 hikey=75 lorand=0.5 hirand=1\n");

    OrvalisAudioProcessor processor;
    processor.prepareToPlay(48000.0, blockSize);
    if (streamed)
        processor.getEngine().setSfzStreaming(0, 0);
    juce::String error;
    ASSERT_TRUE(processor.getEngine().loadSoundFont(sfz, 64, nullptr, error)) << error;
    ASSERT_EQ(processor.getEngine().getSfzState()->streamPool != nullptr, streamed);

    juce::Random random(1234);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer firstBlock;
    firstBlock.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
    processor.processBlock(buffer, firstBlock);

    const struct
    {
        int glideMode;
        float glideMs, polyphony;
    } phases[] = {{0, 30.0f, 64.0f}, {1, 50.0f, 256.0f}, {2, 50.0f, 8.0f},
                  {3, 20.0f, 64.0f}, {4, 40.0f, 64.0f},  {2, 0.0f, 32.0f}};

    bool offline = false;
    for (const auto& phase : phases)
    {
        SCOPED_TRACE(phase.glideMode);
        processor.setNonRealtime(streamed && offline);
        offline = !offline;
        // Parameter changes come from the host's other threads; only the blocks are counted.
        setParameter(processor, "glideMode", static_cast<float>(phase.glideMode));
        setParameter(processor, "glissandoTimeMs", phase.glideMs);
        setParameter(processor, "polyphony", phase.polyphony);
        auto blocks = makeDenseMidi(60, random);

        corvilane::test::startCountingAllocations();
        for (auto& midi : blocks)
            processor.processBlock(buffer, midi);
        const auto allocations = corvilane::test::stopCountingAllocations();

        EXPECT_EQ(allocations, 0);
    }

    // A block four times larger than the host announced renders without allocating either.
    juce::AudioBuffer<float> oversized(2, 4 * blockSize);
    auto oversizedMidi = makeDenseMidi(1, random);
    corvilane::test::startCountingAllocations();
    processor.processBlock(oversized, oversizedMidi.front());
    EXPECT_EQ(corvilane::test::stopCountingAllocations(), 0);

    // The instrument really played: the last blocks were not silent.
    EXPECT_GT(buffer.getMagnitude(0, blockSize), 0.0f);
}
INSTANTIATE_TEST_SUITE_P(MemoryAndStreamed, SfzAllocationDense, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Streamed" : "InMemory"; });
} // namespace
