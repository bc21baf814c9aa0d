// The pedals of the SFZ route: the sustain pedal on its controller (sustain_cc) and the sostenuto
// pedal, each switchable per region (sustain_sw, sostenuto_sw), and release samples that fade with the
// time their key was held (rt_decay).

#include "SfzMidiScript.h"
#include "SfzTestSupport.h"

namespace
{
using namespace sfztest;

struct PedalCase
{
    const char* name;
    const char* regionOpcodes; // of the one region on key 60, after "sample=long.wav key=60"
    const char* events;
    bool stillSounding; // the note is held or kept by a pedal after the events
};

const PedalCase pedalCases[] = {
    {"SustainHoldsTheReleasedNote", "", "cc64=127 on60 off60", true},
    {"LiftingTheSustainReleasesIt", "", "cc64=127 on60 off60 cc64=0", false},
    {"SustainSwOffIgnoresThePedal", "sustain_sw=off", "cc64=127 on60 off60", false},
    {"SustainCcMovesThePedal", "sustain_cc=67", "cc67=127 on60 off60", true},
    {"SustainCcLeavesController64Alone", "sustain_cc=67", "cc64=127 on60 off60", false},
    {"LiftingTheMovedPedalReleases", "sustain_cc=67", "cc67=127 on60 off60 cc67=0", false},
    {"SostenutoHoldsANoteHeldAsItWentDown", "", "on60 cc66=127 off60", true},
    {"LiftingTheSostenutoReleases", "", "on60 cc66=127 off60 cc66=0", false},
    {"SostenutoSparesNotesPlayedAfterIt", "", "cc66=127 on60 off60", false},
    {"SostenutoSwOffIgnoresIt", "sostenuto_sw=off", "on60 cc66=127 off60", false},
    {"SostenutoCatchesANoteTheSustainKeeps", "", "cc64=127 on60 off60 cc66=127 cc64=0", true},
    {"SostenutoKeepsItWhenTheSustainLifts", "", "on60 cc66=127 cc64=127 off60 cc64=0", true},
    {"SustainKeepsItWhenTheSostenutoLifts", "", "on60 cc66=127 cc64=127 off60 cc66=0", true},
    {"BothLiftedRelease", "", "on60 cc66=127 cc64=127 off60 cc66=0 cc64=0", false},
    {"SostenutoIsPerChannel", "", "on60 1/cc66=127 off60", false},
};

void PrintTo(const PedalCase& c, std::ostream* os)
{
    *os << c.name;
}

class SfzPedals : public ::testing::TestWithParam<PedalCase>
{
};

TEST_P(SfzPedals, KeepTheNoteWhileTheyShould)
{
    const auto& c = GetParam();
    TempFolder folder;
    folder.writeWav("long.wav", constant(48000, 0.5f));
    SfzEngine engine{48000.0};
    ASSERT_TRUE(engine.load(folder.writeText(
        "pedal.sfz", std::string("<region> sample=long.wav key=60 ampeg_release=0.001 ") + c.regionOpcodes)))
        << engine.lastError;

    play(engine, c.events);
    engine.render(480);
    const auto voices = engine.activeVoices();
    const bool sounding = !voices.empty() && (voices.front()->held || voices.front()->sustained);
    EXPECT_EQ(sounding, c.stillSounding);
    // A released note is heard to stop, not only marked so.
    EXPECT_EQ(engine.render(64).getMagnitude(0, 0, 64) > 0.0f, c.stillSounding);
}

INSTANTIATE_TEST_SUITE_P(SfzPedalCases, SfzPedals, ::testing::ValuesIn(pedalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SfzReleaseDecay, ReleaseSampleFadesWithTheTimeTheKeyWasHeld)
{
    TempFolder folder;
    folder.writeWav("click.wav", constant(2000, 0.5f));
    SfzEngine engine{48000.0};
    ASSERT_TRUE(
        engine.load(folder.writeText("rt.sfz", "<region> sample=click.wav key=60 trigger=release rt_decay=6\n"
                                               "<region> sample=click.wav key=62 trigger=release\n")))
        << engine.lastError;

    const auto releaseGain = [&](const char* events)
    {
        for (auto& voice : engine.state().voices)
            engine.state().stopVoice(voice);
        play(engine, events);
        const auto voices = engine.activeVoices();
        return voices.empty() ? -1.0f : voices.back()->gainLeft;
    };
    const float atOnce = releaseGain("on60 off60");
    ASSERT_GT(atOnce, 0.0f);
    // 6 dB per second: half a second costs 3 dB, a second 6 dB.
    EXPECT_NEAR(releaseGain("on60 wait=24000 off60") / atOnce, 0.7079f, 1.0e-3f);
    EXPECT_NEAR(releaseGain("on60 wait=48000 off60") / atOnce, 0.5012f, 1.0e-3f);
    // Counted from the key's own note-on, not from the first key struck.
    EXPECT_NEAR(releaseGain("on62 wait=48000 on60 off60") / atOnce, 1.0f, 1.0e-3f);
    // Without rt_decay the release sample keeps its level however long the key was down.
    EXPECT_NEAR(releaseGain("on62 wait=48000 off62") / releaseGain("on62 off62"), 1.0f, 1.0e-6f);
}
} // namespace
