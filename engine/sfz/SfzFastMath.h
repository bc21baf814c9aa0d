#pragma once

// Powers of two and tangents for the voice's control steps, cheaper than the library's: each voice
// turns cents into ratios and cutoffs into filter coefficients every control step, where a library call
// costs as much as the rest of the step. Accurate to about 1e-5 relative (a hundredth of a cent).

#include <cmath>
#include <cstdint>
#include <cstring>

// 2^x; x is held inside -126..126, where the result stays a normal float.
inline float sfzExp2(float x) noexcept
{
    // NaN fails both comparisons and ends on 0, so 2^0.
    x = x > -126.0f ? (x < 126.0f ? x : 126.0f) : (x <= -126.0f ? -126.0f : 0.0f);
    const float whole = std::floor(x);
    const float f = x - whole;
    // 2^f = e^(f ln 2) on 0..1, its series to the seventh power, summed in pairs of terms over powers
    // of f^2 rather than term after term: a shorter chain of products for the control steps to wait on.
    const float f2 = f * f, f4 = f2 * f2;
    const float low = (1.0f + f * 0.693147181f) + f2 * (0.240226507f + f * 0.0555041087f);
    const float high = (0.00961812911f + f * 0.00133335581f) + f2 * (0.000154035304f + f * 1.52527338e-5f);
    const float p = low + f4 * high;
    const auto bits = static_cast<std::uint32_t>(static_cast<int>(whole) + 127) << 23;
    float scale;
    std::memcpy(&scale, &bits, sizeof(scale));
    return p * scale;
}

// sin(x) and cos(x) for 0 <= x <= 1.55 (a prewarped cutoff up to 0.49 of the rate), from their series:
// their ratio, the tangent, to within 1e-6 relative however near the top. The series are summed in
// pairs of terms over powers of x^2 rather than term after term, so that a filter redesigned at every
// control step does not wait on one long chain of products.
inline void sfzSinCos(double x, double& sine, double& cosine) noexcept
{
    const double x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
    const double sineLow = (1.0 - x2 * (1.0 / 6.0)) + x4 * (1.0 / 120.0 - x2 * (1.0 / 5040.0));
    const double sineHigh = 1.0 / 362880.0 - x2 * (1.0 / 39916800.0);
    sine = x * (sineLow + x8 * sineHigh);
    const double cosineLow = (1.0 - x2 * 0.5) + x4 * (1.0 / 24.0 - x2 * (1.0 / 720.0));
    const double cosineHigh = (1.0 / 40320.0 - x2 * (1.0 / 3628800.0)) + x4 * (1.0 / 479001600.0);
    cosine = cosineLow + x8 * cosineHigh;
}
