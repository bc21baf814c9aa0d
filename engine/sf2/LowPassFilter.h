#pragma once

// The voice's resonant two-pole low-pass filter. Coefficients are worked out at control rate;
// the per-sample step is inline so the render loop stays tight.

namespace corvilane::sf2
{

struct LowPassCoefficients
{
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// The filter's Q for a resonance peak resonanceCb centibels above the DC gain (0 cB gives a flat,
// Butterworth response; large values approach Q = peak gain).
float resonanceToQ(float resonanceCb) noexcept;

// cutoffHz is kept below Nyquist by the caller.
LowPassCoefficients lowPassCoefficients(float cutoffHz, float q, float sampleRate) noexcept;

class LowPassFilter
{
public:
    void reset() noexcept { z1 = z2 = 0; }

    float process(const LowPassCoefficients& c, float x) noexcept
    {
        const float y = c.b0 * x + z1;
        z1 = c.b1 * x - c.a1 * y + z2;
        z2 = c.b2 * x - c.a2 * y;
        return y;
    }

    float z1 = 0, z2 = 0;
};

} // namespace corvilane::sf2
