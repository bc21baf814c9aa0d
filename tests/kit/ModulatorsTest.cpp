// Modulator sources, curves and identity rules.

#include "sf2/Modulators.h"
#include "sf2/Generators.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvilane::sf2;

namespace
{

TEST(Modulators, DefaultVelocityCurveGivesTheStandardAttenuations)
{
    const Modulator velocity = defaultModulators()[0];
    ModulatorInputs in;
    struct Case
    {
        int velocity;
        float centibels;
    };
    // 40 * log10(127 / v) dB: the amplitude follows the square of the velocity.
    for (const Case& c : {Case{127, 0.0f}, Case{111, 23.4f}, Case{64, 119.1f}, Case{1, 841.5f}})
    {
        in.velocity = c.velocity;
        EXPECT_NEAR(evaluateModulator(velocity, in), c.centibels, 0.2f) << c.velocity;
    }
    in.velocity = 0;
    EXPECT_NEAR(evaluateModulator(velocity, in), 960.0f, 1e-3f);
}

TEST(Modulators, SourcesMapCurveDirectionAndPolarity)
{
    std::uint8_t controllers[128] = {};
    controllers[74] = 127;
    controllers[2] = 32;
    ModulatorInputs in;
    in.controllers = controllers;
    in.key = 127;
    in.pitchWheel = 16383;
    in.pitchWheelSensitivity = 12.7f;
    struct Case
    {
        std::uint16_t source;
        float expected;
    };
    const Case cases[] = {
        {0x0000, 1.0f},                          // no controller reads as 1
        {0x0003, 1.0f},                          // key 127, linear
        {0x0103, 0.0f},                          // negative direction
        {0x0203, 1.0f},                          // bipolar at the top
        {0x0080 | 74, 1.0f},                     // CC74 at 127
        {0x0080 | 2, 32.0f / 127},               // CC2 linear
        {0x0C80 | 2, 0.0f},                      // switch below half
        {0x0880 | 2, convexCurve(32.0f / 127)},  // convex
        {0x0480 | 2, concaveCurve(32.0f / 127)}, // concave
        {0x0E80 | 2, -1.0f},                     // bipolar switch below half
        {0x020E, 1.0f},                          // pitch wheel at the top, bipolar
        {0x0010, 0.1f},                          // sensitivity 12.7 of 127
        {0x000D, 0.0f},                          // no pressure reaches the kit
    };
    for (const Case& c : cases)
        EXPECT_NEAR(evaluateModulatorSource(c.source, in), c.expected, 1e-4f) << std::hex << c.source;
    EXPECT_NEAR(convexCurve(0.5f) + concaveCurve(0.5f), 1.0f, 1e-5f); // mirror images
    in.pitchWheel = 0;
    EXPECT_NEAR(evaluateModulatorSource(0x020E, in), -1.0f, 1e-4f);
    // Absolute value transform.
    const Modulator wheelToPan{0x020E, GenPan, 300, 0, 2};
    EXPECT_NEAR(evaluateModulator(wheelToPan, in), 300.0f, 1e-3f);
}

TEST(Modulators, OnlyPlayableModulatorsAreKept)
{
    struct Case
    {
        Modulator modulator;
        bool playable;
    };
    const Case cases[] = {
        {{0x0502, GenInitialAttenuation, 960, 0, 0}, true},
        {{0x0081, GenVibLfoToPitch, 50, 0, 0}, true},
        {{0x00CA, GenInitialFilterFc, -2400, 0, 0}, true},   // CC74
        {{0x007F, GenPan, 100, 0, 0}, false},                // linked source
        {{0x0502, 0x8000, 100, 0, 0}, false},                // output linked to another modulator
        {{0x0502, GenInitialAttenuation, 960, 0, 1}, false}, // unknown transform
        {{0x0502, GenSampleModes, 1, 0, 0}, false},          // not a sounding parameter
        {{0x0502, GenKeyRange, 1, 0, 0}, false},
        {{0x0086, GenPan, 100, 0, 0}, false},      // CC6 is data entry
        {{0x00A0, GenPan, 100, 0, 0}, false},      // CC32 is bank select
        {{0x1002, GenPan, 100, 0, 0}, false},      // curve type 4 does not exist
        {{0x0502, GenPan, 100, 0x0013, 0}, false}, // unknown general controller as amount source
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPlayableModulator(c.modulator), c.playable)
            << std::hex << c.modulator.source << " -> " << c.modulator.destination;
}

TEST(Modulators, IdentityIgnoresOnlyTheAmount)
{
    const Modulator a{0x0502, GenInitialAttenuation, 960, 0, 0};
    Modulator b = a;
    b.amount = 0;
    EXPECT_TRUE(sameModulator(a, b));
    for (int field = 0; field < 4; ++field)
    {
        Modulator c = a;
        (field == 0 ? c.source : field == 1 ? c.destination : field == 2 ? c.amountSource : c.transform) ^= 1;
        EXPECT_FALSE(sameModulator(a, c)) << field;
    }
}

} // namespace
