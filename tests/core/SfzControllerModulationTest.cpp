// Controllers that move a sounding note (level, balance and pitch through their curves and smoothing)
// and the crossfades by key, velocity and controller: small instruments on a constant sample, so that
// the output is the gain itself.

#include "SfzMidiScript.h"
#include "SfzTestSupport.h"

namespace
{
using namespace sfztest;

// A full-scale constant sample, long enough for every case, with velocity taken out of the level.
constexpr const char* plainRegion = "<region> sample=one.wav key=60 amp_veltrack=0 ";

class Instrument
{
public:
    explicit Instrument(const std::string& document)
    {
        folder.writeWav("one.wav", constant(96000, 1.0f));
        loaded = engine.load(folder.writeText("modulated.sfz", document));
    }

    // Both sides' output after the events, once every smoothing has settled, relative to the level the
    // same note has without any of these opcodes.
    std::pair<float, float> levelsAfter(const std::string& events)
    {
        play(engine, events);
        const auto out = engine.render(4800);
        constexpr float unmodulated = 0.85f; // the master gain
        return {out.getSample(0, 4799) / unmodulated, out.getSample(1, 4799) / unmodulated};
    }

    TempFolder folder;
    SfzEngine engine{48000.0};
    bool loaded = false;
};

struct LevelCase
{
    const char* name;
    const char* opcodes; // added to the one region (or a whole document when it starts with '<')
    const char* events;  // the note is played by these
    float left, right;   // relative to the note without the opcodes
};

const LevelCase levelCases[] = {
    {"VolumeAtRest", "volume_oncc1=-12", "on60", 1.0f, 1.0f},
    {"VolumeFullyOn", "volume_oncc1=-12", "cc1=127 on60", 0.2512f, 0.2512f},
    {"VolumeHalfwayIsHalfTheDecibels", "volume_oncc1=-12", "cc1=64 on60", 0.4984f, 0.4984f},
    {"GainCcIsVolume", "gain_cc1=-12", "cc1=127 on60", 0.2512f, 0.2512f},
    {"VolumeFollowsTheControllerAfterTheNote", "volume_oncc1=-12", "on60 cc1=127", 0.2512f, 0.2512f},
    {"AmplitudeSilentAtRest", "amplitude_oncc11=100", "on60", 0.0f, 0.0f},
    {"AmplitudeFollowsTheController", "amplitude_oncc11=100", "cc11=64 on60", 0.5039f, 0.5039f},
    {"AmplitudeThroughTheSquareCurve", "amplitude_oncc11=100 amplitude_curvecc11=4", "cc11=64 on60", 0.2540f,
     0.2540f},
    {"AmplitudeThroughACurveOfTheFile",
     "<curve> curve_index=9 v000=0 v032=1\n<region> sample=one.wav key=60 amp_veltrack=0 amplitude_oncc1=100 "
     "amplitude_curvecc1=9",
     "cc1=16 on60", 0.5f, 0.5f},
    {"TwoControllersAddUp", "volume_oncc1=-6 volume_oncc2=-6", "cc1=127 cc2=127 on60", 0.2512f, 0.2512f},
    {"PanToTheRight", "pan_oncc10=100", "cc10=127 on60", 0.0f, 1.0f},
    {"PanAddsToTheRegionsPan", "pan=-50 pan_oncc10=100", "cc10=127 on60", 0.5f, 1.0f},
    {"PanWithTheVolume", "pan_oncc10=-100 volume_oncc1=-12", "cc10=127 cc1=127 on60", 0.2512f, 0.0f},
    {"GroupDepthWithTheRegionsCurve",
     "<group> amplitude_oncc1=100\n<region> sample=one.wav key=60 amp_veltrack=0 amplitude_curvecc1=2",
     "cc1=0 on60", 1.0f, 1.0f},
};

void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << c.name;
}

class SfzControllerLevels : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P(SfzControllerLevels, MoveTheNotesLevelAndBalance)
{
    const auto& c = GetParam();
    const std::string opcodes = c.opcodes;
    Instrument instrument(opcodes.front() == '<' ? opcodes : plainRegion + opcodes);
    ASSERT_TRUE(instrument.loaded) << instrument.engine.lastError;

    const auto [left, right] = instrument.levelsAfter(c.events);
    EXPECT_NEAR(left, c.left, 2.0e-3f);
    EXPECT_NEAR(right, c.right, 2.0e-3f);
}

INSTANTIATE_TEST_SUITE_P(SfzControllerLevelCases, SfzControllerLevels, ::testing::ValuesIn(levelCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SfzControllerPitch, TuneAndPitchControllersAddCents)
{
    Instrument instrument(std::string(plainRegion) + "tune_oncc1=1200 pitch_oncc2=-700");
    ASSERT_TRUE(instrument.loaded) << instrument.engine.lastError;
    const auto increment = [&](const char* events)
    {
        instrument.levelsAfter(events);
        return instrument.engine.activeVoices().back()->increment;
    };
    EXPECT_NEAR(increment("on60"), 1.0, 1.0e-9);
    EXPECT_NEAR(increment("cc1=127"), 2.0, 1.0e-6);
    EXPECT_NEAR(increment("cc2=127"), ratioForSemitones(5.0), 1.0e-6);
}

// The engine's control step, across which a controller's move is ramped.
constexpr int controlStep = SoundFontEngine::SfzState::modulationStepSamples;

// The largest change between two neighbouring output samples while the wheel sweeps from 0 to 127 in
// MIDI steps of 8 every four control steps, and the level reached at the end.
std::pair<float, float> sweepTheWheel(const std::string& opcodes)
{
    Instrument instrument(plainRegion + opcodes);
    EXPECT_TRUE(instrument.loaded) << instrument.engine.lastError;
    play(instrument.engine, "on60");
    // Past the envelope's attack, so that only the controller moves the level.
    float previous = instrument.engine.render(960).getSample(0, 959);
    float largestStep = 0.0f;
    for (int value = 0; value <= 127 + 8; value += 8)
    {
        play(instrument.engine, "cc1=" + std::to_string(juce::jmin(127, value)));
        const auto out = instrument.engine.render(4 * controlStep);
        for (int i = 0; i < 4 * controlStep; ++i)
        {
            largestStep = juce::jmax(largestStep, std::abs(out.getSample(0, i) - previous));
            previous = out.getSample(0, i);
        }
    }
    const auto settled = instrument.engine.render(19200);
    return {largestStep, settled.getSample(0, 19199)};
}

TEST(SfzControllerGlide, TheWheelMovesTheLevelWithoutSteps)
{
    // One MIDI step of 8 moves the level by about a sixteenth of its range; heard at once that is a
    // click, ramped across a control step it is not.
    const auto [amplitudeStep, amplitudeEnd] = sweepTheWheel("amplitude_oncc1=100");
    EXPECT_NEAR(amplitudeEnd, 0.85f, 1.0e-4f);
    EXPECT_LT(amplitudeStep, 0.85f * 8.0f / 127.0f / static_cast<float>(controlStep) * 1.05f);

    const auto [volumeStep, volumeEnd] = sweepTheWheel("volume_oncc1=-24");
    EXPECT_NEAR(volumeEnd, 0.85f * 0.0631f, 1.0e-4f);
    EXPECT_LT(volumeStep, 0.85f * 0.01f);

    // Smoothing spreads each move further still, and still arrives.
    const auto [smoothStep, smoothEnd] = sweepTheWheel("amplitude_oncc1=100 amplitude_smoothcc1=20");
    EXPECT_LT(smoothStep, amplitudeStep * 0.5f);
    EXPECT_NEAR(smoothEnd, 0.85f, 1.0e-3f);
}

TEST(SfzControllerGlide, SmoothingTakesItsTimeConstant)
{
    Instrument instrument(std::string(plainRegion) + "amplitude_oncc1=100 amplitude_smoothcc1=100");
    ASSERT_TRUE(instrument.loaded) << instrument.engine.lastError;
    play(instrument.engine, "on60 cc1=127");
    // One time constant (100 ms) in, about 63% of the way; the control steps blur it a little.
    const auto out = instrument.engine.render(4800);
    EXPECT_NEAR(out.getSample(0, 4799) / 0.85f, 0.632f, 0.01f);
}

// Two regions fading against each other, one on each side, so that each side's output is one fade.
struct CrossfadeCase
{
    const char* name;
    const char* fadeIn;  // opcodes of the left region
    const char* fadeOut; // opcodes of the right region
    const char* setup;   // events before the note, with %d for the value swept
    bool startsTheNote;  // the note-on is part of each step's events (key and velocity fades)
    bool constantPower;  // else constant amplitude
};

const CrossfadeCase crossfadeCases[] = {
    {"VelocityPower", "xfin_lovel=1 xfin_hivel=127", "xfout_lovel=1 xfout_hivel=127", "on60v%d", true, true},
    {"VelocityGain", "xfin_lovel=1 xfin_hivel=127 xf_velcurve=gain",
     "xfout_lovel=1 xfout_hivel=127 xf_velcurve=gain", "on60v%d", true, false},
    {"KeyGain", "xfin_lokey=0 xfin_hikey=127 xf_keycurve=gain",
     "xfout_lokey=0 xfout_hikey=127 xf_keycurve=gain", "on%d", true, false},
    {"ControllerPower", "xfin_locc1=0 xfin_hicc1=127", "xfout_locc1=0 xfout_hicc1=127", "cc1=%d", false,
     true},
    {"ControllerGain", "xfin_locc1=0 xfin_hicc1=127 xf_cccurve=gain",
     "xfout_locc1=0 xfout_hicc1=127 xf_cccurve=gain", "cc1=%d", false, false},
};

void PrintTo(const CrossfadeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SfzCrossfades : public ::testing::TestWithParam<CrossfadeCase>
{
};

TEST_P(SfzCrossfades, PairSumsToAConstant)
{
    const auto& c = GetParam();
    Instrument instrument(std::string("<region> sample=one.wav amp_veltrack=0 pitch_keytrack=0 pan=-100 ") +
                          c.fadeIn + "\n<region> sample=one.wav amp_veltrack=0 pitch_keytrack=0 pan=100 " +
                          c.fadeOut + "\n");
    ASSERT_TRUE(instrument.loaded) << instrument.engine.lastError;

    // A controller fade is swept while one note sounds; key and velocity fades take a note per value.
    if (!c.startsTheNote)
        play(instrument.engine, "on60");
    float previousIn = -1.0f;
    for (const int value : {1, 20, 40, 64, 90, 110, 127})
    {
        char events[32];
        std::snprintf(events, sizeof(events), c.setup, value);
        if (c.startsTheNote)
            for (auto& voice : instrument.engine.state().voices)
                instrument.engine.state().stopVoice(voice);
        const auto [in, out] = instrument.levelsAfter(events);
        SCOPED_TRACE(value);
        EXPECT_NEAR(c.constantPower ? in * in + out * out : in + out, 1.0f, 2.0e-3f);
        EXPECT_GT(in, previousIn);
        previousIn = in;
    }
    EXPECT_NEAR(previousIn, 1.0f, 1.0e-3f);
}

INSTANTIATE_TEST_SUITE_P(SfzCrossfadeCases, SfzCrossfades, ::testing::ValuesIn(crossfadeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SfzCrossfadeRanges, OutsideTheRangeTheFadeIsSilentOrFull)
{
    Instrument instrument("<region> sample=one.wav amp_veltrack=0 "
                          "xfin_lokey=40 xfin_hikey=50 xfout_lokey=70 xfout_hikey=80\n");
    ASSERT_TRUE(instrument.loaded) << instrument.engine.lastError;
    const auto level = [&](int key)
    {
        for (auto& voice : instrument.engine.state().voices)
            instrument.engine.state().stopVoice(voice);
        return instrument.levelsAfter("on" + std::to_string(key)).first;
    };
    EXPECT_NEAR(level(30), 0.0f, 1.0e-6f);
    EXPECT_NEAR(level(40), 0.0f, 1.0e-6f);
    EXPECT_NEAR(level(45), std::sqrt(0.5f), 1.0e-3f);
    EXPECT_NEAR(level(60), 1.0f, 1.0e-6f);
    EXPECT_NEAR(level(80), 0.0f, 1.0e-6f);
}

TEST(SfzControllerModulationList, KeepsAFixedNumberAndDropsWhatMovesNothing)
{
    std::string opcodes = plainRegion;
    for (int controller = 1; controller <= 40; ++controller)
        opcodes += "volume_oncc" + std::to_string(controller) + "=-1 ";
    opcodes += "pan_curvecc90=4 tune_smoothcc91=10";
    Instrument instrument(opcodes);
    ASSERT_TRUE(instrument.loaded) << instrument.engine.lastError;
    const auto& modulations = instrument.engine.state().regions.front()->controls.modulations;
    EXPECT_EQ(modulations.count, SfzControllerModulations::capacity);
    for (const auto& entry : modulations)
        EXPECT_EQ(entry.target, SfzModulationTarget::volume);

    // Names that only look like these opcodes are reported, not read.
    Instrument lookalikes(std::string(plainRegion) + "volume_oncc128=-6 pan_oncc1x=10 xfin_locc=3");
    ASSERT_TRUE(lookalikes.loaded);
    EXPECT_TRUE(lookalikes.engine.state().regions.front()->controls.modulations.empty());
    EXPECT_EQ(lookalikes.engine.state().unsupportedOpcodes,
              juce::StringArray({"volume_oncc128", "pan_oncc1x", "xfin_locc"}));

    // A region without any of these opcodes has an empty list and plays as before.
    Instrument plain(std::string(plainRegion) + "volume_oncc1=0 pan_curvecc1=3");
    ASSERT_TRUE(plain.loaded);
    EXPECT_TRUE(plain.engine.state().regions.front()->controls.modulations.empty());
    plain.levelsAfter("on60");
    EXPECT_FALSE(plain.engine.activeVoices().front()->controllerModulated);
}
} // namespace
