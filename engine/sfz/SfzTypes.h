#pragma once

// What the SFZ parser hands to the engine: one record per playable region, already clamped to the
// ranges the engine can rely on, plus every file the instrument depends on (so that a reload can be
// triggered when any of them changes).

#include "engine/sfz/SfzFlexFields.h"
#include "engine/sfz/SfzRegionControls.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

enum class SfzTriggerMode
{
    attack = 0,
    release = 1,
    first = 2, // a note-on with no other key of the channel held
    legato = 3 // a note-on while another key of the channel is held
};

enum class SfzLoopMode
{
    noLoop = 0,
    oneShot = 1,
    loopContinuous = 2, // loops until the voice has faded out, release included
    loopSustain = 3     // loops while the key or pedal holds the note, then plays on to the end
};

// The filter shapes of fil_type: one and two poles, the four- and six-pole cascades of the two-pole
// sections, a peak and two shelves.
enum class SfzFilterType
{
    lpf1p = 0,
    hpf1p,
    lpf2p,
    hpf2p,
    bpf2p,
    brf2p,
    lpf4p,
    hpf4p,
    lpf6p,
    hpf6p,
    pkf2p,
    lsh,
    hsh
};

// The built-in sounds a region can name instead of a file ("*sine", "*silence", "*noise").
enum class SfzGenerator
{
    none = 0,
    sine,
    silence,
    noise
};

// A velocity or controller curve: 128 gains, one per MIDI value, from a <curve> header's v000..v127
// or a region's amp_velcurve_N points, linear between the points given.
using SfzCurveValues = std::array<float, 128>;

struct SfzCurve
{
    int index = 0;
    SfzCurveValues values{};
};

// A filter or pitch envelope as the file gives it (SFZ 1 defaults: every time 0, sustain 0, depth 0).
struct SfzModEnvelopeFields
{
    float delay = 0.0f, start = 0.0f, attack = 0.0f, hold = 0.0f, decay = 0.0f, sustain = 0.0f,
          release = 0.0f, depth = 0.0f, vel2depth = 0.0f;
};

// An SFZ 1 LFO (a sine from phase 0): seconds of delay, then a fade-in of its depth over fade
// seconds; frequency in Hz; depth in dB (amplitude) or cents (cutoff, pitch).
struct SfzLfoFields
{
    float delay = 0.0f, fade = 0.0f, freq = 0.0f, depth = 0.0f;
};

struct ParsedSfzRegion
{
    juce::File sampleFile; // none for a generator
    SfzGenerator generator = SfzGenerator::none;
    // A region that names no key centre (pitch_keycenter, root_key or key) plays its sample at middle C.
    int loKey = 0, hiKey = 127, loVel = 1, hiVel = 127, pitchKeycenter = 60;
    int offset = 0, end = -1, loopStart = -1, loopEnd = -1; // sample frames; -1 = not given
    float gain = 1.0f;                                      // linear, from the volume opcode's decibels
    float pan = 0.0f;                                       // -1 (left) .. 1 (right)
    float ampegAttack = 0.005f, ampegDecay = 0.0f;          // seconds
    float ampegSustain = 1.0f;                              // 0..1
    float ampegRelease = 0.05f;                             // seconds
    float ampegDelay = 0.0f, ampegHold = 0.0f;              // seconds
    float ampegStart = 0.0f;                                // 0..1, the level the attack rises from
    // Added at velocity 127, in proportion below: seconds, and 0..1 for the sustain.
    float ampegVel2Delay = 0.0f, ampegVel2Attack = 0.0f, ampegVel2Hold = 0.0f, ampegVel2Decay = 0.0f,
          ampegVel2Sustain = 0.0f, ampegVel2Release = 0.0f;
    // The filter envelope: seconds, levels 0..1, depth in cents (the depth at velocity 127 grows by
    // vel2depth, in proportion below).
    SfzModEnvelopeFields fileg;
    // The pitch envelope: seconds, levels 0..1, depth in cents (the depth at velocity 127 grows by
    // vel2depth, in proportion below).
    SfzModEnvelopeFields pitcheg;
    SfzLfoFields amplfo, fillfo, pitchlfo;
    // The SFZ 2 envelopes and LFOs (egN_*, lfoN_*); each runs only where it is routed somewhere.
    std::array<SfzFlexEnvelopeFields, sfzFlexEnvelopeCount> flexEnvelopes{};
    std::array<SfzFlexLfoFields, sfzFlexLfoCount> flexLfos{};
    // The voice filter runs only for a region that gives a cutoff; without one the sample passes as is.
    SfzFilterType filterType = SfzFilterType::lpf2p;
    float cutoff = -1.0f;        // Hz; below 0: no filter
    float resonance = 0.0f;      // dB
    float filterGain = 0.0f;     // dB, for the peak and the shelves
    float filterKeytrack = 0.0f; // cents per key away from filterKeycenter
    int filterKeycenter = 60;
    float filterVeltrack = 0.0f; // cents at velocity 127
    float filterRandom = 0.0f;   // cents, drawn at each note within +-this
    // A second filter after the first (fil2_*, cutoff2, resonance2), read as the first; it runs only
    // for a region that gives cutoff2.
    SfzFilterType filter2Type = SfzFilterType::lpf2p;
    float cutoff2 = -1.0f, resonance2 = 0.0f, filter2Gain = 0.0f, filter2Keytrack = 0.0f;
    int filter2Keycenter = 60;
    float filter2Veltrack = 0.0f;
    // Cents the first filter's cutoff moves at full channel or key (polyphonic) aftertouch.
    float cutoffChanaft = 0.0f, cutoffPolyaft = 0.0f;
    float tune = 0.0f;            // cents
    float pitchKeytrack = 100.0f; // cents per key
    float ampVeltrack = 100.0f;   // percent
    float loRand = 0.0f, hiRand = 1.0f;
    int transpose = 0, group = 0, offBy = 0, seqLength = 0, seqPosition = 0;
    SfzLoopMode loopMode = SfzLoopMode::noLoop;
    SfzTriggerMode trigger = SfzTriggerMode::attack;
    SfzRegionControls controls; // keyswitches, controller ranges and controller triggers
    // Whether the file wrote a loop_mode: without one, a sample that carries its own loop loops.
    bool loopModeWritten = false;

    bool reverse = false;                   // direction=reverse
    int offsetRandom = 0;                   // frames added at random to offset, 0..this
    float delay = 0.0f, delayRandom = 0.0f; // seconds before the voice sounds
    float ampKeytrack = 0.0f;               // dB per key away from ampKeycenter
    int ampKeycenter = 60;
    float ampRandom = 0.0f; // dB, drawn at each note 0..this
    // Gain by velocity (128 values) from amp_velcurve_N points; empty: the format's default curve.
    std::vector<float> ampVelcurve;
    float pitchVeltrack = 0.0f; // cents at velocity 127
    float pitchRandom = 0.0f;   // cents, drawn at each note within +-this
    // The region's own pitch-bend range in cents; without bend_up or bend_down the player's setting
    // applies.
    bool ownBendRange = false;
    float bendUp = 200.0f, bendDown = -200.0f;
    float width = 100.0f;     // percent: 100 stereo as recorded, 0 mono, -100 swapped
    float position = 0.0f;    // -100 (left) .. 100 (right), the stereo image's place
    float panKeytrack = 0.0f; // percent per key away from panKeycenter
    int panKeycenter = 60;
    float panVeltrack = 0.0f; // percent at velocity 127
};

struct ParsedSfzDocument
{
    juce::String name;                    // the SFZ file's name without its extension
    std::vector<ParsedSfzRegion> regions; // in file order
    // The top-level SFZ, its includes (depth first, by first inclusion) and the samples, each once.
    std::vector<juce::File> requiredFiles;
    // The <curve> headers, by curve_index (a later one with the same index replaces the earlier).
    std::vector<SfzCurve> curves;
    // Opcodes the instrument uses that this player ignores, each once, in the order first met.
    juce::StringArray unsupportedOpcodes;
};
