#include "engine/sfz/SfzParser.h"
#include "engine/sfz/SfzTokeniser.h"
#include "support/DebugLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using ::testing::ElementsAre;

// Test texts are UTF-8; juce::String's const char* constructor would read them as Latin-1.
juce::String utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}

std::vector<std::string> toStd(const juce::StringArray& strings)
{
    std::vector<std::string> result;

    for (auto& string : strings)
        result.push_back(string.toStdString());

    return result;
}

// A fresh folder per test, deleted afterwards; every fixture file is written into it.
class SfzParserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Unique across processes: ctest may run these tests side by side.
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("corvilane-sfz-test-" + juce::Uuid().toString());
        ASSERT_TRUE(folder.createDirectory().wasOk());
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Writes the bytes exactly (no line-ending conversion).
    juce::File write(const juce::String& relativePath, const juce::String& text)
    {
        auto file = folder.getChildFile(relativePath);
        EXPECT_TRUE(file.getParentDirectory().createDirectory().wasOk());

        // replaceWithData deletes the file when given no bytes.
        if (text.isEmpty())
            EXPECT_TRUE(file.deleteFile() && file.create().wasOk());
        else
            EXPECT_TRUE(file.replaceWithData(text.toRawUTF8(), text.getNumBytesAsUTF8()));

        return file;
    }

    // Samples only have to exist: the parser never opens them.
    juce::File touch(const juce::String& relativePath) { return write(relativePath, {}); }

    bool parse(const juce::File& file) { return parseSfzFile(file, document, error); }

    bool parseText(const juce::String& text) { return parse(write("top.sfz", text)); }

    std::vector<std::string> requiredPaths() const
    {
        std::vector<std::string> paths;

        for (auto& file : document.requiredFiles)
            paths.push_back(file.getRelativePathFrom(folder).toStdString());

        return paths;
    }

    juce::File folder;
    ParsedSfzDocument document;
    juce::String error;
};

//==============================================================================
// Opcodes: text in, field values out.

struct RegionField
{
    const char* name;
    std::function<double(const ParsedSfzRegion&)> read;
};

// clang-format off
#define FIELD(member) RegionField{#member, [](const ParsedSfzRegion& r) { return (double)r.member; }}
// clang-format on

struct OpcodeCase
{
    const char* name;
    const char* opcodes; // appended to "<region> sample=a.wav "
    RegionField field;
    double expected;
};

const OpcodeCase opcodeCases[] = {
    // Keys and the key centre.
    {"KeyNameSetsRangeAndCentre", "key=c4", FIELD(loKey), 60},
    {"KeyNameSetsHiKey", "key=c4", FIELD(hiKey), 60},
    {"KeyIsTheDefaultCentre", "key=e4", FIELD(pitchKeycenter), 64},
    {"KeyWinsOverLokey", "lokey=10 hikey=20 key=50", FIELD(loKey), 50},
    {"KeyWinsOverHikey", "key=50 hikey=20", FIELD(hiKey), 50},
    {"NoKeysGiveTheFullRange", "", FIELD(hiKey), 127},
    {"NoKeysCentreOnMiddleC", "", FIELD(pitchKeycenter), 60},
    {"KeyRangeAloneKeepsTheCentreOnMiddleC", "lokey=48 hikey=59", FIELD(pitchKeycenter), 60},
    {"KeyRangeAboveMiddleCKeepsTheCentreOnMiddleC", "lokey=72 hikey=84", FIELD(pitchKeycenter), 60},
    {"KeyCentreNoteNameIsRead", "pitch_keycenter=a3", FIELD(pitchKeycenter), 57},
    {"KeyCentreIsClampedToTheMidiRange", "pitch_keycenter=200", FIELD(pitchKeycenter), 127},
    {"InvertedRangeIsKept", "lokey=60 hikey=50", FIELD(hiKey), 50},
    {"RootKeyGivesTheCentre", "key=40 root_key=d4", FIELD(pitchKeycenter), 62},
    {"RootKeyAloneGivesTheCentre", "lokey=0 hikey=59 root_key=62", FIELD(pitchKeycenter), 62},
    {"PitchKeycenterWinsOverRootKey", "pitch_keycenter=70 root_key=62", FIELD(pitchKeycenter), 70},
    {"UpperCaseOpcodeNamesAreRead", "LOKEY=40 Hikey=41", FIELD(loKey), 40},
    // Velocity and random ranges.
    {"LovelZeroBecomesOne", "lovel=0", FIELD(loVel), 1},
    {"LovelAbove127Clamps", "lovel=300", FIELD(loVel), 127},
    {"HivelAbove127Clamps", "hivel=200", FIELD(hiVel), 127},
    {"HivelBelowLovelRisesToLovel", "hivel=10 lovel=20", FIELD(hiVel), 20},
    {"LorandBelowZeroClamps", "lorand=-1", FIELD(loRand), 0},
    {"HirandAboveOneClamps", "hirand=2", FIELD(hiRand), 1},
    {"HirandBelowLorandRisesToLorand", "lorand=0.5 hirand=0.25", FIELD(hiRand), 0.5},
    // Sample positions.
    {"NegativeOffsetBecomesZero", "offset=-10", FIELD(offset), 0},
    {"EndIsStoredAsRead", "end=5", FIELD(end), 5},
    {"LoopStartIsRead", "loop_start=100", FIELD(loopStart), 100},
    {"LoopEndIsRead", "loop_end=2000", FIELD(loopEnd), 2000},
    // Envelope.
    {"NegativeAttackBecomesZero", "ampeg_attack=-1", FIELD(ampegAttack), 0},
    {"DecayIsSeconds", "ampeg_decay=2.5", FIELD(ampegDecay), 2.5},
    {"SustainIsPercent", "ampeg_sustain=50", FIELD(ampegSustain), 0.5},
    {"SustainAbove100Clamps", "ampeg_sustain=150", FIELD(ampegSustain), 1},
    {"ReleaseHasAFloor", "ampeg_release=0", FIELD(ampegRelease), 0.001},
    // Pitch and amplitude.
    {"TuneIsUnclamped", "tune=-1200", FIELD(tune), -1200},
    {"PitchKeytrackIsUnclamped", "pitch_keytrack=-100", FIELD(pitchKeytrack), -100},
    {"AmpVeltrackIsUnclamped", "amp_veltrack=-100", FIELD(ampVeltrack), -100},
    {"TransposeIsSigned", "transpose=-12", FIELD(transpose), -12},
    {"VolumeIsDecibels", "volume=-6", FIELD(gain), 0.501187},
    {"VolumeMinusInfinityIsSilence", "volume=-inf", FIELD(gain), 0},
    {"PanIsPercent", "pan=-50", FIELD(pan), -0.5},
    {"PanUpToOneIsTakenAsIs", "pan=0.5", FIELD(pan), 0.5},
    {"PanAbove100Clamps", "pan=300", FIELD(pan), 1},
    // Grouping and round robin.
    {"NegativeGroupBecomesZero", "group=-3", FIELD(group), 0},
    {"OffByIsRead", "off_by=7", FIELD(offBy), 7},
    {"SeqLengthIsRead", "seq_length=4", FIELD(seqLength), 4},
    {"NegativeSeqPositionBecomesZero", "seq_position=-1", FIELD(seqPosition), 0},
    // Modes.
    {"OneShot", "loop_mode=one_shot", FIELD(loopMode), (double)SfzLoopMode::oneShot},
    {"LoopContinuous", "loop_mode=loop_continuous", FIELD(loopMode), (double)SfzLoopMode::loopContinuous},
    {"LoopSustain", "loop_mode=LOOP_SUSTAIN", FIELD(loopMode), (double)SfzLoopMode::loopSustain},
    {"UnknownLoopModeIsNoLoop", "loop_mode=bounce", FIELD(loopMode), (double)SfzLoopMode::noLoop},
    {"ReleaseTrigger", "trigger=Release", FIELD(trigger), (double)SfzTriggerMode::release},
    {"FirstTrigger", "trigger=First", FIELD(trigger), (double)SfzTriggerMode::first},
    {"LegatoTrigger", "trigger=legato", FIELD(trigger), (double)SfzTriggerMode::legato},
    {"OtherTriggersAreAttack", "trigger=release_key", FIELD(trigger), (double)SfzTriggerMode::attack},
    // Keyswitches and the bend and aftertouch ranges.
    {"SwLastReadsNoteNames", "sw_last=c1", FIELD(controls.swLast), 24},
    {"SwDefaultMovesWithNoteOffset", "note_offset=2 sw_default=30", FIELD(controls.swDefault), 32},
    {"NoKeyswitchByDefault", "", FIELD(controls.swDown), SfzRegionControls::noKey},
    {"LobendClampsToTheWheelsRange", "lobend=-10000", FIELD(controls.loBend), -8192},
    {"HichanaftClampsToTheMidiRange", "hichanaft=300", FIELD(controls.hiChanaft), 127},
    {"NegativePolyphonyIsNoLimit", "polyphony=-3", FIELD(controls.polyphony), 0},
    {"NotePolyphonyIsRead", "note_polyphony=2", FIELD(controls.notePolyphony), 2},
    {"SelfmaskIsOnByDefault", "", FIELD(controls.noteSelfmask), 1},
    {"SelfmaskOff", "note_selfmask=OFF", FIELD(controls.noteSelfmask), 0},
    {"RtDeadOn", "rt_dead=on", FIELD(controls.rtDead), 1},
    {"RtDeadOff", "rt_dead=off", FIELD(controls.rtDead), 0},
    {"RtDeadNotGiven", "", FIELD(controls.rtDead), SfzRegionControls::notGiven},
    {"SustainCcClampsToAController", "sustain_cc=300", FIELD(controls.sustainCc), 127},
    {"SustainSwOff", "sustain_sw=off", FIELD(controls.sustainSw), 0},
    {"SostenutoSwIsOnByDefault", "", FIELD(controls.sostenutoSw), 1},
    {"NegativeRtDecayIsNone", "rt_decay=-5", FIELD(controls.rtDecay), 0},
    // How numbers are read.
    {"IntegerTakesTheLeadingDigits", "offset=12abc", FIELD(offset), 12},
    {"IntegerAcceptsPlus", "offset=+42", FIELD(offset), 42},
    {"IntegerWithoutDigitsIsZero", "transpose=abc", FIELD(transpose), 0},
    {"HugeIntegerSaturates", "offset=99999999999999999999", FIELD(offset), 2147483647},
    {"HugeNegativeIntegerSaturates", "transpose=-99999999999999999999", FIELD(transpose), -2147483648.0},
    {"NumberTakesTheLeadingDecimal", "tune=12.5cents", FIELD(tune), 12.5},
    {"NumberReadsExponents", "tune=1.5e2", FIELD(tune), 150},
    {"NotANumberIsZero", "tune=nan", FIELD(tune), 0},
    {"InfiniteNumberSaturatesTheFloat", "tune=inf", FIELD(tune), FLT_MAX},
    {"HugeExponentSaturatesTheFloat", "tune=1e99999999999999", FIELD(tune), FLT_MAX},
    {"HugeNegativeExponentIsZero", "ampeg_decay=1e-99999999999999", FIELD(ampegDecay), 0},
    {"UnknownOpcodesChangeNothing", "amplitude_oncc1=50 foo=bar", FIELD(gain), 1},
    // note_offset and octave_offset move every note opcode.
    {"NoteOffsetMovesTheKey", "key=c4 note_offset=2 octave_offset=1", FIELD(loKey), 74},
    {"NoteOffsetMovesTheCentre", "lokey=1 pitch_keycenter=c4 note_offset=-3", FIELD(pitchKeycenter), 57},
    {"NoteOffsetKeepsKeysInRange", "hikey=120 octave_offset=2", FIELD(hiKey), 127},
    {"AmpKeycenterTakesANoteName", "amp_keycenter=c#5", FIELD(ampKeycenter), 73},
    {"PanKeycenterTakesANoteName", "pan_keycenter=Bb2", FIELD(panKeycenter), 46},
    // The SFZ 1 spellings and common variants read as their standard names; the later one written wins.
    {"LoopmodeIsLoopMode", "loopmode=loop_continuous", FIELD(loopMode), (double)SfzLoopMode::loopContinuous},
    {"LoopstartIsLoopStart", "loopstart=100", FIELD(loopStart), 100},
    {"LoopendIsLoopEnd", "loopend=200", FIELD(loopEnd), 200},
    {"OffbyIsOffBy", "offby=4", FIELD(offBy), 4},
    {"BendupIsBendUp", "bendup=1200", FIELD(bendUp), 1200},
    {"BenddownIsBendDown", "benddown=-700", FIELD(bendDown), -700},
    {"PolyphonyGroupIsGroup", "polyphony_group=5", FIELD(group), 5},
    {"PitchIsTune", "pitch=-30", FIELD(tune), -30},
    {"AliasAfterLongFormWins", "loop_start=5 loopstart=7", FIELD(loopStart), 7},
    {"LongFormAfterAliasWins", "loopend=5 loop_end=9", FIELD(loopEnd), 9},
    // Samples, level, pitch and pan.
    {"LoopModeGivenIsRemembered", "loop_mode=no_loop", FIELD(loopModeWritten), 1},
    {"NoLoopModeIsRemembered", "", FIELD(loopModeWritten), 0},
    {"DirectionReverse", "direction=Reverse", FIELD(reverse), 1},
    {"DirectionForward", "direction=forward", FIELD(reverse), 0},
    {"OffsetRandomIsFrames", "offset_random=300", FIELD(offsetRandom), 300},
    {"DelayIsSeconds", "delay=0.25", FIELD(delay), 0.25},
    {"NegativeDelayRandomIsZero", "delay_random=-1", FIELD(delayRandom), 0},
    {"AmpRandomHasACeiling", "amp_random=99", FIELD(ampRandom), 24},
    {"WidthIsClamped", "width=-300", FIELD(width), -100},
    {"PositionIsPercent", "position=40", FIELD(position), 40},
    {"BendUpAloneGivesTheRegionItsOwnRange", "bend_up=100", FIELD(ownBendRange), 1},
    {"NoBendOpcodesKeepThePlayersRange", "", FIELD(ownBendRange), 0},
    {"SpaceBeforeEqualsIsNotAnOpcode", "\noffset =5", FIELD(offset), 0},
};

void PrintTo(const OpcodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SfzParserOpcode : public SfzParserTest, public ::testing::WithParamInterface<OpcodeCase>
{
};

TEST_P(SfzParserOpcode, SetsField)
{
    auto& param = GetParam();
    touch("a.wav");
    ASSERT_TRUE(parseText("<region> sample=a.wav " + utf8(param.opcodes))) << error;
    ASSERT_EQ(document.regions.size(), 1u);
    EXPECT_NEAR(param.field.read(document.regions[0]), param.expected, 1e-5)
        << param.field.name << " from \"" << param.opcodes << "\"";
}

INSTANTIATE_TEST_SUITE_P(SfzOpcodes, SfzParserOpcode, ::testing::ValuesIn(opcodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SfzParserTest, RegionWithOnlyASampleKeepsEveryDefault)
{
    touch("a.wav");
    ASSERT_TRUE(parseText("<region> sample=a.wav")) << error;
    ASSERT_EQ(document.regions.size(), 1u);

    auto& r = document.regions[0];
    EXPECT_EQ(r.sampleFile, folder.getChildFile("a.wav"));
    EXPECT_EQ(std::make_tuple(r.loKey, r.hiKey, r.loVel, r.hiVel, r.pitchKeycenter, r.offset, r.end,
                              r.loopStart, r.loopEnd, r.transpose, r.group, r.offBy, r.seqLength,
                              r.seqPosition),
              std::make_tuple(0, 127, 1, 127, 60, 0, -1, -1, -1, 0, 0, 0, 0, 0));
    EXPECT_EQ(std::make_tuple(r.gain, r.pan, r.ampegAttack, r.ampegDecay, r.ampegSustain, r.ampegRelease,
                              r.tune, r.pitchKeytrack, r.ampVeltrack, r.loRand, r.hiRand),
              std::make_tuple(1.0f, 0.0f, 0.005f, 0.0f, 1.0f, 0.05f, 0.0f, 100.0f, 100.0f, 0.0f, 1.0f));
    EXPECT_EQ(r.loopMode, SfzLoopMode::noLoop);
    EXPECT_EQ(r.trigger, SfzTriggerMode::attack);
}

//==============================================================================
// Note names and numbers.

struct MidiNoteCase
{
    const char* text;
    int expected;
};

void PrintTo(const MidiNoteCase& c, std::ostream* os)
{
    *os << "\"" << c.text << "\"";
}

class MidiNote : public ::testing::TestWithParam<MidiNoteCase>
{
};

TEST_P(MidiNote, Parses)
{
    EXPECT_EQ(parseMidiNote(GetParam().text), GetParam().expected) << "\"" << GetParam().text << "\"";
}

const MidiNoteCase midiNoteCases[] = {
    {"", 60},
    {"  ", 60},
    {"60", 60},
    {" 61 ", 61},
    {"-5", 0},
    {"200", 127},
    {"--5", 0},
    {"c4", 60},
    {"C4", 60},
    {"C-1", 0},
    {"C", 12},
    {"Db4", 61},
    {"c#4", 61},
    {"b3", 59},
    {"E#4", 65},
    {"Cb-1", 0},
    {"G9", 127},
    {"G#9", 127},
    {"a0", 21},
    {"C 4", 60},
    {"60a", 60},
    {"x", 0},
    {"+64", 64},
    {"C99999999999", 127},
    {"A-99999999999", 0},
};

INSTANTIATE_TEST_SUITE_P(MidiNoteCases, MidiNote, ::testing::ValuesIn(midiNoteCases));

//==============================================================================
// Tokenising a line: each token printed as key=value or <header>.

struct TokenCase
{
    const char* line;
    std::vector<std::string> expected;
};

void PrintTo(const TokenCase& c, std::ostream* os)
{
    *os << c.line;
}

class SfzTokeniser : public ::testing::TestWithParam<TokenCase>
{
};

TEST_P(SfzTokeniser, SplitsLine)
{
    std::vector<SfzToken> tokens;
    tokeniseSfzLine(GetParam().line, tokens);

    std::vector<std::string> printed;

    for (auto& token : tokens)
        printed.push_back(token.kind == SfzToken::Kind::header
                              ? "<" + std::string(token.text) + ">"
                              : std::string(token.text) + "=" + std::string(token.value));

    EXPECT_EQ(printed, GetParam().expected) << GetParam().line;
}

const TokenCase tokenCases[] = {
    {"sample=Grand Piano C4.wav lokey=60", {"sample=Grand Piano C4.wav", "lokey=60"}},
    {"<region>sample=a.wav<group>", {"<region>", "sample=a.wav<group>"}},
    {"<region> sample=a.wav  <group> x=1", {"<region>", "sample=a.wav", "<group>", "x=1"}},
    {"sample=\"a b.wav\"lokey=1 hikey=\"2", {"sample=a b.wav", "lokey=1", "hikey=2"}},
    {"a= b=3", {"a=", "b=3"}},
    {"key = 60", {"= 60"}},
    {"word <region", {}},
    {"< Region >", {"< Region >"}},
    {"sample=a.wav x.y=2 $v_1=3", {"sample=a.wav x.y=2", "$v_1=3"}},
    {"sample=a.wav =2", {"sample=a.wav =2"}},
};

INSTANTIATE_TEST_SUITE_P(SfzLines, SfzTokeniser, ::testing::ValuesIn(tokenCases));

// Inputs the fuzzer found.
TEST(SfzFuzzFindings, DigitsAfterADecimalPointAreRead)
{
    // Used to loop for ever: the scan stopped advancing once it had seen the point.
    EXPECT_DOUBLE_EQ(readSfzNumber("0.45"), 0.45);
    EXPECT_DOUBLE_EQ(readSfzNumber("-1.5e1x"), -15.0);
}

TEST(SfzComment, FirstDoubleSlashOutsideQuotesCutsTheLine)
{
    EXPECT_EQ(stripSfzComment("sample=a.wav // lokey=5"), "sample=a.wav ");
    EXPECT_EQ(stripSfzComment("sample=\"x//y.wav\" // c"), "sample=\"x//y.wav\" ");
    EXPECT_EQ(stripSfzComment("a=\"1\" b=\"2//\"//"), "a=\"1\" b=\"2//\"");
    EXPECT_EQ(stripSfzComment("a=/b/c"), "a=/b/c");
    EXPECT_EQ(stripSfzComment("a=/b//c"), "a=/b");
    EXPECT_EQ(stripSfzComment("///"), "");
    EXPECT_EQ(stripSfzComment("a=\"x\" \"y//\" \"z\" //"), "a=\"x\" \"y//\" \"z\" ");
    EXPECT_EQ(stripSfzComment("a=\"never closed // b"), "a=\"never closed // b");
}

//==============================================================================
// Failures, each with its exact message ("$DIR" stands for the test folder).

struct FailureCase
{
    const char* name;
    std::map<std::string, std::string> files; // relative path -> text; a path ending in '/' is a folder
    const char* parsed;                       // the file handed to the parser
    const char* message;
};

const FailureCase failureCases[] = {
    {"TopFileMissing", {}, "top.sfz", "The selected SFZ file does not exist."},
    {"TopFileIsAFolder", {{"top.sfz/", ""}}, "top.sfz", "The selected SFZ file does not exist."},
    {"TopFileEmpty", {{"top.sfz", ""}}, "top.sfz", "The selected SFZ file is empty."},
    {"IncludedFileMissing",
     {{"top.sfz", "#include \"gone.sfz\"\n<region> sample=a.wav"}, {"a.wav", ""}},
     "top.sfz",
     "The selected SFZ file does not exist."},
    {"IncludedFileEmpty",
     {{"top.sfz", "<region> sample=a.wav\n#include \"inc.sfz\""}, {"inc.sfz", ""}, {"a.wav", ""}},
     "top.sfz",
     "The selected SFZ file is empty."},
    {"EmptyIncludeNamesTheIncludingFile",
     {{"top.sfz", "#include \"sub/inc.sfz\""}, {"sub/inc.sfz", "<region> sample=a.wav\n#include \"\""}},
     "top.sfz",
     "Encountered an empty #include in inc.sfz."},
    {"BareInclude",
     {{"top.sfz", "  #INCLUDE   // nothing"}},
     "top.sfz",
     "Encountered an empty #include in top.sfz."},
    {"NoRegions",
     {{"top.sfz", "<group> lokey=1\n<control> default_path=x"}},
     "top.sfz",
     "The SFZ contains no playable regions."},
    {"RegionsWithoutSamples",
     {{"top.sfz", "<region> lokey=1\n<region> sample=   "}},
     "top.sfz",
     "The SFZ contains no playable regions."},
    {"MissingSample",
     {{"top.sfz", "<region> sample=missing.wav"}},
     "top.sfz",
     "Missing sample referenced by top.sfz: $DIR/missing.wav"},
    {"SampleIsAFolder",
     {{"top.sfz", "<region> sample=dir.wav"}, {"dir.wav/", ""}},
     "top.sfz",
     "Missing sample referenced by top.sfz: $DIR/dir.wav"},
    {"MissingSampleFromIncludeNamesTheTopFile",
     {{"top.sfz", "#include \"sub/inc.sfz\""}, {"sub/inc.sfz", "<region> sample=missing.wav"}},
     "top.sfz",
     "Missing sample referenced by top.sfz: $DIR/missing.wav"},
    {"UnsupportedFormat",
     {{"top.sfz", "<region> sample=notes.txt"}, {"notes.txt", ""}},
     "top.sfz",
     "Unsupported sample format in top.sfz: notes.txt"},
    {"FirstFailureWins",
     {{"top.sfz", "<region> sample=missing.wav\n<region> sample=notes.txt"}, {"notes.txt", ""}},
     "top.sfz",
     "Missing sample referenced by top.sfz: $DIR/missing.wav"},
    {"FailureAfterGoodRegions",
     {{"top.sfz", "<region> sample=a.wav\n<region> sample=b.ogg"}, {"a.wav", ""}},
     "top.sfz",
     "Missing sample referenced by top.sfz: $DIR/b.ogg"},
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class SfzParserFailure : public SfzParserTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(SfzParserFailure, FailsWithMessage)
{
    for (auto& [path, text] : GetParam().files)
    {
        if (juce::String(path).endsWithChar('/'))
            ASSERT_TRUE(folder.getChildFile(path).createDirectory().wasOk());
        else
            write(path, text);
    }

    error = "stale";
    EXPECT_FALSE(parse(folder.getChildFile(GetParam().parsed)));
    EXPECT_EQ(error, juce::String(GetParam().message).replace("$DIR", folder.getFullPathName()));
}

INSTANTIATE_TEST_SUITE_P(SfzFailures, SfzParserFailure, ::testing::ValuesIn(failureCases),
                         [](const auto& info) { return std::string(info.param.name); });

//==============================================================================
// Includes.

TEST_F(SfzParserTest, IncludeCycleEndsSilentlyAndEachFileCountsOnce)
{
    // top -> a -> b -> a (cycle); top -> b again (double inclusion).
    write("top.sfz",
          "<region> sample=t.wav\n#include \"inc/a.sfz\"\n#include 'inc/b.sfz'\n<region> sample=t.wav");
    write("inc/a.sfz", "<region> sample=a.wav\n#INCLUDE b.sfz // relative to inc/");
    write("inc/b.sfz", "<region> sample=b.wav\n#include \"a.sfz\"");
    touch("t.wav");
    touch("a.wav");
    touch("b.wav");

    ASSERT_TRUE(parse(folder.getChildFile("top.sfz"))) << error;
    std::vector<juce::String> samples;

    for (auto& region : document.regions)
        samples.push_back(region.sampleFile.getFileName());

    EXPECT_THAT(samples, ElementsAre("t.wav", "a.wav", "b.wav", "t.wav"));
    EXPECT_THAT(requiredPaths(), ElementsAre("top.sfz", "inc/a.sfz", "inc/b.sfz", "t.wav", "a.wav", "b.wav"));
    EXPECT_EQ(document.name, "top");
}

TEST_F(SfzParserTest, IncludedLinesReplaceTheIncludeLineAsRead)
{
    auto top = write("top.sfz", "a=1 // first\r\n#include \"in c.sfz\" // why\rb=2\n");
    write("in c.sfz", "x=\"//\" // kept\n");

    juce::StringArray lines;
    SfzPathSet expanded, required;
    std::vector<juce::File> files;
    ASSERT_TRUE(expandSfzLinesWithIncludes(top, lines, expanded, files, required, error)) << error;
    EXPECT_THAT(toStd(lines), ElementsAre("a=1 // first", "x=\"//\" // kept", "b=2"));
    EXPECT_EQ(files.size(), 2u);
}

TEST_F(SfzParserTest, SampleFromIncludedFileResolvesAgainstTopLevelFolder)
{
    write("top.sfz", "#include \"sub/inc.sfz\"");
    write("sub/inc.sfz", "<region> sample=a.wav");
    touch("a.wav");
    touch("sub/a.wav"); // a decoy next to the included file

    ASSERT_TRUE(parse(folder.getChildFile("top.sfz"))) << error;
    ASSERT_EQ(document.regions.size(), 1u);
    EXPECT_EQ(document.regions[0].sampleFile, folder.getChildFile("a.wav"));
}

// Every path exists and holds the same text: a stand-in for a symlink loop or a hostile server.
class EchoFileSystem : public SfzFileSystem
{
public:
    explicit EchoFileSystem(juce::String textToServe) : text(std::move(textToServe)) {}

    bool isExistingFile(const juce::File&) const override { return true; }

    bool readText(const juce::File&, size_t maxBytes, juce::String& textOut) const override
    {
        if (text.getNumBytesAsUTF8() > maxBytes)
            return false;

        textOut = text;
        return true;
    }

    juce::String text;
};

TEST(SfzIncludes, EndlesslyDeeperIncludesFail)
{
    EchoFileSystem fileSystem("<region> sample=a.wav\n#include \"x/a.sfz\"");
    ParsedSfzDocument document;
    juce::String error;

    EXPECT_FALSE(parseSfzDocument(juce::File("/virtual/a.sfz"), fileSystem, document, error));
    EXPECT_EQ(error, "Includes are nested too deeply in a.sfz.");
    EXPECT_EQ(document.requiredFiles.size(), (size_t)maxSfzIncludeDepth + 1);
}

TEST(SfzIncludes, TextBeyondTheSizeLimitFails)
{
    // Each file is a little over a third of the limit, so the third file read runs out.
    EchoFileSystem fileSystem("<region> sample=a.wav\n#include \"x/a.sfz\"\n" +
                              juce::String::repeatedString(" ", (int)(maxSfzTextBytes / 3)));
    ParsedSfzDocument document;
    juce::String error;

    EXPECT_FALSE(parseSfzDocument(juce::File("/virtual/a.sfz"), fileSystem, document, error));
    EXPECT_EQ(error, "The SFZ and its includes are too large to load: a.sfz");
    EXPECT_EQ(document.requiredFiles.size(), 3u);
}

TEST_F(SfzParserTest, LocalFileSystemRefusesFilesAboveTheLimit)
{
    auto file = write("ten.sfz", "0123456789");
    juce::String text;
    EXPECT_FALSE(getLocalSfzFileSystem().readText(file, 9, text));
    EXPECT_TRUE(getLocalSfzFileSystem().readText(file, 10, text));
    EXPECT_EQ(text, "0123456789");
}

//==============================================================================
// Header scopes.

TEST_F(SfzParserTest, HeadersScopeTheirOpcodes)
{
    touch("a.wav");
    ASSERT_TRUE(parseText("<control> volume=-20 // never cleared\n"
                          "<global> tune=1\n"
                          "<master> transpose=2\n"
                          "<group> group=3\n"
                          "<region> sample=a.wav <region> sample=a.wav group=9\n" // 0, 1: all inherited
                          "<group> <region> sample=a.wav\n"                       // 2: group cleared
                          "<master> <region> sample=a.wav\n"                      // 3: master cleared
                          "<global> <region> sample=a.wav\n"                      // 4: global cleared
                          "<control> tune=7\n"
                          "<region> sample=a.wav\n")) // 5: control's later opcodes too
        << error;

    // gain, tune, transpose, group per region
    std::vector<std::tuple<float, float, int, int>> actual;

    for (auto& region : document.regions)
        actual.emplace_back(region.gain, region.tune, region.transpose, region.group);

    const float quiet = 0.1f; // -20 dB
    EXPECT_THAT(actual, ElementsAre(std::make_tuple(quiet, 1.0f, 2, 3), std::make_tuple(quiet, 1.0f, 2, 9),
                                    std::make_tuple(quiet, 1.0f, 2, 0), std::make_tuple(quiet, 1.0f, 0, 0),
                                    std::make_tuple(quiet, 0.0f, 0, 0), std::make_tuple(quiet, 7.0f, 0, 0)));
}

TEST_F(SfzParserTest, UnknownHeaderClosesTheRegionAndSwallowsItsOpcodes)
{
    touch("a.wav");
    ASSERT_TRUE(parseText("<group> lokey=10\n"
                          "<region> sample=a.wav\n"
                          "<curve> lokey=20 sample=missing.wav\n"
                          "<region> sample=a.wav hikey=30\n")) // the group still holds
        << error;

    ASSERT_EQ(document.regions.size(), 2u);
    EXPECT_EQ(document.regions[0].loKey, 10);
    EXPECT_EQ(document.regions[1].loKey, 10);
    EXPECT_EQ(document.regions[1].hiKey, 30);
}

TEST_F(SfzParserTest, MasterSitsBetweenGlobalAndGroup)
{
    touch("a.wav");
    ASSERT_TRUE(parseText("<global> tune=1 transpose=1 volume=-20\n"
                          "<master> tune=2 transpose=2\n"
                          "<group> tune=3\n"
                          "<region> sample=a.wav\n"                  // group over master over global
                          "<master> <group> <region> sample=a.wav\n" // a new master drops the old one
                          "<group> <region> sample=a.wav\n"))
        << error;

    std::vector<std::tuple<float, int, float>> actual;
    for (auto& region : document.regions)
        actual.emplace_back(region.tune, region.transpose, region.gain);

    EXPECT_THAT(actual, ElementsAre(std::make_tuple(3.0f, 2, 0.1f), std::make_tuple(1.0f, 1, 0.1f),
                                    std::make_tuple(1.0f, 1, 0.1f)));
}

TEST_F(SfzParserTest, DefinesAreSubstitutedInValuesAndIncludePaths)
{
    touch("samples/a.wav");
    touch("samples/b.wav");
    write("parts/keys.sfz", "<region> sample=$DIR/b.wav key=$KEY\n");
    ASSERT_TRUE(parseText("#define $DIR samples\n"
                          "#define $KEY 60\n"
                          "#define $KEYS 70 // the longest defined name wins\n"
                          "#define $PARTS parts\n"
                          "<region> sample=$DIR/a.wav lokey=$KEYS hikey=$KEY $UNKNOWN=1\n"
                          "#include \"$PARTS/keys.sfz\"\n"
                          "#define $KEY 40\n"
                          "#define $LOW $KEY // a value is substituted where it is defined\n"
                          "#define $KEY 41\n"
                          "<region> sample=$DIR/a.wav lokey=$LOW hikey=$KEY\n"))
        << error;

    std::vector<std::tuple<std::string, int, int>> actual;
    for (auto& region : document.regions)
        actual.emplace_back(region.sampleFile.getRelativePathFrom(folder).toStdString(), region.loKey,
                            region.hiKey);

    EXPECT_THAT(actual, ElementsAre(std::make_tuple("samples/a.wav", 70, 60),
                                    std::make_tuple("samples/b.wav", 60, 60),
                                    std::make_tuple("samples/a.wav", 40, 41)));
    EXPECT_THAT(requiredPaths(), ElementsAre("top.sfz", "parts/keys.sfz", "samples/a.wav", "samples/b.wav"));
}

TEST(SfzDefines, RunawayDefinesFailWithAClearMessage)
{
    // Each definition doubles the one before: the twelfth value is longer than a value may be.
    juce::String doubling = "#define $A0 xx\n";
    for (int i = 1; i <= 12; ++i)
        doubling << "#define $A" << i << " $A" << (i - 1) << "$A" << (i - 1) << "\n";

    // Values of the largest size repeated on many lines would need gigabytes once substituted.
    juce::String manyLong =
        "#define $L " + juce::String::repeatedString("y", (int)maxSfzDefineValueBytes) + "\n";
    manyLong << juce::String::repeatedString("<region> sample=$L$L$L$L$L$L$L$L\n", 2000);

    // Short values, but more substitutions than any instrument needs.
    juce::String manyShort = "#define $S 1\n" +
                             juce::String::repeatedString("$S", maxSfzDefineSubstitutions / 2 + 1) + "\n" +
                             juce::String::repeatedString("$S", maxSfzDefineSubstitutions / 2 + 1);

    const struct
    {
        const char* name;
        juce::String text;
        const char* error;
    } cases[] = {
        {"doubling", doubling, "A #define value is too long in a.sfz."},
        {"many long", manyLong, "The SFZ and its includes are too large to load: a.sfz"},
        {"many short", manyShort, "Too many #define substitutions in a.sfz."},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EchoFileSystem fileSystem(c.text);
        ParsedSfzDocument document;
        juce::String error;
        EXPECT_FALSE(parseSfzDocument(juce::File("/virtual/a.sfz"), fileSystem, document, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(SfzParserTest, CurveHeadersAreKeptByIndexAndInterpolated)
{
    touch("a.wav");
    ASSERT_TRUE(parseText("<curve> curve_index=7 v000=1 v064=0 // v127 defaults to 1\n"
                          "<curve> v010=1 // no index: dropped\n"
                          "<curve> curve_index=3 v127=0.5\n"
                          "<curve> curve_index=7 v000=0.5 v127=0.5 // replaces the first\n"
                          "<region> sample=a.wav\n"))
        << error;

    ASSERT_EQ(document.curves.size(), 2u);
    EXPECT_EQ(document.curves[0].index, 7);
    EXPECT_FLOAT_EQ(document.curves[0].values[30], 0.5f);
    EXPECT_EQ(document.curves[1].index, 3);
    EXPECT_FLOAT_EQ(document.curves[1].values[0], 0.0f);
    EXPECT_NEAR(document.curves[1].values[64], 0.5f * 64.0f / 127.0f, 1e-6f);
    ASSERT_EQ(document.regions.size(), 1u); // curve opcodes never reach a region
    EXPECT_EQ(document.regions[0].loKey, 0);
}

TEST_F(SfzParserTest, VelcurvePointsComeFromTheNearestScopeAndAreInterpolated)
{
    touch("a.wav");
    ASSERT_TRUE(parseText("<group> amp_velcurve_1=0.5 amp_velcurve_64=0.5\n"
                          "<region> sample=a.wav amp_velcurve_64=1\n"
                          "<region> sample=a.wav\n"))
        << error;

    ASSERT_EQ(document.regions.size(), 2u);
    auto& first = document.regions[0].ampVelcurve;
    ASSERT_EQ(first.size(), 128u);
    EXPECT_FLOAT_EQ(first[0], 0.0f);
    EXPECT_FLOAT_EQ(first[1], 0.5f);
    EXPECT_NEAR(first[32], 0.5f + 0.5f * 31.0f / 63.0f, 1e-6f);
    EXPECT_FLOAT_EQ(first[100], 1.0f);
    EXPECT_FLOAT_EQ(document.regions[1].ampVelcurve[100], 0.5f + 0.5f * 36.0f / 63.0f);
}

TEST_F(SfzParserTest, SwitchedOffRegionsAndGeneratorsNeedNoFile)
{
    touch("a.wav");
    ASSERT_TRUE(parseText("<region> sample=a.wav\n"
                          "<region> sample=*sine key=60\n"
                          "<region> sample=*Noise\n"
                          "<region> sample=*silence\n"
                          "<region> sample=*saw\n"              // not one of ours: dropped, reported
                          "<region> sample=missing.wav end=0\n" // switched off
                          "<region> sample=missing.wav end=-1\n"))
        << error;

    std::vector<SfzGenerator> generators;
    for (auto& region : document.regions)
        generators.push_back(region.generator);

    EXPECT_THAT(generators, ElementsAre(SfzGenerator::none, SfzGenerator::sine, SfzGenerator::noise,
                                        SfzGenerator::silence));
    EXPECT_EQ(document.regions[1].sampleFile, juce::File());
    EXPECT_THAT(requiredPaths(), ElementsAre("top.sfz", "a.wav"));
    EXPECT_THAT(toStd(document.unsupportedOpcodes), ElementsAre("sample=*saw"));
}

// The numbered SFZ 2 envelopes and LFOs: each opcode lands in its envelope, LFO and point, a nearer
// scope replaces a farther one's value, hostile values are clamped, and numbers beyond what a region
// holds are reported instead.
TEST_F(SfzParserTest, FlexEnvelopeAndLfoOpcodesFillTheirSlots)
{
    touch("a.wav");
    ASSERT_TRUE(
        parseText("<group> eg02_time1=0.5 eg02_level1=1 eg02_pitch=1200 lfo04_freq=3 lfo04_wave=3\n"
                  "<region> sample=a.wav eg02_level1=0.5 eg02_shape2=-2 eg02_time2=1e9 eg02_level2=-7 "
                  "eg02_sustain=1 eg02_amplitude=80 eg01_cutoff2=-300 lfo04_phase=0.25 lfo04_pan=-50 "
                  "lfo01_delay=0.1 lfo01_fade=0.2 lfo01_volume=6 lfo02_cutoff=1e9 "
                  "eg05_time1=1 eg01_time8=1 lfo0_freq=1 eg01_time1_oncc1=2\n"))
        << error;
    ASSERT_EQ(document.regions.size(), 1u);
    const auto& region = document.regions.front();
    const auto& envelope = region.flexEnvelopes[1];
    EXPECT_EQ(envelope.points, 3);
    EXPECT_FLOAT_EQ(envelope.time[1], 0.5f);
    EXPECT_FLOAT_EQ(envelope.level[1], 0.5f);
    EXPECT_FLOAT_EQ(envelope.time[2], 100.0f);
    EXPECT_FLOAT_EQ(envelope.level[2], -1.0f);
    EXPECT_FLOAT_EQ(envelope.shape[2], -2.0f);
    EXPECT_EQ(envelope.sustain, 1);
    EXPECT_FLOAT_EQ(envelope.routes.pitch, 1200.0f);
    EXPECT_TRUE(envelope.routes.amplitudeGiven);
    EXPECT_FLOAT_EQ(envelope.routes.amplitude, 80.0f);
    EXPECT_FLOAT_EQ(region.flexEnvelopes[0].routes.cutoff2, -300.0f);
    EXPECT_FALSE(region.flexEnvelopes[2].routes.any());

    const auto& lfo = region.flexLfos[3];
    EXPECT_FLOAT_EQ(lfo.freq, 3.0f);
    EXPECT_EQ(lfo.wave, 3);
    EXPECT_FLOAT_EQ(lfo.phase, 0.25f);
    EXPECT_FLOAT_EQ(lfo.routes.pan, -50.0f);
    EXPECT_FLOAT_EQ(region.flexLfos[0].delay, 0.1f);
    EXPECT_FLOAT_EQ(region.flexLfos[0].fade, 0.2f);
    EXPECT_FLOAT_EQ(region.flexLfos[0].routes.volume, 6.0f);
    EXPECT_FLOAT_EQ(region.flexLfos[1].routes.cutoff, 12000.0f);

    EXPECT_THAT(toStd(document.unsupportedOpcodes),
                ElementsAre("eg05_time1", "eg01_time8", "lfo0_freq", "eg01_time1_oncc1"));
}

TEST_F(SfzParserTest, UnsupportedOpcodesAreCollectedOnceInFileOrder)
{
    touch("a.wav");
    ASSERT_TRUE(parseText("<control> label_cc7=Volume set_cc1=64\n"
                          "<global> global_label=All eq1_freq=100\n"
                          "<group> LFO9_WAVE=1 loopcount=2 amp_velcurve_5=0.1 loopmode=one_shot\n"
                          "<region> sample=a.wav eq1_freq=200 hint_ram_based=1 effect1=20\n"
                          "<effect> type=reverb dsp_order=1\n" // whole headers that are skipped
                          "<curve> curve_index=1 v000=0 bogus=1\n"))
        << error;

    EXPECT_THAT(toStd(document.unsupportedOpcodes),
                ElementsAre("set_cc1", "eq1_freq", "lfo9_wave", "loop_count", "effect1", "bogus"));
}

TEST_F(SfzParserTest, ControllerRangesTakeEachEndFromTheNearestScope)
{
    touch("a.wav");
    ASSERT_TRUE(parseText("<global> hicc64=63 locc1=10\n"
                          "<group> on_locc67=1 ON_HICC67=50 sw_label=Soft\n"
                          "<region> sample=a.wav locc64=20 start_hicc67=200 lochanaft=5\n"
                          "<region> sample=a.wav locc200=1 hicc64=x\n"))
        << error;
    ASSERT_EQ(document.regions.size(), 2u);

    const auto ranges = [](const std::vector<SfzControllerRange>& list)
    {
        std::vector<std::array<int, 3>> values;
        for (auto& range : list)
            values.push_back({range.controller, range.low, range.high});
        return values;
    };
    const auto& first = document.regions[0].controls;
    EXPECT_THAT(ranges(first.controllerConditions),
                ElementsAre(std::array{1, 10, 127}, std::array{64, 20, 63}));
    EXPECT_THAT(ranges(first.controllerTriggers), ElementsAre(std::array{67, 1, 127}));
    EXPECT_EQ(first.swLabel, "Soft");
    EXPECT_TRUE(first.limitsNotes());
    EXPECT_THAT(ranges(document.regions[1].controls.controllerConditions),
                ElementsAre(std::array{1, 10, 127}, std::array{64, 0, 0}));
    // Only the controller number past 127 is unknown.
    EXPECT_THAT(toStd(document.unsupportedOpcodes), ElementsAre("locc200"));
}

TEST_F(SfzParserTest, EveryLineEndingEndsALine)
{
    touch("a.wav");
    ASSERT_TRUE(parseText("<region> sample=a.wav lokey=1\r<region> sample=a.wav lokey=2\r\n"
                          "<region> sample=a.wav lokey=3\n<region> sample=a.wav lokey=4"))
        << error;
    ASSERT_EQ(document.regions.size(), 4u);
    EXPECT_EQ(document.regions[3].loKey, 4);
}

TEST_F(SfzParserTest, Utf16FileWithByteOrderMarkIsRead)
{
    touch("a.wav");
    auto file = folder.getChildFile("utf16.sfz");
    ASSERT_TRUE(file.replaceWithText("<region> sample=a.wav lokey=5", true, true, "\n"));
    ASSERT_TRUE(parse(file)) << error;
    ASSERT_EQ(document.regions.size(), 1u);
    EXPECT_EQ(document.regions[0].loKey, 5);
}

TEST_F(SfzParserTest, ReusedDocumentIsClearedAndErrorEmptied)
{
    touch("a.wav");
    write("two.sfz", "<region> sample=a.wav <region> sample=a.wav");
    ASSERT_TRUE(parse(folder.getChildFile("two.sfz")));

    error = "stale";
    ASSERT_TRUE(parseText("<region> sample=a.wav"));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(document.name, "top");
    EXPECT_EQ(document.regions.size(), 1u);
    EXPECT_THAT(requiredPaths(), ElementsAre("top.sfz", "a.wav"));
}

TEST_F(SfzParserTest, ParseIsTimedInTheDebugLog)
{
    touch("a.wav");
    auto file = write("timed.sfz", "<region> sample=a.wav");
    ASSERT_TRUE(parse(file));

    auto log = getDebugLogFile().loadFileAsString();
    EXPECT_TRUE(log.contains("BEGIN parseSfzFile " + file.getFullPathName() + "\n"));
    EXPECT_TRUE(log.contains("END parseSfzFile " + file.getFullPathName() + " ("));
}

//==============================================================================
// Sample paths.

struct SampleCase
{
    const char* name;
    const char* line;   // the top-level file at "top.sfz"
    const char* sample; // expected, relative to the test folder
};

const SampleCase sampleCases[] = {
    {"SampleWithSpacesKeepsThem", "<region> sample=Grand Piano C4.wav lokey=60", "Grand Piano C4.wav"},
    {"QuotedSample", "<region> sample=\"  quoted name.wav\"", "quoted name.wav"},
    {"QuotedDoubleSlashIsNotAComment", "<region> sample=\"dir//x.wav\" // comment", "dir/x.wav"},
    {"CommentAfterSample", "<region> sample=a.wav// comment", "a.wav"},
    {"BackslashesAreSeparators", "<region> sample=sub\\dir\\a.wav", "sub/dir/a.wav"},
    {"DotsAreFollowed", "<region> sample=./sub/../a.wav", "a.wav"},
    {"NonAsciiName", "<region> sample=Fl\xc3\xbcgel.wav", "Fl\xc3\xbcgel.wav"},
    {"ExtensionCaseIsIgnored", "<region> sample=a.FLAC", "a.FLAC"},
    {"DefaultPathFromControl", "<control> default_path=samples\\ <global> <region> sample=a.wav",
     "samples/a.wav"},
    {"DefaultPathWithParent", "<control> default_path=\"../lib/\"\n<region> sample=sub/a.aif",
     "../lib/sub/a.aif"},
    {"DefaultPathInRegion", "<region> default_path=samples sample=b.mp3", "samples/b.mp3"},
};

void PrintTo(const SampleCase& c, std::ostream* os)
{
    *os << c.name;
}

class SfzParserSample : public SfzParserTest, public ::testing::WithParamInterface<SampleCase>
{
};

TEST_P(SfzParserSample, ResolvesSample)
{
    auto expected = folder.getChildFile("inner").getChildFile(utf8(GetParam().sample));
    ASSERT_TRUE(expected.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(expected.create().wasOk());

    ASSERT_TRUE(parse(write("inner/top.sfz", utf8(GetParam().line)))) << error;
    ASSERT_EQ(document.regions.size(), 1u);
    EXPECT_EQ(document.regions[0].sampleFile, expected);
}

INSTANTIATE_TEST_SUITE_P(SfzSamples, SfzParserSample, ::testing::ValuesIn(sampleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SfzReference, ResolvesAgainstFolderDefaultPathHomeAndRoot)
{
    auto base = juce::File("/lib/sfz");
    auto sfz = base.getChildFile("piano.sfz");
    auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);

    struct Case
    {
        const char* defaultPath;
        const char* reference;
        juce::File expected;
    };

    const Case cases[] = {
        {"", "a.wav", base.getChildFile("a.wav")},
        {"", "  'a b.wav'  ", base.getChildFile("a b.wav")},
        {"", "x\\y.wav", base.getChildFile("x/y.wav")},
        {"", "../a.wav", juce::File("/lib/a.wav")},
        {"samples", "a.wav", base.getChildFile("samples/a.wav")},
        {"\"..\\shared\\\"", "a.wav", juce::File("/lib/shared/a.wav")},
        {"/abs/lib", "a.wav", juce::File("/abs/lib/a.wav")},
        {"samples", "/abs/a.wav", juce::File("/abs/a.wav")},
        {"samples", "\\abs\\a.wav", juce::File("/abs/a.wav")},
        {"", "~/a.wav", home.getChildFile("a.wav")},
        {"~/lib", "a.wav", home.getChildFile("lib/a.wav")},
        {"", "~other/a.wav", home.getChildFile("other/a.wav")},
        {"", "x/./../../../../../a.wav", juce::File("/a.wav")},
        {"..", "/../b/..//c/./a.wav", juce::File("/c/a.wav")},
        {"a./b", ".../a.wav", base.getChildFile("a./b/.../a.wav")},
        {"samples", "", juce::File()},
        {"samples", " \"\" ", juce::File()},
    };

    for (auto& c : cases)
        EXPECT_EQ(resolveSfzReference(sfz, c.defaultPath, c.reference).getFullPathName(),
                  c.expected.getFullPathName())
            << "default_path \"" << c.defaultPath << "\", reference \"" << c.reference << "\"";
}

} // namespace
