// The triangle LFO: delay, direction and rate.

#include "sf2/Lfo.h"

#include <gtest/gtest.h>

using corvilane::sf2::Lfo;

namespace
{

TEST(Lfo, StartsAtZeroAfterItsDelayAndRisesFirst)
{
    Lfo lfo;
    lfo.start(1000, 1.0f / 400); // one cycle per 400 samples
    lfo.advance(999);
    EXPECT_EQ(lfo.value(), 0.0f);
    lfo.advance(1);
    EXPECT_NEAR(lfo.value(), 0.0f, 1e-6f);
    const struct
    {
        int step;
        float value;
    } path[] = {{50, 0.5f}, {50, 1.0f}, {100, 0.0f}, {100, -1.0f}, {100, 0.0f}, {400 * 7 + 100, 1.0f}};
    for (const auto& p : path)
    {
        lfo.advance(p.step);
        EXPECT_NEAR(lfo.value(), p.value, 1e-3f);
    }
}

} // namespace
