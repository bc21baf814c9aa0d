#pragma once

// Small banks that each isolate one behaviour where SoundFont players have been seen to differ.
// The kit tests play them, and the benchmark renders them with FluidSynth side by side, so both
// judge exactly the same files.

#include "support/Sf2Writer.h"

#include <vector>

namespace corvilane::test
{

// The looped test sine of these banks: 441 Hz at its root key 60.
constexpr double kFidelitySineHz = 441.0;

// One preset of the resonance bank: white noise through the low-pass at this cutoff and resonance.
struct ResonanceCase
{
    double cutoffHz;
    int resonanceCb;
    int program; // bank 0; program 0 is the same noise unfiltered
};

// Cutoffs of 500 Hz, 4 kHz and 12 kHz, each with resonances of 0, 10, 20, 40 and 96 dB.
std::vector<ResonanceCase> resonanceCases();
// A looped white-noise sample (peaks at half of full scale): program 0 unfiltered, then one preset
// per resonance case.
Sf2File resonantNoiseBank();

// The looped sine whose modulation envelope sends +1 octave to pitch with a 1 s attack, no decay.
Sf2File modulationEnvelopeAttackBank();

// The looped sine three times: program 0 keeps the default pitch wheel modulator, program 1 carries
// that modulator with amount 0 (the wheel does nothing), program 2 removes it and adds the wheel
// in the opposite direction (up bends down).
Sf2File pitchWheelOverrideBank();

// The format's default volume (CC7), expression (CC11) and pan (CC10) modulators with the amount
// given: an instrument zone that carries one replaces that default.
Sf2Mod volumeModulator(int amountCb);
Sf2Mod expressionModulator(int amountCb);
Sf2Mod panModulator(int amount);

// The looped sine once per case below, program = position: the volume, expression and pan
// defaults kept, removed (amount 0) or replaced by the instrument zone.
struct ChannelDefaultCase
{
    const char* what;
    std::vector<Sf2Mod> instrumentMods;
};
std::vector<ChannelDefaultCase> channelDefaultCases();
Sf2File channelDefaultOverrideBank();

} // namespace corvilane::test
