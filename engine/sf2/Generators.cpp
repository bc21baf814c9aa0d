#include "sf2/Generators.h"

#include <algorithm>

namespace corvilane::sf2
{

namespace
{
constexpr std::int16_t kMinTime = -12000;

// Indexed by operator. Ranges are the musically meaningful limits: anything outside them in a file
// is pulled back in rather than rejected, as sound designers' tools often write extreme values.
constexpr GenInfo kTable[GenFileCount] = {
    /* 0 startAddrsOffset */ {0, -32768, 32767, false, false},
    /* 1 endAddrsOffset */ {0, -32768, 32767, false, false},
    /* 2 startloopAddrsOffset */ {0, -32768, 32767, false, false},
    /* 3 endloopAddrsOffset */ {0, -32768, 32767, false, false},
    /* 4 startAddrsCoarseOffset */ {0, -32768, 32767, false, false},
    /* 5 modLfoToPitch */ {0, -12000, 12000, true, true},
    /* 6 vibLfoToPitch */ {0, -12000, 12000, true, true},
    /* 7 modEnvToPitch */ {0, -12000, 12000, true, true},
    /* 8 initialFilterFc */ {13500, 1500, 13500, true, true},
    /* 9 initialFilterQ */ {0, 0, 960, true, true},
    /* 10 modLfoToFilterFc */ {0, -12000, 12000, true, true},
    /* 11 modEnvToFilterFc */ {0, -12000, 12000, true, true},
    /* 12 endAddrsCoarseOffset */ {0, -32768, 32767, false, false},
    /* 13 modLfoToVolume */ {0, -960, 960, true, true},
    /* 14 unused1 */ {0, 0, 0, false, false},
    /* 15 chorusEffectsSend */ {0, 0, 1000, true, false},
    /* 16 reverbEffectsSend */ {0, 0, 1000, true, false},
    /* 17 pan */ {0, -500, 500, true, true},
    /* 18 unused2 */ {0, 0, 0, false, false},
    /* 19 unused3 */ {0, 0, 0, false, false},
    /* 20 unused4 */ {0, 0, 0, false, false},
    /* 21 delayModLFO */ {kMinTime, kMinTime, 5000, true, true},
    /* 22 freqModLFO */ {0, -16000, 4500, true, true},
    /* 23 delayVibLFO */ {kMinTime, kMinTime, 5000, true, true},
    /* 24 freqVibLFO */ {0, -16000, 4500, true, true},
    /* 25 delayModEnv */ {kMinTime, kMinTime, 5000, true, true},
    /* 26 attackModEnv */ {kMinTime, kMinTime, 8000, true, true},
    /* 27 holdModEnv */ {kMinTime, kMinTime, 5000, true, true},
    /* 28 decayModEnv */ {kMinTime, kMinTime, 8000, true, true},
    /* 29 sustainModEnv */ {0, 0, 1000, true, true},
    /* 30 releaseModEnv */ {kMinTime, kMinTime, 8000, true, true},
    /* 31 keynumToModEnvHold */ {0, -1200, 1200, true, true},
    /* 32 keynumToModEnvDecay */ {0, -1200, 1200, true, true},
    /* 33 delayVolEnv */ {kMinTime, kMinTime, 5000, true, true},
    /* 34 attackVolEnv */ {kMinTime, kMinTime, 8000, true, true},
    /* 35 holdVolEnv */ {kMinTime, kMinTime, 5000, true, true},
    /* 36 decayVolEnv */ {kMinTime, kMinTime, 8000, true, true},
    /* 37 sustainVolEnv */ {0, 0, 1440, true, true},
    /* 38 releaseVolEnv */ {kMinTime, kMinTime, 8000, true, true},
    /* 39 keynumToVolEnvHold */ {0, -1200, 1200, true, true},
    /* 40 keynumToVolEnvDecay */ {0, -1200, 1200, true, true},
    /* 41 instrument */ {0, 0, 0, false, false},
    /* 42 reserved1 */ {0, 0, 0, false, false},
    /* 43 keyRange */ {0, 0, 0, false, false},
    /* 44 velRange */ {0, 0, 0, false, false},
    /* 45 startloopAddrsCoarseOffset */ {0, -32768, 32767, false, false},
    /* 46 keynum */ {-1, -1, 127, false, false},
    /* 47 velocity */ {-1, -1, 127, false, false},
    /* 48 initialAttenuation */ {0, 0, 1440, true, true},
    /* 49 reserved2 */ {0, 0, 0, false, false},
    /* 50 endloopAddrsCoarseOffset */ {0, -32768, 32767, false, false},
    /* 51 coarseTune */ {0, -120, 120, true, true},
    /* 52 fineTune */ {0, -99, 99, true, true},
    /* 53 sampleID */ {0, 0, 0, false, false},
    /* 54 sampleModes */ {0, 0, 3, false, false},
    /* 55 reserved3 */ {0, 0, 0, false, false},
    /* 56 scaleTuning */ {100, 0, 1200, true, true},
    /* 57 exclusiveClass */ {0, 0, 127, false, false},
    /* 58 overridingRootKey */ {-1, -1, 127, false, false},
    /* 59 unused5 */ {0, 0, 0, false, false},
    /* 60 endOper */ {0, 0, 0, false, false},
};

GenValues makeDefaults() noexcept
{
    GenValues values{};
    for (int op = 0; op < GenFileCount; ++op)
        values[static_cast<std::size_t>(op)] = kTable[op].defaultValue;
    return values;
}
} // namespace

const GenInfo& genInfo(int op) noexcept
{
    static constexpr GenInfo kInvalid{0, 0, 0, false, false};
    return op >= 0 && op < GenFileCount ? kTable[op] : kInvalid;
}

const GenValues& defaultGenValues() noexcept
{
    static const GenValues defaults = makeDefaults();
    return defaults;
}

float clampGen(int op, float value) noexcept
{
    const GenInfo& info = genInfo(op);
    return std::clamp(value, float(info.minimum), float(info.maximum));
}

} // namespace corvilane::sf2
