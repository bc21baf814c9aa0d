#pragma once

// An SFZ 1 LFO of one voice: a sine from phase 0 that waits out its delay, then fades its depth in
// over the fade time. Read a control step at a time. Audio thread, allocation-free.

#include "engine/sfz/SfzTypes.h"

class SfzLfo
{
public:
    // Frequencies beyond half the rate are held there: a faster sine read in control steps would only
    // alias, and a hostile one must not overflow the phase.
    void start(const SfzLfoFields& fields, double sampleRate) noexcept;

    // The value (-1..1, the fade applied) at the step's first sample; then moves on by numSamples.
    float step(int numSamples) noexcept;

private:
    double phase = 0.0;     // cycles, 0..1
    double increment = 0.0; // cycles per sample
    double delaySamples = 0.0, fadeSamples = 0.0, elapsed = 0.0;
};

// sin(2 pi cycles), to within 4e-6, cheaply: an LFO is read at every control step of every voice.
float sfzLfoSine(double cycles) noexcept;
