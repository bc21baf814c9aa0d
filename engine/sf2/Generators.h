#pragma once

// The SoundFont generator set: operator numbers, default values, legal ranges and which generators
// a preset zone may carry. Everything a zone says about its sound passes through this table.

#include <array>
#include <cstdint>

namespace corvilane::sf2
{

enum Gen : int
{
    GenStartAddrsOffset = 0,
    GenEndAddrsOffset = 1,
    GenStartloopAddrsOffset = 2,
    GenEndloopAddrsOffset = 3,
    GenStartAddrsCoarseOffset = 4,
    GenModLfoToPitch = 5,
    GenVibLfoToPitch = 6,
    GenModEnvToPitch = 7,
    GenInitialFilterFc = 8,
    GenInitialFilterQ = 9,
    GenModLfoToFilterFc = 10,
    GenModEnvToFilterFc = 11,
    GenEndAddrsCoarseOffset = 12,
    GenModLfoToVolume = 13,
    GenChorusEffectsSend = 15,
    GenReverbEffectsSend = 16,
    GenPan = 17,
    GenDelayModLfo = 21,
    GenFreqModLfo = 22,
    GenDelayVibLfo = 23,
    GenFreqVibLfo = 24,
    GenDelayModEnv = 25,
    GenAttackModEnv = 26,
    GenHoldModEnv = 27,
    GenDecayModEnv = 28,
    GenSustainModEnv = 29,
    GenReleaseModEnv = 30,
    GenKeynumToModEnvHold = 31,
    GenKeynumToModEnvDecay = 32,
    GenDelayVolEnv = 33,
    GenAttackVolEnv = 34,
    GenHoldVolEnv = 35,
    GenDecayVolEnv = 36,
    GenSustainVolEnv = 37,
    GenReleaseVolEnv = 38,
    GenKeynumToVolEnvHold = 39,
    GenKeynumToVolEnvDecay = 40,
    GenInstrument = 41,
    GenKeyRange = 43,
    GenVelRange = 44,
    GenStartloopAddrsCoarseOffset = 45,
    GenKeynum = 46,
    GenVelocity = 47,
    GenInitialAttenuation = 48,
    GenEndloopAddrsCoarseOffset = 50,
    GenCoarseTune = 51,
    GenFineTune = 52,
    GenSampleId = 53,
    GenSampleModes = 54,
    GenScaleTuning = 56,
    GenExclusiveClass = 57,
    GenOverridingRootKey = 58,
    // Operators 59 and 60 are unused / end of list in files.
    GenFileCount = 61
};

struct GenInfo
{
    std::int16_t defaultValue;
    std::int16_t minimum;
    std::int16_t maximum;
    // False for generators that only make sense on an instrument zone (sample addressing, fixed
    // key/velocity, sample mode, exclusive class, root key) and for the zone terminators.
    bool allowedInPreset;
    // True when a modulator may drive it while a note sounds.
    bool modulatable;
};

const GenInfo& genInfo(int op) noexcept;

using GenValues = std::array<std::int16_t, GenFileCount>;

// Instrument-level values of a zone that says nothing: the defaults of the format.
const GenValues& defaultGenValues() noexcept;

float clampGen(int op, float value) noexcept;

} // namespace corvilane::sf2
