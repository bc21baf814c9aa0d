#pragma once

// Four-point cubic Hermite (Catmull-Rom) interpolation between x0 and x1 at fraction t, using the
// neighbours on each side: smooth enough that transposed samples keep their top end free of the
// aliasing grit of linear interpolation, cheap enough for hundreds of voices.

namespace corvilane::sf2
{

inline float hermite4(float xm1, float x0, float x1, float x2, float t) noexcept
{
    const float c1 = 0.5f * (x1 - xm1);
    const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
    return ((c3 * t + c2) * t + c1) * t + x0;
}

} // namespace corvilane::sf2
