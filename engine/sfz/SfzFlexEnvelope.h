#pragma once

// One voice's SFZ 2 flexible envelope: from level 0 at the note-on it moves through its points, each
// segment in the shape its point gives, stops on the sustain point until the note-off and then goes on
// through the rest, holding the last level at the end. Read a control step at a time.
// Audio thread, allocation-free.

#include "engine/sfz/SfzFlexFields.h"

class SfzFlexEnvelope
{
public:
    void start(const SfzFlexEnvelopeFields& fields, double sampleRate) noexcept;
    void noteOff() noexcept;

    // The level (-1..1) at the step's first sample; then moves on by numSamples.
    float advance(int numSamples) noexcept;

private:
    void enterSegment(int point) noexcept;
    float levelNow() const noexcept;

    const SfzFlexEnvelopeFields* fields = nullptr;
    double rate = 44100.0;
    int segment = 0; // the point being moved towards; fields->points when done
    double segmentSamples = 0.0, elapsed = 0.0;
    float from = 0.0f, to = 0.0f, shape = 0.0f;
    bool released = false, holding = false;
};

// Where a segment of the given shape stands at fraction t (0..1) of its time: t itself for shape 0,
// t^(1+shape) above, 1-(1-t)^(1-shape) below, as the reference player draws them.
float sfzFlexCurve(float t, float shape) noexcept;
