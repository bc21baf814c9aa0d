#pragma once

// What the SFZ parser hands to the engine: one record per playable region, already clamped to the
// ranges the engine can rely on, plus every file the instrument depends on (so that a reload can be
// triggered when any of them changes).

#include <juce_core/juce_core.h>

#include <vector>

enum class SfzTriggerMode
{
    attack = 0,
    release = 1
};

enum class SfzLoopMode
{
    noLoop = 0,
    oneShot = 1,
    loopContinuous = 2
};

struct ParsedSfzRegion
{
    juce::File sampleFile;
    // A region that names no key centre (pitch_keycenter, root_key or key) plays its sample at middle C.
    int loKey = 0, hiKey = 127, loVel = 1, hiVel = 127, pitchKeycenter = 60;
    int offset = 0, end = -1, loopStart = -1, loopEnd = -1; // sample frames; -1 = not given
    float gain = 1.0f;                                      // linear, from the volume opcode's decibels
    float pan = 0.0f;                                       // -1 (left) .. 1 (right)
    float ampegAttack = 0.005f, ampegDecay = 0.0f;          // seconds
    float ampegSustain = 1.0f;                              // 0..1
    float ampegRelease = 0.05f;                             // seconds
    float tune = 0.0f;                                      // cents
    float pitchKeytrack = 100.0f;                           // cents per key
    float ampVeltrack = 100.0f;                             // percent
    float loRand = 0.0f, hiRand = 1.0f;
    int transpose = 0, group = 0, offBy = 0, seqLength = 0, seqPosition = 0;
    SfzLoopMode loopMode = SfzLoopMode::noLoop;
    SfzTriggerMode trigger = SfzTriggerMode::attack;
};

struct ParsedSfzDocument
{
    juce::String name;                    // the SFZ file's name without its extension
    std::vector<ParsedSfzRegion> regions; // in file order
    // The top-level SFZ, its includes (depth first, by first inclusion) and the samples, each once.
    std::vector<juce::File> requiredFiles;
};
