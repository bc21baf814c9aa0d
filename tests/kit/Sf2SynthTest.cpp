// Playback through the public Synth face: sample modes, pitch, envelopes, pan and gain, channel
// messages, note bookkeeping and the voice pool.

#include "KitTestHelpers.h"

#include "sf2/Sf2Synth.h"
#include "support/FidelityBanks.h"
#include "support/Sf2Writer.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace corvilane::sf2;
using namespace corvilane::test;

namespace
{

constexpr int kRate = 44100;
constexpr double kSineCyclesPerFrame = 1.0 / 100.0; // the test sine at its root key, 441 Hz

int timecents(double seconds)
{
    return int(std::lround(1200.0 * std::log2(seconds)));
}

// One preset -> one instrument -> one zone playing the given sample frames.
std::unique_ptr<Synth> singleZoneSynth(const std::vector<std::int16_t>& frames, std::uint32_t loopStart,
                                       std::uint32_t loopEnd, const std::vector<Sf2Gen>& instrumentGens,
                                       const std::vector<Sf2Gen>& presetGens = {},
                                       const std::vector<Sf2Mod>& instrumentMods = {},
                                       const std::vector<Sf2Mod>& presetMods = {})
{
    Sf2Writer writer;
    const int sample = writer.addSample("s", frames, loopStart, loopEnd);
    Sf2Zone zone{instrumentGens, instrumentMods, sample};
    const int instrument = writer.addInstrument({"i", {zone}});
    Sf2Zone presetZone{presetGens, presetMods, instrument};
    writer.addPreset({"p", 0, 0, {presetZone}});
    auto synth = loadFont(writer.build());
    if (synth != nullptr)
        synth->setOutput(kRate, 0.0f);
    return synth;
}

std::unique_ptr<Synth> loopedSineSynth(const std::vector<Sf2Gen>& instrumentGens = {},
                                       const std::vector<Sf2Gen>& presetGens = {},
                                       const std::vector<Sf2Mod>& instrumentMods = {},
                                       const std::vector<Sf2Mod>& presetMods = {})
{
    std::vector<Sf2Gen> gens = instrumentGens;
    gens.insert(gens.begin(), gen(54, 1));
    return singleZoneSynth(sineFrames(44100, 100), 0, 44100, gens, presetGens, instrumentMods, presetMods);
}

double renderedCents(Synth& synth, int frames = 8192)
{
    const Stereo out = renderFrames(synth, frames);
    return centsBetween(measureFrequency(out.left, 1024, out.left.size()), kSineCyclesPerFrame);
}

// Highest minus lowest pitch, in cents, over short windows of the next 8192 frames: the swing of a
// fast vibrato.
double renderedPitchSwingCents(Synth& synth)
{
    const Stereo out = renderFrames(synth, 8192);
    double lowest = 1e9, highest = -1e9;
    for (std::size_t at = 0; at + 400 <= out.left.size(); at += 200)
    {
        const double frequency = measureFrequency(out.left, at, at + 400);
        lowest = std::min(lowest, frequency);
        highest = std::max(highest, frequency);
    }
    return centsBetween(highest, lowest);
}

// ---- Sample modes ---------------------------------------------------------------------------

TEST(Sf2Synth, OneShotSampleEndsWhenItsFramesRunOut)
{
    auto synth = singleZoneSynth(sineFrames(1000, 100), 0, 1000, {});
    ASSERT_NE(synth, nullptr);
    synth->channelNoteOn(0, 60, 1.0f);
    EXPECT_EQ(synth->getActiveVoiceCount(), 1);
    const Stereo out = renderFrames(*synth, 3000);
    EXPECT_GT(peak(out.left, 0, 900), 0.2f);
    EXPECT_EQ(peak(out.left, 1100), 0.0f);
    EXPECT_EQ(synth->getActiveVoiceCount(), 0);
}

TEST(Sf2Synth, ContinuousLoopKeepsPlayingAfterRelease)
{
    auto synth = singleZoneSynth(sineFrames(1000, 100), 100, 900, {gen(54, 1), gen(38, timecents(2.0))});
    ASSERT_NE(synth, nullptr);
    synth->channelNoteOn(0, 60, 1.0f);
    Stereo out = renderFrames(*synth, 10000);
    EXPECT_GT(peak(out.left, 9000), 0.3f);
    EXPECT_NEAR(measureFrequency(out.left, 0, out.left.size()), kSineCyclesPerFrame, 1e-5); // seamless wrap
    synth->channelNoteOff(0, 60);
    out = renderFrames(*synth, 5000);
    EXPECT_GT(peak(out.left, 4000), 0.05f); // a 2 s release is still sounding, still looping
}

TEST(Sf2Synth, LoopUntilReleasePlaysThePartAfterTheLoopOnceReleased)
{
    // Loop region holds +8000, the tail after the loop holds -8000: only a release reaches the tail.
    std::vector<std::int16_t> frames(3000, 8000);
    for (std::size_t i = 2000; i < 3000; ++i)
        frames[i] = -8000;
    auto synth = singleZoneSynth(frames, 500, 1500, {gen(54, 3), gen(38, timecents(1.0))});
    ASSERT_NE(synth, nullptr);
    synth->channelNoteOn(0, 60, 1.0f);
    Stereo out = renderFrames(*synth, 20000);
    EXPECT_GT(*std::min_element(out.left.begin(), out.left.end()), -0.001f);
    synth->channelNoteOff(0, 60);
    out = renderFrames(*synth, 4000);
    EXPECT_LT(*std::min_element(out.left.begin(), out.left.end()), -0.05f);
    EXPECT_EQ(synth->getActiveVoiceCount(), 0); // ran off the end of the sample
}

TEST(Sf2Synth, HostileLoopAndOffsetGeneratorsStayInsideTheSample)
{
    // Loops of zero or a couple of frames, offsets far outside the sample in every direction: the
    // voice must play (or end) without reading beyond its frames; the guard frames are zero and the
    // neighbouring sample is a loud constant, so any stray read shows up as a large value.
    struct Case
    {
        std::vector<Sf2Gen> gens;
    };
    const Case cases[] = {
        {{gen(54, 1), gen(2, 300), gen(3, -300)}},       // zero-length loop
        {{gen(54, 1), gen(2, 499), gen(3, -499)}},       // loop of two frames
        {{gen(54, 1), gen(45, 5), gen(50, 9)}},          // coarse offsets far past the end
        {{gen(54, 3), gen(0, 30000), gen(4, 3)}},        // start beyond the end
        {{gen(54, 1), gen(1, -30000), gen(12, -9)}},     // end before the start
        {{gen(54, 1), gen(2, -32768), gen(45, -32768)}}, // loop start before the sample
        {{gen(54, 1), gen(51, 120), gen(56, 1200)}},     // absurd transposition
    };
    for (const Case& c : cases)
    {
        Sf2Writer writer;
        writer.addSample("loud", constantFrames(1000, 32767), 0, 1000);
        const int sample = writer.addSample("s", sineFrames(1000, 100, 1000), 100, 900);
        writer.addSample("loud2", constantFrames(1000, 32767), 0, 1000);
        Sf2Zone zone{c.gens, {}, sample};
        const int instrument = writer.addInstrument({"i", {zone}});
        writer.addPreset({"p", 0, 0, {Sf2Zone{{}, {}, instrument}}});
        auto synth = loadFont(writer.build());
        ASSERT_NE(synth, nullptr);
        synth->channelNoteOn(0, 127, 1.0f);
        const Stereo out = renderFrames(*synth, 5000);
        for (float v : out.left)
        {
            ASSERT_TRUE(std::isfinite(v));
            ASSERT_LT(std::fabs(v), 0.05f);
        }
    }
}

// ---- Pitch ----------------------------------------------------------------------------------

struct PitchCase
{
    const char* what;
    std::vector<Sf2Gen> instrumentGens;
    std::vector<Sf2Gen> presetGens;
    int key;
    double expectedCents;
};

class Sf2SynthPitch : public ::testing::TestWithParam<PitchCase>
{
};

TEST_P(Sf2SynthPitch, FollowsKeyAndTuningGenerators)
{
    const PitchCase& c = GetParam();
    auto synth = loopedSineSynth(c.instrumentGens, c.presetGens);
    ASSERT_NE(synth, nullptr);
    synth->channelNoteOn(0, c.key, 1.0f);
    EXPECT_NEAR(renderedCents(*synth), c.expectedCents, 3.0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Sf2SynthPitch,
    ::testing::Values(
        PitchCase{"root key", {}, {}, 60, 0}, PitchCase{"octave up", {}, {}, 72, 1200},
        PitchCase{"fifth down", {}, {}, 53, -700},
        PitchCase{"coarse and fine tune", {gen(51, 2), gen(52, -30)}, {}, 60, 170},
        PitchCase{"preset tune adds to instrument tune", {gen(51, 1)}, {gen(51, 1), gen(52, 10)}, 60, 210},
        PitchCase{"scale tuning 50", {gen(56, 50)}, {}, 72, 600},
        PitchCase{"overriding root key", {gen(58, 48)}, {}, 60, 1200},
        PitchCase{"fixed key number", {gen(46, 72)}, {}, 60, 1200},
        PitchCase{"root key override ignored at preset level", {}, {gen(58, 48)}, 60, 0}),
    [](const ::testing::TestParamInfo<PitchCase>& info)
    {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(Sf2Synth, SamplePitchCorrectionAndSampleRateSetThePitch)
{
    Sf2Writer writer;
    // Recorded at 22050 Hz with root 69 and a +20 cent correction: at its root key the 100-frame
    // period plays at 220.5 Hz raised 20 cents, an octave below the 441 Hz reference plus 20 cents.
    const int sample = writer.addSample("s", sineFrames(22050, 100), 0, 22050, 22050, 69, 20);
    const int instrument = writer.addInstrument({"i", {Sf2Zone{{gen(54, 1)}, {}, sample}}});
    writer.addPreset({"p", 0, 0, {Sf2Zone{{}, {}, instrument}}});
    auto synth = loadFont(writer.build());
    ASSERT_NE(synth, nullptr);
    synth->setOutput(kRate, 0.0f);
    synth->channelNoteOn(0, 69, 1.0f);
    EXPECT_NEAR(renderedCents(*synth), -1200 + 20, 3.0);
}

TEST(Sf2Synth, TuningPitchWheelAndRangeApplyAtOnceToSoundingVoices)
{
    auto synth = loopedSineSynth();
    ASSERT_NE(synth, nullptr);
    synth->channelNoteOn(0, 60, 1.0f);
    EXPECT_NEAR(renderedCents(*synth), 0.0, 3.0);
    synth->channelSetTuning(0, 0.5f);
    EXPECT_NEAR(renderedCents(*synth), 50.0, 3.0);
    synth->channelSetPitchWheel(0, 16383);
    EXPECT_NEAR(renderedCents(*synth), 250.0, 3.0);
    synth->channelSetPitchRange(0, 12.0f);
    EXPECT_NEAR(renderedCents(*synth), 1250.0, 3.0);
    synth->channelSetPitchWheel(0, 0);
    EXPECT_NEAR(renderedCents(*synth), -1150.0, 3.0);
    synth->channelSetPitchWheel(0, 8192);
    synth->channelSetTuning(0, 0.0f);
    EXPECT_NEAR(renderedCents(*synth), 0.0, 3.0);
    // Other channels are untouched.
    synth->channelSetTuning(1, 3.0f);
    EXPECT_NEAR(renderedCents(*synth), 0.0, 3.0);
}

TEST(Sf2Synth, RegisteredParametersSetRangeAndTuning)
{
    auto synth = loopedSineSynth();
    ASSERT_NE(synth, nullptr);
    synth->channelNoteOn(0, 60, 1.0f);
    // RPN 0: range 7 semitones 50 cents, then full bend up.
    synth->channelController(0, 101, 0);
    synth->channelController(0, 100, 0);
    synth->channelController(0, 6, 7);
    synth->channelController(0, 38, 50);
    synth->channelSetPitchWheel(0, 16383);
    EXPECT_NEAR(renderedCents(*synth), 750.0, 3.0);
    synth->channelSetPitchWheel(0, 8192);
    // RPN 2: coarse tuning +3 semitones; RPN 1: fine tuning +0.25 semitone on top.
    synth->channelController(0, 100, 2);
    synth->channelController(0, 6, 67);
    EXPECT_NEAR(renderedCents(*synth), 300.0, 3.0);
    synth->channelController(0, 100, 1);
    synth->channelController(0, 6, 80); // (80 * 128 - 8192) / 8192 = 0.25
    synth->channelController(0, 38, 0);
    EXPECT_NEAR(renderedCents(*synth), 325.0, 3.0);
    // After an NRPN select, data entry no longer touches the tuning.
    synth->channelController(0, 99, 1);
    synth->channelController(0, 6, 10);
    EXPECT_NEAR(renderedCents(*synth), 325.0, 3.0);
}

TEST(Sf2Synth, ModWheelAddsVibrato)
{
    auto synth = loopedSineSynth({gen(24, 1200 * 2)}); // vibrato LFO at ~32.7 Hz, no delay
    ASSERT_NE(synth, nullptr);
    synth->channelNoteOn(0, 60, 1.0f);
    EXPECT_LT(renderedPitchSwingCents(*synth), 3.0);
    synth->channelController(0, 1, 127);
    EXPECT_GT(renderedPitchSwingCents(*synth), 40.0); // up to +-50 cents
}

TEST(Sf2Synth, ModulationLfoMovesVolumeAndPitch)
{
    // Default LFO rate (8.18 Hz); +-10 dB of tremolo and +-100 cents of vibrato.
    const auto spread = [](std::vector<Sf2Gen> gens, bool pitch)
    {
        auto synth = loopedSineSynth(gens);
        synth->channelNoteOn(0, 60, 1.0f);
        const Stereo out = renderFrames(*synth, 22050);
        double lo = 1e9, hi = -1e9;
        // Level over exactly two sine periods; pitch over a little more than four.
        const std::size_t window = pitch ? 441 : 200;
        for (std::size_t at = 0; at + window <= out.left.size(); at += 100)
        {
            const double v =
                pitch ? centsBetween(measureFrequency(out.left, at, at + window), kSineCyclesPerFrame)
                      : 20 * std::log10(rms(out.left, at, at + window));
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        return hi - lo;
    };
    EXPECT_NEAR(spread({gen(13, 100)}, false), 20.0, 1.5);
    EXPECT_NEAR(spread({gen(5, 100)}, true), 200.0, 20.0);
    EXPECT_LT(spread({}, true), 3.0);
}

// ---- Envelope -------------------------------------------------------------------------------

TEST(Sf2Synth, VolumeEnvelopeStagesReachTheirLevelsOnTime)
{
    // DC sample so the output is the envelope itself times the centre-pan gain.
    auto synth = singleZoneSynth(constantFrames(1000, 16384), 0, 1000,
                                 {gen(54, 1), gen(34, timecents(0.1)), gen(35, timecents(0.05)), gen(36, 0),
                                  gen(37, 200), gen(38, timecents(0.5))});
    ASSERT_NE(synth, nullptr);
    synth->channelNoteOn(0, 60, 1.0f);
    const Stereo out = renderFrames(*synth, 22050, 100);
    const float full = 0.5f * std::sqrt(0.5f);
    const auto at = [&](double seconds)
    {
        return out.left[std::size_t(seconds * kRate)] / full;
    };
    EXPECT_NEAR(at(0.05), 0.5, 0.03);   // halfway up a linear attack
    EXPECT_NEAR(at(0.1), 1.0, 0.03);    // top of the attack
    EXPECT_NEAR(at(0.14), 1.0, 0.03);   // holding
    EXPECT_NEAR(at(0.25), 0.316, 0.02); // 100 ms into a 100 dB/s decay: -10 dB
    EXPECT_NEAR(at(0.36), 0.1, 0.01);   // sustain at -20 dB
    EXPECT_NEAR(at(0.49), 0.1, 0.01);
    // Release: 100 dB per 0.5 s from the sustain level, so -20 dB more after 0.1 s.
    synth->channelNoteOff(0, 60);
    const Stereo tail = renderFrames(*synth, 22050, 100);
    EXPECT_NEAR(tail.left[std::size_t(0.1 * kRate)] / full, 0.01, 0.002);
    EXPECT_EQ(synth->getActiveVoiceCount(), 0); // -96 dB reached after 0.38 s
}

TEST(Sf2Synth, ModulationEnvelopeAttackRisesConvexlyToItsPitch)
{
    // +1 octave over a 1 s attack. FluidSynth renders this attack 780 and 970 cents up in 85 ms
    // windows from 0.1 s and 0.3 s; a linear attack would give about 170 and 415.
    auto synth = loadFont(modulationEnvelopeAttackBank());
    ASSERT_NE(synth, nullptr);
    synth->setOutput(kRate, 0.0f);
    synth->channelNoteOn(0, 60, 1.0f);
    const Stereo out = renderFrames(*synth, 2 * kRate);
    const auto centsFrom = [&out](double seconds, double length)
    {
        const auto at = std::size_t(seconds * kRate);
        return centsBetween(measureFrequency(out.left, at, at + std::size_t(length * kRate)),
                            kSineCyclesPerFrame);
    };
    EXPECT_NEAR(centsFrom(0.1, 0.085), 780.0, 20.0);
    EXPECT_NEAR(centsFrom(0.3, 0.085), 970.0, 20.0);
    EXPECT_NEAR(centsFrom(1.2, 0.2), 1200.0, 2.0); // then holds at the peak
}

TEST(Sf2Synth, KeyNumberScalesHoldAndDecay)
{
    // keynumToVolEnvDecay 100 tc per key: an octave above 60 decays 2^-1 as long.
    auto synth = singleZoneSynth(constantFrames(1000, 16384), 0, 1000,
                                 {gen(54, 1), gen(36, timecents(1.0)), gen(37, 1000), gen(40, 100)});
    ASSERT_NE(synth, nullptr);
    const auto levelAfter = [&](int key, double seconds)
    {
        synth->channelNoteOn(0, key, 1.0f);
        const Stereo out = renderFrames(*synth, int(seconds * kRate) + 1);
        synth->channelController(0, 120, 0);
        renderFrames(*synth, 1000);
        return out.left.back() / (0.5f * std::sqrt(0.5f));
    };
    // (The default 1 ms attack and hold come first, hence the slightly generous tolerance.)
    EXPECT_NEAR(levelAfter(60, 0.1), 0.316, 0.015); // 10 dB after 0.1 s of a 1 s decay
    EXPECT_NEAR(levelAfter(72, 0.1), 0.1, 0.008);   // 20 dB after 0.1 s of a 0.5 s decay
}

// ---- Level and pan --------------------------------------------------------------------------

TEST(Sf2Synth, VelocityAttenuationAndChannelGainSetTheLevel)
{
    struct Case
    {
        const char* what;
        std::vector<Sf2Gen> gens;
        float velocity;
        std::function<void(Synth&)> channel;
        double expectedDb;
    };
    const Case cases[] = {
        {"full", {}, 1.0f, [](Synth&) {}, 0.0},
        {"velocity 111", {}, 111.0f / 127.0f, [](Synth&) {}, -2.34},
        {"velocity 64", {}, 64.0f / 127.0f, [](Synth&) {}, -11.91},
        {"attenuation 100 cB counts as 4 dB", {gen(48, 100)}, 1.0f, [](Synth&) {}, -4.0},
        {"channel volume 0.5", {}, 1.0f, [](Synth& s) { s.channelSetVolume(0, 0.5f); }, -6.02},
        {"CC7 MSB 64",
         {},
         1.0f,
         [](Synth& s) { s.channelController(0, 7, 64); },
         60.0 * std::log10((64 * 128 + 127) / 16383.0)},
        {"CC7 and CC11",
         {},
         1.0f,
         [](Synth& s)
         {
             s.channelController(0, 7, 100);
             s.channelController(0, 39, 0);
             s.channelController(0, 11, 64);
             s.channelController(0, 43, 0);
         },
         60.0 * std::log10((100 * 128) / 16383.0 * (64 * 128) / 16383.0)},
        {"CC121 restores full level",
         {},
         1.0f,
         [](Synth& s)
         {
             s.channelController(0, 7, 10);
             s.channelController(0, 121, 0);
         },
         0.0},
        {"master volume", {}, 1.0f, [](Synth& s) { s.setVolume(0.25f); }, -12.04},
        {"output gain", {}, 1.0f, [](Synth& s) { s.setOutput(kRate, -6.0f); }, -6.0},
    };
    float reference = 0;
    for (const Case& c : cases)
    {
        auto synth = loopedSineSynth(c.gens);
        ASSERT_NE(synth, nullptr);
        c.channel(*synth);
        synth->channelNoteOn(0, 60, c.velocity);
        const Stereo out = renderFrames(*synth, 8000);
        const float level = rms(out.left, 4000, 8000);
        if (reference == 0)
            reference = level;
        EXPECT_NEAR(20.0 * std::log10(level / reference), c.expectedDb, 0.1) << c.what;
    }
}

TEST(Sf2Synth, PanIsEqualPowerFromZoneAndChannel)
{
    struct Case
    {
        const char* what;
        std::vector<Sf2Gen> gens;
        std::function<void(Synth&)> channel;
        double left, right; // expected gains
    };
    const double c = std::sqrt(0.5);
    const Case cases[] = {
        {"centre", {}, [](Synth&) {}, c, c},
        {"zone hard left", {gen(17, -500)}, [](Synth&) {}, 1.0, 0.0},
        {"channel hard right", {}, [](Synth& s) { s.channelSetPan(0, 1.0f); }, 0.0, 1.0},
        {"CC10 zero is hard left", {}, [](Synth& s) { s.channelController(0, 10, 0); }, 1.0, 0.0},
        {"zone left plus channel right cancel",
         {gen(17, -250)},
         [](Synth& s) { s.channelSetPan(0, 0.75f); },
         c,
         c},
        {"quarter right",
         {gen(17, 250)},
         [](Synth&) {},
         std::cos(0.75 * M_PI / 2),
         std::sin(0.75 * M_PI / 2)},
    };
    for (const Case& k : cases)
    {
        auto synth = singleZoneSynth(constantFrames(1000, 16384), 0, 1000,
                                     [&]
                                     {
                                         auto g = k.gens;
                                         g.push_back(gen(54, 1));
                                         return g;
                                     }());
        ASSERT_NE(synth, nullptr);
        k.channel(*synth);
        synth->channelNoteOn(0, 60, 1.0f);
        const Stereo out = renderFrames(*synth, 2000);
        EXPECT_NEAR(out.left[1500] / 0.5, k.left, 0.01) << k.what;
        EXPECT_NEAR(out.right[1500] / 0.5, k.right, 0.01) << k.what;
    }
}

// ---- Zones ----------------------------------------------------------------------------------

TEST(Sf2Synth, PresetAndInstrumentRangesIntersect)
{
    Sf2Writer writer;
    const int sample = writer.addSample("s", sineFrames(4410, 100), 0, 4410);
    Sf2Zone low{{rangeGen(43, 50, 65), gen(54, 1)}, {}, sample};
    Sf2Zone high{{rangeGen(43, 66, 80), gen(54, 1)}, {}, sample};
    Sf2Zone soft{{rangeGen(43, 0, 127), rangeGen(44, 0, 40), gen(54, 1)}, {}, sample};
    const int instrument = writer.addInstrument({"i", {low, high, soft}});
    writer.addPreset({"p", 0, 0, {Sf2Zone{{rangeGen(43, 60, 70)}, {}, instrument}}});
    auto synth = loadFont(writer.build());
    ASSERT_NE(synth, nullptr);
    const auto voicesFor = [&](int key, float velocity)
    {
        synth->channelNoteOn(0, key, velocity);
        const int count = synth->getActiveVoiceCount();
        synth->channelController(0, 120, 0);
        renderFrames(*synth, 2000);
        return count;
    };
    EXPECT_EQ(voicesFor(62, 1.0f), 1);
    EXPECT_EQ(voicesFor(68, 1.0f), 1);
    EXPECT_EQ(voicesFor(68, 0.2f), 2);
    EXPECT_EQ(voicesFor(55, 1.0f), 0); // in the instrument's range, outside the preset's
    EXPECT_EQ(voicesFor(75, 1.0f), 0);
}

TEST(Sf2Synth, GlobalZonesApplyOnlyWhenFirst)
{
    Sf2Writer writer;
    const int sample = writer.addSample("s", sineFrames(44100, 100), 0, 44100);
    Sf2Zone global{{rangeGen(43, 0, 64), gen(51, 12), gen(54, 1)}, {}, -1};
    Sf2Zone zone{{}, {}, sample};
    Sf2Zone strayGlobal{{gen(51, -24)}, {}, -1}; // not first: ignored
    Sf2Zone zone2{{rangeGen(43, 65, 127), gen(54, 1)}, {}, sample};
    const int instrument = writer.addInstrument({"i", {global, zone, strayGlobal, zone2}});
    Sf2Zone presetGlobal{
        {gen(52, 20), gen(54, 0), gen(58, 30)}, {}, -1}; // sampleModes and root key ignored here
    writer.addPreset({"p", 0, 0, {presetGlobal, Sf2Zone{{}, {}, instrument}}});
    auto synth = loadFont(writer.build());
    ASSERT_NE(synth, nullptr);
    synth->setOutput(kRate, 0.0f);
    synth->channelNoteOn(0, 60, 1.0f); // zone 1: global coarse +12 plus preset fine +20
    EXPECT_EQ(synth->getActiveVoiceCount(), 1);
    EXPECT_NEAR(renderedCents(*synth, 20000), 1220.0, 3.0);
    synth->channelController(0, 120, 0);
    renderFrames(*synth, 2000);
    synth->channelNoteOn(0, 72, 1.0f); // zone 2: its own range, still the global's tuning
    EXPECT_EQ(synth->getActiveVoiceCount(), 1);
    EXPECT_NEAR(renderedCents(*synth, 20000), 2420.0, 3.0);
}

TEST(Sf2Synth, FileModulatorsReplaceDefaultsAtInstrumentLevelAndAddAtPresetLevel)
{
    const Sf2Mod noVelocity{0x0502, 48, 0, 0, 0}; // same as the default velocity modulator, amount 0
    const Sf2Mod cc2ToAttenuation{0x0002 | 0x0080, 48, 200, 0, 0};
    struct Case
    {
        const char* what;
        std::vector<Sf2Mod> instrumentMods, presetMods;
        float velocity;
        int cc2;
        double expectedDb;
    };
    const Case cases[] = {
        {"default velocity curve", {}, {}, 64.0f / 127.0f, 0, -11.91},
        {"instrument overrides the default", {noVelocity}, {}, 64.0f / 127.0f, 0, 0.0},
        {"preset modulator does not override", {}, {noVelocity}, 64.0f / 127.0f, 0, -11.91},
        {"CC modulator at instrument level", {cc2ToAttenuation}, {}, 1.0f, 127, -20.0},
        {"preset adds to instrument", {cc2ToAttenuation}, {cc2ToAttenuation}, 1.0f, 127, -40.0},
        {"CC at zero does nothing", {cc2ToAttenuation}, {}, 1.0f, 0, 0.0},
    };
    auto reference = loopedSineSynth();
    ASSERT_NE(reference, nullptr);
    reference->channelNoteOn(0, 60, 1.0f);
    const float full = rms(renderFrames(*reference, 8000).left, 4000, 8000);
    for (const Case& c : cases)
    {
        auto synth = loopedSineSynth({}, {}, c.instrumentMods, c.presetMods);
        ASSERT_NE(synth, nullptr);
        synth->channelController(0, 2, c.cc2);
        synth->channelNoteOn(0, 60, c.velocity);
        const float level = rms(renderFrames(*synth, 8000).left, 4000, 8000);
        EXPECT_NEAR(20.0 * std::log10(level / full), c.expectedDb, 0.15) << c.what;
    }
}

TEST(Sf2Synth, FileModulatorsReplaceTheDefaultModulatorsTheyMatch)
{
    // The format's default modulators: pitch wheel (bipolar wheel times the wheel sensitivity, to
    // fine tune, 12700 cents), mod wheel (CC1 to vibrato depth, 50 cents), volume and expression
    // (CC7, CC11 to attenuation; the channel's cube law here) and pan (CC10; the channel pan here).
    // An instrument zone carrying one of them replaces it, amount 0 removing it; the others stay.
    const Sf2Mod noWheel{0x020e, 52, 0, 0x0010, 0};
    const Sf2Mod halfWheel{0x020e, 52, 6350, 0x0010, 0};
    const Sf2Mod downwardWheel{0x030e, 52, 12700, 0x0010, 0};
    const Sf2Mod noModWheel{0x0081, 6, 0, 0, 0};
    enum class Measure
    {
        BendCents,         // pitch against the unbent note
        VibratoSwingCents, // highest minus lowest pitch (short windows trim a 100 cent swing to ~78)
        LevelChangeDb,     // against the level before the move
        BalanceDb          // right against left
    };
    struct Case
    {
        const char* what;
        std::vector<Sf2Mod> instrumentMods, presetMods;
        std::function<void(Synth&)> move; // made while the note sounds
        Measure measure;
        double expected;
    };
    const auto wheelUp = [](Synth& s)
    {
        s.channelSetPitchWheel(0, 16383);
    };
    const auto modWheelUp = [](Synth& s)
    {
        s.channelController(0, 1, 127);
    };
    const auto controller = [](int number, int value)
    {
        return [number, value](Synth& s)
        {
            s.channelController(0, number, value);
        };
    };
    const auto balanceDb = [](double pan)
    {
        return 20.0 * std::log10(std::tan((pan + 0.5) * M_PI / 2));
    };
    // CC7 or CC11 at 64 under the cube law (the LSB stays at its full 127).
    const double cubeLawAt64 = 60.0 * std::log10((64 * 128 + 127) / 16383.0);
    // 480 cB of the concave curve: an amplitude proportional to the controller.
    const double halfVolumeAt64 = 20.0 * std::log10(64.0 / 127.0);
    const double ccAt96 = 2.0 * 96.0 / 127.0 - 1.0; // a bipolar modulator source at CC 96
    const Case cases[] = {
        {"defaults: wheel", {}, {}, wheelUp, Measure::BendCents, 200.0},
        {"wheel modulator with amount 0", {noWheel}, {}, wheelUp, Measure::BendCents, 0.0},
        {"wheel removed, downward wheel added",
         {noWheel, downwardWheel},
         {},
         wheelUp,
         Measure::BendCents,
         -200.0},
        {"a matching wheel modulator replaces, not adds",
         {halfWheel},
         {},
         wheelUp,
         Measure::BendCents,
         100.0},
        {"preset wheel modulators add to the default", {}, {noWheel}, wheelUp, Measure::BendCents, 200.0},
        {"defaults: mod wheel", {}, {}, modWheelUp, Measure::VibratoSwingCents, 78.0},
        {"mod wheel modulator with amount 0", {noModWheel}, {}, modWheelUp, Measure::VibratoSwingCents, 0.0},
        {"wheel removed, mod wheel kept", {noWheel}, {}, modWheelUp, Measure::VibratoSwingCents, 78.0},
        {"defaults: volume", {}, {}, controller(7, 64), Measure::LevelChangeDb, cubeLawAt64},
        {"volume modulator with amount 0",
         {volumeModulator(0)},
         {},
         controller(7, 64),
         Measure::LevelChangeDb,
         0.0},
        {"a matching volume modulator replaces the channel's law",
         {volumeModulator(480)},
         {},
         controller(7, 64),
         Measure::LevelChangeDb,
         halfVolumeAt64},
        {"preset volume modulators add to the channel's law",
         {},
         {volumeModulator(480)},
         controller(7, 64),
         Measure::LevelChangeDb,
         cubeLawAt64 + halfVolumeAt64},
        {"volume removed, the engine's channel volume still applies",
         {volumeModulator(0)},
         {},
         [](Synth& s) { s.channelSetVolume(0, 0.5f); },
         Measure::LevelChangeDb,
         20.0 * std::log10(0.5)},
        {"volume removed, CC7 after the engine's volume takes the gain back",
         {volumeModulator(0)},
         {},
         [](Synth& s)
         {
             s.channelSetVolume(0, 0.5f);
             s.channelController(0, 7, 64);
         },
         Measure::LevelChangeDb,
         0.0},
        {"volume removed, expression kept",
         {volumeModulator(0)},
         {},
         controller(11, 64),
         Measure::LevelChangeDb,
         cubeLawAt64},
        {"expression modulator with amount 0",
         {expressionModulator(0)},
         {},
         controller(11, 64),
         Measure::LevelChangeDb,
         0.0},
        {"defaults: pan",
         {},
         {},
         controller(10, 96),
         Measure::BalanceDb,
         balanceDb(96 * 128 / 16383.0 - 0.5)},
        {"pan modulator with amount 0", {panModulator(0)}, {}, controller(10, 96), Measure::BalanceDb, 0.0},
        {"a negative pan modulator pans the other way",
         {panModulator(-500)},
         {},
         controller(10, 96),
         Measure::BalanceDb,
         balanceDb(-0.5 * ccAt96)},
        {"a replaced pan starts from the controller's centre",
         {panModulator(1000)},
         {},
         [](Synth&) {},
         Measure::BalanceDb,
         balanceDb(2.0 * 64.0 / 127.0 - 1.0)},
        {"pan removed, the engine's channel pan still applies",
         {panModulator(0)},
         {},
         [](Synth& s) { s.channelSetPan(0, 0.75f); },
         Measure::BalanceDb,
         balanceDb(0.25)},
    };
    for (const Case& c : cases)
    {
        // Vibrato LFO at ~32.7 Hz so a short render shows its whole swing.
        auto synth = loopedSineSynth({gen(24, 2400)}, {}, c.instrumentMods, c.presetMods);
        ASSERT_NE(synth, nullptr);
        synth->channelNoteOn(0, 60, 1.0f);
        const Stereo before = renderFrames(*synth, 4000);
        c.move(*synth);
        switch (c.measure)
        {
        case Measure::BendCents:
            EXPECT_NEAR(renderedCents(*synth), c.expected, 3.0) << c.what;
            break;
        case Measure::VibratoSwingCents:
            EXPECT_NEAR(renderedPitchSwingCents(*synth), c.expected, 15.0) << c.what;
            break;
        case Measure::LevelChangeDb:
        case Measure::BalanceDb:
        {
            // Level: the left channel after the move against before it; balance: right against left.
            const Stereo after = renderFrames(*synth, 8000);
            const bool level = c.measure == Measure::LevelChangeDb;
            const float measured = rms(level ? after.left : after.right, 2000, 8000);
            const float reference = level ? rms(before.left, 2000, 4000) : rms(after.left, 2000, 8000);
            EXPECT_NEAR(20.0 * std::log10(measured / reference), c.expected, 0.15) << c.what;
            break;
        }
        }
    }
}

TEST(Sf2Synth, ResonanceNeverLiftsANoiseVoiceAboveItsUnresonantLevel)
{
    // With the DC gain lowered by half the resonance, what the peak adds the passband loses: white
    // noise comes out no louder at any resonance than without one, and never near full scale.
    const Sf2File bank = resonantNoiseBank();
    const auto render = [&bank](int program, float& peakOut)
    {
        auto synth = loadFont(bank);
        synth->setOutput(kRate, 0.0f);
        synth->channelSetBankPreset(0, 0, program);
        synth->channelNoteOn(0, 60, 1.0f);
        const Stereo out = renderFrames(*synth, kRate);
        peakOut = peak(out.left);
        return 20.0 * std::log10(rms(out.left, kRate / 5, kRate));
    };
    double unresonantDb = 0;
    for (const ResonanceCase& c : resonanceCases())
    {
        float casePeak = 0;
        const double levelDb = render(c.program, casePeak);
        if (c.resonanceCb == 0)
            unresonantDb = levelDb; // cases come lowest resonance first for each cutoff
        EXPECT_LT(levelDb, unresonantDb + 1.0) << c.cutoffHz << " Hz, " << c.resonanceCb << " cB";
        EXPECT_LT(casePeak, 0.5f) << c.cutoffHz << " Hz, " << c.resonanceCb << " cB";
    }
}

TEST(Sf2Synth, ResonanceAtTheTopCutoffStillLowersTheLevelByHalfItsHeight)
{
    // Closed hi-hats carry a 10 dB resonance with the cutoff left at its top: a 441 Hz sine then
    // comes out 5 dB down, as with any other cutoff.
    const auto level = [](std::vector<Sf2Gen> gens)
    {
        auto synth = loopedSineSynth(gens);
        synth->channelNoteOn(0, 60, 1.0f);
        return 20.0 * std::log10(rms(renderFrames(*synth, 8000).left, 4000, 8000));
    };
    EXPECT_NEAR(level({gen(9, 100)}) - level({}), -5.0, 0.2);
}

TEST(Sf2Synth, LowFilterCutoffDampsHighPartials)
{
    // A 4410 Hz sine through a 1 kHz cutoff loses well over 20 dB; through the default it passes.
    const auto level = [](std::vector<Sf2Gen> gens)
    {
        gens.push_back(gen(54, 1));
        auto synth = singleZoneSynth(sineFrames(44100, 10), 0, 44100, gens);
        synth->channelNoteOn(0, 60, 1.0f);
        return rms(renderFrames(*synth, 8000).left, 4000, 8000);
    };
    const float open = level({});
    const float closed = level({gen(8, int(1200 * std::log2(1000.0 / 8.1758)))});
    EXPECT_LT(20 * std::log10(closed / open), -20.0);
    // The modulation envelope can sweep it open again.
    const float swept = level({gen(8, 8300), gen(11, 6000), gen(26, -12000), gen(29, 0)});
    EXPECT_GT(20 * std::log10(swept / open), -1.0);
}

TEST(Sf2Synth, TwentyFourBitSamplesUseTheirLowByteOnlyWhenTheVersionHasIt)
{
    for (int minor : {1, 4})
    {
        Sf2Writer writer;
        const int sample = writer.addSample("s", constantFrames(1000, 0), 0, 1000);
        writer.setLowBytes(std::vector<std::uint8_t>(1046, 0x80));
        writer.setVersion(2, minor);
        const int instrument = writer.addInstrument({"i", {Sf2Zone{{gen(54, 1)}, {}, sample}}});
        writer.addPreset({"p", 0, 0, {Sf2Zone{{}, {}, instrument}}});
        auto synth = loadFont(writer.build());
        ASSERT_NE(synth, nullptr);
        synth->channelNoteOn(0, 60, 1.0f);
        const Stereo out = renderFrames(*synth, 2000);
        const float expected = minor == 4 ? float(0x80) / 8388608.0f * std::sqrt(0.5f) : 0.0f;
        EXPECT_NEAR(out.left[1500], expected, 1e-8) << "version 2." << minor;
    }
}

TEST(Sf2Synth, StereoHalvesStartTogetherAndShareThePitchOfTheLeft)
{
    Sf2Writer writer;
    const int left = writer.addSample("L", sineFrames(44100, 100), 0, 44100);
    const int right = writer.addSample("R", sineFrames(44100, 100), 0, 44100);
    writer.sampleHeader(left).type = 4;
    writer.sampleHeader(left).link = std::uint16_t(right);
    writer.sampleHeader(right).type = 2;
    writer.sampleHeader(right).link = std::uint16_t(left);
    // The right zone is detuned: linked to its left half it must follow the left's pitch anyway.
    Sf2Zone l{{gen(17, -500), gen(54, 1)}, {}, left};
    Sf2Zone r{{gen(17, 500), gen(54, 1), gen(52, 40)}, {}, right};
    const int instrument = writer.addInstrument({"i", {l, r}});
    writer.addPreset({"p", 0, 0, {Sf2Zone{{}, {}, instrument}}});
    auto synth = loadFont(writer.build());
    ASSERT_NE(synth, nullptr);
    synth->channelNoteOn(0, 60, 1.0f);
    EXPECT_EQ(synth->getActiveVoiceCount(), 2);
    const Stereo out = renderFrames(*synth, 30000);
    for (std::size_t i = 0; i < out.left.size(); i += 997)
        ASSERT_NEAR(out.left[i], out.right[i], 2e-3) << i;
}

// ---- Notes and channels ---------------------------------------------------------------------

TEST(Sf2Synth, NoteOffEndsTheOldestHeldNoteOfThatKey)
{
    auto synth = loopedSineSynth({gen(38, -12000)});
    ASSERT_NE(synth, nullptr);
    synth->channelNoteOn(0, 60, 1.0f);
    renderFrames(*synth, 1000);
    synth->channelNoteOn(0, 60, 0.25f);
    renderFrames(*synth, 1000);
    synth->channelNoteOn(0, 61, 1.0f);
    synth->channelNoteOff(0, 60);
    renderFrames(*synth, 2000);
    EXPECT_EQ(synth->getActiveVoiceCount(), 2);
    // The quiet note is the one left on key 60: stop key 61 and compare with a lone quiet note.
    synth->channelNoteOff(0, 61);
    renderFrames(*synth, 2000);
    const float remaining = rms(renderFrames(*synth, 4000).left, 0, 4000);
    auto lone = loopedSineSynth();
    lone->channelNoteOn(0, 60, 0.25f);
    const float quiet = rms(renderFrames(*lone, 8000).left, 4000, 8000);
    EXPECT_NEAR(remaining / quiet, 1.0, 0.02);
    // Velocity 0 is a note-off.
    synth->channelNoteOn(0, 60, 0.0f);
    renderFrames(*synth, 2000);
    EXPECT_EQ(synth->getActiveVoiceCount(), 0);
}

TEST(Sf2Synth, SustainPedalHoldsReleasedNotesUntilLifted)
{
    auto synth = loopedSineSynth({gen(38, -12000)});
    ASSERT_NE(synth, nullptr);
    synth->channelNoteOn(0, 60, 1.0f);
    synth->channelController(0, 64, 127);
    synth->channelNoteOff(0, 60);
    renderFrames(*synth, 4000);
    EXPECT_EQ(synth->getActiveVoiceCount(), 1);
    synth->channelNoteOn(0, 62, 1.0f); // struck under the pedal, still held by its key
    synth->channelController(0, 64, 0);
    renderFrames(*synth, 2000);
    EXPECT_EQ(synth->getActiveVoiceCount(), 1); // only the pedal-held note ended
    synth->channelNoteOff(0, 62);
    renderFrames(*synth, 2000);
    EXPECT_EQ(synth->getActiveVoiceCount(), 0);
}

TEST(Sf2Synth, ChannelModeMessagesEndVoicesQuicklyOrRelease)
{
    auto synth = loopedSineSynth({gen(38, timecents(4.0))});
    ASSERT_NE(synth, nullptr);
    synth->channelNoteOn(0, 60, 1.0f);
    synth->channelNoteOn(1, 60, 1.0f);
    renderFrames(*synth, 1000);
    synth->channelController(0, 120, 0); // all sound off: a few ms, no click
    const Stereo fade = renderFrames(*synth, 1000);
    EXPECT_EQ(synth->getActiveVoiceCount(), 1);
    for (std::size_t i = 1; i < 300; ++i)
        ASSERT_LT(std::fabs(fade.left[i] - fade.left[i - 1]), 0.05f);
    synth->channelController(1, 123, 0); // all notes off: the long release runs
    renderFrames(*synth, 4410);
    EXPECT_EQ(synth->getActiveVoiceCount(), 1);
    synth->channelController(7, 124, 0);  // ignored controller on another channel
    synth->channelController(16, 120, 0); // no such channel
    EXPECT_EQ(synth->getActiveVoiceCount(), 1);
}

TEST(Sf2Synth, ExclusiveClassChokesOtherNotesOfTheClassOnTheSameChannel)
{
    Sf2Writer writer;
    const int sample = writer.addSample("s", sineFrames(44100, 100), 0, 44100);
    Sf2Zone closed{{rangeGen(43, 42, 42), gen(57, 1), gen(54, 1)}, {}, sample};
    Sf2Zone open{{rangeGen(43, 46, 46), gen(57, 1), gen(54, 1)}, {}, sample};
    Sf2Zone other{{rangeGen(43, 38, 38), gen(54, 1)}, {}, sample};
    const int instrument = writer.addInstrument({"kit", {closed, open, other}});
    writer.addPreset({"drums", 0, 128, {Sf2Zone{{}, {}, instrument}}});
    auto synth = loadFont(writer.build());
    ASSERT_NE(synth, nullptr);
    synth->channelNoteOn(9, 46, 1.0f);
    synth->channelNoteOn(9, 38, 1.0f);
    synth->channelNoteOn(3, 46, 1.0f);
    renderFrames(*synth, 1000);
    synth->channelNoteOn(9, 42, 1.0f);
    renderFrames(*synth, 1000);
    EXPECT_EQ(synth->getActiveVoiceCount(), 3); // open hat on channel 9 gone; snare and channel 3 stay
    synth->channelNoteOn(9, 42, 1.0f);          // same class retriggered: the previous closed hat goes too
    renderFrames(*synth, 1000);
    EXPECT_EQ(synth->getActiveVoiceCount(), 3);
}

TEST(Sf2Synth, BankPresetSelectionAndDrumAwareProgramSearch)
{
    Sf2Writer writer;
    const int sample = writer.addSample("s", sineFrames(1000, 100), 0, 1000);
    const int instrument = writer.addInstrument({"i", {Sf2Zone{{}, {}, sample}}});
    const std::pair<int, int> stored[] = {{0, 0}, {0, 5}, {3, 5}, {3, 9}, {128, 0}, {128, 16}, {131, 16}};
    for (auto [bank, program] : stored)
        writer.addPreset({"p", program, bank, {Sf2Zone{{}, {}, instrument}}});
    auto synth = loadFont(writer.build());
    ASSERT_NE(synth, nullptr);
    const auto selected = [&](int ch)
    {
        const PresetHeader& p = synth->getPreset(synth->getChannelPresetIndex(ch));
        return std::make_pair(p.bank, p.program);
    };
    EXPECT_EQ(selected(0), std::make_pair(0, 0)); // every channel starts on the first preset

    EXPECT_TRUE(synth->channelSetBankPreset(0, 3, 9));
    EXPECT_EQ(selected(0), std::make_pair(3, 9));
    EXPECT_FALSE(synth->channelSetBankPreset(0, 3, 10));
    EXPECT_EQ(selected(0), std::make_pair(3, 9));
    EXPECT_FALSE(synth->channelSetBankPreset(16, 0, 0));

    struct Case
    {
        int bank, program;
        bool drums;
        std::pair<int, int> expected;
    };
    const Case cases[] = {
        {3, 16, true, {131, 16}}, // 128 | bank first
        {5, 16, true, {128, 16}}, // then the drum bank
        {5, 40, true, {128, 0}},  // then the standard kit
        {3, 9, false, {3, 9}},    // melodic: the channel's bank
        {7, 5, false, {0, 5}},    // then bank 0
    };
    for (const Case& c : cases)
    {
        synth->channelController(2, 0, 0);
        synth->channelController(2, 32, c.bank);
        EXPECT_TRUE(synth->channelSetPresetNumber(2, c.program, c.drums));
        EXPECT_EQ(selected(2), c.expected) << c.bank << ":" << c.program;
    }
    // Nothing found: the channel keeps its preset.
    synth->channelController(2, 32, 7);
    EXPECT_FALSE(synth->channelSetPresetNumber(2, 77, false));
    EXPECT_EQ(selected(2), std::make_pair(0, 5));
    // A drum search with no drum kit at all falls back to melodic banks.
    Sf2Writer melodic;
    const int s2 = melodic.addSample("s", sineFrames(1000, 100), 0, 1000);
    const int i2 = melodic.addInstrument({"i", {Sf2Zone{{}, {}, s2}}});
    melodic.addPreset({"a", 0, 0, {Sf2Zone{{}, {}, i2}}});
    melodic.addPreset({"b", 4, 0, {Sf2Zone{{}, {}, i2}}});
    auto plain = loadFont(melodic.build());
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->channelSetPresetNumber(9, 4, true));
    EXPECT_EQ(plain->getPreset(plain->getChannelPresetIndex(9)).program, 4);
}

TEST(Sf2Synth, ResetEndsVoicesAndRestoresChannels)
{
    auto synth = loopedSineSynth({gen(38, timecents(4.0))});
    ASSERT_NE(synth, nullptr);
    synth->channelSetTuning(0, 12.0f);
    synth->channelSetVolume(0, 0.1f);
    synth->channelController(0, 64, 127);
    synth->channelNoteOn(0, 60, 1.0f);
    renderFrames(*synth, 1000);
    synth->reset();
    renderFrames(*synth, 1000);
    EXPECT_EQ(synth->getActiveVoiceCount(), 0);
    synth->channelNoteOn(0, 60, 1.0f);
    EXPECT_NEAR(renderedCents(*synth), 0.0, 3.0);
    synth->channelNoteOff(0, 60); // sustain was reset too: this releases
    renderFrames(*synth, 1000);
    auto fresh = loopedSineSynth();
    fresh->channelNoteOn(0, 60, 1.0f);
    EXPECT_EQ(synth->getActiveVoiceCount(), 1); // 4 s release, still sounding
}

TEST(Sf2Synth, ThousandsOfLayeredZonesStartABoundedNumberOfVoices)
{
    // 3000 preset zones over an instrument of 3000 zones, all covering every key: a crafted file
    // asking for nine million zone pairs per note. The note starts at most 64 voices and returns.
    Sf2Writer writer;
    const int sample = writer.addSample("s", sineFrames(100, 50), 0, 100);
    Sf2Instrument instrument{"wide", std::vector<Sf2Zone>(3000, Sf2Zone{{}, {}, sample})};
    const int index = writer.addInstrument(instrument);
    writer.addPreset({"wide", 0, 0, std::vector<Sf2Zone>(3000, Sf2Zone{{}, {}, index})});
    auto synth = loadFont(writer.build());
    ASSERT_NE(synth, nullptr);
    synth->setMaxVoices(200);
    synth->channelNoteOn(0, 60, 1.0f);
    EXPECT_EQ(synth->getActiveVoiceCount(), 64);
}

// ---- Voice pool -----------------------------------------------------------------------------

TEST(Sf2Synth, VoiceLimitFollowsSetMaxVoicesBothWays)
{
    // Each scenario runs its steps on one synth: set the limit, start that many more held notes,
    // render 7 ms (long enough for a 5 ms fade), count what sounds.
    struct Step
    {
        int limit, newNotes, expectedActive;
    };
    struct Scenario
    {
        const char* name;
        std::vector<Step> steps;
    };
    const Scenario scenarios[] = {
        {"nine notes over a limit of eight", {{8, 9, 8}}},
        {"200 notes under a limit of 256", {{256, 200, 200}}},
        {"lowered while playing, then raised", {{64, 30, 30}, {8, 0, 8}, {8, 0, 8}, {64, 10, 18}}},
    };
    for (const Scenario& scenario : scenarios)
    {
        auto synth = loopedSineSynth();
        ASSERT_NE(synth, nullptr);
        const int initialPool = synth->getVoicePoolSize();
        int started = 0;
        for (const Step& step : scenario.steps)
        {
            ASSERT_TRUE(synth->setMaxVoices(step.limit));
            EXPECT_EQ(synth->getVoiceLimit(), step.limit);
            for (int i = 0; i < step.newNotes; ++i, ++started)
                synth->channelNoteOn(started % 16, 20 + started / 16, 1.0f);
            renderFrames(*synth, 300);
            EXPECT_EQ(synth->getActiveVoiceCount(), step.expectedActive) << scenario.name;
        }
        // The pool never shrinks: the room for a raised limit stays.
        EXPECT_GE(synth->getVoicePoolSize(), initialPool);
    }
}

TEST(Sf2Synth, StealingTakesReleasingThenQuietestThenOldestVoices)
{
    Sf2Writer writer;
    const int sample = writer.addSample("s", sineFrames(44100, 100), 0, 44100);
    const int longTail = writer.addInstrument({"long", {Sf2Zone{{gen(54, 1), gen(38, 4000)}, {}, sample}}});
    const int shortTail =
        writer.addInstrument({"short", {Sf2Zone{{gen(54, 1), gen(38, -12000)}, {}, sample}}});
    writer.addPreset({"long", 0, 0, {Sf2Zone{{}, {}, longTail}}});
    writer.addPreset({"short", 1, 0, {Sf2Zone{{}, {}, shortTail}}});
    const Sf2File file = writer.build();

    enum class Candidate
    {
        Releasing, // a loud note in its release, younger than a held one
        Quiet,     // a held very quiet note, younger than a loud one
        Oldest     // a held note as loud as the rest, started first
    };
    // Limit 0 stands for "the whole pool": stealing then frees a slot at once; below the pool the
    // stolen voice fades out in a spare slot.
    for (const int limit : {0, 8})
        for (const Candidate candidate : {Candidate::Releasing, Candidate::Quiet, Candidate::Oldest})
        {
            auto synth = loadFont(file);
            ASSERT_NE(synth, nullptr);
            const int voices = limit == 0 ? synth->getVoicePoolSize() : limit;
            ASSERT_TRUE(synth->setMaxVoices(voices));
            synth->channelSetBankPreset(1, 0, 1);
            int fillers = voices - 1;
            if (candidate != Candidate::Oldest)
            {
                synth->channelNoteOn(1, 20, 1.0f);
                --fillers;
            }
            // The candidate on channel 0; every other note on channel 1, whose release is short.
            synth->channelNoteOn(0, 10, candidate == Candidate::Quiet ? 0.05f : 1.0f);
            if (candidate == Candidate::Releasing)
                synth->channelNoteOff(0, 10);
            for (int i = 0; i < fillers; ++i)
                synth->channelNoteOn(1, 21 + i % 100, 1.0f);
            renderFrames(*synth, 1000);
            ASSERT_EQ(synth->getActiveVoiceCount(), voices);
            synth->channelNoteOn(1, 127, 1.0f); // one too many
            renderFrames(*synth, 1000);
            EXPECT_EQ(synth->getActiveVoiceCount(), voices);
            // End everything on channel 1: nothing may remain if the candidate was the one taken.
            synth->channelController(1, 123, 0);
            renderFrames(*synth, 2000);
            EXPECT_EQ(synth->getActiveVoiceCount(), 0)
                << "limit " << voices << ", candidate " << static_cast<int>(candidate);
        }
}

TEST(Sf2Synth, IgnoresOutOfRangeChannelsKeysAndOddOutputRates)
{
    auto synth = loopedSineSynth();
    ASSERT_NE(synth, nullptr);
    synth->channelNoteOn(-1, 60, 1.0f);
    synth->channelNoteOn(16, 60, 1.0f);
    synth->channelNoteOn(0, 128, 1.0f);
    synth->channelNoteOn(0, -1, 1.0f);
    EXPECT_EQ(synth->getActiveVoiceCount(), 0);
    EXPECT_EQ(synth->getChannelPresetIndex(16), -1);
    synth->setOutput(0, 0.0f); // treated as 44.1 kHz
    synth->channelNoteOn(0, 60, 1.0f);
    EXPECT_NEAR(renderedCents(*synth), 0.0, 3.0);
    synth->render(nullptr, 64);
    std::vector<float> none;
    synth->render(none.data(), 0);
}

TEST(Sf2Synth, RealFontPlaysAFiniteNonSilentNote)
{
    const std::string path = soundFontPath("TimGM6mb.sf2");
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << path << " is not installed";
    auto synth = Synth::loadFromFile(path);
    ASSERT_NE(synth, nullptr);
    synth->setOutput(48000, 0.0f);
    synth->channelNoteOn(0, 60, 0.8f);
    const Stereo out = renderFrames(*synth, 24000, 128);
    EXPECT_GT(peak(out.left), 0.01f);
    EXPECT_LT(peak(out.left), 4.0f);
    for (std::size_t i = 0; i < out.left.size(); ++i)
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i]));
}

} // namespace
