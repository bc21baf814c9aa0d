#pragma once

// The modulation envelope: the same six stages as the volume envelope but running over a plain
// 0..1 value that sweeps pitch and filter cutoff. The attack follows the format's convex curve
// (a fast rise flattening toward the peak, as reference players render it); the other stages are
// linear. Decay and release times are for a full 1 -> 0 swing.

#include "sf2/EnvelopeStages.h"

namespace corvilane::sf2
{

struct ModulationEnvelopeTimes : EnvelopeStageTimes
{
    float sustainLevel = 1; // 0..1
};

class ModulationEnvelope
{
public:
    void start(const ModulationEnvelopeTimes& times) noexcept;
    void setTimes(const ModulationEnvelopeTimes& times) noexcept { t = times; }
    void release() noexcept;
    void advance(int sampleCount) noexcept;
    float value() const noexcept { return level; }

private:
    using Stage = EnvelopeStage;
    ModulationEnvelopeTimes t;
    Stage current = Stage::Finished;
    float elapsed = 0;
    float level = 0;
};

} // namespace corvilane::sf2
