// The amplitude envelope's delay, start level, hold and velocity forms, read from renders of a
// constant sample: each case names the level expected at a few sample times of the held note and,
// after its note-off, of the release.

#include "SfzTestSupport.h"

namespace
{
using namespace sfztest;

constexpr float master = 0.85f; // the default master volume

struct Point
{
    int sample;
    double level; // of full scale, before the velocity curve
};

TEST(SfzEnvelope, StagesAndVelocityFormsShapeTheLevel)
{
    TempFolder folder;
    folder.writeWav("one.wav", constant(48000, 1.0f));
    const struct
    {
        const char* opcodes;
        int velocity;
        std::vector<Point> held, released; // sample times from the note-on and from the note-off
    } cases[] = {
        // Silent for 480 samples, then a straight 480-sample attack.
        {"ampeg_delay=0.01 ampeg_attack=0.01", 127, {{0, 0.0}, {479, 0.0}, {719, 0.5}, {959, 1.0}}, {}},
        // From half level the attack keeps its slope, so it arrives after 240 samples.
        {"ampeg_start=50 ampeg_attack=0.01", 127, {{0, 0.5 + 1.0 / 480.0}, {119, 0.75}, {239, 1.0}}, {}},
        // Full level held for 480 samples, then an exponential fall by e^-9 over the decay time.
        {"ampeg_attack=0 ampeg_hold=0.01 ampeg_decay=0.1 ampeg_sustain=0",
         127,
         {{0, 1.0}, {478, 1.0}, {479 + 1200, std::exp(-9.0 * 0.25)}, {479 + 2400, std::exp(-9.0 * 0.5)}},
         {}},
        // The decay stops on the sustain level.
        {"ampeg_attack=0 ampeg_decay=0.1 ampeg_sustain=25", 127, {{479, std::exp(-0.9)}, {4000, 0.25}}, {}},
        // Velocity forms add their amount in proportion to the velocity.
        {"ampeg_attack=0 ampeg_vel2hold=0.02 ampeg_decay=0.1 ampeg_sustain=0",
         64,
         {{475, 1.0}, {600, -1.0}},
         {}},
        {"ampeg_vel2delay=0.01 ampeg_attack=0", 127, {{478, 0.0}, {480, 1.0}}, {}},
        {"ampeg_vel2attack=0.02", 127, {{599, 0.5}, {1199, 1.0}}, {}},
        {"ampeg_attack=0 ampeg_vel2sustain=-50 ampeg_decay=0.01", 127, {{2000, 0.5}}, {}},
        // A release of 0.1 + 0.1 s: e^-4.5 after half its time, silence after all of it.
        {"ampeg_attack=0 ampeg_release=0.1 ampeg_vel2release=0.1",
         127,
         {{100, 1.0}},
         {{4799, std::exp(-4.5)}, {9600, 0.0}}},
        // Hostile times play as the nearest sensible ones.
        {"ampeg_attack=-1 ampeg_delay=-5 ampeg_vel2attack=-100 ampeg_release=0.001",
         127,
         {{0, 1.0}},
         {{46, std::exp(-9.0 * 47.0 / 48.0)}, {47, 0.0}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.opcodes);
        SfzEngine engine{48000.0};
        ASSERT_TRUE(
            engine.load(folder.writeText("env.sfz", juce::String("<region> sample=one.wav ") + c.opcodes)))
            << engine.lastError;
        EXPECT_TRUE(engine.state().unsupportedOpcodes.isEmpty());
        const double velocityGain = master * (c.velocity / 127.0) * (c.velocity / 127.0);
        engine.noteOn(0, 60, c.velocity);
        const auto held = engine.render(8000);
        for (const auto& point : c.held)
        {
            const double level = held.getSample(0, point.sample) / velocityGain;
            if (point.level < 0.0)
                EXPECT_LT(level, 0.99) << "held sample " << point.sample;
            else
                EXPECT_NEAR(level, point.level, 2e-3) << "held sample " << point.sample;
        }
        engine.noteOff(0, 60);
        const auto released = engine.render(12000);
        for (const auto& point : c.released)
            EXPECT_NEAR(released.getSample(0, point.sample) / velocityGain, point.level, 2e-3)
                << "released sample " << point.sample;
        if (!c.released.empty())
            EXPECT_TRUE(engine.activeVoices().empty());
    }
}

TEST(SfzEnvelope, FilterAndPitchEnvelopesMoveCutoffAndPitchByTheirDepth)
{
    TempFolder folder;
    // A second of a 2400 Hz sine: whole periods, so it loops without a seam, and long enough to go on
    // sounding through a release at twice its pitch.
    folder.writeWav("tone.wav", sine(48000, 2400.0, 48000.0));
    const char* base = "<region> sample=tone.wav loop_mode=loop_continuous loop_start=0 loop_end=48000 "
                       "ampeg_attack=0 ampeg_release=1 ";
    const struct
    {
        const char* opcodes;
        int velocity;
        int heldSamples, releasedSamples; // rendered before the check; released: -1 keeps the key down
        double envelopeLevel;             // the envelope's level (0..1) expected there
    } cases[] = {
        {"pitcheg_depth=1200 pitcheg_sustain=100", 127, 64, -1, 1.0},
        {"pitcheg_depth=-600 pitcheg_vel2depth=-600 pitcheg_sustain=100", 127, 64, -1, 1.0},
        {"pitcheg_depth=1200 pitcheg_attack=0.1", 127, 2400, -1, 0.5},
        {"pitcheg_depth=1200 pitcheg_decay=0.1", 127, 2400, -1, std::exp(-4.5)},
        {"pitcheg_depth=1200 pitcheg_delay=0.05 pitcheg_hold=0.05 pitcheg_sustain=100", 127, 2300, -1, 0.0},
        {"pitcheg_depth=1200 pitcheg_delay=0.05 pitcheg_hold=0.05 pitcheg_decay=0.1", 127, 4800, -1, 1.0},
        {"pitcheg_depth=1200 pitcheg_sustain=100 pitcheg_release=0.1", 127, 4800, 2400, std::exp(-4.5)},
        {"cutoff=600 fil_type=lpf_1p fileg_depth=1200 fileg_sustain=100", 127, 4800, -1, 1.0},
        {"cutoff=600 fil_type=lpf_1p fileg_depth=2400 fileg_attack=0.1 fileg_sustain=100", 127, 2160, -1,
         0.5},
        {"cutoff=600 fil_type=lpf_1p fileg_depth=1200 fileg_sustain=100 fileg_release=0.05", 127, 4800, 4800,
         std::exp(-9.0)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.opcodes);
        SfzEngine engine{48000.0};
        ASSERT_TRUE(engine.load(folder.writeText("eg.sfz", juce::String(base) + c.opcodes)))
            << engine.lastError;
        EXPECT_TRUE(engine.state().unsupportedOpcodes.isEmpty())
            << engine.state().unsupportedOpcodes.joinIntoString(", ");
        engine.noteOn(0, 60, c.velocity);
        // In control steps: the level checked is the one of the step holding the last sample.
        engine.render(c.heldSamples);
        if (c.releasedSamples >= 0)
        {
            engine.noteOff(0, 60);
            engine.render(c.releasedSamples);
        }
        ASSERT_EQ(engine.activeVoices().size(), 1u);
        const auto& voice = *engine.activeVoices().front();
        const juce::String opcodes(c.opcodes);
        if (opcodes.startsWith("pitcheg"))
        {
            const double depth = opcodes.contains("vel2depth") ? -1200.0 : 1200.0;
            EXPECT_NEAR(std::log2(voice.increment) * 1200.0, depth * c.envelopeLevel, 1200.0 * 0.02);
            continue;
        }
        // The one-pole's level for the 2400 Hz tone at the moved cutoff, over the next 480 samples
        // (the levels expected are those of the window's middle).
        const double cutoff = 600.0 * std::exp2((opcodes.contains("2400") ? 2.0 : 1.0) * c.envelopeLevel);
        const auto out = engine.render(480);
        const double expected = -10.0 * std::log10(1.0 + std::pow(2400.0 / cutoff, 2.0));
        const double released = c.releasedSamples >= 0 ? 20.0 * std::log10(std::exp(-9.0 * 5040.0 / 48000.0))
                                                       : 0.0; // the amplitude release, 1 s long
        EXPECT_NEAR(20.0 * std::log10(out.getRMSLevel(0, 0, 480) * std::sqrt(2.0) / master),
                    expected + released, 0.3);
    }
}
// Filter and pitch envelopes are read a control step at a time, each stage crossed in one move; the
// levels must be those of stepping sample by sample, through every stage and the note-off, whatever
// the step lengths.
TEST(SfzEnvelope, ControlStepsFollowTheSampleBySampleLevels)
{
    SfzEnvelopeTimes times;
    times.delay = 0.001f;
    times.start = 0.2f;
    times.attack = 0.003f;
    times.hold = 0.0005f;
    times.decay = 0.004f;
    times.sustain = 0.25f;
    times.release = 0.002f;
    constexpr double rate = 48000.0;
    constexpr int noteOffAt = 900, length = 1200;
    for (const int stepLength : {1, 7, 32, 100})
    {
        SCOPED_TRACE(stepLength);
        SfzAmpEnvelope stepped, perSample;
        stepped.start(times, rate);
        perSample.start(times, rate);
        for (int done = 0; done < length; done += stepLength)
        {
            if (done >= noteOffAt && !stepped.isReleasing())
            {
                stepped.noteOff();
                perSample.noteOff();
            }
            const float level = stepped.advance(stepLength);
            EXPECT_NEAR(level, perSample.getNextSample(), 1.0e-4f) << done;
            for (int i = 1; i < stepLength; ++i)
                perSample.getNextSample();
            EXPECT_EQ(stepped.isActive(), perSample.isActive()) << done;
        }
    }
}

// A pitch envelope's sweep is heard a control step at a time, not only a block at a time: reading a
// ramp sample, the output's slope is the read speed, which must rise from every control step to the
// next while the pitch climbs (the voice's read of a whole chunk takes each step's speed).
TEST(SfzEnvelope, PitchSweepChangesTheReadSpeedEveryControlStep)
{
    TempFolder folder;
    folder.writeWav("ramp.wav", ramp(40000, 1.0e-5f));
    SfzEngine engine{48000.0};
    ASSERT_TRUE(engine.load(folder.writeText(
        "sweep.sfz", "<region> sample=ramp.wav ampeg_attack=0 pitcheg_attack=0.05 pitcheg_depth=1200\n")))
        << engine.lastError;
    engine.noteOn(0, 60);
    constexpr int step = SoundFontEngine::SfzState::modulationStepSamples;
    constexpr int steps = 2400 / step - 1; // inside the 2400-sample attack
    const auto out = engine.render(step * (steps + 1));
    const auto slope = [&out](int k)
    {
        return out.getSample(0, k * step + step - 4) - out.getSample(0, k * step + 4);
    };
    for (int k = 2; k <= steps; ++k)
        EXPECT_GT(slope(k) / slope(k - 1), 1.002f) << "step " << k;
}

// A control step's sources are read at its first sample, but the level ramps on to where they will be
// by the step's end and the pitch is held at where they stand halfway through, so that neither lags a
// steady sweep by a step; a note whose level starts from nothing starts silent.
TEST(SfzEnvelope, ControlStepsKeepUpWithASteadySweep)
{
    TempFolder folder;
    folder.writeWav("one.wav", constant(96000, 1.0f));
    const auto load = [&folder](SfzEngine& engine, const char* opcodes)
    {
        return engine.load(folder.writeText(
            "sweep.sfz", juce::String("<region> sample=one.wav loop_mode=loop_continuous loop_start=0 "
                                      "loop_end=96000 ampeg_attack=0 ") +
                             opcodes));
    };
    constexpr int step = SoundFontEngine::SfzState::modulationStepSamples;

    // The level rises in a straight line from nothing to full over a second.
    SfzEngine level{48000.0};
    ASSERT_TRUE(load(level, "eg01_amplitude=100 eg01_time1=1 eg01_level1=1 eg01_sustain=1"))
        << level.lastError;
    level.noteOn(0, 60);
    const auto out = level.render(40000);
    for (int i = 0; i < step; ++i)
        ASSERT_LT(std::abs(out.getSample(0, i)), 1.0e-6f) << i;
    for (const int at : {4 * step, 2000, 10001, 39999})
        EXPECT_NEAR(out.getSample(0, at) / master, at / 48000.0, 1.0e-4) << at;

    // The pitch rises in a straight line by an octave over a second.
    SfzEngine pitch{48000.0};
    ASSERT_TRUE(load(pitch, "eg01_pitch=1200 eg01_time1=1 eg01_level1=1 eg01_sustain=1")) << pitch.lastError;
    pitch.noteOn(0, 60);
    int rendered = 0;
    for (const int steps : {3, 40, 300})
    {
        pitch.render(steps * step - rendered);
        rendered = steps * step;
        const double cents = std::log2(pitch.activeVoices().front()->increment) * 1200.0;
        // The last step rendered begins at (steps - 1) step.
        EXPECT_NEAR(cents, 1200.0 * ((steps - 1) * step + step / 2) / 48000.0, 0.1) << steps;
    }
}

// The SFZ 2 envelopes: straight and shaped segments between their points, the sustain point, the
// note-off going on past it, and each destination, sampled from renders of a constant sample (level)
// and from the voice's increment (pitch).
TEST(SfzEnvelope, NumberedEnvelopesWalkTheirPoints)
{
    TempFolder folder;
    folder.writeWav("one.wav", constant(48000, 1.0f));
    const struct
    {
        const char* opcodes;
        int noteOffAt; // samples after the note-on; -1: held
        int samples;   // when the value is read
        bool pitch;    // cents from the increment; otherwise the level, of full scale
        double expected;
    } cases[] = {
        {"eg01_amplitude=100 eg01_time1=0.1 eg01_level1=1 eg01_sustain=1", -1, 2400, false, 0.5},
        {"eg01_amplitude=100 eg01_time1=0.1 eg01_level1=1 eg01_sustain=1", -1, 9600, false, 1.0},
        {"eg01_amplitude=50 eg01_time1=0.1 eg01_level1=1 eg01_sustain=1", -1, 9600, false, 0.5},
        // Point 0 is reached from 0 like any other; without a sustain point the envelope stops on point 0.
        {"eg01_amplitude=100 eg01_time0=0.05 eg01_level0=1 eg01_time1=0.1 eg01_level1=0.5 eg01_sustain=1", -1,
         4800, false, 0.75},
        {"eg01_amplitude=100 eg01_level0=0.25 eg01_time1=0.1 eg01_level1=1", -1, 9600, false, 0.25},
        {"eg01_amplitude=100 eg01_time1=0.1 eg01_level1=1 eg01_shape1=3 eg01_sustain=1", -1, 2400, false,
         0.0625},
        {"eg01_amplitude=100 eg01_time1=0.1 eg01_level1=1 eg01_shape1=-3 eg01_sustain=1", -1, 2400, false,
         0.9375},
        {"eg02_volume=-12 eg02_time1=0.01 eg02_level1=1 eg02_sustain=1", -1, 4800, false, 0.2512},
        {"eg01_pitch=1200 eg01_time1=0.1 eg01_level1=1 eg01_time2=0.1 eg01_level2=0.5 eg01_sustain=2", -1,
         2400, true, 600.0},
        {"eg01_pitch=1200 eg01_time1=0.1 eg01_level1=1 eg01_time2=0.1 eg01_level2=0.5 eg01_sustain=2", -1,
         19200, true, 600.0},
        // The note-off walks on from the sustain point, or from wherever the level stands before it.
        {"eg01_pitch=1200 eg01_time1=0.01 eg01_level1=1 eg01_sustain=1 eg01_time2=0.1 eg01_level2=0 "
         "ampeg_release=1",
         4800, 7200, true, 600.0},
        {"eg01_pitch=1200 eg01_time1=0.2 eg01_level1=1 eg01_sustain=1 eg01_time2=0.1 eg01_level2=0 "
         "ampeg_release=1",
         4800, 7200, true, 300.0},
        // Envelopes add up, whichever of the four slots they use.
        {"eg01_pitch=100 eg01_time1=0.01 eg01_level1=1 eg01_sustain=1 eg04_pitch=-300 eg04_time1=0.01 "
         "eg04_level1=1 eg04_sustain=1",
         -1, 4800, true, -200.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.opcodes) + " at " + juce::String(c.samples));
        SfzEngine engine{48000.0};
        ASSERT_TRUE(engine.load(folder.writeText(
            "eg.sfz",
            juce::String("<region> sample=one.wav loop_mode=loop_continuous loop_start=0 loop_end=48000 "
                         "ampeg_attack=0 ") +
                c.opcodes)))
            << engine.lastError;
        EXPECT_TRUE(engine.state().unsupportedOpcodes.isEmpty())
            << engine.state().unsupportedOpcodes.joinIntoString(", ");
        engine.noteOn(0, 60);
        if (c.noteOffAt >= 0)
        {
            engine.render(c.noteOffAt);
            engine.noteOff(0, 60);
        }
        engine.render(c.samples - juce::jmax(0, c.noteOffAt) - 1);
        const auto out = engine.render(1);
        if (c.pitch)
            EXPECT_NEAR(std::log2(engine.activeVoices().front()->increment) * 1200.0, c.expected, 12.0);
        else
            EXPECT_NEAR(out.getSample(0, 0) / master, c.expected, 0.02);
    }
}
} // namespace
