// The modulation envelope over 0..1: a convex attack, then linear stages.

#include "sf2/ModulationEnvelope.h"

#include <gtest/gtest.h>

using corvilane::sf2::ModulationEnvelope;
using corvilane::sf2::ModulationEnvelopeTimes;

namespace
{

TEST(ModulationEnvelope, RisesConvexlyThenRunsLinearStagesAndReleasesFromWhereItIs)
{
    ModulationEnvelopeTimes times;
    times.delay = 100;
    times.attack = 400;
    times.hold = 200;
    times.decay = 1000; // full swing 1 -> 0
    times.sustainLevel = 0.6f;
    times.release = 2000;
    ModulationEnvelope envelope;
    envelope.start(times);
    struct Step
    {
        int samples;
        float value;
    };
    // The attack follows the format's 96 dB convex curve, 1 + (40/96) log10(t / attack): a tenth of
    // the way in it stands at 0.583, halfway at 0.875.
    const Step steps[] = {{100, 0.0f}, {40, 0.58333f}, {160, 0.87457f}, {200, 1.0f},
                          {200, 1.0f}, {200, 0.8f},    {300, 0.6f},     {5000, 0.6f}};
    for (const Step& s : steps)
    {
        envelope.advance(s.samples);
        EXPECT_NEAR(envelope.value(), s.value, 1e-4f);
    }
    envelope.release();
    envelope.advance(600);
    EXPECT_NEAR(envelope.value(), 0.3f, 1e-4f);
    envelope.advance(600);
    EXPECT_EQ(envelope.value(), 0.0f);
}

} // namespace
