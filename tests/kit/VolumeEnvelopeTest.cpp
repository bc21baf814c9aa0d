// The volume envelope on its own: stage timing, dB-linear decay and release, early release.

#include "sf2/VolumeEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>

using corvilane::sf2::VolumeEnvelope;
using corvilane::sf2::VolumeEnvelopeTimes;

namespace
{

float advanceTo(VolumeEnvelope& envelope, int& now, int target)
{
    float level = envelope.amplitude();
    while (now < target)
    {
        const int step = std::min(64, target - now);
        level = envelope.advance(step);
        now += step;
    }
    return level;
}

TEST(VolumeEnvelope, StagesReachTheirLevelsAtTheRightSampleCounts)
{
    VolumeEnvelopeTimes times;
    times.delay = 1000;
    times.attack = 2000;
    times.hold = 500;
    times.decay = 10000; // 100 dB per 10000 samples
    times.sustainDb = 30;
    times.release = 5000;
    VolumeEnvelope envelope;
    envelope.start(times);
    int now = 0;
    struct Point
    {
        int sample;
        float amplitude;
    };
    const Point points[] = {
        {999, 0.0f},                          // still delayed
        {2000, 0.5f},                         // halfway up the linear attack
        {3000, 1.0f},                         // top
        {3499, 1.0f},                         // holding
        {4500, std::pow(10.0f, -10.0f / 20)}, // 1000 samples of decay: -10 dB
        {6500, std::pow(10.0f, -30.0f / 20)}, // sustain reached after 3000 samples
        {20000, std::pow(10.0f, -30.0f / 20)},
    };
    for (const Point& p : points)
        EXPECT_NEAR(advanceTo(envelope, now, p.sample), p.amplitude, 1e-3f) << "sample " << p.sample;
    EXPECT_EQ(envelope.stage(), VolumeEnvelope::Stage::Sustain);

    // Release: 100 dB per 5000 samples from -30 dB; silent (-96 dB) after 3300 samples.
    envelope.release();
    EXPECT_TRUE(envelope.releasing());
    EXPECT_NEAR(advanceTo(envelope, now, 21000), std::pow(10.0f, -50.0f / 20), 1e-4f);
    advanceTo(envelope, now, 23290);
    EXPECT_FALSE(envelope.finished());
    advanceTo(envelope, now, 23310);
    EXPECT_TRUE(envelope.finished());
    EXPECT_EQ(envelope.amplitude(), 0.0f);
}

TEST(VolumeEnvelope, EarlyReleaseFadesFromTheCurrentLevel)
{
    VolumeEnvelopeTimes times;
    times.attack = 1000;
    times.release = 10000;
    VolumeEnvelope envelope;
    envelope.start(times);
    int now = 0;
    EXPECT_NEAR(advanceTo(envelope, now, 500), 0.5f, 1e-4f);
    envelope.release();
    // No jump: the release starts at -6 dB and falls 1 dB per 100 samples.
    EXPECT_NEAR(envelope.amplitude(), 0.5f, 1e-3f);
    EXPECT_NEAR(advanceTo(envelope, now, 1500), 0.5f * std::pow(10.0f, -10.0f / 20), 1e-3f);
    advanceTo(envelope, now, 500 + 8950);
    EXPECT_FALSE(envelope.finished());
    advanceTo(envelope, now, 500 + 9050);
    EXPECT_TRUE(envelope.finished()); // (96 - 6) dB at 1 dB per 100 samples
}

TEST(VolumeEnvelope, InaudibleSustainOrReleaseBeforeSoundingEndsTheNote)
{
    VolumeEnvelopeTimes times;
    times.decay = 1000;
    times.sustainDb = 144;
    VolumeEnvelope envelope;
    envelope.start(times);
    envelope.advance(500);
    EXPECT_FALSE(envelope.finished());
    envelope.advance(500); // reaches -96 dB at 960 samples
    EXPECT_TRUE(envelope.finished());

    times.delay = 1000;
    envelope.start(times);
    envelope.advance(10);
    envelope.release(); // still in its delay: it never sounded
    EXPECT_TRUE(envelope.finished());
}

} // namespace
