// Channel state: controllers, registered parameters, pedal and mode messages.

#include "sf2/Channel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace corvilane::sf2;

namespace
{

TEST(Channel, BankSelectCombinesMsbAndLsb)
{
    struct Case
    {
        std::vector<std::pair<int, int>> messages;
        int bank;
    };
    const Case cases[] = {
        {{{0, 5}}, 5},            // MSB alone
        {{{32, 9}}, 9},           // LSB alone, no MSB seen
        {{{0, 1}, {32, 0}}, 128}, // MSB 1, LSB 0: the drum bank
        {{{0, 2}, {32, 3}}, 259},
        {{{0, 2}, {121, 0}, {32, 3}}, 3}, // reset controllers clears the MSB
    };
    for (const Case& c : cases)
    {
        Channel channel;
        for (auto [number, value] : c.messages)
            channel.controller(number, value);
        EXPECT_EQ(channel.bank, c.bank);
    }
}

TEST(Channel, VolumeAndExpressionAreFourteenBitCubedWithAFloor)
{
    Channel channel;
    EXPECT_FLOAT_EQ(channel.gain, 1.0f);
    channel.controller(7, 100);
    channel.controller(39, 5);
    const float volume = (100 * 128 + 5) / 16383.0f;
    EXPECT_NEAR(channel.gain, volume * volume * volume, 1e-6f);
    channel.controller(11, 64);
    channel.controller(43, 0);
    const float product = volume * (64 * 128) / 16383.0f;
    EXPECT_NEAR(channel.gain, product * product * product, 1e-6f);
    channel.controller(7, 0);
    channel.controller(39, 0);
    EXPECT_NEAR(channel.gain, 1e-5f, 1e-8f); // -100 dB, not silence and not a log of zero
    channel.setGain(0.3f);                   // the engine's volume writes the same gain
    EXPECT_FLOAT_EQ(channel.gain, 0.3f);
}

TEST(Channel, PanControllerAndSetterShareTheChannelPan)
{
    Channel channel;
    EXPECT_EQ(channel.pan, 0.0f);
    channel.controller(10, 0);
    channel.controller(42, 0);
    EXPECT_NEAR(channel.pan, -0.5f, 1e-6f);
    channel.controller(10, 127);
    channel.controller(42, 127);
    EXPECT_NEAR(channel.pan, 0.5f, 1e-6f);
    channel.setPan01(0.25f);
    EXPECT_NEAR(channel.pan, -0.25f, 1e-6f);
}

TEST(Channel, ModulatorsReadVolumeExpressionAndPanWhereTheChannelStands)
{
    // A file's own volume or pan modulator reads the seven-bit values: at rest they must say full
    // volume and centre, as the channel's gain and pan do, and go back there on a controller reset.
    Channel channel;
    const auto expectAtRest = [&channel](const char* when)
    {
        EXPECT_EQ(channel.controllers[7], 127) << when;
        EXPECT_EQ(channel.controllers[11], 127) << when;
        EXPECT_EQ(channel.controllers[10], 64) << when;
    };
    expectAtRest("fresh");
    channel.controller(7, 10);
    channel.controller(11, 20);
    channel.controller(10, 0);
    channel.controller(121, 0);
    expectAtRest("after reset controllers");
}

TEST(Channel, RegisteredParametersSetRangeAndTuning)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, int>> messages;
        float range, tuning;
    };
    const Case cases[] = {
        {"range MSB and LSB", {{101, 0}, {100, 0}, {6, 12}, {38, 25}}, 12.25f, 0.0f},
        {"fine tuning", {{101, 0}, {100, 1}, {6, 96}, {38, 0}}, 2.0f, 0.5f},
        {"fine tuning keeps whole semitones",
         {{101, 0}, {100, 2}, {6, 66}, {100, 1}, {6, 32}, {38, 0}},
         2.0f,
         2.0f - 0.5f},
        {"fine tuning sent twice stays put",
         {{101, 0}, {100, 1}, {6, 32}, {38, 0}, {6, 32}, {38, 0}},
         2.0f,
         -0.5f},
        {"coarse tuning keeps the fraction",
         {{101, 0}, {100, 1}, {6, 72}, {38, 0}, {100, 2}, {6, 61}},
         2.0f,
         -3.0f + 0.125f},
        {"coarse tuning ignores its LSB", {{101, 0}, {100, 2}, {6, 70}, {38, 99}}, 2.0f, 6.0f},
        {"NRPN selection stops data entry", {{101, 0}, {100, 0}, {99, 3}, {98, 4}, {6, 20}}, 2.0f, 0.0f},
        {"null RPN does nothing", {{101, 127}, {100, 127}, {6, 20}}, 2.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        Channel channel;
        for (auto [number, value] : c.messages)
            channel.controller(number, value);
        EXPECT_NEAR(channel.pitchRange, c.range, 1e-5f) << c.what;
        EXPECT_NEAR(channel.tuning, c.tuning, 1e-5f) << c.what;
    }
}

TEST(Channel, ModeMessagesAndPedalReportTheirEffect)
{
    Channel channel;
    EXPECT_EQ(channel.controller(64, 63), ControllerEffect::None);
    EXPECT_FALSE(channel.sustainPedal);
    EXPECT_EQ(channel.controller(64, 64), ControllerEffect::None);
    EXPECT_TRUE(channel.sustainPedal);
    EXPECT_EQ(channel.controller(64, 100), ControllerEffect::None);
    EXPECT_EQ(channel.controller(64, 10), ControllerEffect::SustainPedalUp);
    EXPECT_EQ(channel.controller(64, 0), ControllerEffect::None); // already up
    EXPECT_EQ(channel.controller(120, 0), ControllerEffect::AllSoundOff);
    EXPECT_EQ(channel.controller(123, 0), ControllerEffect::AllNotesOff);
    const std::uint32_t version = channel.version;
    for (int ignored : {124, 125, 126, 127, 128, -1})
        EXPECT_EQ(channel.controller(ignored, 5), ControllerEffect::None);
    EXPECT_EQ(channel.version, version);
}

TEST(Channel, ResetControllersRestoresTheListedStateButNotThePedal)
{
    Channel channel;
    channel.controller(64, 127);
    channel.controller(7, 3);
    channel.controller(10, 0);
    channel.controller(0, 3);
    channel.controller(101, 0);
    channel.controller(100, 0);
    channel.setPitchRange(12);
    channel.setTuning(-1.5f);
    channel.controller(121, 0);
    EXPECT_TRUE(channel.sustainPedal);
    EXPECT_FLOAT_EQ(channel.gain, 1.0f);
    EXPECT_FLOAT_EQ(channel.pan, 0.0f);
    EXPECT_EQ(channel.bank, 0);
    EXPECT_FLOAT_EQ(channel.pitchRange, 2.0f);
    EXPECT_FLOAT_EQ(channel.tuning, 0.0f);
    channel.controller(6, 24); // no RPN selected any more
    EXPECT_FLOAT_EQ(channel.pitchRange, 2.0f);
    // Volume and expression are back at full: one MSB of 127 keeps the gain at 1.
    channel.controller(11, 127);
    EXPECT_FLOAT_EQ(channel.gain, 1.0f);
}

TEST(Channel, UnchangedValuesLeaveSoundingVoicesAlone)
{
    Channel channel;
    const std::uint32_t version = channel.version;
    EXPECT_FALSE(channel.setPitchWheel(8192));
    channel.setTuning(0.0f);
    channel.setPitchRange(2.0f);
    channel.setGain(1.0f);
    channel.setPan01(0.5f);
    EXPECT_EQ(channel.version, version);
    channel.setTuning(0.25f);
    EXPECT_NE(channel.version, version);
    EXPECT_TRUE(channel.setPitchWheel(9000));
    EXPECT_NE(channel.version, version);
    EXPECT_FALSE(channel.setPitchWheel(9000));
    EXPECT_TRUE(channel.setPitchWheel(20000)); // clamped to 16383
    EXPECT_EQ(channel.pitchWheel, 16383);
}

} // namespace
