// The modulation envelope: linear stages over 0..1.

#include "sf2/ModulationEnvelope.h"

#include <gtest/gtest.h>

using corvilane::sf2::ModulationEnvelope;
using corvilane::sf2::ModulationEnvelopeTimes;

namespace
{

TEST(ModulationEnvelope, RunsLinearStagesAndReleasesFromWhereItIs)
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
    const Step steps[] = {{100, 0.0f}, {200, 0.5f}, {200, 1.0f}, {200, 1.0f},
                          {200, 0.8f}, {300, 0.6f}, {5000, 0.6f}};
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
