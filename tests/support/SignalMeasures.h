#pragma once

// Pitch measures on rendered audio, shared by the tests and the benchmark's comparisons.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace corvilane::test
{

// Frequency in cycles per frame from the spacing of rising zero crossings, interpolated to a
// fraction of a frame.
inline double measureFrequency(const std::vector<float>& x, std::size_t begin, std::size_t end)
{
    end = std::min(end, x.size());
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = begin + 1; i < end; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double at = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (first < 0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    return crossings > 0 ? crossings / (last - first) : 0.0;
}

inline double centsBetween(double frequency, double reference)
{
    return 1200.0 * std::log2(frequency / reference);
}

} // namespace corvilane::test
