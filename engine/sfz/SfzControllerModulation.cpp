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
    {"cutoff_oncc", Target::cutoff, Field::depth},        {"cutoff_cc", Target::cutoff, Field::depth},
    {"cutoff_curvecc", Target::cutoff, Field::curve},     {"cutoff_smoothcc", Target::cutoff, Field::smooth},
    {"cutoff2_oncc", Target::cutoff2, Field::depth},      {"cutoff2_cc", Target::cutoff2, Field::depth},
    {"cutoff2_curvecc", Target::cutoff2, Field::curve},   {"cutoff2_smoothcc", Target::cutoff2, Field::smooth},
    {"resonance_oncc", Target::resonance, Field::depth},  {"resonance_cc", Target::resonance, Field::depth},
    {"resonance_curvecc", Target::resonance, Field::curve},
    {"resonance_smoothcc", Target::resonance, Field::smooth},
    {"resonance2_oncc", Target::resonance2, Field::depth},
    {"resonance2_curvecc", Target::resonance2, Field::curve},
    {"resonance2_smoothcc", Target::resonance2, Field::smooth},
    {"amplfo_depthcc", Target::ampLfoDepth, Field::depth},
    {"amplfo_depth_oncc", Target::ampLfoDepth, Field::depth},
    {"fillfo_depthcc", Target::filterLfoDepth, Field::depth},
    {"fillfo_depth_oncc", Target::filterLfoDepth, Field::depth},
    {"pitchlfo_depthcc", Target::pitchLfoDepth, Field::depth},
    {"pitchlfo_depth_oncc", Target::pitchLfoDepth, Field::depth},
    {"amplfo_freqcc", Target::ampLfoFreq, Field::depth},  {"amplfo_freq_oncc", Target::ampLfoFreq, Field::depth},
    {"fillfo_freqcc", Target::filterLfoFreq, Field::depth},
    {"fillfo_freq_oncc", Target::filterLfoFreq, Field::depth},
    {"pitchlfo_freqcc", Target::pitchLfoFreq, Field::depth},
    {"pitchlfo_freq_oncc", Target::pitchLfoFreq, Field::depth},
};

// The envelope stages read at note-on, in both spellings: ampeg_attack_onccN (SFZ 2) and
// ampeg_attackccN (SFZ 1). The stage's target is the envelope's first (delay) plus its index here.
constexpr std::string_view envelopeStages[] = {"delay", "start", "attack", "hold", "decay", "sustain",
                                               "release", "depth"};
struct EnvelopeFamily
{
    std::string_view prefix;
    Target firstStage;
    int stages; // ampeg has no depth
};
constexpr EnvelopeFamily envelopeFamilies[] = {
    {"ampeg_", Target::ampegDelay, 7}, {"fileg_", Target::filegDelay, 8}, {"pitcheg_", Target::pitchegDelay, 8}};
// clang-format on

// The controller number that ends a name after its prefix, or -1.
int trailingController(std::string_view digits) noexcept
{
    if (digits.empty() || digits.size() > 3)
        return -1;
    int controller = 0;
    for (const char c : digits)
    {
        if (c < '0' || c > '9')
            return -1;
        controller = controller * 10 + (c - '0');
    }
    return controller <= 127 ? controller : -1;
}

SfzModulationOpcodeName findEnvelopeStageOpcode(std::string_view name) noexcept
{
    for (const auto& family : envelopeFamilies)
    {
        if (name.substr(0, family.prefix.size()) != family.prefix)
            continue;
        const auto rest = name.substr(family.prefix.size());
        for (int stage = 0; stage < family.stages; ++stage)
        {
            const auto stageName = envelopeStages[stage];
            if (rest.substr(0, stageName.size()) != stageName)
                continue;
            auto suffix = rest.substr(stageName.size());
            if (suffix.substr(0, 5) == "_oncc")
                suffix = suffix.substr(5);
            else if (suffix.substr(0, 2) == "cc")
                suffix = suffix.substr(2);
            else
                continue;
            const int controller = trailingController(suffix);
            if (controller < 0)
                return {};
            return {Field::depth, static_cast<Target>(static_cast<int>(family.firstStage) + stage),
                    controller};
        }
    }
    return {};
}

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
    case Target::cutoff:
    case Target::cutoff2:
        return 9600.0f;
    case Target::resonance:
    case Target::resonance2:
        return 40.0f;
    case Target::ampLfoDepth:
        return 20.0f;
    case Target::filterLfoDepth:
    case Target::pitchLfoDepth:
        return 12000.0f;
    case Target::ampLfoFreq:
    case Target::filterLfoFreq:
    case Target::pitchLfoFreq:
        return 100.0f;
    case Target::ampegStart:
    case Target::ampegSustain:
    case Target::filegStart:
    case Target::filegSustain:
    case Target::pitchegStart:
    case Target::pitchegSustain:
        return 100.0f;
    case Target::filegDepth:
    case Target::pitchegDepth:
        return 12000.0f;
    default:
        return sfzModulationAtNoteOn(target) ? 100.0f : 0.0f; // seconds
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
        case Target::cutoff:
            sums.cutoffCents += value;
            break;
        case Target::cutoff2:
            sums.cutoff2Cents += value;
            break;
        case Target::resonance:
            sums.resonanceDecibels += value;
            break;
        case Target::resonance2:
            sums.resonance2Decibels += value;
            break;
        case Target::ampLfoDepth:
            sums.ampLfoDepth += value;
            break;
        case Target::filterLfoDepth:
            sums.filterLfoDepth += value;
            break;
        case Target::pitchLfoDepth:
            sums.pitchLfoDepth += value;
            break;
        case Target::ampLfoFreq:
            sums.ampLfoFreq += value;
            break;
        case Target::filterLfoFreq:
            sums.filterLfoFreq += value;
            break;
        case Target::pitchLfoFreq:
            sums.pitchLfoFreq += value;
            break;
        default: // read at note-on only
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

bool SfzControllerModulations::has(SfzModulationTarget target) const noexcept
{
    for (const auto& entry : *this)
        if (entry.target == target)
            return true;
    return false;
}

bool SfzControllerModulations::movesSoundingNotes() const noexcept
{
    for (const auto& entry : *this)
        if (!sfzModulationAtNoteOn(entry.target))
            return true;
    return false;
}

float sfzControllerModulationValue(const SfzControllerModulation& entry, const std::uint8_t* controllers,
                                   const SfzModulationCurves& curves) noexcept
{
    return entry.depth *
           curves.get(entry.curve)[static_cast<std::size_t>(controllers[entry.controller] & 0x7F)];
}

SfzModulationOpcodeName findSfzModulationOpcode(std::string_view name) noexcept
{
    if (auto stage = findEnvelopeStageOpcode(name); stage.field != Field::none)
        return stage;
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
        linear[i] = x;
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
    {
        // Indices the file skips read linearly, even when it redefines curve 0.
        curves.resize(wanted, linear);
    }
    curves[static_cast<std::size_t>(index)] = values;
}

const SfzModulationCurve& SfzModulationCurves::get(int index) const noexcept
{
    return static_cast<std::size_t>(index) < curves.size() ? curves[static_cast<std::size_t>(index)] : linear;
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
