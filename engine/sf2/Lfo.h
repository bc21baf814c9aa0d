#pragma once

// A delayed triangle LFO (the format's modulation and vibrato LFOs). After its delay it starts at
// 0 and rises first, so a vibrato fades in from the note's true pitch.

namespace corvilane::sf2
{

class Lfo
{
public:
    // delaySamples before it moves; frequency as cycles per sample.
    void start(float delaySamples, float cyclesPerSample) noexcept;
    void setRate(float delaySamples, float cyclesPerSample) noexcept;
    void advance(int sampleCount) noexcept;
    // -1..1
    float value() const noexcept;

private:
    float delay = 0;
    float elapsed = 0;
    float increment = 0;
    float phase = 0; // 0..1 over one cycle
};

} // namespace corvilane::sf2
