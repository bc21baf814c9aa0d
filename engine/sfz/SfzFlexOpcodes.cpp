#include "engine/sfz/SfzFlexOpcodes.h"

#include "engine/sfz/SfzOpcodeTable.h"

#include <array>

namespace
{
// The decimal number at the start of text, and how many characters it took; -1 when there is none
// or it is too long to be an index.
std::pair<int, size_t> leadingIndex(std::string_view text) noexcept
{
    size_t length = 0;
    int value = 0;
    while (length < text.size() && length < 4 && text[length] >= '0' && text[length] <= '9')
        value = value * 10 + (text[length++] - '0');
    return {length > 0 ? value : -1, length};
}

struct FieldName
{
    std::string_view name;
    SfzFlexField field;
    bool numbered; // followed by a point number
};

constexpr std::array<FieldName, 11> envelopeFields{{{"time", SfzFlexField::time, true},
                                                    {"level", SfzFlexField::level, true},
                                                    {"shape", SfzFlexField::shape, true},
                                                    {"sustain", SfzFlexField::sustain, false},
                                                    {"points", SfzFlexField::points, false},
                                                    {"amplitude", SfzFlexField::amplitude, false},
                                                    {"pitch", SfzFlexField::pitch, false},
                                                    {"cutoff", SfzFlexField::cutoff, false},
                                                    {"cutoff2", SfzFlexField::cutoff2, false},
                                                    {"volume", SfzFlexField::volume, false},
                                                    {"pan", SfzFlexField::pan, false}}};

constexpr std::array<FieldName, 11> lfoFields{{{"freq", SfzFlexField::freq, false},
                                               {"wave", SfzFlexField::wave, false},
                                               {"phase", SfzFlexField::phase, false},
                                               {"delay", SfzFlexField::delay, false},
                                               {"fade", SfzFlexField::fade, false},
                                               {"amplitude", SfzFlexField::amplitude, false},
                                               {"pitch", SfzFlexField::pitch, false},
                                               {"cutoff", SfzFlexField::cutoff, false},
                                               {"cutoff2", SfzFlexField::cutoff2, false},
                                               {"volume", SfzFlexField::volume, false},
                                               {"pan", SfzFlexField::pan, false}}};

float clamped(const juce::String& value, double minimum, double maximum)
{
    return static_cast<float>(juce::jlimit(minimum, maximum, readSfzNumber(value)));
}

// The route fields are shared by envelopes and LFOs; false when the field is not a route.
bool applyRoute(SfzFlexField field, const juce::String& value, SfzModulationRoutes& routes)
{
    switch (field)
    {
    case SfzFlexField::amplitude:
        routes.amplitude = clamped(value, -100.0, 100.0);
        routes.amplitudeGiven = true;
        return true;
    case SfzFlexField::pitch:
        routes.pitch = clamped(value, -12000.0, 12000.0);
        return true;
    case SfzFlexField::cutoff:
        routes.cutoff = clamped(value, -12000.0, 12000.0);
        return true;
    case SfzFlexField::cutoff2:
        routes.cutoff2 = clamped(value, -12000.0, 12000.0);
        return true;
    case SfzFlexField::volume:
        routes.volume = clamped(value, -144.0, 48.0);
        return true;
    case SfzFlexField::pan:
        routes.pan = clamped(value, -100.0, 100.0);
        return true;
    default:
        return false;
    }
}
} // namespace

SfzFlexOpcodeName findSfzFlexOpcode(std::string_view lowerCaseName) noexcept
{
    SfzFlexOpcodeName found;
    std::string_view rest;
    const FieldName* fieldsBegin = nullptr;
    const FieldName* fieldsEnd = nullptr;
    int count = 0;
    if (lowerCaseName.substr(0, 2) == "eg")
    {
        found.kind = SfzFlexOpcodeKind::envelope;
        rest = lowerCaseName.substr(2);
        fieldsBegin = envelopeFields.data();
        fieldsEnd = fieldsBegin + envelopeFields.size();
        count = sfzFlexEnvelopeCount;
    }
    else if (lowerCaseName.substr(0, 3) == "lfo")
    {
        found.kind = SfzFlexOpcodeKind::lfo;
        rest = lowerCaseName.substr(3);
        fieldsBegin = lfoFields.data();
        fieldsEnd = fieldsBegin + lfoFields.size();
        count = sfzFlexLfoCount;
    }
    else
        return {};

    const auto [number, digits] = leadingIndex(rest);
    if (number < 1 || number > count || digits >= rest.size() || rest[digits] != '_')
        return {};
    found.index = number - 1;
    rest = rest.substr(digits + 1);

    for (const auto* field = fieldsBegin; field != fieldsEnd; ++field)
    {
        if (!field->numbered)
        {
            if (rest == field->name)
            {
                found.field = field->field;
                return found;
            }
            continue;
        }
        if (rest.substr(0, field->name.size()) != field->name)
            continue;
        const auto pointText = rest.substr(field->name.size());
        const auto [point, pointDigits] = leadingIndex(pointText);
        if (point < 0 || point >= sfzFlexEnvelopePoints || pointDigits != pointText.size())
            return {};
        found.field = field->field;
        found.point = point;
        return found;
    }
    return {};
}

void applySfzFlexOpcode(const SfzFlexOpcodeName& name, const juce::String& value, ParsedSfzRegion& region)
{
    if (name.kind == SfzFlexOpcodeKind::envelope)
    {
        auto& envelope = region.flexEnvelopes[static_cast<size_t>(name.index)];
        if (applyRoute(name.field, value, envelope.routes))
            return;
        const auto point = static_cast<size_t>(name.point);
        switch (name.field)
        {
        case SfzFlexField::time:
            envelope.time[point] = clamped(value, 0.0, 100.0);
            break;
        case SfzFlexField::level:
            envelope.level[point] = clamped(value, -1.0, 1.0);
            break;
        case SfzFlexField::shape:
            envelope.shape[point] = clamped(value, -20.0, 20.0);
            break;
        case SfzFlexField::sustain:
            envelope.sustain = static_cast<int>(clamped(value, 0.0, sfzFlexEnvelopePoints - 1));
            return;
        case SfzFlexField::points:
            envelope.points = static_cast<int>(clamped(value, 0.0, sfzFlexEnvelopePoints));
            return;
        default:
            return;
        }
        // A point given makes the envelope reach at least that far.
        envelope.points = juce::jmax(envelope.points, name.point + 1);
        return;
    }

    if (name.kind != SfzFlexOpcodeKind::lfo)
        return;
    auto& lfo = region.flexLfos[static_cast<size_t>(name.index)];
    if (applyRoute(name.field, value, lfo.routes))
        return;
    switch (name.field)
    {
    case SfzFlexField::freq:
        lfo.freq = clamped(value, 0.0, 20000.0);
        break;
    case SfzFlexField::wave:
        lfo.wave = readSfzInteger(value.toRawUTF8());
        break;
    case SfzFlexField::phase:
        lfo.phase = clamped(value, 0.0, 1.0);
        break;
    case SfzFlexField::delay:
        lfo.delay = clamped(value, 0.0, 100.0);
        break;
    case SfzFlexField::fade:
        lfo.fade = clamped(value, 0.0, 100.0);
        break;
    default:
        break;
    }
}
