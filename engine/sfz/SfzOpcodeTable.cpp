#include "engine/sfz/SfzOpcodeTable.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>

namespace
{

namespace Slot = SfzOpcodeSlot;

// Spelled as in SFZ files; indexed by slot.
// clang-format off
constexpr const char* slotNames[] = {"sample",
                                     "default_path",
                                     "lokey",
                                     "hikey",
                                     "key",
                                     "root_key",
                                     "pitch_keycenter",
                                     "lovel",
                                     "hivel",
                                     "offset",
                                     "end",
                                     "loop_start",
                                     "loop_end",
                                     "ampeg_attack",
                                     "ampeg_decay",
                                     "ampeg_sustain",
                                     "ampeg_release",
                                     "ampeg_delay",
                                     "ampeg_start",
                                     "ampeg_hold",
                                     "ampeg_vel2delay",
                                     "ampeg_vel2attack",
                                     "ampeg_vel2hold",
                                     "ampeg_vel2decay",
                                     "ampeg_vel2sustain",
                                     "ampeg_vel2release",
                                     "fileg_delay",
                                     "fileg_start",
                                     "fileg_attack",
                                     "fileg_hold",
                                     "fileg_decay",
                                     "fileg_sustain",
                                     "fileg_release",
                                     "fileg_depth",
                                     "fileg_vel2depth",
                                     "pitcheg_delay",
                                     "pitcheg_start",
                                     "pitcheg_attack",
                                     "pitcheg_hold",
                                     "pitcheg_decay",
                                     "pitcheg_sustain",
                                     "pitcheg_release",
                                     "pitcheg_depth",
                                     "pitcheg_vel2depth",
                                     "amplfo_delay",
                                     "amplfo_fade",
                                     "amplfo_freq",
                                     "amplfo_depth",
                                     "fillfo_delay",
                                     "fillfo_fade",
                                     "fillfo_freq",
                                     "fillfo_depth",
                                     "pitchlfo_delay",
                                     "pitchlfo_fade",
                                     "pitchlfo_freq",
                                     "pitchlfo_depth",
                                     "fil_type",
                                     "cutoff",
                                     "resonance",
                                     "fil_gain",
                                     "fil_keytrack",
                                     "fil_keycenter",
                                     "fil_veltrack",
                                     "fil_random",
                                     "fil2_type",
                                     "cutoff2",
                                     "resonance2",
                                     "fil2_gain",
                                     "fil2_keytrack",
                                     "fil2_keycenter",
                                     "fil2_veltrack",
                                     "cutoff_chanaft",
                                     "cutoff_polyaft",
                                     "tune",
                                     "pitch_keytrack",
                                     "amp_veltrack",
                                     "lorand",
                                     "hirand",
                                     "transpose",
                                     "group",
                                     "off_by",
                                     "seq_length",
                                     "seq_position",
                                     "volume",
                                     "pan",
                                     "loop_mode",
                                     "trigger",
                                     "sw_lokey",
                                     "sw_hikey",
                                     "sw_last",
                                     "sw_down",
                                     "sw_up",
                                     "sw_previous",
                                     "sw_default",
                                     "sw_label",
                                     "lobend",
                                     "hibend",
                                     "lochanaft",
                                     "hichanaft",
                                     "polyphony",
                                     "note_polyphony",
                                     "note_selfmask",
                                     "rt_dead",
                                     "sustain_sw",
                                     "sostenuto_sw",
                                     "sustain_cc",
                                     "rt_decay",
                                     "xfin_lokey",
                                     "xfin_hikey",
                                     "xfout_lokey",
                                     "xfout_hikey",
                                     "xfin_lovel",
                                     "xfin_hivel",
                                     "xfout_lovel",
                                     "xfout_hivel",
                                     "xf_keycurve",
                                     "xf_velcurve",
                                     "xf_cccurve",
                                     "note_offset",
                                     "octave_offset",
                                     "direction",
                                     "offset_random",
                                     "delay",
                                     "delay_random",
                                     "amp_keytrack",
                                     "amp_keycenter",
                                     "amp_random",
                                     "pitch_veltrack",
                                     "pitch_random",
                                     "bend_up",
                                     "bend_down",
                                     "width",
                                     "position",
                                     "pan_keytrack",
                                     "pan_keycenter",
                                     "pan_veltrack"};
// clang-format on
static_assert(std::size(slotNames) == Slot::count, "every slot needs its opcode's name");

enum class ReadAs
{
    integer,
    note,
    number,
    percent,  // 0..100 in the file, 0..1 in the record
    decibels, // dB in the file, linear gain in the record
    pan,      // -100..100 in the file; -1..1 also accepted as is
    loopMode,
    trigger,
    direction,
    onOff,          // "on" (or any other word) 1, "off" 0
    crossfadeCurve, // "gain" 0, "power" (or any other word) 1
    filterType,
    ignored // read by the parser itself (sample, default_path, note_offset, octave_offset)
};

// A field of one of the region's filter or pitch envelopes.
struct ModEnvelopeField
{
    SfzModEnvelopeFields ParsedSfzRegion::*envelope;
    float SfzModEnvelopeFields::*field;
};

// A field of one of the region's LFOs.
struct LfoField
{
    SfzLfoFields ParsedSfzRegion::*lfo;
    float SfzLfoFields::*field;
};

using RegionField =
    std::variant<std::monostate, int ParsedSfzRegion::*, float ParsedSfzRegion::*,
                 SfzLoopMode ParsedSfzRegion::*, SfzTriggerMode ParsedSfzRegion::*, bool ParsedSfzRegion::*,
                 int SfzRegionControls::*, float SfzRegionControls::*, SfzFilterType ParsedSfzRegion::*,
                 ModEnvelopeField, LfoField>;

constexpr double unbounded = std::numeric_limits<double>::infinity();

struct OpcodeRule
{
    int slot;
    ReadAs readAs;
    double minimum, maximum;
    RegionField target;
    RegionField atLeast = {}; // a field read by an earlier row that raises the minimum
};

// Applied in this order, and only for opcodes that some scope gave, so a later row overrides an
// earlier one with the same target: key replaces lokey/hikey, and the key centre is pitch_keycenter,
// else root_key, else the key note. Without any of them it stays on middle C, the centre that SFZ
// instruments are written and tuned for.
// clang-format off
const OpcodeRule opcodeRules[] = {
    // opcode              read as                  minimum     maximum    target                           at least
    {Slot::lokey,          ReadAs::note,            -unbounded, unbounded, &ParsedSfzRegion::loKey},
    {Slot::hikey,          ReadAs::note,            -unbounded, unbounded, &ParsedSfzRegion::hiKey},
    {Slot::key,            ReadAs::note,            -unbounded, unbounded, &ParsedSfzRegion::loKey},
    {Slot::key,            ReadAs::note,            -unbounded, unbounded, &ParsedSfzRegion::hiKey},
    {Slot::key,            ReadAs::note,            -unbounded, unbounded, &ParsedSfzRegion::pitchKeycenter},
    {Slot::rootKey,        ReadAs::note,            -unbounded, unbounded, &ParsedSfzRegion::pitchKeycenter},
    {Slot::pitchKeycenter, ReadAs::note,            -unbounded, unbounded, &ParsedSfzRegion::pitchKeycenter},
    {Slot::lovel,          ReadAs::integer,         1,          127,       &ParsedSfzRegion::loVel},
    {Slot::hivel,          ReadAs::integer,         -unbounded, 127,       &ParsedSfzRegion::hiVel,          &ParsedSfzRegion::loVel},
    {Slot::offset,         ReadAs::integer,         0,          unbounded, &ParsedSfzRegion::offset},
    {Slot::end,            ReadAs::integer,         -unbounded, unbounded, &ParsedSfzRegion::end},
    {Slot::loopStart,      ReadAs::integer,         -unbounded, unbounded, &ParsedSfzRegion::loopStart},
    {Slot::loopEnd,        ReadAs::integer,         -unbounded, unbounded, &ParsedSfzRegion::loopEnd},
    {Slot::ampegAttack,    ReadAs::number,          0,          unbounded, &ParsedSfzRegion::ampegAttack},
    {Slot::ampegDecay,     ReadAs::number,          0,          unbounded, &ParsedSfzRegion::ampegDecay},
    {Slot::ampegSustain,   ReadAs::percent,         0,          1,         &ParsedSfzRegion::ampegSustain},
    {Slot::ampegRelease,   ReadAs::number,          0.001,      unbounded, &ParsedSfzRegion::ampegRelease},
    {Slot::ampegDelay,       ReadAs::number,        0,          100,       &ParsedSfzRegion::ampegDelay},
    {Slot::ampegStart,       ReadAs::percent,       0,          1,         &ParsedSfzRegion::ampegStart},
    {Slot::ampegHold,        ReadAs::number,        0,          100,       &ParsedSfzRegion::ampegHold},
    {Slot::ampegVel2Delay,   ReadAs::number,        -100,       100,       &ParsedSfzRegion::ampegVel2Delay},
    {Slot::ampegVel2Attack,  ReadAs::number,        -100,       100,       &ParsedSfzRegion::ampegVel2Attack},
    {Slot::ampegVel2Hold,    ReadAs::number,        -100,       100,       &ParsedSfzRegion::ampegVel2Hold},
    {Slot::ampegVel2Decay,   ReadAs::number,        -100,       100,       &ParsedSfzRegion::ampegVel2Decay},
    {Slot::ampegVel2Sustain, ReadAs::percent,       -1,         1,         &ParsedSfzRegion::ampegVel2Sustain},
    {Slot::ampegVel2Release, ReadAs::number,        -100,       100,       &ParsedSfzRegion::ampegVel2Release},
    {Slot::filegDelay, ReadAs::number, 0, 100, ModEnvelopeField{&ParsedSfzRegion::fileg, &SfzModEnvelopeFields::delay}},
    {Slot::filegStart, ReadAs::percent, 0, 1, ModEnvelopeField{&ParsedSfzRegion::fileg, &SfzModEnvelopeFields::start}},
    {Slot::filegAttack, ReadAs::number, 0, 100, ModEnvelopeField{&ParsedSfzRegion::fileg, &SfzModEnvelopeFields::attack}},
    {Slot::filegHold, ReadAs::number, 0, 100, ModEnvelopeField{&ParsedSfzRegion::fileg, &SfzModEnvelopeFields::hold}},
    {Slot::filegDecay, ReadAs::number, 0, 100, ModEnvelopeField{&ParsedSfzRegion::fileg, &SfzModEnvelopeFields::decay}},
    {Slot::filegSustain, ReadAs::percent, 0, 1, ModEnvelopeField{&ParsedSfzRegion::fileg, &SfzModEnvelopeFields::sustain}},
    {Slot::filegRelease, ReadAs::number, 0, 100, ModEnvelopeField{&ParsedSfzRegion::fileg, &SfzModEnvelopeFields::release}},
    {Slot::filegDepth, ReadAs::number, -12000, 12000, ModEnvelopeField{&ParsedSfzRegion::fileg, &SfzModEnvelopeFields::depth}},
    {Slot::filegVel2Depth, ReadAs::number, -12000, 12000, ModEnvelopeField{&ParsedSfzRegion::fileg, &SfzModEnvelopeFields::vel2depth}},
    {Slot::pitchegDelay, ReadAs::number, 0, 100, ModEnvelopeField{&ParsedSfzRegion::pitcheg, &SfzModEnvelopeFields::delay}},
    {Slot::pitchegStart, ReadAs::percent, 0, 1, ModEnvelopeField{&ParsedSfzRegion::pitcheg, &SfzModEnvelopeFields::start}},
    {Slot::pitchegAttack, ReadAs::number, 0, 100, ModEnvelopeField{&ParsedSfzRegion::pitcheg, &SfzModEnvelopeFields::attack}},
    {Slot::pitchegHold, ReadAs::number, 0, 100, ModEnvelopeField{&ParsedSfzRegion::pitcheg, &SfzModEnvelopeFields::hold}},
    {Slot::pitchegDecay, ReadAs::number, 0, 100, ModEnvelopeField{&ParsedSfzRegion::pitcheg, &SfzModEnvelopeFields::decay}},
    {Slot::pitchegSustain, ReadAs::percent, 0, 1, ModEnvelopeField{&ParsedSfzRegion::pitcheg, &SfzModEnvelopeFields::sustain}},
    {Slot::pitchegRelease, ReadAs::number, 0, 100, ModEnvelopeField{&ParsedSfzRegion::pitcheg, &SfzModEnvelopeFields::release}},
    {Slot::pitchegDepth, ReadAs::number, -12000, 12000, ModEnvelopeField{&ParsedSfzRegion::pitcheg, &SfzModEnvelopeFields::depth}},
    {Slot::pitchegVel2Depth, ReadAs::number, -12000, 12000, ModEnvelopeField{&ParsedSfzRegion::pitcheg, &SfzModEnvelopeFields::vel2depth}},
    {Slot::amplfoDelay, ReadAs::number, 0, 100, LfoField{&ParsedSfzRegion::amplfo, &SfzLfoFields::delay}},
    {Slot::amplfoFade, ReadAs::number, 0, 100, LfoField{&ParsedSfzRegion::amplfo, &SfzLfoFields::fade}},
    {Slot::amplfoFreq, ReadAs::number, 0, 20000, LfoField{&ParsedSfzRegion::amplfo, &SfzLfoFields::freq}},
    {Slot::amplfoDepth, ReadAs::number, -20, 20, LfoField{&ParsedSfzRegion::amplfo, &SfzLfoFields::depth}},
    {Slot::fillfoDelay, ReadAs::number, 0, 100, LfoField{&ParsedSfzRegion::fillfo, &SfzLfoFields::delay}},
    {Slot::fillfoFade, ReadAs::number, 0, 100, LfoField{&ParsedSfzRegion::fillfo, &SfzLfoFields::fade}},
    {Slot::fillfoFreq, ReadAs::number, 0, 20000, LfoField{&ParsedSfzRegion::fillfo, &SfzLfoFields::freq}},
    {Slot::fillfoDepth, ReadAs::number, -12000, 12000, LfoField{&ParsedSfzRegion::fillfo, &SfzLfoFields::depth}},
    {Slot::pitchlfoDelay, ReadAs::number, 0, 100, LfoField{&ParsedSfzRegion::pitchlfo, &SfzLfoFields::delay}},
    {Slot::pitchlfoFade, ReadAs::number, 0, 100, LfoField{&ParsedSfzRegion::pitchlfo, &SfzLfoFields::fade}},
    {Slot::pitchlfoFreq, ReadAs::number, 0, 20000, LfoField{&ParsedSfzRegion::pitchlfo, &SfzLfoFields::freq}},
    {Slot::pitchlfoDepth, ReadAs::number, -12000, 12000, LfoField{&ParsedSfzRegion::pitchlfo, &SfzLfoFields::depth}},
    {Slot::filType,        ReadAs::filterType,      -unbounded, unbounded, &ParsedSfzRegion::filterType},
    {Slot::cutoff,         ReadAs::number,          0,          unbounded, &ParsedSfzRegion::cutoff},
    {Slot::resonance,      ReadAs::number,          0,          40,        &ParsedSfzRegion::resonance},
    {Slot::filGain,        ReadAs::number,          -96,        24,        &ParsedSfzRegion::filterGain},
    {Slot::filKeytrack,    ReadAs::number,          -1200,      1200,      &ParsedSfzRegion::filterKeytrack},
    {Slot::filKeycenter,   ReadAs::note,            -unbounded, unbounded, &ParsedSfzRegion::filterKeycenter},
    {Slot::filVeltrack,    ReadAs::number,          -9600,      9600,      &ParsedSfzRegion::filterVeltrack},
    {Slot::filRandom,      ReadAs::number,          0,          9600,      &ParsedSfzRegion::filterRandom},
    {Slot::fil2Type,       ReadAs::filterType,      -unbounded, unbounded, &ParsedSfzRegion::filter2Type},
    {Slot::cutoff2,        ReadAs::number,          0,          unbounded, &ParsedSfzRegion::cutoff2},
    {Slot::resonance2,     ReadAs::number,          0,          40,        &ParsedSfzRegion::resonance2},
    {Slot::fil2Gain,       ReadAs::number,          -96,        24,        &ParsedSfzRegion::filter2Gain},
    {Slot::fil2Keytrack,   ReadAs::number,          -1200,      1200,      &ParsedSfzRegion::filter2Keytrack},
    {Slot::fil2Keycenter,  ReadAs::note,            -unbounded, unbounded, &ParsedSfzRegion::filter2Keycenter},
    {Slot::fil2Veltrack,   ReadAs::number,          -9600,      9600,      &ParsedSfzRegion::filter2Veltrack},
    {Slot::cutoffChanaft,  ReadAs::number,          -9600,      9600,      &ParsedSfzRegion::cutoffChanaft},
    {Slot::cutoffPolyaft,  ReadAs::number,          -9600,      9600,      &ParsedSfzRegion::cutoffPolyaft},
    {Slot::tune,           ReadAs::number,          -unbounded, unbounded, &ParsedSfzRegion::tune},
    {Slot::pitchKeytrack,  ReadAs::number,          -unbounded, unbounded, &ParsedSfzRegion::pitchKeytrack},
    {Slot::ampVeltrack,    ReadAs::number,          -unbounded, unbounded, &ParsedSfzRegion::ampVeltrack},
    {Slot::lorand,         ReadAs::number,          0,          1,         &ParsedSfzRegion::loRand},
    {Slot::hirand,         ReadAs::number,          -unbounded, 1,         &ParsedSfzRegion::hiRand,         &ParsedSfzRegion::loRand},
    {Slot::transpose,      ReadAs::integer,         -unbounded, unbounded, &ParsedSfzRegion::transpose},
    {Slot::group,          ReadAs::integer,         0,          unbounded, &ParsedSfzRegion::group},
    {Slot::offBy,          ReadAs::integer,         0,          unbounded, &ParsedSfzRegion::offBy},
    {Slot::seqLength,      ReadAs::integer,         0,          unbounded, &ParsedSfzRegion::seqLength},
    {Slot::seqPosition,    ReadAs::integer,         0,          unbounded, &ParsedSfzRegion::seqPosition},
    {Slot::volume,         ReadAs::decibels,        0,          unbounded, &ParsedSfzRegion::gain},
    {Slot::pan,            ReadAs::pan,             -1,         1,         &ParsedSfzRegion::pan},
    {Slot::loopMode,       ReadAs::loopMode,        -unbounded, unbounded, &ParsedSfzRegion::loopMode},
    {Slot::trigger,        ReadAs::trigger,         -unbounded, unbounded, &ParsedSfzRegion::trigger},
    {Slot::swLokey,        ReadAs::note,            -unbounded, unbounded, &SfzRegionControls::swLokey},
    {Slot::swHikey,        ReadAs::note,            -unbounded, unbounded, &SfzRegionControls::swHikey},
    {Slot::swLast,         ReadAs::note,            -unbounded, unbounded, &SfzRegionControls::swLast},
    {Slot::swDown,         ReadAs::note,            -unbounded, unbounded, &SfzRegionControls::swDown},
    {Slot::swUp,           ReadAs::note,            -unbounded, unbounded, &SfzRegionControls::swUp},
    {Slot::swPrevious,     ReadAs::note,            -unbounded, unbounded, &SfzRegionControls::swPrevious},
    {Slot::swDefault,      ReadAs::note,            -unbounded, unbounded, &SfzRegionControls::swDefault},
    {Slot::lobend,         ReadAs::integer,         -8192,      8192,      &SfzRegionControls::loBend},
    {Slot::hibend,         ReadAs::integer,         -8192,      8192,      &SfzRegionControls::hiBend},
    {Slot::lochanaft,      ReadAs::integer,         0,          127,       &SfzRegionControls::loChanaft},
    {Slot::hichanaft,      ReadAs::integer,         0,          127,       &SfzRegionControls::hiChanaft},
    {Slot::polyphony,      ReadAs::integer,         0,          unbounded, &SfzRegionControls::polyphony},
    {Slot::notePolyphony,  ReadAs::integer,         0,          unbounded, &SfzRegionControls::notePolyphony},
    {Slot::noteSelfmask,   ReadAs::onOff,           0,          1,         &SfzRegionControls::noteSelfmask},
    {Slot::rtDead,         ReadAs::onOff,           0,          1,         &SfzRegionControls::rtDead},
    {Slot::sustainSw,      ReadAs::onOff,           0,          1,         &SfzRegionControls::sustainSw},
    {Slot::sostenutoSw,    ReadAs::onOff,           0,          1,         &SfzRegionControls::sostenutoSw},
    {Slot::sustainCc,      ReadAs::integer,         0,          127,       &SfzRegionControls::sustainCc},
    {Slot::rtDecay,        ReadAs::number,          0,          200,       &SfzRegionControls::rtDecay},
    {Slot::xfinLokey,      ReadAs::note,            -unbounded, unbounded, &SfzRegionControls::xfinLokey},
    {Slot::xfinHikey,      ReadAs::note,            -unbounded, unbounded, &SfzRegionControls::xfinHikey},
    {Slot::xfoutLokey,     ReadAs::note,            -unbounded, unbounded, &SfzRegionControls::xfoutLokey},
    {Slot::xfoutHikey,     ReadAs::note,            -unbounded, unbounded, &SfzRegionControls::xfoutHikey},
    {Slot::xfinLovel,      ReadAs::integer,         0,          127,       &SfzRegionControls::xfinLovel},
    {Slot::xfinHivel,      ReadAs::integer,         0,          127,       &SfzRegionControls::xfinHivel},
    {Slot::xfoutLovel,     ReadAs::integer,         0,          127,       &SfzRegionControls::xfoutLovel},
    {Slot::xfoutHivel,     ReadAs::integer,         0,          127,       &SfzRegionControls::xfoutHivel},
    {Slot::xfKeycurve,     ReadAs::crossfadeCurve,  0,          1,         &SfzRegionControls::xfKeycurve},
    {Slot::xfVelcurve,     ReadAs::crossfadeCurve,  0,          1,         &SfzRegionControls::xfVelcurve},
    {Slot::xfCccurve,      ReadAs::crossfadeCurve,  0,          1,         &SfzRegionControls::xfCccurve},
    {Slot::direction,      ReadAs::direction,       -unbounded, unbounded, &ParsedSfzRegion::reverse},
    {Slot::offsetRandom,   ReadAs::integer,         0,          unbounded, &ParsedSfzRegion::offsetRandom},
    {Slot::delay,          ReadAs::number,          0,          100,       &ParsedSfzRegion::delay},
    {Slot::delayRandom,    ReadAs::number,          0,          100,       &ParsedSfzRegion::delayRandom},
    {Slot::ampKeytrack,    ReadAs::number,          -96,        96,        &ParsedSfzRegion::ampKeytrack},
    {Slot::ampKeycenter,   ReadAs::note,            -unbounded, unbounded, &ParsedSfzRegion::ampKeycenter},
    {Slot::ampRandom,      ReadAs::number,          0,          24,        &ParsedSfzRegion::ampRandom},
    {Slot::pitchVeltrack,  ReadAs::number,          -9600,      9600,      &ParsedSfzRegion::pitchVeltrack},
    {Slot::pitchRandom,    ReadAs::number,          0,          9600,      &ParsedSfzRegion::pitchRandom},
    {Slot::bendUp,         ReadAs::number,          -9600,      9600,      &ParsedSfzRegion::bendUp},
    {Slot::bendDown,       ReadAs::number,          -9600,      9600,      &ParsedSfzRegion::bendDown},
    {Slot::width,          ReadAs::number,          -100,       100,       &ParsedSfzRegion::width},
    {Slot::position,       ReadAs::number,          -100,       100,       &ParsedSfzRegion::position},
    {Slot::panKeytrack,    ReadAs::number,          -100,       100,       &ParsedSfzRegion::panKeytrack},
    {Slot::panKeycenter,   ReadAs::note,            -unbounded, unbounded, &ParsedSfzRegion::panKeycenter},
    {Slot::panVeltrack,    ReadAs::number,          -100,       100,       &ParsedSfzRegion::panVeltrack},
    {Slot::swLabel,        ReadAs::ignored,         -unbounded, unbounded, {}},
    {Slot::sample,         ReadAs::ignored,         -unbounded, unbounded, {}},
    {Slot::defaultPath,    ReadAs::ignored,         -unbounded, unbounded, {}},
    {Slot::noteOffset,     ReadAs::ignored,         -unbounded, unbounded, {}},
    {Slot::octaveOffset,   ReadAs::ignored,         -unbounded, unbounded, {}},
};
// clang-format on

// juce::String never holds a NUL, so strlen finds its end, and faster than JUCE's own byte count.
std::string_view utf8View(const juce::String& text)
{
    return text.toRawUTF8();
}

double readField(const ParsedSfzRegion& region, const RegionField& field)
{
    if (auto* intField = std::get_if<int ParsedSfzRegion::*>(&field))
        return region.**intField;

    if (auto* floatField = std::get_if<float ParsedSfzRegion::*>(&field))
        return region.**floatField;

    return -unbounded;
}

void writeField(ParsedSfzRegion& region, const RegionField& field, double value)
{
    // Every integer reader saturates at the int range and every clamp bound is inside it, so the
    // conversion cannot overflow. Floats saturate instead of becoming infinite.
    std::visit(
        [&](auto member)
        {
            using Member = decltype(member);

            if constexpr (std::is_same_v<Member, int ParsedSfzRegion::*>)
                region.*member = (int)value;
            else if constexpr (std::is_same_v<Member, float ParsedSfzRegion::*>)
                region.*member = (float)std::clamp(value, (double)-FLT_MAX, (double)FLT_MAX);
            else if constexpr (std::is_same_v<Member, SfzLoopMode ParsedSfzRegion::*>)
                region.*member = (SfzLoopMode)(int)value;
            else if constexpr (std::is_same_v<Member, SfzTriggerMode ParsedSfzRegion::*>)
                region.*member = (SfzTriggerMode)(int)value;
            else if constexpr (std::is_same_v<Member, bool ParsedSfzRegion::*>)
                region.*member = value != 0.0;
            else if constexpr (std::is_same_v<Member, int SfzRegionControls::*>)
                region.controls.*member = (int)value;
            else if constexpr (std::is_same_v<Member, float SfzRegionControls::*>)
                region.controls.*member = (float)value;
            else if constexpr (std::is_same_v<Member, SfzFilterType ParsedSfzRegion::*>)
                region.*member = (SfzFilterType)(int)value;
            else if constexpr (std::is_same_v<Member, LfoField>)
                (region.*(member.lfo)).*(member.field) =
                    (float)std::clamp(value, (double)-FLT_MAX, (double)FLT_MAX);
            else if constexpr (std::is_same_v<Member, ModEnvelopeField>)
                (region.*(member.envelope)).*(member.field) =
                    (float)std::clamp(value, (double)-FLT_MAX, (double)FLT_MAX);
        },
        field);
}

// The SFZ 2 variants of a shape (lpf_2p_sv, hpf_2p_sv, ...) play as the shape itself; a name the
// player does not know keeps the format's default two-pole low-pass.
SfzFilterType readFilterType(const juce::String& text)
{
    // clang-format off
    static constexpr std::pair<std::string_view, SfzFilterType> names[] = {
        {"lpf_1p", SfzFilterType::lpf1p}, {"hpf_1p", SfzFilterType::hpf1p}, {"lpf_2p", SfzFilterType::lpf2p},
        {"hpf_2p", SfzFilterType::hpf2p}, {"bpf_2p", SfzFilterType::bpf2p}, {"brf_2p", SfzFilterType::brf2p},
        {"lpf_4p", SfzFilterType::lpf4p}, {"hpf_4p", SfzFilterType::hpf4p}, {"lpf_6p", SfzFilterType::lpf6p},
        {"hpf_6p", SfzFilterType::hpf6p}, {"pkf_2p", SfzFilterType::pkf2p}, {"lsh", SfzFilterType::lsh},
        {"hsh", SfzFilterType::hsh},      {"lpf_2p_sv", SfzFilterType::lpf2p}, {"hpf_2p_sv", SfzFilterType::hpf2p},
        {"bpf_2p_sv", SfzFilterType::bpf2p}, {"brf_2p_sv", SfzFilterType::brf2p},
    };
    // clang-format on
    const auto lower = text.trim().toLowerCase();
    const std::string_view name = lower.toRawUTF8();
    for (auto& [spelling, type] : names)
        if (spelling == name)
            return type;
    return SfzFilterType::lpf2p;
}

double readValue(ReadAs readAs, const juce::String& text)
{
    switch (readAs)
    {
    case ReadAs::integer:
        return readSfzInteger(utf8View(text));
    case ReadAs::note:
        return parseMidiNote(text);
    case ReadAs::number:
        return readSfzNumber(text);
    case ReadAs::percent:
        return readSfzNumber(text) / 100.0;
    case ReadAs::decibels:
        return std::pow(10.0, readSfzNumber(text) / 20.0);
    case ReadAs::pan:
    {
        auto pan = readSfzNumber(text);
        return std::abs(pan) > 1.0 ? pan / 100.0 : pan;
    }
    case ReadAs::loopMode:
    {
        auto mode = text.trim().toLowerCase();

        if (mode == "one_shot")
            return (double)SfzLoopMode::oneShot;

        if (mode == "loop_continuous")
            return (double)SfzLoopMode::loopContinuous;

        if (mode == "loop_sustain")
            return (double)SfzLoopMode::loopSustain;

        return (double)SfzLoopMode::noLoop;
    }
    case ReadAs::trigger:
    {
        auto mode = text.trim().toLowerCase();

        if (mode == "release")
            return (double)SfzTriggerMode::release;

        if (mode == "first")
            return (double)SfzTriggerMode::first;

        if (mode == "legato")
            return (double)SfzTriggerMode::legato;

        return (double)SfzTriggerMode::attack;
    }
    case ReadAs::direction:
        return text.trim().equalsIgnoreCase("reverse") ? 1.0 : 0.0;
    case ReadAs::onOff:
        return text.trim().equalsIgnoreCase("off") ? 0.0 : 1.0;
    case ReadAs::crossfadeCurve:
        return text.trim().equalsIgnoreCase("gain") ? 0.0 : 1.0;
    case ReadAs::filterType:
        return (double)readFilterType(text);
    case ReadAs::ignored:
        break;
    }

    return 0.0;
}

} // namespace

const juce::String* findProperty(const OpcodeMap& map, const juce::String& name)
{
    auto found = map.find(name);
    return found == map.end() ? nullptr : &found->second;
}

int readSfzInteger(std::string_view text) noexcept
{
    size_t pos = 0;

    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r')))
        ++pos;

    bool negative = false;

    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        negative = text[pos++] == '-';

    constexpr int64_t limit = (int64_t)std::numeric_limits<int>::max() + 1;
    int64_t magnitude = 0;

    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
    {
        magnitude = std::min(limit, magnitude * 10 + (text[pos] - '0'));
        ++pos;
    }

    auto value = negative ? -magnitude : magnitude;
    return (int)std::clamp(value, (int64_t)std::numeric_limits<int>::min(),
                           (int64_t)std::numeric_limits<int>::max());
}

double readSfzNumber(const juce::String& text)
{
    // JUCE's reader accumulates the exponent in an int with no bound, so "1e99999999999" would overflow
    // inside it. Beyond six significant exponent digits the result is infinity or zero whatever the
    // digits are, so such an exponent is shortened to 999999 before JUCE sees it.
    auto utf8 = utf8View(text);
    size_t pos = 0;

    while (pos < utf8.size() && (utf8[pos] == ' ' || (utf8[pos] >= '\t' && utf8[pos] <= '\r')))
        ++pos;

    if (pos < utf8.size() && (utf8[pos] == '-' || utf8[pos] == '+'))
        ++pos;

    bool pointSeen = false;

    for (; pos < utf8.size(); ++pos)
    {
        if (utf8[pos] == '.' && !pointSeen)
            pointSeen = true;
        else if (utf8[pos] < '0' || utf8[pos] > '9')
            break;
    }

    std::string shortened;
    auto source = text.getCharPointer();

    if (pos < utf8.size() && (utf8[pos] == 'e' || utf8[pos] == 'E'))
    {
        ++pos;

        if (pos < utf8.size() && (utf8[pos] == '-' || utf8[pos] == '+'))
            ++pos;

        while (pos < utf8.size() && utf8[pos] == '0')
            ++pos;

        auto digitsStart = pos;

        while (pos < utf8.size() && utf8[pos] >= '0' && utf8[pos] <= '9')
            ++pos;

        if (pos - digitsStart > 6)
        {
            shortened.assign(utf8.substr(0, digitsStart));
            shortened += "999999";
            source = juce::CharPointer_UTF8(shortened.c_str());
        }
    }

    auto value = juce::CharacterFunctions::readDoubleValue(source);
    return std::isnan(value) ? 0.0 : value;
}

int parseMidiNote(const juce::String& text)
{
    auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return 60;

    auto clampNote = [](int64_t note)
    {
        return (int)std::clamp(note, (int64_t)0, (int64_t)127);
    };

    if (trimmed.containsOnly("-0123456789"))
        return clampNote(readSfzInteger(utf8View(trimmed)));

    auto upper = trimmed.toUpperCase();
    auto letter = upper[0];

    if (letter < 'A' || letter > 'G')
        return clampNote(readSfzInteger(utf8View(upper)));

    constexpr int semitonesFromA[] = {9, 11, 0, 2, 4, 5, 7};
    int64_t semitone = semitonesFromA[letter - 'A'];
    int octaveIndex = 1;

    if (upper[1] == '#')
    {
        ++semitone;
        ++octaveIndex;
    }
    else if (upper[1] == 'B')
    {
        --semitone;
        ++octaveIndex;
    }

    auto octaveText = upper.getCharPointer();
    octaveText += octaveIndex;
    int64_t octave = readSfzInteger(octaveText.getAddress());

    return clampNote(semitone + 12 * octave + 12);
}

int findSfzOpcodeSlot(std::string_view lowerCaseName) noexcept
{
    static const auto slotsByName = []
    {
        std::unordered_map<std::string_view, int> slots;

        for (int slot = 0; slot < Slot::count; ++slot)
            slots.emplace(slotNames[slot], slot);

        return slots;
    }();

    auto found = slotsByName.find(lowerCaseName);
    return found == slotsByName.end() ? -1 : found->second;
}

const juce::String& getSfzOpcodeName(int slot)
{
    static const auto names = []
    {
        std::array<juce::String, Slot::count> strings;

        for (int i = 0; i < Slot::count; ++i)
            strings[(size_t)i] = slotNames[i];

        return strings;
    }();

    return names[(size_t)slot];
}

void fillSfzRegion(const SfzOpcodeValues& values, ParsedSfzRegion& region)
{
    // note_offset and octave_offset move every note the file names (keys, ranges, centres) at once,
    // so an instrument written an octave off can be corrected in one place.
    const auto readShift = [&](int slot, int limit)
    {
        auto* text = values[(size_t)slot];
        return text == nullptr ? 0 : std::clamp(readSfzInteger(utf8View(*text)), -limit, limit);
    };
    const int noteShift = readShift(Slot::noteOffset, 127) + 12 * readShift(Slot::octaveOffset, 10);

    for (auto& rule : opcodeRules)
    {
        if (rule.readAs == ReadAs::ignored)
            continue;

        auto* text = values[(size_t)rule.slot];

        if (text == nullptr)
            continue;

        auto value = readValue(rule.readAs, *text);

        if (rule.readAs == ReadAs::note && noteShift != 0)
            value = std::clamp(value + noteShift, 0.0, 127.0);

        value = std::clamp(value, rule.minimum, rule.maximum);
        value = std::max(value, readField(region, rule.atLeast));
        writeField(region, rule.target, value);
    }

    if (auto* label = values[Slot::swLabel])
        region.controls.swLabel = label->trim();

    region.loopModeWritten = values[Slot::loopMode] != nullptr;
    region.ownBendRange = values[Slot::bendUp] != nullptr || values[Slot::bendDown] != nullptr;
}

std::string_view canonicalSfzOpcodeName(std::string_view lowerCaseName) noexcept
{
    // clang-format off
    static constexpr std::pair<std::string_view, std::string_view> aliases[] = {
        {"loopmode", "loop_mode"},    {"loopstart", "loop_start"},   {"loopend", "loop_end"},
        {"looptype", "loop_type"},    {"loopcount", "loop_count"},   {"offby", "off_by"},
        {"offmode", "off_mode"},      {"filtype", "fil_type"},       {"bendup", "bend_up"},
        {"benddown", "bend_down"},    {"bendstep", "bend_step"},     {"polyphony_group", "group"},
        {"pitch", "tune"},            {"on_locc", "start_locc"},     {"on_hicc", "start_hicc"},
    };
    // clang-format on

    for (auto& [alias, name] : aliases)
        if (alias == lowerCaseName)
            return name;

    return lowerCaseName;
}

bool isCosmeticSfzOpcode(std::string_view name) noexcept
{
    const auto startsWith = [&](std::string_view prefix)
    {
        return name.substr(0, prefix.size()) == prefix;
    };
    const auto endsWith = [&](std::string_view suffix)
    {
        return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
    };

    return startsWith("label_cc") || startsWith("hint_") || endsWith("_label");
}

int findSfzVelcurvePoint(std::string_view lowerCaseName) noexcept
{
    static constexpr std::string_view prefix = "amp_velcurve_";

    if (lowerCaseName.size() <= prefix.size() || lowerCaseName.size() > prefix.size() + 3 ||
        lowerCaseName.substr(0, prefix.size()) != prefix)
        return -1;

    int point = 0;

    for (auto c : lowerCaseName.substr(prefix.size()))
    {
        if (c < '0' || c > '9')
            return -1;
        point = point * 10 + (c - '0');
    }

    return point <= 127 ? point : -1;
}

SfzCurveValues interpolateSfzCurve(const std::array<const juce::String*, 128>& points)
{
    std::array<float, 128> given{};
    std::array<bool, 128> isGiven{};

    for (size_t i = 0; i < points.size(); ++i)
    {
        if (points[i] != nullptr)
        {
            auto value = readSfzNumber(*points[i]);
            given[i] = (float)std::clamp(value, -1.0e6, 1.0e6);
            isGiven[i] = true;
        }
    }

    if (!isGiven[0])
    {
        given[0] = 0.0f;
        isGiven[0] = true;
    }

    if (!isGiven[127])
    {
        given[127] = 1.0f;
        isGiven[127] = true;
    }

    SfzCurveValues curve{};
    size_t previous = 0;

    for (size_t next = 1; next < 128; ++next)
    {
        if (!isGiven[next])
            continue;

        for (size_t i = previous; i <= next; ++i)
        {
            auto fraction = (float)(i - previous) / (float)(next - previous);
            curve[i] = given[previous] + (given[next] - given[previous]) * fraction;
        }

        previous = next;
    }

    return curve;
}

void fillSfzRegion(const OpcodeMap& opcodes, ParsedSfzRegion& region)
{
    SfzOpcodeValues values{};

    for (int slot = 0; slot < SfzOpcodeSlot::count; ++slot)
        values[(size_t)slot] = findProperty(opcodes, getSfzOpcodeName(slot));

    fillSfzRegion(values, region);
}

SfzControllerOpcodeName findSfzControllerOpcode(std::string_view lowerCaseName) noexcept
{
    // Longest prefixes first: "hicc" must not claim "on_hicc".
    static constexpr std::pair<std::string_view, SfzControllerOpcode> prefixes[] = {
        {"start_locc", SfzControllerOpcode::triggerLow}, {"start_hicc", SfzControllerOpcode::triggerHigh},
        {"on_locc", SfzControllerOpcode::triggerLow},    {"on_hicc", SfzControllerOpcode::triggerHigh},
        {"locc", SfzControllerOpcode::conditionLow},     {"hicc", SfzControllerOpcode::conditionHigh},
    };

    for (auto& [prefix, kind] : prefixes)
    {
        if (lowerCaseName.size() <= prefix.size() || lowerCaseName.size() > prefix.size() + 3 ||
            lowerCaseName.substr(0, prefix.size()) != prefix)
            continue;

        int controller = 0;

        for (auto c : lowerCaseName.substr(prefix.size()))
        {
            if (c < '0' || c > '9')
                return {};
            controller = controller * 10 + (c - '0');
        }

        return controller <= 127 ? SfzControllerOpcodeName{kind, controller} : SfzControllerOpcodeName{};
    }

    return {};
}

void fillSfzControllerRanges(const std::array<const juce::String*, 128>& lowConditions,
                             const std::array<const juce::String*, 128>& highConditions,
                             const std::array<const juce::String*, 128>& lowTriggers,
                             const std::array<const juce::String*, 128>& highTriggers,
                             ParsedSfzRegion& region)
{
    const auto readEnd = [](const juce::String* text, int fallback)
    {
        return text == nullptr ? fallback : std::clamp(readSfzInteger(utf8View(*text)), 0, 127);
    };

    for (int controller = 0; controller < 128; ++controller)
    {
        const auto index = (size_t)controller;

        if (lowConditions[index] != nullptr || highConditions[index] != nullptr)
            region.controls.controllerConditions.push_back(
                {controller, readEnd(lowConditions[index], 0), readEnd(highConditions[index], 127)});

        if (lowTriggers[index] != nullptr || highTriggers[index] != nullptr)
            region.controls.controllerTriggers.push_back(
                {controller, readEnd(lowTriggers[index], 0), readEnd(highTriggers[index], 127)});
    }
}
