// The channel glide both routes share, driven by short scripts of note-ons, note-offs and rendered
// samples, one row per behaviour of the five glide modes.

#include "engine/ChannelGlide.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
using Reset = ChannelGlide::LastNoteOnReset;

struct GlideCase
{
    const char* name;
    GlideMode mode;
    float timeMs;
    float sweep;
    // Space-separated steps: "on60" a note-on with a voice of the channel sounding, "on60!" one with
    // none sounding, "off60" a note-off, "adv480" 480 rendered samples, "reset" a channel reset.
    const char* script;
    // What each step answered: "voice" or "bend" for a note-on; "release N", "retune" or "-" for a
    // note-off; "moved" or "still" for rendered samples.
    std::vector<std::string> answers;
    float offset, targetOffset, heard;
    int samplesRemaining, baseNote, targetNote, lastNote;
    std::vector<int> heldNotes;
    Reset lastNoteOnReset = Reset::kept;
    double sampleRate = 48000.0;
};

std::string describe(const GlideNoteOff& noteOff)
{
    if (noteOff.releaseKey >= 0)
        return "release " + std::to_string(noteOff.releaseKey);
    return noteOff.pitchChanged ? "retune" : "-";
}

// ctest lists a case by its name rather than by the bytes of the struct.
void PrintTo(const GlideCase& glideCase, std::ostream* stream)
{
    *stream << glideCase.name;
}

class ChannelGlideTable : public ::testing::TestWithParam<GlideCase>
{
};

TEST_P(ChannelGlideTable, FollowsItsScript)
{
    const auto& c = GetParam();
    const GlideSettings settings{c.mode, c.timeMs, c.sweep, c.sampleRate};
    ChannelGlide glide(c.lastNoteOnReset);

    std::vector<std::string> answers;
    std::istringstream steps(c.script);
    for (std::string step; steps >> step;)
    {
        if (step.rfind("on", 0) == 0)
        {
            const bool sounding = step.back() != '!';
            answers.push_back(glide.noteOn(std::stoi(step.substr(2)), settings, sounding) ? "voice" : "bend");
        }
        else if (step.rfind("off", 0) == 0)
            answers.push_back(describe(glide.noteOff(std::stoi(step.substr(3)), settings)));
        else if (step.rfind("adv", 0) == 0)
            answers.push_back(glide.advance(std::stoi(step.substr(3))) ? "moved" : "still");
        else if (step == "reset")
            glide.resetChannel();
        else
            FAIL() << "unknown step " << step;
    }

    EXPECT_EQ(answers, c.answers);
    EXPECT_FLOAT_EQ(glide.offset, c.offset);
    EXPECT_FLOAT_EQ(glide.targetOffset, c.targetOffset);
    EXPECT_FLOAT_EQ(glide.heardOffset(c.mode), c.heard);
    EXPECT_EQ(glide.samplesRemaining, c.samplesRemaining);
    EXPECT_EQ(glide.baseNote, c.baseNote);
    EXPECT_EQ(glide.targetNote, c.targetNote);
    EXPECT_EQ(glide.lastNote, c.lastNote);
    EXPECT_EQ(glide.heldNotes, c.heldNotes);
}

using M = GlideMode;

// At 48 kHz, 100 ms is 4800 samples.
const GlideCase glideCases[] = {
    // name, mode, ms, sweep, script, answers, offset, target, heard, remaining, base, target note, last, held
    // Sweep: every note starts the sweep offset away and slides to its pitch.
    {"SweepStartsAtTheSweepOffset", M::sweep, 100, -2, "on60", {"voice"}, -2, 0, -2, 4800, -1, 60, 60, {}},
    {"SweepMovesByWhatWasRendered",
     M::sweep,
     100,
     -2,
     "on60 adv20",
     {"voice", "moved"},
     -2.0f + 2.0f * 20.0f / 4800.0f,
     0,
     -2.0f + 2.0f * 20.0f / 4800.0f,
     4780,
     -1,
     60,
     60,
     {}},
    {"SweepLandsExactly",
     M::sweep,
     100,
     -2,
     "on60 adv4780 adv32 adv32",
     {"voice", "moved", "moved", "still"},
     0,
     0,
     0,
     0,
     -1,
     60,
     60,
     {}},
    {"SweepWithoutGlideTimeJumps", M::sweep, 0, -2, "on60", {"voice"}, 0, 0, 0, 0, -1, 60, 60, {}},
    {"SweepOffsetWithinEpsilonIsNoSweep",
     M::sweep,
     100,
     0.00005f,
     "on60",
     {"voice"},
     0,
     0,
     0,
     0,
     -1,
     60,
     60,
     {}},
    {"SweepWithoutSampleRateJumps",
     M::sweep,
     100,
     -2,
     "on60",
     {"voice"},
     0,
     0,
     0,
     0,
     -1,
     60,
     60,
     {},
     Reset::kept,
     0.0},
    {"SweepNoteOffReleasesItsKey",
     M::sweep,
     100,
     -2,
     "on60 off60",
     {"voice", "release 60"},
     -2,
     0,
     -2,
     4800,
     -1,
     60,
     60,
     {}},
    {"GlideTimeIsWholeSamples",
     M::sweep,
     100,
     -2,
     "on60",
     {"voice"},
     -2,
     0,
     -2,
     4410,
     -1,
     60,
     60,
     {},
     Reset::kept,
     44100.0},
    {"GlideLastsAtLeastOneSample",
     M::sweep,
     0.01f,
     -2,
     "on60",
     {"voice"},
     -2,
     0,
     -2,
     1,
     -1,
     60,
     60,
     {},
     Reset::kept,
     44100.0},

    // Slide: a second key bends the sounding voice; the first key starts plainly.
    {"SlideFirstNoteStartsAtPitch", M::slide, 100, -2, "on60", {"voice"}, 0, 0, 0, 0, 60, 60, -1, {60}},
    {"SlideSecondKeyBends",
     M::slide,
     100,
     -2,
     "on60 on64",
     {"voice", "bend"},
     0,
     4,
     0,
     4800,
     60,
     64,
     -1,
     {60, 64}},
    {"SlideSameTargetAgainDoesNotRestart",
     M::slide,
     100,
     -2,
     "on60 on64 adv100 on64",
     {"voice", "bend", "moved", "bend"},
     4.0f * 100.0f / 4800.0f,
     4,
     4.0f * 100.0f / 4800.0f,
     4700,
     60,
     64,
     -1,
     {60, 64, 64}},
    {"SlideReleaseBendsBackToTheHeldKey",
     M::slide,
     100,
     -2,
     "on60 on64 adv4800 off64",
     {"voice", "bend", "moved", "retune"},
     4,
     0,
     4,
     4800,
     60,
     60,
     -1,
     {60}},
    {"SlideLastKeyUpReleasesTheBaseNote",
     M::slide,
     100,
     -2,
     "on60 on64 off60 off64",
     {"voice", "bend", "-", "release 60"},
     0,
     0,
     0,
     0,
     -1,
     -1,
     -1,
     {}},
    {"SlideWithNoVoiceSoundingStartsAfresh",
     M::slide,
     100,
     -2,
     "on60 on64!",
     {"voice", "voice"},
     0,
     0,
     0,
     0,
     64,
     64,
     -1,
     {64}},

    // Legato: as Slide, but the first key sweeps in and every target becomes the last note.
    {"LegatoFirstNoteSweeps", M::legato, 100, -2, "on60", {"voice"}, -2, 0, -2, 4800, 60, 60, 60, {60}},
    {"LegatoSecondKeyBendsAndBecomesTheLastNote",
     M::legato,
     200,
     0,
     "on60 on64",
     {"voice", "bend"},
     0,
     4,
     0,
     9600,
     60,
     64,
     64,
     {60, 64}},
    {"LegatoReleasingTheFirstKeyChangesNothing",
     M::legato,
     50,
     0,
     "on60 on64 adv2400 off60",
     {"voice", "bend", "moved", "-"},
     4,
     4,
     4,
     0,
     60,
     64,
     64,
     {64}},
    {"LegatoLastKeyUpReleasesTheBaseNote",
     M::legato,
     50,
     0,
     "on60 on64 off60 off64",
     {"voice", "bend", "-", "release 60"},
     0,
     0,
     0,
     0,
     -1,
     -1,
     64,
     {}},
    {"LegatoNeedsAVoiceSounding",
     M::legato,
     100,
     0,
     "on60 on64!",
     {"voice", "voice"},
     0,
     0,
     0,
     0,
     64,
     64,
     64,
     {64}},

    // Always and Stepped: every note starts a voice and slides in from the previous note.
    {"AlwaysFirstNoteFromTheSweepOffset",
     M::always,
     100,
     3,
     "on60",
     {"voice"},
     3,
     0,
     3,
     4800,
     60,
     60,
     60,
     {}},
    {"AlwaysSlidesFromAReleasedNote",
     M::always,
     100,
     -2,
     "on60 adv4800 off60 on67",
     {"voice", "moved", "release 60", "voice"},
     -7,
     0,
     -7,
     4800,
     67,
     67,
     67,
     {}},
    {"AlwaysWithoutGlideTimeStaysPut",
     M::always,
     0,
     -2,
     "on60 on67",
     {"voice", "voice"},
     0,
     0,
     0,
     0,
     67,
     67,
     67,
     {}},
    {"AlwaysIsHeardSmoothly",
     M::always,
     700,
     0,
     "on60 on67 adv16800",
     {"voice", "voice", "moved"},
     -3.5f,
     0,
     -3.5f,
     16800,
     67,
     67,
     67,
     {}},
    {"SteppedIsHeardInWholeSemitonesHalvesAwayFromZero",
     M::stepped,
     700,
     0,
     "on60 on67 adv16800",
     {"voice", "voice", "moved"},
     -3.5f,
     0,
     -4,
     16800,
     67,
     67,
     67,
     {}},
    {"SteppedLandsOnTheTarget",
     M::stepped,
     700,
     0,
     "on60 on67 adv33600",
     {"voice", "voice", "moved"},
     0,
     0,
     0,
     0,
     67,
     67,
     67,
     {}},

    // Channel resets: the SF2 route keeps the last note, the SFZ sampler forgets it.
    {"ResetKeepsTheLastNote", M::always, 100, -2, "on60 reset", {"voice"}, 0, 0, 0, 0, -1, -1, 60, {}},
    {"ResetForgetsTheLastNote",
     M::always,
     100,
     -2,
     "on60 reset",
     {"voice"},
     0,
     0,
     0,
     0,
     -1,
     -1,
     -1,
     {},
     Reset::forgotten},
    {"ResetAfterForgettingSweepsTheNextNoteIn",
     M::always,
     100,
     -2,
     "on60 reset on67",
     {"voice", "voice"},
     -2,
     0,
     -2,
     4800,
     67,
     67,
     67,
     {},
     Reset::forgotten},
};

INSTANTIATE_TEST_SUITE_P(EveryMode, ChannelGlideTable, ::testing::ValuesIn(glideCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChannelGlide, HeldKeysBeyondTheCapacityDropTheOldestWithoutGrowing)
{
    const GlideSettings settings{GlideMode::legato, 100.0f, 0.0f, 48000.0};
    ChannelGlide glide;
    const auto capacity = glide.heldNotes.capacity();
    glide.noteOn(40, settings, true);
    for (int press = 0; press < 300; ++press)
        glide.noteOn(60 + press % 2, settings, true);

    EXPECT_EQ(glide.heldNotes.size(), ChannelGlide::heldNoteCapacity);
    EXPECT_EQ(glide.heldNotes.capacity(), capacity);
    EXPECT_EQ(glide.heldNotes.front(), 60 + (300 - 256) % 2) << "the oldest presses made room";
    EXPECT_EQ(glide.baseNote, 40) << "the sounding voice is still the first key's";
}

TEST(ChannelGlide, ModeIndexOutsideTheFiveIsSweep)
{
    EXPECT_EQ(glideModeFromIndex(4), GlideMode::stepped);
    EXPECT_EQ(glideModeFromIndex(1), GlideMode::slide);
    EXPECT_EQ(glideModeFromIndex(5), GlideMode::sweep);
    EXPECT_EQ(glideModeFromIndex(-1), GlideMode::sweep);
}
} // namespace
