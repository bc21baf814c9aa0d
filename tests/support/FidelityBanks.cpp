/*
 * Builds the SoundFont banks declared in FidelityBanks.h with Sf2Writer. Each bank is one looped
 * sample, a 441 Hz sine or seeded white noise, shared by many instruments. presetPerZone turns
 * every generator and modulator set into an instrument plus a bank-0 preset whose program is its
 * position in the list. The case lists therefore fix the program numbers the tests look up.
 */
#include "support/FidelityBanks.h"

#include <cmath>
#include <random>

namespace corvilane::test
{

namespace
{
constexpr int kSampleModes = 54;
constexpr int kModEnvToPitch = 7;
constexpr int kInitialFilterFc = 8;
constexpr int kInitialFilterQ = 9;
constexpr int kAttackModEnv = 26;
constexpr int kFineTune = 52;
constexpr int kPan = 17;
constexpr int kInitialAttenuation = 48;

// Pitch wheel, bipolar, times the pitch wheel sensitivity: the format's default wheel modulator.
constexpr std::uint16_t kPitchWheelBipolar = 0x020e;
constexpr std::uint16_t kPitchWheelBipolarDownward = 0x030e;
constexpr std::uint16_t kPitchWheelSensitivity = 0x0010;
// CC7 and CC11 negative unipolar concave, CC10 positive bipolar linear.
constexpr std::uint16_t kVolumeConcaveDownward = 0x0587;
constexpr std::uint16_t kExpressionConcaveDownward = 0x058b;
constexpr std::uint16_t kPanBipolar = 0x028a;

// Converts Hz to the format's absolute cents, 1200 per octave above the reference frequency; 500
// Hz gives 1200 × log2(61.156) ≈ 7121.
int absoluteCents(double hz)
{
    return int(std::lround(1200.0 * std::log2(hz / 8.1757989156)));
}

std::vector<std::int16_t> whiteNoiseFrames(std::size_t frameCount)
{
    // A fixed seed makes the noise, and so every rendering of the bank, the same on every run;
    // values stay within ±16000, about half of full scale.
    std::mt19937 random(2026);
    std::uniform_int_distribution<int> value(-16000, 16000);
    std::vector<std::int16_t> frames(frameCount);
    for (auto& frame : frames)
        frame = static_cast<std::int16_t>(value(random));
    return frames;
}

// One instrument per zone generator set over the same looped sample, one preset per instrument.
Sf2File presetPerZone(const std::vector<std::int16_t>& frames,
                      const std::vector<std::pair<std::vector<Sf2Gen>, std::vector<Sf2Mod>>>& zones)
{
    Sf2Writer writer;
    const int sample = writer.addSample("s", frames, 0, static_cast<std::uint32_t>(frames.size()));
    for (std::size_t i = 0; i < zones.size(); ++i)
    {
        // The zone's own generators come first and sample mode 1 is appended, so every instrument
        // loops the whole sample from frame 0 to its end.
        std::vector<Sf2Gen> gens = zones[i].first;
        gens.push_back(gen(kSampleModes, 1));
        const std::string name = "case " + std::to_string(i);
        const int instrument = writer.addInstrument({name, {Sf2Zone{gens, zones[i].second, sample}}});
        // Preset i is program i in bank 0 and links to instrument i.
        writer.addPreset({name, static_cast<int>(i), 0, {Sf2Zone{{}, {}, instrument}}});
    }
    return writer.build();
}

std::vector<std::int16_t> fidelitySine()
{
    // 44100 frames with a period of 44100 / 441 = 100 frames.
    return sineFrames(44100, 44100.0 / kFidelitySineHz);
}
} // namespace

std::vector<ResonanceCase> resonanceCases()
{
    std::vector<ResonanceCase> cases;
    for (const double cutoff : {500.0, 4000.0, 12000.0})
        for (const int resonance : {0, 100, 200, 400, 960})
            cases.push_back({cutoff, resonance, static_cast<int>(cases.size()) + 1});
    return cases;
}

Sf2File resonantNoiseBank()
{
    // The leading empty zone becomes program 0, the unfiltered noise; the case at index k lands at
    // program k + 1, matching its program field.
    std::vector<std::pair<std::vector<Sf2Gen>, std::vector<Sf2Mod>>> zones{{{}, {}}};
    for (const ResonanceCase& c : resonanceCases())
        zones.push_back(
            {{gen(kInitialFilterFc, absoluteCents(c.cutoffHz)), gen(kInitialFilterQ, c.resonanceCb)}, {}});
    return presetPerZone(whiteNoiseFrames(44100), zones);
}

Sf2File modulationEnvelopeAttackBank()
{
    return presetPerZone(fidelitySine(), {{{gen(kModEnvToPitch, 1200), gen(kAttackModEnv, 0)}, {}}});
}

Sf2File pitchWheelOverrideBank()
{
    // Same source, destination and amount source as the default wheel modulator, so it replaces
    // that default; amount 0 leaves the wheel without effect.
    const Sf2Mod removed{kPitchWheelBipolar, kFineTune, 0, kPitchWheelSensitivity, 0};
    const Sf2Mod downward{kPitchWheelBipolarDownward, kFineTune, 12700, kPitchWheelSensitivity, 0};
    return presetPerZone(fidelitySine(), {{{}, {}}, {{}, {removed}}, {{}, {removed, downward}}});
}

Sf2Mod volumeModulator(int amountCb)
{
    return {kVolumeConcaveDownward, kInitialAttenuation, static_cast<std::int16_t>(amountCb), 0, 0};
}

Sf2Mod expressionModulator(int amountCb)
{
    return {kExpressionConcaveDownward, kInitialAttenuation, static_cast<std::int16_t>(amountCb), 0, 0};
}

Sf2Mod panModulator(int amount)
{
    return {kPanBipolar, kPan, static_cast<std::int16_t>(amount), 0, 0};
}

std::vector<ChannelDefaultCase> channelDefaultCases()
{
    // Program numbers follow this order: defaults is program 0, pan at 1000 is program 6.
    return {
        {"defaults", {}},
        {"volume removed", {volumeModulator(0)}},
        {"volume at 480 cB", {volumeModulator(480)}},
        {"expression removed", {expressionModulator(0)}},
        {"pan removed", {panModulator(0)}},
        {"pan reversed, -500", {panModulator(-500)}},
        {"pan at 1000", {panModulator(1000)}},
    };
}

Sf2File channelDefaultOverrideBank()
{
    std::vector<std::pair<std::vector<Sf2Gen>, std::vector<Sf2Mod>>> zones;
    for (const ChannelDefaultCase& c : channelDefaultCases())
        zones.push_back({{}, c.instrumentMods});
    return presetPerZone(fidelitySine(), zones);
}

} // namespace corvilane::test
