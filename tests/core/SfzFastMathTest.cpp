// The control-step powers of two and tangents against the library's, across the ranges the voice
// feeds them: cents to ratios over ten octaves either way, and cutoffs from 1 Hz to 0.49 of the rate.

#include "engine/sfz/SfzFastMath.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
TEST(SfzFastMath, PowersOfTwoWithinAHundredthOfACent)
{
    for (float x = -10.0f; x <= 10.0f; x += 0.0137f)
        EXPECT_NEAR(sfzExp2(x) / std::exp2(x), 1.0, 1.0e-5) << x;
    // Beyond what a float holds, and NaN, stay finite.
    EXPECT_GT(sfzExp2(1.0e9f), 0.0f);
    EXPECT_TRUE(std::isfinite(sfzExp2(1.0e9f)));
    EXPECT_GT(sfzExp2(-1.0e9f), 0.0f);
    EXPECT_FLOAT_EQ(sfzExp2(std::numeric_limits<float>::quiet_NaN()), 1.0f);
}

TEST(SfzFastMath, TangentsOfEveryCutoff)
{
    constexpr double pi = 3.14159265358979323846;
    for (const double fraction : {1.0 / 48000.0, 0.001, 0.05, 0.1, 0.25, 0.4, 0.45, 0.48, 0.49})
    {
        double sine = 0.0, cosine = 0.0;
        sfzSinCos(pi * fraction, sine, cosine);
        EXPECT_NEAR(sine / cosine / std::tan(pi * fraction), 1.0, 1.0e-6) << fraction;
    }
}
} // namespace
