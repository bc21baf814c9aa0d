#include "sf2/LowPassFilter.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace corvilane::sf2
{

float resonanceToQ(float resonanceCb) noexcept
{
    return 0.70710678f * std::pow(10.0f, std::max(resonanceCb, 0.0f) / 200.0f);
}

float resonanceDcGain(float resonanceCb) noexcept
{
    return std::pow(10.0f, -std::max(resonanceCb, 0.0f) / 400.0f);
}

LowPassCoefficients lowPassCoefficients(float cutoffHz, float q, float sampleRate, float dcGain) noexcept
{
    const float w0 = 2.0f * 3.14159265358979f * cutoffHz / sampleRate;
    const float cosW = std::cos(w0);
    const float alpha = std::sin(w0) / (2.0f * std::max(q, 0.1f));
    const float a0 = 1.0f + alpha;
    const float inv = 1.0f / a0;
    LowPassCoefficients c;
    c.b1 = (1.0f - cosW) * inv * dcGain;
    c.b0 = c.b1 * 0.5f;
    c.b2 = c.b0;
    c.a1 = -2.0f * cosW * inv;
    c.a2 = (1.0f - alpha) * inv;
    return c;
}

void LowPassFilter::processFour(LowPassFilter* const filters[4],
                                const LowPassCoefficients* const coefficients[4], float* const samples[4],
                                int n) noexcept
{
#if defined(__SSE2__)
    const auto lanes = [](float a, float b, float c, float d)
    {
        return _mm_setr_ps(a, b, c, d);
    };
    const auto coefficient = [&](float LowPassCoefficients::*field)
    {
        return lanes(coefficients[0]->*field, coefficients[1]->*field, coefficients[2]->*field,
                     coefficients[3]->*field);
    };
    const auto state = [&](float LowPassFilter::*field)
    {
        return lanes(filters[0]->*field, filters[1]->*field, filters[2]->*field, filters[3]->*field);
    };
    const __m128 b0 = coefficient(&LowPassCoefficients::b0), b1 = coefficient(&LowPassCoefficients::b1),
                 b2 = coefficient(&LowPassCoefficients::b2), a1 = coefficient(&LowPassCoefficients::a1),
                 a2 = coefficient(&LowPassCoefficients::a2);
    __m128 x1 = state(&LowPassFilter::x1), x2 = state(&LowPassFilter::x2), y1 = state(&LowPassFilter::y1),
           y2 = state(&LowPassFilter::y2);
    const auto step = [&](__m128 x)
    {
        const __m128 ahead =
            _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(b0, x), _mm_mul_ps(b1, x1)), _mm_mul_ps(b2, x2)),
                       _mm_mul_ps(a2, y2));
        const __m128 y = _mm_sub_ps(ahead, _mm_mul_ps(a1, y1));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    };
    int i = 0;
    // Four time steps of four voices: transpose in, filter, transpose back.
    for (; i + 4 <= n; i += 4)
    {
        __m128 s0 = _mm_loadu_ps(samples[0] + i), s1 = _mm_loadu_ps(samples[1] + i),
               s2 = _mm_loadu_ps(samples[2] + i), s3 = _mm_loadu_ps(samples[3] + i);
        _MM_TRANSPOSE4_PS(s0, s1, s2, s3);
        s0 = step(s0);
        s1 = step(s1);
        s2 = step(s2);
        s3 = step(s3);
        _MM_TRANSPOSE4_PS(s0, s1, s2, s3);
        _mm_storeu_ps(samples[0] + i, s0);
        _mm_storeu_ps(samples[1] + i, s1);
        _mm_storeu_ps(samples[2] + i, s2);
        _mm_storeu_ps(samples[3] + i, s3);
    }
    for (; i < n; ++i)
    {
        alignas(16) float y[4];
        _mm_store_ps(y, step(lanes(samples[0][i], samples[1][i], samples[2][i], samples[3][i])));
        for (int lane = 0; lane < 4; ++lane)
            samples[lane][i] = y[lane];
    }
    alignas(16) float v[4][4];
    _mm_store_ps(v[0], x1);
    _mm_store_ps(v[1], x2);
    _mm_store_ps(v[2], y1);
    _mm_store_ps(v[3], y2);
    for (int lane = 0; lane < 4; ++lane)
    {
        filters[lane]->x1 = v[0][lane];
        filters[lane]->x2 = v[1][lane];
        filters[lane]->y1 = v[2][lane];
        filters[lane]->y2 = v[3][lane];
    }
#else
    for (int lane = 0; lane < 4; ++lane)
        filters[lane]->process(*coefficients[lane], samples[lane], n);
#endif
}

} // namespace corvilane::sf2
