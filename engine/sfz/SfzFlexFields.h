#pragma once

// What a region's SFZ 2 flexible envelopes (egN_*) and LFOs (lfoN_*) say, as the parser hands them on:
// their shape and where each sends its value. A region holds a fixed number of each, so that a voice
// can run all of them without allocating.

#include <array>

// How many of each a region may use (eg01..eg04, lfo01..lfo04), and how many points an envelope may
// have (egN_time0..egN_time7).
constexpr int sfzFlexEnvelopeCount = 4;
constexpr int sfzFlexLfoCount = 4;
constexpr int sfzFlexEnvelopePoints = 8;

// Where an envelope or LFO sends its value v (-1..1): pitch and cutoffs by v times cents, volume by v
// times dB, pan by v times percent; amplitude scales the voice's level by v times the percentage, as
// the reference player does, so it is only routed where the file names it.
struct SfzModulationRoutes
{
    float pitch = 0.0f, cutoff = 0.0f, cutoff2 = 0.0f, volume = 0.0f, pan = 0.0f;
    float amplitude = 0.0f;
    bool amplitudeGiven = false;

    bool moveLevel() const noexcept { return amplitudeGiven || volume != 0.0f || pan != 0.0f; }
    bool any() const noexcept { return moveLevel() || pitch != 0.0f || cutoff != 0.0f || cutoff2 != 0.0f; }
};

// Points 0..points-1: each reached timeX seconds after the one before (point 0 after the note-on) at
// levelX, along a straight line (shapeX 0), slow then fast (above 0) or fast then slow (below 0). The
// envelope stops on point `sustain` until the note-off, then goes on through the points after it.
struct SfzFlexEnvelopeFields
{
    std::array<float, sfzFlexEnvelopePoints> time{}, level{}, shape{};
    int points = 0; // the highest point given plus one, or egN_points
    int sustain = 0;
    SfzModulationRoutes routes;
};

// lfoN_wave uses the reference player's numbers: 0 triangle, 1 sine, 2, 3, 4 and 5 pulses high (1)
// for 75, 50, 25 and 12.5% of the cycle and 0 for the rest, 6 a saw rising from -1 to 1, 7 one falling,
// 12 a random level held for half a cycle. It starts at phase (0..1 of a cycle) after its delay and
// fades its depth in over fade seconds.
struct SfzFlexLfoFields
{
    float freq = 0.0f, delay = 0.0f, fade = 0.0f, phase = 0.0f;
    int wave = 0;
    SfzModulationRoutes routes;
};
