#pragma once

// One voice's LFO: an SFZ 1 one (amplfo_*, fillfo_*, pitchlfo_*: a sine from phase 0) or an SFZ 2 one
// (lfoN_*: any of the reference player's waves from any starting phase). It waits out its delay, then
// fades its depth in over the fade time. Read a control step at a time. Audio thread, allocation-free.

#include "engine/sfz/SfzTypes.h"

#include <cstdint>

class SfzLfo
{
public:
    // Frequencies beyond half the rate are held there: a faster wave read in control steps would only
    // alias, and a hostile one must not overflow the phase.
    void start(const SfzLfoFields& fields, double sampleRate) noexcept;
    // randomSeed feeds the sample-and-hold wave, so that each note draws its own levels.
    void start(const SfzFlexLfoFields& fields, double sampleRate, std::uint32_t randomSeed) noexcept;

    // A new frequency for the running LFO (a controller moving it), held inside 0 .. half the rate.
    void setFrequency(double hz) noexcept;

    // The value (-1..1, the fade applied) at the step's first sample; then moves on by numSamples.
    float step(int numSamples) noexcept;

private:
    void startTimes(float freq, float delay, float fade, double sampleRate) noexcept;
    float waveValue() noexcept;

    double rate = 44100.0;
    double phase = 0.0;     // cycles, 0..1
    double increment = 0.0; // cycles per sample
    double delaySamples = 0.0, fadeSamples = 0.0, elapsed = 0.0;
    int wave = 1;
    std::uint32_t randomState = 1;
    float heldValue = 0.0f;
    int heldHalf = -1; // which half cycle heldValue was drawn for
};

// sin(2 pi cycles), to within 4e-6, cheaply: an LFO is read at every control step of every voice.
float sfzLfoSine(double cycles) noexcept;

// One of lfoN_wave's shapes at a phase (0..1 of a cycle); 0 for numbers without a shape.
float sfzLfoWave(int wave, double cycles) noexcept;
