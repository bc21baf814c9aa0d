// Controllers on the voice's synthesis: cutoffs and resonance while a note sounds (through curves and
// smoothing), the SFZ 1 LFOs' depth and rate, and the envelope stages read as a note starts
// (ampeg_attack_onccN and the like), measured from renders of a constant sample (level), of a 2400 Hz
// tone through the filter (its level), and from the voice's increment (pitch).

#include "SfzMidiScript.h"
#include "SfzTestSupport.h"

namespace
{
using namespace sfztest;

constexpr float master = 0.85f; // the default master volume

// The level of a 2400 Hz tone through a one-pole low-pass at the cutoff, in dB.
double onePoleDb(double cutoff)
{
    return -10.0 * std::log10(1.0 + std::pow(2400.0 / cutoff, 2.0));
}

enum class Measure
{
    pitch, // cents, from the increment
    level, // dB of the constant sample at the last rendered sample
    tone   // dB of the tone over the last 480 samples
};

struct ControllerCase
{
    const char* name;
    const char* opcodes;
    const char* events; // the note is played by these
    int samples;        // rendered after them, the measured stretch included
    Measure measure;
    double expected;
};

const ControllerCase controllerCases[] = {
    {"CutoffAtRest", "sample=tone.wav fil_type=lpf_1p cutoff=600 cutoff_oncc1=2400", "on60", 4800,
     Measure::tone, onePoleDb(600.0)},
    {"CutoffFullyOn", "sample=tone.wav fil_type=lpf_1p cutoff=600 cutoff_oncc1=2400", "cc1=127 on60", 4800,
     Measure::tone, onePoleDb(2400.0)},
    {"CutoffFollowsTheControllerAfterTheNote", "sample=tone.wav fil_type=lpf_1p cutoff=600 cutoff_oncc1=2400",
     "on60 wait=4800 cc1=127", 4800, Measure::tone, onePoleDb(2400.0)},
    {"CutoffThroughTheInvertedCurve",
     "sample=tone.wav fil_type=lpf_1p cutoff=600 cutoff_oncc1=2400 cutoff_curvecc1=2", "cc1=0 on60", 4800,
     Measure::tone, onePoleDb(2400.0)},
    // A one-second smoothing has moved the cutoff about 12 cents, on average, over the 10 ms after the
    // controller jumps.
    {"CutoffSmoothed", "sample=tone.wav fil_type=lpf_1p cutoff=600 cutoff_oncc1=2400 cutoff_smoothcc1=1000",
     "on60 wait=4800 cc1=127", 480, Measure::tone, onePoleDb(600.0 * std::exp2(0.01))},
    {"SecondCutoff", "sample=tone.wav fil2_type=lpf_1p cutoff2=600 cutoff2_oncc1=2400", "cc1=127 on60", 4800,
     Measure::tone, onePoleDb(2400.0)},
    {"CutoffFromChannelAftertouch", "sample=tone.wav fil_type=lpf_1p cutoff=600 cutoff_chanaft=2400",
     "on60 at=127", 4800, Measure::tone, onePoleDb(2400.0)},
    {"CutoffFromKeyAftertouch", "sample=tone.wav fil_type=lpf_1p cutoff=600 cutoff_polyaft=1200",
     "on60 polyat60=127", 4800, Measure::tone, onePoleDb(1200.0)},
    {"CutoffIgnoresOtherKeysPressure", "sample=tone.wav fil_type=lpf_1p cutoff=600 cutoff_polyaft=1200",
     "on60 polyat61=127", 4800, Measure::tone, onePoleDb(600.0)},
    {"ResonanceAtRest", "sample=tone.wav cutoff=2400 resonance_oncc1=12", "on60", 4800, Measure::tone, 0.0},
    {"ResonanceFullyOn", "sample=tone.wav cutoff=2400 resonance_oncc1=12", "on60 cc1=127", 4800,
     Measure::tone, 12.0},
    {"LfoDepthFromAController", "sample=one.wav pitchlfo_freq=5 pitchlfo_depthcc1=100", "cc1=127 on60", 2400,
     Measure::pitch, 100.0},
    {"LfoRateFromAController", "sample=one.wav pitchlfo_depth=100 pitchlfo_freq_oncc1=5", "cc1=127 on60",
     2400, Measure::pitch, 100.0},
    {"AmplitudeLfoDepthFromAController", "sample=one.wav amplfo_freq=5 amplfo_depth_oncc1=6", "cc1=127 on60",
     2400, Measure::level, 6.0},
    // Envelope stages take the controller's value when the note starts.
    {"AttackLengthenedAtNoteOn", "sample=one.wav ampeg_attack=0 ampeg_attack_oncc1=0.1", "cc1=127 on60", 2400,
     Measure::level, -6.02},
    {"AttackAtRest", "sample=one.wav ampeg_attack=0 ampeg_attack_oncc1=0.1", "on60", 2400, Measure::level,
     0.0},
    {"AttackInTheSfz1Spelling", "sample=one.wav ampeg_attack=0 ampeg_attackcc1=0.1", "cc1=127 on60", 2400,
     Measure::level, -6.02},
    {"AttackKeepsTheValueOfItsNoteOn", "sample=one.wav ampeg_attack=0 ampeg_attack_oncc1=0.1", "on60 cc1=127",
     2400, Measure::level, 0.0},
    {"SustainLoweredAtNoteOn", "sample=one.wav ampeg_decay=0.01 ampeg_sustain_oncc1=-50", "cc1=127 on60",
     4800, Measure::level, -6.02},
    {"PitchEnvelopeDepthAtNoteOn", "sample=one.wav pitcheg_sustain=100 pitcheg_depth_oncc1=1200",
     "cc1=127 on60", 480, Measure::pitch, 1200.0},
};

class SfzSynthesisControllers : public ::testing::TestWithParam<ControllerCase>
{
};

TEST_P(SfzSynthesisControllers, MoveTheirDestination)
{
    const auto& c = GetParam();
    TempFolder folder;
    folder.writeWav("one.wav", constant(48000, 1.0f));
    folder.writeWav("tone.wav", sine(48000, 2400.0, 48000.0));
    SfzEngine engine{48000.0};
    ASSERT_TRUE(engine.load(folder.writeText(
        "controls.sfz", juce::String("<region> key=60 amp_veltrack=0 loop_mode=loop_continuous loop_start=0 "
                                     "loop_end=48000 ") +
                            c.opcodes)))
        << engine.lastError;
    EXPECT_TRUE(engine.state().unsupportedOpcodes.isEmpty())
        << engine.state().unsupportedOpcodes.joinIntoString(", ");

    play(engine, c.events);
    const auto out = engine.render(c.samples);
    if (c.measure == Measure::pitch)
    {
        ASSERT_FALSE(engine.activeVoices().empty());
        EXPECT_NEAR(std::log2(engine.activeVoices().front()->increment) * 1200.0, c.expected, 2.0);
        return;
    }
    const double level =
        c.measure == Measure::tone
            ? 20.0 * std::log10(out.getRMSLevel(0, c.samples - 480, 480) * std::sqrt(2.0) / master)
            : 20.0 * std::log10(std::abs(out.getSample(0, c.samples - 1)) / master);
    EXPECT_NEAR(level, c.expected, 0.3);
}

INSTANTIATE_TEST_SUITE_P(Cases, SfzSynthesisControllers, ::testing::ValuesIn(controllerCases),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
