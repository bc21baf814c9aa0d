#pragma once

// What the volume and modulation envelopes share: the format gives both the same six stages and
// the same five stage-length generators; they differ only in how the level moves and in what
// sustain means.

namespace corvilane::sf2
{

enum class EnvelopeStage
{
    Delay,
    Attack,
    Hold,
    Decay,
    Sustain,
    Release,
    Finished
};

struct EnvelopeStageTimes
{
    // Stage lengths in samples.
    float delay = 0, attack = 0, hold = 0, decay = 0, release = 0;
};

} // namespace corvilane::sf2
