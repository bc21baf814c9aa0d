#pragma once

// How opcode text becomes the fields of a ParsedSfzRegion: number and note reading, and the one table
// that says, for every opcode the engine uses, how it is read, how it is clamped and where it goes.

#include "engine/sfz/SfzTypes.h"

#include <array>
#include <string_view>
#include <unordered_map>

// Hashes a string's UTF-8 bytes: quicker than juce::String's own hash, which decodes every character.
struct SfzStringHash
{
    size_t operator()(const juce::String& text) const noexcept
    {
        return std::hash<std::string_view>{}(text.toRawUTF8());
    }
};

// The opcodes of one scope, keyed by lower-case opcode name.
using OpcodeMap = std::unordered_map<juce::String, juce::String, SfzStringHash>;

// The value text stored under name, or nullptr.
const juce::String* findProperty(const OpcodeMap& map, const juce::String& name);

// A MIDI note from a number ("60") or a name ("C4", "c#4", "Db4"; C-1 = 0). Empty text is 60; the
// result is always 0..127.
int parseMidiNote(const juce::String& text);

// The leading integer of the text, as atoi reads it (leading white space, an optional sign, digits);
// 0 when there is none. Saturates at the int range instead of overflowing.
int readSfzInteger(std::string_view text) noexcept;

// The leading decimal number of the text, as juce::CharacterFunctions::readDoubleValue reads it; 0 when
// there is none and 0 for "nan", so that no NaN reaches the audio code.
double readSfzNumber(const juce::String& text);

// Every opcode that the finished region record depends on has a slot, so that a region can gather its
// values from the scopes around it by slot instead of searching each scope's map by name.
namespace SfzOpcodeSlot
{
enum : int
{
    sample,
    defaultPath,
    lokey,
    hikey,
    key,
    rootKey,
    pitchKeycenter,
    lovel,
    hivel,
    offset,
    end,
    loopStart,
    loopEnd,
    ampegAttack,
    ampegDecay,
    ampegSustain,
    ampegRelease,
    ampegDelay,
    ampegStart,
    ampegHold,
    ampegVel2Delay,
    ampegVel2Attack,
    ampegVel2Hold,
    ampegVel2Decay,
    ampegVel2Sustain,
    ampegVel2Release,
    filegDelay,
    filegStart,
    filegAttack,
    filegHold,
    filegDecay,
    filegSustain,
    filegRelease,
    filegDepth,
    filegVel2Depth,
    pitchegDelay,
    pitchegStart,
    pitchegAttack,
    pitchegHold,
    pitchegDecay,
    pitchegSustain,
    pitchegRelease,
    pitchegDepth,
    pitchegVel2Depth,
    amplfoDelay,
    amplfoFade,
    amplfoFreq,
    amplfoDepth,
    fillfoDelay,
    fillfoFade,
    fillfoFreq,
    fillfoDepth,
    pitchlfoDelay,
    pitchlfoFade,
    pitchlfoFreq,
    pitchlfoDepth,
    filType,
    cutoff,
    resonance,
    filGain,
    filKeytrack,
    filKeycenter,
    filVeltrack,
    filRandom,
    fil2Type,
    cutoff2,
    resonance2,
    fil2Gain,
    fil2Keytrack,
    fil2Keycenter,
    fil2Veltrack,
    cutoffChanaft,
    cutoffPolyaft,
    tune,
    pitchKeytrack,
    ampVeltrack,
    lorand,
    hirand,
    transpose,
    group,
    offBy,
    seqLength,
    seqPosition,
    volume,
    pan,
    loopMode,
    trigger,
    swLokey,
    swHikey,
    swLast,
    swDown,
    swUp,
    swPrevious,
    swDefault,
    swLabel,
    lobend,
    hibend,
    lochanaft,
    hichanaft,
    polyphony,
    notePolyphony,
    noteSelfmask,
    rtDead,
    sustainSw,
    sostenutoSw,
    sustainCc,
    rtDecay,
    xfinLokey,
    xfinHikey,
    xfoutLokey,
    xfoutHikey,
    xfinLovel,
    xfinHivel,
    xfoutLovel,
    xfoutHivel,
    xfKeycurve,
    xfVelcurve,
    xfCccurve,
    noteOffset,
    octaveOffset,
    direction,
    offsetRandom,
    delay,
    delayRandom,
    ampKeytrack,
    ampKeycenter,
    ampRandom,
    pitchVeltrack,
    pitchRandom,
    bendUp,
    bendDown,
    width,
    position,
    panKeytrack,
    panKeycenter,
    panVeltrack,
    count
};
} // namespace SfzOpcodeSlot

// One value text per slot; nullptr where no scope gave the opcode.
using SfzOpcodeValues = std::array<const juce::String*, SfzOpcodeSlot::count>;

// The slot of a lower-case opcode name, or -1 for an opcode that has no effect.
int findSfzOpcodeSlot(std::string_view lowerCaseName) noexcept;

// The name an opcode is stored and reported under: the SFZ 1 spellings and the common variants that
// real files use (loopmode, offby, bendup, ...) become their standard names; others come back as given.
std::string_view canonicalSfzOpcodeName(std::string_view lowerCaseName) noexcept;

// True for opcodes that only label things for an editor's display (label_cc7, group_label, hint_*):
// ignoring them changes nothing that is heard, so they are not reported as unsupported.
bool isCosmeticSfzOpcode(std::string_view lowerCaseName) noexcept;

// amp_velcurve_N: N (0..127) for such a name, -1 for anything else.
int findSfzVelcurvePoint(std::string_view lowerCaseName) noexcept;

// Gains for all 128 values from the points given (nullptr where none): linear between given points;
// value 0 is 0 and value 127 is 1 unless given.
SfzCurveValues interpolateSfzCurve(const std::array<const juce::String*, 128>& points);

// The controller opcodes that carry their controller's number in their name (locc64, on_hicc1): which
// one a lower-case name is, and the number (0..127).
enum class SfzControllerOpcode
{
    none,
    conditionLow,  // loccN
    conditionHigh, // hiccN
    triggerLow,    // on_loccN, start_loccN
    triggerHigh    // on_hiccN, start_hiccN
};

struct SfzControllerOpcodeName
{
    SfzControllerOpcode kind = SfzControllerOpcode::none;
    int controller = 0;
};

SfzControllerOpcodeName findSfzControllerOpcode(std::string_view lowerCaseName) noexcept;

// Adds the controller ranges of the opcodes given (value text by opcode, nullptr where none) to the
// region: a condition or trigger range for every controller that has a low or a high end given.
void fillSfzControllerRanges(const std::array<const juce::String*, 128>& lowConditions,
                             const std::array<const juce::String*, 128>& highConditions,
                             const std::array<const juce::String*, 128>& lowTriggers,
                             const std::array<const juce::String*, 128>& highTriggers,
                             ParsedSfzRegion& region);

// The lower-case name of a slot's opcode (shared, so storing it as a map key does not allocate).
const juce::String& getSfzOpcodeName(int slot);

// Fills every field except sampleFile from the gathered values; fields whose opcode is absent keep
// their defaults.
void fillSfzRegion(const SfzOpcodeValues& values, ParsedSfzRegion& region);
void fillSfzRegion(const OpcodeMap& opcodes, ParsedSfzRegion& region);
