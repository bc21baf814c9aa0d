#include "sf2/LowPassFilter.h"

#include <algorithm>
#include <cmath>

namespace corvilane::sf2
{

float resonanceToQ(float resonanceCb) noexcept
{
    // A two-pole low-pass with quality q peaks at q^2 / sqrt(q^2 - 1/4) above DC (for q > 1/sqrt 2).
    // Solving that for the wanted peak P gives q^2 = (P^2 + sqrt(P^4 - P^2)) / 2.
    const float peak = std::pow(10.0f, std::max(resonanceCb, 0.0f) / 200.0f);
    const float p2 = peak * peak;
    return std::sqrt(0.5f * (p2 + std::sqrt(std::max(p2 * p2 - p2, 0.0f))));
}

LowPassCoefficients lowPassCoefficients(float cutoffHz, float q, float sampleRate) noexcept
{
    const float w0 = 2.0f * 3.14159265358979f * cutoffHz / sampleRate;
    const float cosW = std::cos(w0);
    const float alpha = std::sin(w0) / (2.0f * std::max(q, 0.1f));
    const float a0 = 1.0f + alpha;
    const float inv = 1.0f / a0;
    LowPassCoefficients c;
    c.b1 = (1.0f - cosW) * inv;
    c.b0 = c.b1 * 0.5f;
    c.b2 = c.b0;
    c.a1 = -2.0f * cosW * inv;
    c.a2 = (1.0f - alpha) * inv;
    return c;
}

} // namespace corvilane::sf2
