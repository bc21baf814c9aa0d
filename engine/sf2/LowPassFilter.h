#pragma once

// The voice's resonant two-pole low-pass filter. Coefficients are worked out at control rate;
// the per-sample step is inline so the render loop stays tight.

namespace corvilane::sf2
{

struct LowPassCoefficients
{
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// The filter's Q for a resonance of resonanceCb centibels: 0 cB is the flat Butterworth response
// (no peak, as the format asks), and each decibel of resonance raises Q by a decibel. The peak then
// stands a little (3 dB at most) below the stated height; reference players voice banks this way,
// and matching them keeps resonant instruments as loud as in those players.
float resonanceToQ(float resonanceCb) noexcept;

// The format lowers the DC gain by half the resonance height, so the peak stands only half of it
// above unity and a sharp resonance cannot blow a voice's level up: the passband of noise loses
// what the peak gains.
float resonanceDcGain(float resonanceCb) noexcept;

// cutoffHz is kept below Nyquist by the caller; dcGain scales the whole response.
LowPassCoefficients lowPassCoefficients(float cutoffHz, float q, float sampleRate,
                                        float dcGain = 1.0f) noexcept;

// Direct form I: the only recursion on the critical path is one multiply and one add per
// sample (the rest of each output can be computed ahead), which matters with hundreds of voices.
class LowPassFilter
{
public:
    void reset() noexcept { x1 = x2 = y1 = y2 = 0; }

    // Filters n samples in place.
    void process(const LowPassCoefficients& c, float* samples, int n) noexcept
    {
        float a = x1, b = x2, p = y1, q = y2;
        for (int i = 0; i < n; ++i)
        {
            const float x = samples[i];
            const float ahead = c.b0 * x + c.b1 * a + c.b2 * b - c.a2 * q;
            const float y = ahead - c.a1 * p;
            b = a;
            a = x;
            q = p;
            p = y;
            samples[i] = y;
        }
        x1 = a;
        x2 = b;
        y1 = p;
        y2 = q;
    }

    // Filters four voices' blocks at once, one voice per SIMD lane: the recursion's latency is
    // then paid once for four voices instead of once per voice.
    static void processFour(LowPassFilter* const filters[4], const LowPassCoefficients* const coefficients[4],
                            float* const samples[4], int n) noexcept;

    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

} // namespace corvilane::sf2
