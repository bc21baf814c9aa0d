#include "sf2/Modulators.h"

#include "sf2/Generators.h"

#include <algorithm>
#include <cmath>

namespace corvilane::sf2
{

namespace
{
// Bit layout of a source operator.
constexpr std::uint16_t kIndexMask = 0x007f;
constexpr std::uint16_t kMidiControllerFlag = 0x0080;
constexpr std::uint16_t kNegativeDirectionFlag = 0x0100;
constexpr std::uint16_t kBipolarFlag = 0x0200;
constexpr int kCurveShift = 10;

enum CurveType
{
    CurveLinear = 0,
    CurveConcave = 1,
    CurveConvex = 2,
    CurveSwitch = 3
};

// General controller palette (when the CC flag is clear).
enum GeneralSource
{
    SourceNone = 0,
    SourceNoteOnVelocity = 2,
    SourceNoteOnKey = 3,
    SourcePolyPressure = 10,
    SourceChannelPressure = 13,
    SourcePitchWheel = 14,
    SourcePitchWheelSensitivity = 16
};

constexpr std::uint16_t kTransformLinear = 0;
constexpr std::uint16_t kTransformAbsolute = 2;

constexpr Modulator kDefaults[kDefaultModulatorCount] = {
    // Velocity, negative unipolar concave, to initial attenuation, 960 cB.
    {0x0502, GenInitialAttenuation, 960, 0, 0},
    // CC1, positive unipolar linear, to vibrato LFO pitch depth, 50 cents.
    {0x0081, GenVibLfoToPitch, 50, 0, 0},
    // Pitch wheel, bipolar linear, to fine tune, 12700 cents scaled by the sensitivity
    // (semitones / 127). A file zone that carries this very modulator replaces or removes it.
    {0x020e, GenFineTune, 12700, 0x0010, 0},
};

struct ChannelDefaultModulator
{
    Modulator modulator;
    ChannelDefault replaces;
};

// Only their identity (everything but the amount) matters: the channel applies them with its own
// laws. The amounts are the format's.
constexpr ChannelDefaultModulator kChannelDefaults[] = {
    // CC7, negative unipolar concave, to initial attenuation, 960 cB.
    {{0x0587, GenInitialAttenuation, 960, 0, 0}, ChannelDefaultVolume},
    // CC11, negative unipolar concave, to initial attenuation, 960 cB.
    {{0x058b, GenInitialAttenuation, 960, 0, 0}, ChannelDefaultExpression},
    // CC10, positive bipolar linear, to pan. The format's text gives 1000 tenths of a percent;
    // the channel pans hard left to hard right over the travel, as 500 would.
    {{0x028a, GenPan, 1000, 0, 0}, ChannelDefaultPan},
};

bool isUsableSource(std::uint16_t source) noexcept
{
    const int curve = source >> kCurveShift;
    if (curve > CurveSwitch)
        return false;
    const int index = source & kIndexMask;
    if ((source & kMidiControllerFlag) != 0)
    {
        // Bank select, data entry, (N)RPN selection and the channel mode messages are not
        // continuous controllers and may not drive a modulator.
        return !(index == 0 || index == 6 || index == 32 || index == 38 || (index >= 98 && index <= 101) ||
                 index >= 120);
    }
    switch (index)
    {
    case SourceNone:
    case SourceNoteOnVelocity:
    case SourceNoteOnKey:
    case SourcePolyPressure:
    case SourceChannelPressure:
    case SourcePitchWheel:
    case SourcePitchWheelSensitivity:
        return true;
    default:
        return false; // includes 127, the link to another modulator's output
    }
}

float applyCurve(int curve, float x) noexcept
{
    switch (curve)
    {
    case CurveConcave:
        return concaveCurve(x);
    case CurveConvex:
        return convexCurve(x);
    case CurveSwitch:
        return x >= 0.5f ? 1.0f : 0.0f;
    default:
        return x;
    }
}
} // namespace

float concaveCurve(float x) noexcept
{
    // 96 dB of attenuation over the controller's travel, as an amplitude square law:
    // -20/96 * log10((1 - x)^2), reaching 1 at the top.
    if (x <= 0.0f)
        return 0.0f;
    if (x >= 1.0f)
        return 1.0f;
    const float value = -(40.0f / 96.0f) * std::log10(1.0f - x);
    return std::min(value, 1.0f);
}

float convexCurve(float x) noexcept
{
    return 1.0f - concaveCurve(1.0f - x);
}

bool sameModulator(const Modulator& a, const Modulator& b) noexcept
{
    return a.source == b.source && a.destination == b.destination && a.amountSource == b.amountSource &&
           a.transform == b.transform;
}

bool isPlayableModulator(const Modulator& modulator) noexcept
{
    if (modulator.transform != kTransformLinear && modulator.transform != kTransformAbsolute)
        return false;
    if (!isUsableSource(modulator.source) || !isUsableSource(modulator.amountSource))
        return false;
    // Bit 15 of the destination links into another modulator: not supported.
    if (modulator.destination >= GenFileCount)
        return false;
    return genInfo(modulator.destination).modulatable;
}

const Modulator* defaultModulators() noexcept
{
    return kDefaults;
}

std::uint8_t replacedChannelDefault(const Modulator& modulator) noexcept
{
    for (const ChannelDefaultModulator& channelDefault : kChannelDefaults)
        if (sameModulator(channelDefault.modulator, modulator))
            return channelDefault.replaces;
    return 0;
}

float evaluateModulatorSource(std::uint16_t source, const ModulatorInputs& inputs) noexcept
{
    const int index = source & kIndexMask;
    float x = 0.0f;
    if ((source & kMidiControllerFlag) != 0)
    {
        x = inputs.controllers != nullptr ? inputs.controllers[index] / 127.0f : 0.0f;
    }
    else
    {
        switch (index)
        {
        case SourceNone:
            return 1.0f;
        case SourceNoteOnVelocity:
            x = inputs.velocity / 127.0f;
            break;
        case SourceNoteOnKey:
            x = inputs.key / 127.0f;
            break;
        case SourcePitchWheel:
            x = inputs.pitchWheel / 16383.0f;
            break;
        case SourcePitchWheelSensitivity:
            // Fractional ranges (semitones plus cents) are kept; the amount of 12700 cents then
            // scales exactly to the range.
            x = inputs.pitchWheelSensitivity / 127.0f;
            break;
        default:
            x = 0.0f; // pressure: no aftertouch reaches the kit
            break;
        }
    }
    x = std::clamp(x, 0.0f, 1.0f);
    if ((source & kNegativeDirectionFlag) != 0)
        x = 1.0f - x;
    const int curve = source >> kCurveShift;
    if ((source & kBipolarFlag) == 0)
        return applyCurve(curve, x);
    // Bipolar: each half of the travel gets the curve, mirrored about the centre.
    if (curve == CurveLinear)
        return 2.0f * x - 1.0f;
    if (curve == CurveSwitch)
        return x >= 0.5f ? 1.0f : -1.0f;
    if (x >= 0.5f)
        return applyCurve(curve, 2.0f * x - 1.0f);
    return -applyCurve(curve, 1.0f - 2.0f * x);
}

float evaluateModulator(const Modulator& modulator, const ModulatorInputs& inputs) noexcept
{
    const float primary = evaluateModulatorSource(modulator.source, inputs);
    const float secondary = evaluateModulatorSource(modulator.amountSource, inputs);
    const float value = primary * secondary * float(modulator.amount);
    return modulator.transform == kTransformAbsolute ? std::fabs(value) : value;
}

} // namespace corvilane::sf2
