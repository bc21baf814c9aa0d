#include "engine/sfz/SfzControllerModulation.h"

#include <algorithm>
#include <cmath>

namespace
{
using Target = SfzModulationTarget;
using Field = SfzModulationField;

struct OpcodeFamily
{
    std::string_view prefix; // up to the controller number
    Target target;
    Field field;
};

// Each family's prefix is followed by the controller number and nothing else, so no family can claim
// another's names.
// clang-format off
constexpr OpcodeFamily families[] = {
    {"volume_oncc", Target::volume, Field::depth},        {"volume_cc", Target::volume, Field::depth},
    {"gain_oncc", Target::volume, Field::depth},          {"gain_cc", Target::volume, Field::depth},
    {"volume_curvecc", Target::volume, Field::curve},     {"volume_smoothcc", Target::volume, Field::smooth},
    {"gain_curvecc", Target::volume, Field::curve},       {"gain_smoothcc", Target::volume, Field::smooth},
    {"amplitude_oncc", Target::amplitude, Field::depth},  {"amplitude_cc", Target::amplitude, Field::depth},
    {"amplitude_curvecc", Target::amplitude, Field::curve},
    {"amplitude_smoothcc", Target::amplitude, Field::smooth},
    {"pan_oncc", Target::pan, Field::depth},              {"pan_cc", Target::pan, Field::depth},
    {"pan_curvecc", Target::pan, Field::curve},           {"pan_smoothcc", Target::pan, Field::smooth},
    {"tune_oncc", Target::pitch, Field::depth},           {"tune_cc", Target::pitch, Field::depth},
    {"pitch_oncc", Target::pitch, Field::depth},          {"pitch_cc", Target::pitch, Field::depth},
    {"tune_curvecc", Target::pitch, Field::curve},        {"tune_smoothcc", Target::pitch, Field::smooth},
    {"pitch_curvecc", Target::pitch, Field::curve},       {"pitch_smoothcc", Target::pitch, Field::smooth},
    {"xfin_locc", Target::crossfadeIn, Field::low},       {"xfin_hicc", Target::crossfadeIn, Field::high},
    {"xfout_locc", Target::crossfadeOut, Field::low},     {"xfout_hicc", Target::crossfadeOut, Field::high},
};
// clang-format on

bool isCrossfade(Target target) noexcept
{
    return target == Target::crossfadeIn || target == Target::crossfadeOut;
}

// The largest depth each target takes, in its unit: beyond these nothing more can be heard.
float depthLimit(Target target) noexcept
{
    switch (target)
    {
    case Target::volume:
        return 144.0f;
    case Target::amplitude:
        return 1000.0f;
    case Target::pan:
        return 200.0f;
    case Target::pitch:
        return 9600.0f;
    default:
        return 0.0f;
    }
}

float entryValue(const SfzControllerModulation& entry, const std::uint8_t* controllers,
                 const SfzModulationCurves& curves, SfzCrossfadeCurve crossfadeCurve) noexcept
{
    const int value = controllers[entry.controller] & 0x7F;
    if (isCrossfade(entry.target))
        return sfzCrossfadeGain(value, entry.low, entry.high, entry.target == Target::crossfadeIn,
                                crossfadeCurve);
    return entry.depth * curves.get(entry.curve)[static_cast<std::size_t>(value)];
}

SfzModulationSums addUp(const SfzControllerModulations& modulations, const float* values) noexcept
{
    SfzModulationSums sums;
    for (int i = 0; i < modulations.count; ++i)
    {
        const float value = values[i];
        switch (modulations.entries[static_cast<std::size_t>(i)].target)
        {
        case Target::volume:
            sums.volumeDecibels += value;
            break;
        case Target::amplitude:
            sums.amplitudeGiven = true;
            sums.amplitudePercent += value;
            break;
        case Target::pan:
            sums.panPercent += value;
            break;
        case Target::pitch:
            sums.pitchCents += value;
            break;
        case Target::crossfadeIn:
        case Target::crossfadeOut:
            sums.crossfadeGain *= value;
            break;
        case Target::count:
            break;
        }
    }
    return sums;
}
} // namespace

SfzControllerModulation* SfzControllerModulations::findOrAdd(SfzModulationTarget target,
                                                             int controller) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        auto& entry = entries[static_cast<std::size_t>(i)];
        if (entry.target == target && entry.controller == controller)
            return &entry;
    }
    if (count >= capacity)
        return nullptr;

    auto& entry = entries[static_cast<std::size_t>(count++)];
    entry = {};
    entry.target = target;
    entry.controller = static_cast<std::uint8_t>(controller);
    // A fade whose range the file leaves out is full everywhere, as the format's defaults make it.
    if (target == SfzModulationTarget::crossfadeOut)
        entry.low = entry.high = 127;
    return &entry;
}

void SfzControllerModulations::dropSilentEntries() noexcept
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto& entry = entries[static_cast<std::size_t>(i)];
        if (isCrossfade(entry.target) || entry.depth != 0.0f)
            entries[static_cast<std::size_t>(kept++)] = entry;
    }
    count = kept;
}

SfzModulationOpcodeName findSfzModulationOpcode(std::string_view name) noexcept
{
    for (const auto& family : families)
    {
        if (name.size() <= family.prefix.size() || name.size() > family.prefix.size() + 3 ||
            name.substr(0, family.prefix.size()) != family.prefix)
            continue;

        int controller = 0;
        for (const char c : name.substr(family.prefix.size()))
        {
            if (c < '0' || c > '9')
                return {};
            controller = controller * 10 + (c - '0');
        }
        if (controller > 127)
            return {};
        return {family.field, family.target, controller};
    }
    return {};
}

void setSfzModulationField(SfzControllerModulations& modulations, const SfzModulationOpcodeName& name,
                           double value) noexcept
{
    auto* entry = modulations.findOrAdd(name.target, name.controller);
    if (entry == nullptr || !std::isfinite(value))
        return;

    switch (name.field)
    {
    case Field::depth:
    {
        const double limit = depthLimit(name.target);
        entry->depth = static_cast<float>(std::clamp(value, -limit, limit));
        break;
    }
    case Field::curve:
        entry->curve = static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
        break;
    case Field::smooth:
        // Milliseconds in the file; a time constant of up to ten seconds.
        entry->smoothSeconds = static_cast<float>(std::clamp(value, 0.0, 10000.0) / 1000.0);
        break;
    case Field::low:
        entry->low = static_cast<std::uint8_t>(std::clamp(value, 0.0, 127.0));
        break;
    case Field::high:
        entry->high = static_cast<std::uint8_t>(std::clamp(value, 0.0, 127.0));
        break;
    case Field::none:
        break;
    }
}

float sfzCrossfadeGain(int value, int low, int high, bool fadeIn, SfzCrossfadeCurve curve) noexcept
{
    float position = 0.0f;
    if (fadeIn)
        position = value >= high  ? 1.0f
                   : value <= low ? 0.0f
                                  : static_cast<float>(value - low) / static_cast<float>(high - low);
    else
        position = value <= low    ? 1.0f
                   : value >= high ? 0.0f
                                   : static_cast<float>(high - value) / static_cast<float>(high - low);
    return curve == SfzCrossfadeCurve::power ? std::sqrt(position) : position;
}

SfzModulationCurves::SfzModulationCurves() : curves(6)
{
    for (std::size_t i = 0; i < 128; ++i)
    {
        const float x = static_cast<float>(i) / 127.0f;
        curves[0][i] = x;
        curves[1][i] = x * 2.0f - 1.0f;
        curves[2][i] = 1.0f - x;
        curves[3][i] = 1.0f - x * 2.0f;
        curves[4][i] = x * x;
        curves[5][i] = std::sqrt(x);
    }
}

void SfzModulationCurves::set(int index, const SfzModulationCurve& values)
{
    if (index < 0 || index > 255)
        return;
    const auto wanted = static_cast<std::size_t>(index) + 1;
    if (curves.size() < wanted)
        curves.resize(wanted, curves[0]);
    curves[static_cast<std::size_t>(index)] = values;
}

const SfzModulationCurve& SfzModulationCurves::get(int index) const noexcept
{
    return static_cast<std::size_t>(index) < curves.size() ? curves[static_cast<std::size_t>(index)]
                                                           : curves[0];
}

float SfzModulationSums::gain() const noexcept
{
    // A <curve> may reach far beyond 0..1 and many entries may add up: the level stays within what a
    // mix can hold (+48 dB, ten times the full amplitude) however they do.
    float level = std::pow(10.0f, std::clamp(volumeDecibels, -200.0f, 48.0f) / 20.0f) * crossfadeGain;
    if (amplitudeGiven)
        level *= std::clamp(amplitudePercent, 0.0f, 1000.0f) / 100.0f;
    return level;
}

SfzModulationSums SfzVoiceModulation::start(const SfzControllerModulations& modulations,
                                            const std::uint8_t* controllers,
                                            const SfzModulationCurves& curves) noexcept
{
    for (int i = 0; i < modulations.count; ++i)
        values[static_cast<std::size_t>(i)] = entryValue(modulations.entries[static_cast<std::size_t>(i)],
                                                         controllers, curves, modulations.crossfadeCurve);
    return addUp(modulations, values.data());
}

SfzModulationSums SfzVoiceModulation::step(const SfzControllerModulations& modulations,
                                           const std::uint8_t* controllers, const SfzModulationCurves& curves,
                                           float stepSeconds) noexcept
{
    for (int i = 0; i < modulations.count; ++i)
    {
        const auto& entry = modulations.entries[static_cast<std::size_t>(i)];
        const float target = entryValue(entry, controllers, curves, modulations.crossfadeCurve);
        float& value = values[static_cast<std::size_t>(i)];
        // Without a smoothing time the value follows at once; the renderer still ramps the level
        // across the step, so even a jump of the controller is not heard as a click.
        value = entry.smoothSeconds > 0.0f
                    ? value + (target - value) * (1.0f - std::exp(-stepSeconds / entry.smoothSeconds))
                    : target;
    }
    return addUp(modulations, values.data());
}
