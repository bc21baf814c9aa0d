// Keyswitches, controller, bend and aftertouch ranges, trigger=first/legato and controller-triggered
// regions: small instruments written by the test, played by a few MIDI events, and the regions that the
// last event starts (and whether it sounds at all).

#include "SfzMidiScript.h"
#include "SfzTestSupport.h"

#include <set>

namespace
{
using namespace sfztest;

struct ControlCase
{
    const char* name;
    const char* document; // regions play "click.wav"; they are told apart by their place in the file
    const char* before;   // events played first
    const char* last;     // the event whose regions are checked
    std::set<int> regionsStarted;
};

const char* const keyswitched = "<global> sw_lokey=24 sw_hikey=26 sw_default=24\n"
                                "<region> sample=click.wav lokey=60 hikey=72 sw_last=24 sw_label=Legato\n"
                                "<region> sample=click.wav lokey=60 hikey=72 sw_last=25\n"
                                "<region> sample=click.wav lokey=20 hikey=30\n";
const char* const heldSwitch = "<region> sample=click.wav key=60 sw_down=36\n"
                               "<region> sample=click.wav key=60 sw_up=36\n";
const char* const previous = "<region> sample=click.wav key=60 sw_previous=62\n"
                             "<region> sample=click.wav key=62\n";
const char* const pedal = "<region> sample=click.wav key=60 hicc64=63\n"
                          "<region> sample=click.wav key=60 locc64=64\n";
const char* const bend = "<region> sample=click.wav key=60 hibend=-1\n"
                         "<region> sample=click.wav key=60 lobend=0 hibend=4000\n";
const char* const aftertouch = "<region> sample=click.wav key=60 lochanaft=100\n";
const char* const phrase = "<region> sample=click.wav key=60 trigger=first\n"
                           "<region> sample=click.wav key=60 trigger=legato\n"
                           "<region> sample=click.wav key=59\n";
const char* const pedalNoise = "<region> sample=click.wav on_locc64=64 on_hicc64=127 lokey=10 hikey=10\n"
                               "<region> sample=click.wav key=60\n";

const ControlCase controlCases[] = {
    {"DefaultKeyswitchPlaysBeforeAnyIsPressed", keyswitched, "", "on60", {0}},
    {"LastKeyswitchLatches", keyswitched, "on25 off25", "on60", {1}},
    {"KeyswitchSoundsNothing", keyswitched, "", "on25", {}},
    {"NotesOutsideTheRangeKeepTheKeyswitch", keyswitched, "on25 off25 on61 off61", "on60", {1}},
    {"SpareKeyOfTheRangeKeepsTheKeyswitch", keyswitched, "on25 off25 on26 off26", "on60", {1}},
    {"KeyswitchIsPerChannel", keyswitched, "1/on25", "on60", {0}},
    {"AllNotesOffKeepsTheKeyswitch", keyswitched, "on25 off25 cc123=0", "on60", {1}},
    {"SwUpPlaysWhileTheKeyIsUp", heldSwitch, "", "on60", {1}},
    {"SwDownPlaysWhileTheKeyIsHeld", heldSwitch, "on36", "on60", {0}},
    {"SwDownStopsWhenTheKeyIsReleased", heldSwitch, "on36 off36", "on60", {1}},
    {"SwPreviousWithoutThatNoteIsSilent", previous, "", "on60", {}},
    {"SwPreviousAfterThatNote", previous, "on62 off62", "on60", {0}},
    {"PedalUpChoosesTheDryRegion", pedal, "", "on60", {0}},
    {"PedalDownChoosesThePedalRegion", pedal, "cc64=127", "on60", {1}},
    {"PedalLiftedAgain", pedal, "cc64=127 cc64=0", "on60", {0}},
    {"PedalIsPerChannel", pedal, "1/cc64=127", "on60", {0}},
    {"BendCentredIsZero", bend, "", "on60", {1}},
    {"BendDown", bend, "bend=0", "on60", {0}},
    {"BendAboveEveryRange", bend, "bend=16383", "on60", {}},
    {"AftertouchBelowTheRange", aftertouch, "at=20", "on60", {}},
    {"AftertouchInTheRange", aftertouch, "at=110", "on60", {0}},
    {"FirstNoteOfAPhrase", phrase, "", "on60", {0}},
    {"LegatoNote", phrase, "on59", "on60", {1}},
    {"FirstAgainOnceTheOtherKeyIsUp", phrase, "on59 off59", "on60", {0}},
    {"ControllerCrossingIntoTheRangeTriggers", pedalNoise, "", "cc64=127", {0}},
    {"MovingWithinTheRangeTriggersNothing", pedalNoise, "cc64=127", "cc64=100", {}},
    {"LeavingTheRangeTriggersNothing", pedalNoise, "cc64=127", "cc64=0", {}},
    {"EachCrossingTriggersOnce", pedalNoise, "cc64=127 cc64=0", "cc64=90", {0}},
    {"OtherControllersTriggerNothing", pedalNoise, "", "cc1=127", {}},
    {"ControllerRegionIsNotPlayedFromItsKeys", pedalNoise, "", "on10", {}},
    {"KeysStillPlayBesideAControllerRegion", pedalNoise, "", "on60", {1}},
};

void PrintTo(const ControlCase& c, std::ostream* os)
{
    *os << c.name;
}

class SfzControls : public ::testing::TestWithParam<ControlCase>
{
};

TEST_P(SfzControls, LastEventStartsTheExpectedRegions)
{
    const auto& c = GetParam();
    TempFolder folder;
    folder.writeWav("click.wav", constant(2000, 0.5f));
    SfzEngine engine{48000.0};
    ASSERT_TRUE(engine.load(folder.writeText("controls.sfz", c.document))) << engine.lastError;

    play(engine, c.before);
    engine.render(64);
    const auto startedBefore = engine.state().voiceCounter;
    for (auto& voice : engine.state().voices)
        if (voice.active)
            engine.state().stopVoice(voice);

    play(engine, c.last);
    std::set<int> started;
    for (const auto* voice : engine.activeVoices())
        if (voice->startOrder > startedBefore)
            started.insert(engine.regionIndex(*voice));
    EXPECT_EQ(started, c.regionsStarted);

    // What started is what is heard: nothing at all when no region answered.
    const auto out = engine.render(256);
    EXPECT_EQ(out.getMagnitude(0, 0, 256) > 0.0f, !c.regionsStarted.empty());
}

INSTANTIATE_TEST_SUITE_P(SfzControlCases, SfzControls, ::testing::ValuesIn(controlCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SfzControlsReset, ReloadingStartsFromTheDefaultKeyswitchAndControllers)
{
    TempFolder folder;
    folder.writeWav("click.wav", constant(2000, 0.5f));
    const auto file = folder.writeText("controls.sfz", std::string(keyswitched) + pedal);
    SfzEngine engine{48000.0};
    ASSERT_TRUE(engine.load(file)) << engine.lastError;

    play(engine, "on25 off25 cc64=127");
    ASSERT_EQ(engine.state().channels[0].lastKeyswitch, 25);
    {
        const juce::ScopedLock lock(engine.engine.lock);
        engine.state().stopEverything();
    }
    EXPECT_EQ(engine.state().channels[0].lastKeyswitch, 24);
    EXPECT_EQ(engine.state().channels[0].controllers[64], 0);
    EXPECT_FALSE(engine.state().channels[0].heldKeys.any());
}
TEST(SfzControllerTrigger, PlaysAtItsOwnPitchAndFullLevelWhateverTheValue)
{
    TempFolder folder;
    folder.writeWav("click.wav", constant(2000, 0.5f));
    SfzEngine engine{48000.0};
    ASSERT_TRUE(engine.load(folder.writeText(
        "noise.sfz", "<region> sample=click.wav on_locc64=1 pitch_keycenter=50 lokey=70 hikey=70")))
        << engine.lastError;

    play(engine, "cc64=20");
    const auto voices = engine.activeVoices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0]->note, 50);
    EXPECT_DOUBLE_EQ(voices[0]->increment, 1.0);
    EXPECT_FLOAT_EQ(voices[0]->gainLeft, 1.0f);
}

struct PolyphonyCase
{
    const char* name;
    const char* regionOpcodes; // of the one region, after "sample=click.wav"
    const char* events;
    int voicesNotReleased;
};

const PolyphonyCase polyphonyCases[] = {
    {"RegionPolyphonyTakesOverTheOldest", "key=42 polyphony=2", "on42 on42 on42", 2},
    {"RegionPolyphonyCountsPerChannel", "key=42 polyphony=2", "on42 on42 1/on42", 3},
    {"RegionPolyphonyOverridesAOneShot", "key=42 polyphony=1 loop_mode=one_shot", "on42 off42 on42", 1},
    {"NotePolyphonyLeavesOtherKeys", "lokey=60 hikey=61 note_polyphony=1", "on60 on61", 2},
    {"SelfmaskSpareALouderNote", "key=60 note_polyphony=1", "on60v100 on60v50", 2},
    {"SelfmaskTakesASofterNote", "key=60 note_polyphony=1 note_selfmask=on", "on60v50 on60v100", 1},
    {"WithoutSelfmaskAnyNoteIsTaken", "key=60 note_polyphony=1 note_selfmask=off", "on60v100 on60v50", 1},
};

void PrintTo(const PolyphonyCase& c, std::ostream* os)
{
    *os << c.name;
}

class SfzPolyphony : public ::testing::TestWithParam<PolyphonyCase>
{
};

TEST_P(SfzPolyphony, KeepsTheVoicesItAllows)
{
    const auto& c = GetParam();
    TempFolder folder;
    folder.writeWav("click.wav", constant(20000, 0.5f));
    SfzEngine engine{48000.0};
    ASSERT_TRUE(engine.load(
        folder.writeText("poly.sfz", std::string("<region> sample=click.wav ") + c.regionOpcodes)))
        << engine.lastError;

    play(engine, c.events);
    int notReleased = 0;
    for (const auto* voice : engine.activeVoices())
        notReleased += voice->held || voice->sustained ? 1 : 0;
    EXPECT_EQ(notReleased, c.voicesNotReleased);
}

INSTANTIATE_TEST_SUITE_P(SfzPolyphonyCases, SfzPolyphony, ::testing::ValuesIn(polyphonyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// polyphony on a header limits the header's regions together; on a region, the region alone.
struct GroupPolyphonyCase
{
    const char* name;
    const char* document; // regions play "click.wav"
    const char* events;
    int voicesNotReleased;
};

const GroupPolyphonyCase groupPolyphonyCases[] = {
    {"GroupHeaderLimitsItsRegionsTogether",
     "<group> polyphony=2\n<region> sample=click.wav key=42\n<region> sample=click.wav key=43",
     "on42 on43 on42", 2},
    {"RegionLimitsCountEachRegionAlone",
     "<region> sample=click.wav key=42 polyphony=2\n<region> sample=click.wav key=43 polyphony=2",
     "on42 on43 on42", 3},
    {"RegionOwnPolyphonyWinsOverTheHeaders",
     "<group> polyphony=1\n<region> sample=click.wav key=42 polyphony=2\n<region> sample=click.wav key=43",
     "on42 on42 on43", 3},
    {"SeparateHeadersLimitApart",
     "<group> polyphony=1\n<region> sample=click.wav key=42\n<group> polyphony=1\n<region> sample=click.wav "
     "key=43",
     "on42 on43", 2},
    {"HeadersNamingOneGroupShareTheLimit",
     "<group> group=5 polyphony=1\n<region> sample=click.wav key=42\n<group> group=5 polyphony=1\n<region> "
     "sample=click.wav key=43",
     "on42 on43", 1},
    {"GlobalLimitsEveryGroupUnderIt",
     "<global> polyphony=2\n<group>\n<region> sample=click.wav key=42\n<group>\n<region> sample=click.wav "
     "key=43",
     "on42 on43 on43", 2},
    {"GroupLimitCountsPerChannel", "<group> polyphony=1\n<region> sample=click.wav key=42", "on42 1/on42", 2},
};

void PrintTo(const GroupPolyphonyCase& c, std::ostream* os)
{
    *os << c.name;
}

class SfzGroupPolyphony : public ::testing::TestWithParam<GroupPolyphonyCase>
{
};

TEST_P(SfzGroupPolyphony, KeepsTheVoicesItAllows)
{
    const auto& c = GetParam();
    TempFolder folder;
    folder.writeWav("click.wav", constant(20000, 0.5f));
    SfzEngine engine{48000.0};
    ASSERT_TRUE(engine.load(folder.writeText("poly.sfz", c.document))) << engine.lastError;

    play(engine, c.events);
    int notReleased = 0;
    for (const auto* voice : engine.activeVoices())
        notReleased += voice->held || voice->sustained ? 1 : 0;
    EXPECT_EQ(notReleased, c.voicesNotReleased);
}

INSTANTIATE_TEST_SUITE_P(SfzGroupPolyphonyCases, SfzGroupPolyphony, ::testing::ValuesIn(groupPolyphonyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SfzReleaseTrigger, RtDeadOffPlaysOnlyWhileTheKeysOwnVoiceSounds)
{
    TempFolder folder;
    folder.writeWav("click.wav", constant(2000, 0.5f));
    SfzEngine engine{48000.0};
    // The attack sample on key 60 ends after 32 frames; the one on key 62 lasts.
    ASSERT_TRUE(engine.load(
        folder.writeText("rt.sfz", "<region> sample=click.wav key=60 end=32 loop_mode=one_shot\n"
                                   "<region> sample=click.wav key=62 loop_mode=one_shot\n"
                                   "<region> sample=click.wav lokey=60 hikey=62 trigger=release rt_dead=off\n"
                                   "<region> sample=click.wav lokey=60 hikey=62 trigger=release rt_dead=on\n"
                                   "<region> sample=click.wav lokey=60 hikey=62 trigger=release\n")))
        << engine.lastError;

    // Release voices started, by region: the off, on and unwritten rt_dead regions.
    const auto releaseVoices = [&]
    {
        std::vector<int> counts(3);
        for (const auto* voice : engine.activeVoices())
            if (const int region = engine.regionIndex(*voice); region >= 2)
                ++counts[static_cast<std::size_t>(region - 2)];
        return counts;
    };
    play(engine, "on60 on62");
    engine.render(256);
    play(engine, "off60");
    EXPECT_EQ(releaseVoices(), (std::vector<int>{0, 1, 1}));
    play(engine, "off62");
    EXPECT_EQ(releaseVoices(), (std::vector<int>{1, 2, 2}));
}
} // namespace
